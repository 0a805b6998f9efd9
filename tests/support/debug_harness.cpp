/*
 * Runs a program as its debugger and turns its debug events into a DebugRun: OutputDebugStringA
 * text becomes lines, and access violations become DebugFault records whose stack words are mapped
 * to module offsets. runUnderDebugger runs one loop on the caller's thread. It waits for events in
 * 100 ms slices, kills the program at the deadline, picks the process handle for each event
 * (followed children included), lets the onEvent hook see the event first, and then continues it.
 * When asked, a MessageBoxWatcher answers boxes on its own thread, and its records are copied once
 * the loop ends.
 */
#include "debug_harness.h"

#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "text_lines.h"
#include "unique_handle.h"

namespace {

// Unicode and zero-length strings give an empty line. Otherwise the bytes are copied from the
// program, trimmed to what was actually read and cut at the first NUL, so a carried terminator
// does not stay in the text.
std::string readDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    if (info.fUnicode || info.nDebugStringLength == 0)
        return {};
    std::string text(info.nDebugStringLength, '\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, &text[0], text.size(), &read))
        return {};
    text.resize(read);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

struct WindowsOf {
    DWORD processId;
    std::vector<HWND> windows;
};

// Windows of the searched process are collected, except those of the dialog class "#32770", so
// message boxes are never sent WM_CLOSE from here.
BOOL CALLBACK collectTopLevel(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowsOf*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner == search->processId && lstrcmpA(name, "#32770") != 0)
        search->windows.push_back(window);
    return TRUE;
}

// PostMessageA returns at once, so the debug loop is not held up by the program's windows.
void closeTopLevelWindows(DWORD processId) {
    WindowsOf search{processId, {}};
    EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&search));
    for (HWND window : search.windows)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

// The number of pointer-sized words read from the faulting thread's stack.
constexpr size_t kFaultStackWords = 12;

// "module+0xOFFSET" for an address of the program, "0xADDRESS" outside its
// modules.
std::string moduleOffset(DWORD processId, std::uintptr_t address) {
    // The plain address is written first as the fallback and is overwritten only when a module's
    // range holds it.
    char text[320];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(address));
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId));
    if (!snapshot)
        return text;
    MODULEENTRY32 module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot.get(), &module); more; more = Module32Next(snapshot.get(), &module)) {
        const auto base = reinterpret_cast<std::uintptr_t>(module.modBaseAddr);
        // The range is half-open. For example, a module at base 0x400000 with size 0x10000 turns
        // address 0x401234 into "module.exe+0x1234", while 0x410000 stays a plain address.
        if (address >= base && address - base < module.modBaseSize) {
            std::snprintf(text, sizeof text, "%s+0x%lx", module.szModule, static_cast<unsigned long>(address - base));
            break;
        }
    }
    return text;
}

// For an access violation, ExceptionInformation[0] is the access kind and [1] is the address
// touched, and both are read only when at least two parameters came. If the thread cannot be
// opened or its context read, the fault goes back with an empty stack and an empty return address.
DebugFault readFault(HANDLE process, DWORD processId, const DEBUG_EVENT& event) {
    const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
    DebugFault fault;
    fault.threadId = event.dwThreadId;
    fault.firstChance = event.u.Exception.dwFirstChance != 0;
    fault.address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    if (record.NumberParameters >= 2) {
        fault.accessKind = static_cast<int>(record.ExceptionInformation[0]);
        fault.accessed = static_cast<std::uintptr_t>(record.ExceptionInformation[1]);
    }
    fault.where = moduleOffset(processId, fault.address);
    UniqueKernelHandle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, event.dwThreadId));
    CONTEXT context = {};
    // CONTEXT_CONTROL is the part of the context that holds the stack pointer.
    context.ContextFlags = CONTEXT_CONTROL;
    if (!thread || !GetThreadContext(thread.get(), &context))
        return fault;
#if defined(_M_IX86) || defined(__i386__)
    const std::uintptr_t stackPointer = context.Esp;
#else
    const std::uintptr_t stackPointer = context.Rsp;
#endif
    std::uintptr_t words[kFaultStackWords] = {};
    SIZE_T read = 0;
    ReadProcessMemory(process, reinterpret_cast<const void*>(stackPointer), words, sizeof words, &read);
    // Only whole words that were actually read are mapped, so a short read near the stack's end
    // gives fewer entries.
    for (size_t i = 0; i < read / sizeof words[0]; ++i)
        fault.stack.push_back(moduleOffset(processId, words[i]));
    if (!fault.stack.empty())
        fault.returnAddress = fault.stack[0];
    return fault;
}

}  // namespace

// kinds is indexed by the bool accessKind == 1, so kind 8 prints "executing", kind 1 prints
// "writing" and any other kind prints "reading". For example, kind 1 at 0x10 gives "writing
// 0x00000010".
std::string DebugFault::describe() const {
    static const char* const kinds[] = {"reading", "writing"};
    char head[160];
    std::snprintf(head, sizeof head, "access violation (%s chance) in thread %lu at 0x%08lx, %s 0x%08lx",
                  firstChance ? "first" : "second", static_cast<unsigned long>(threadId),
                  static_cast<unsigned long>(address), accessKind == 8 ? "executing" : kinds[accessKind == 1],
                  static_cast<unsigned long>(accessed));
    std::string text = head;
    text += ": at " + where + ", return address " + (returnAddress.empty() ? "?" : returnAddress) + ", stack";
    for (const std::string& word : stack)
        text += " " + word;
    return text;
}

