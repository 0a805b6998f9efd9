/*
 * Loads MiniDumpWriteDump from dbghelp.dll in the system directory and uses it to dump another
 * process. When the crash comes with exception pointers, they are passed as client pointers to be
 * read from the crashed process. For a signal, an exception record and thread context are built in
 * the sender's own memory instead. The module is held for the writer's lifetime, so function_
 * stays valid.
 */
#include "minidump_writer.h"

#include <dbghelp.h>

std::unique_ptr<MinidumpWriter> MinidumpWriter::load(std::string& error) {
    // Searches only the system directory, not the application's directory or the path.
    UniqueModule library(LoadLibraryExA("dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) {
        error = "Unable to load the system's minidump writer dbghelp.dll.";
        return nullptr;
    }
    const auto function = reinterpret_cast<WriteFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "MiniDumpWriteDump")));
    if (!function) {
        error = "dbghelp.dll has no MiniDumpWriteDump.";
        return nullptr;
    }
    // The constructor is private, so the object is made with new inside the class.
    return std::unique_ptr<MinidumpWriter>(new MinidumpWriter(std::move(library), function));
}

bool MinidumpWriter::write(HANDLE file, HANDLE process, DWORD processId, DWORD minidumpType,
                           const CrashFacts& crash) const {
    if (crash.exceptionPointers == 0)
        return writeWithStateOf(file, process, processId, minidumpType, crash);
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = crash.threadId;
    exception.ExceptionPointers = reinterpret_cast<EXCEPTION_POINTERS*>(static_cast<ULONG_PTR>(crash.exceptionPointers));
    exception.ClientPointers = TRUE;  // they point into the crashed process
    return function_(process, processId, file, minidumpType, &exception, nullptr, nullptr) != FALSE;
}

// A signal comes with no exception: the dump gets the state of the thread
// that raised it, waiting in the reporter's handler, under a code that says
// what it was.
bool MinidumpWriter::writeWithStateOf(HANDLE file, HANDLE process, DWORD processId, DWORD minidumpType,
                                      const CrashFacts& crash) const {
    UniqueKernelHandle thread(
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, crash.threadId));
    // The id comes from the crashed process's memory: a thread of any other
    // process is left alone.
    if (thread && GetProcessIdOfThread(thread.get()) != processId)
        thread.reset();
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    // SuspendThread returns -1 on failure. The context is taken only from a thread that is
    // suspended, so it does not change while it is read.
    const bool suspended = thread && SuspendThread(thread.get()) != static_cast<DWORD>(-1);
    const bool captured = suspended && GetThreadContext(thread.get(), &context) != FALSE;
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = crash.substituteCode;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#if defined(_M_IX86) || defined(__i386__)
    // The address is filled only on x86; on other targets it stays null.
    record.ExceptionAddress = reinterpret_cast<void*>(static_cast<ULONG_PTR>(context.Eip));
#endif
    EXCEPTION_POINTERS pointers = {&record, &context};
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = crash.threadId;
    exception.ExceptionPointers = &pointers;
    // FALSE because these pointers are in the sender's own memory.
    exception.ClientPointers = FALSE;
    const bool written =
        function_(process, processId, file, minidumpType, captured ? &exception : nullptr, nullptr, nullptr) != FALSE;
    if (suspended)
        ResumeThread(thread.get());
    return written;
}