std::vector<std::string> DebugRun::linesStartingWith(const std::string& prefix) const {
    return ::linesStartingWith(lines, prefix);
}

// The comparison is exact, so a caller must include the line feed when the program wrote one.
bool DebugRun::hasLine(const std::string& line) const {
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

// If the path has no separator, find_last_of gives npos, npos + 1 wraps to 0, and the result is an
// empty string.
std::string testBinaryDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

DebugRun runUnderDebugger(const std::string& commandLine, const DebugRunOptions& options) {
    DebugRun run;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    UniqueFileHandle output;
    // Handles are inherited only when an output file is set. If that file cannot be created, the
    // run returns with started still false.
    if (!options.outputFile.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        output.reset(CreateFileA(options.outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, CREATE_ALWAYS, 0, nullptr));
        if (!output)
            return run;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
        startup.hStdError = output.get();
    }
    PROCESS_INFORMATION info = {};
    std::string mutableLine = commandLine;
    const auto startedAt = std::chrono::steady_clock::now();
    // DEBUG_PROCESS also makes this thread the debugger of every process the program starts.
    if (!CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, output ? TRUE : FALSE,
                        options.followChildProcesses ? DEBUG_PROCESS : DEBUG_ONLY_THIS_PROCESS, nullptr,
                        options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(), &startup,
                        &info))
        return run;
    output.reset();  // the program has its own copy
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    run.started = true;
    run.processId = info.dwProcessId;

    std::unique_ptr<MessageBoxWatcher> watcher;
    if (options.answerBoxes)
        watcher = std::make_unique<MessageBoxWatcher>(info.dwProcessId);

    // The time-out counts from here, after the program was started.
    const ULONGLONG deadline = GetTickCount64() + options.timeoutMs;
    bool closed = false;
    std::map<DWORD, HANDLE> children;  // by process id, while they run
    for (;;) {
        // Once the last box is gone, so that the close is not handled
        // inside its modal loop.
        if (watcher && options.closeAfterBoxes && !closed &&
            watcher->boxes().size() >= options.closeAfterBoxes && !watcher->anyBoxShown()) {
            // The closed flag makes sure WM_CLOSE is posted only once in a run.
            closeTopLevelWindows(info.dwProcessId);
            closed = true;
        }
        DEBUG_EVENT event = {};
        // The 100 ms wait lets the box check and the deadline run even when no events come.
        // timedOut stops TerminateProcess from being repeated, and the loop still waits for the
        // exit event.
        if (!WaitForDebugEvent(&event, 100)) {
            if (GetTickCount64() >= deadline && !run.timedOut) {
                run.timedOut = true;
                TerminateProcess(process.get(), 0xDEAD);
            }
            continue;
        }
        // A child's handle belongs to the system, which closes it after the
        // child's exit event.
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.dwProcessId != info.dwProcessId)
            children[event.dwProcessId] = event.u.CreateProcessInfo.hProcess;
        // Events from any process id that is not a known child use the program's own handle.
        const auto child = children.find(event.dwProcessId);
        const HANDLE eventProcess = child == children.end() ? process.get() : child->second;
        // The hook runs before the switch, and the harness still closes file handles and records
        // lines and faults. The hook's answer only changes the continue status afterwards.
        const bool hookOwnsEvent = options.onEvent && options.onEvent(event, eventProcess);
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The image and DLL file handles in these events belong to the debugger, and a
            // temporary owner closes each one here.
            UniqueFileHandle(event.u.CreateProcessInfo.hFile).reset();
            break;
        case LOAD_DLL_DEBUG_EVENT:
            UniqueFileHandle(event.u.LoadDll.hFile).reset();
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            // Every debug string event adds a line, even an empty one from Unicode text or a
            // failed read.
            run.lines.push_back(readDebugString(eventProcess, event.u.DebugString));
            if (options.onLine) {
                // The seconds count from just before CreateProcessA.
                const std::chrono::duration<double> since = std::chrono::steady_clock::now() - startedAt;
                options.onLine({run.lines.back(), since.count(), eventProcess});
            }
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to swallow; everything else is
            // the program's to handle (or to crash on).
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            // The fault is recorded at every chance the debugger sees, so a violation the program
            // does not handle shows up as first chance and again as second chance.
            if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
                run.faults.push_back(readFault(eventProcess, event.dwProcessId, event));
                std::fprintf(stderr, "debug harness: process %lu: %s\n", static_cast<unsigned long>(event.dwProcessId),
                             run.faults.back().describe().c_str());
                std::fflush(stderr);
            }
            break;
        default:
            break;
        }
        if (hookOwnsEvent)
            status = DBG_CONTINUE;
        // The child's entry is dropped on its exit, so its handle is not used again after the
        // system closes it.
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && child != children.end())
            children.erase(child);
        // Only the program's own exit ends the run. The exits of followed children do not.
        const bool exited =
            event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && event.dwProcessId == info.dwProcessId;
        if (exited)
            run.exitCode = event.u.ExitProcess.dwExitCode;
        // The exit event is continued too, before the loop ends, and the exit code is read before
        // that.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited)
            break;
    }
    if (watcher) {
        // The watcher thread is joined before its records are copied, so the list is final.
        watcher->stop();
        run.boxes = watcher->boxes();
    }
    return run;
}
