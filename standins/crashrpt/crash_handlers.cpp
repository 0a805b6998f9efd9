#include "crash_handlers.h"

#include <csignal>

#include "crash_reporter.h"

namespace {

// A crash reported while another one is written waits this long for the
// process to end.
constexpr DWORD kSecondCrashWaitMs = kReportTimeoutMs + 10 * 1000;
// Exit code after a signal: the C runtime's code for abnormal termination.
constexpr UINT kSignalExitCode = 3;

struct SignalHandler {
    DWORD flags;
    int signal;
    const char* name;
    void(__cdecl* previous)(int);
    bool installed;
};

constexpr DWORD kAbortFlags = CRASH_HANDLER_TERMINATE | CRASH_HANDLER_UNEXPECTED | CRASH_HANDLER_PURE_CALL |
                              CRASH_HANDLER_NEW_FAILURE | CRASH_HANDLER_SIGABRT;

SignalHandler signalHandlers[] = {
    {kAbortFlags, SIGABRT, "SIGABRT (abort)", nullptr, false},
    {CRASH_HANDLER_SIGFPE, SIGFPE, "SIGFPE", nullptr, false},
    {CRASH_HANDLER_SIGILL, SIGILL, "SIGILL", nullptr, false},
    {CRASH_HANDLER_SIGINT, SIGINT, "SIGINT", nullptr, false},
    {CRASH_HANDLER_SIGSEGV, SIGSEGV, "SIGSEGV", nullptr, false},
    {CRASH_HANDLER_SIGTERM, SIGTERM, "SIGTERM", nullptr, false},
};

CrashChannel channel;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
bool filterInstalled = false;

// Runs in a process that may have lost its heap, its loader lock or most of
// its stack: only writes to the block made at install and kernel calls that
// allocate nothing in this process.
void handOver(CrashReason reason, EXCEPTION_POINTERS* pointers, DWORD substituteCode, const char* signalName) {
    CrashHandoff* block = channel.block;
    if (InterlockedCompareExchange(&block->state, kHandoffCrashed, kHandoffWatching) != kHandoffWatching) {
        // A second crash: the first one's thread ends the process once its
        // report is written; that thread failing again in here ends it at once.
        if (block->threadId != GetCurrentThreadId())
            WaitForSingleObject(channel.doneEvent, kSecondCrashWaitMs);
        return;
    }
    WaitForSingleObject(channel.senderHeld, kSenderStartWaitMs);
    const HANDLE sender = channel.sender->process.get();
    if (!sender)
        return;  // no sender: no report
    letSenderRun(channel.sender->thread.get(), channel.sender->job.get());
    block->threadId = GetCurrentThreadId();
    block->exceptionPointers = reinterpret_cast<ULONG_PTR>(pointers);
    block->substituteCode = substituteCode;
    block->reason = reason;
    lstrcpynA(block->signalName, signalName, sizeof block->signalName);
    MemoryBarrier();
    SetEvent(channel.crashEvent);
    const HANDLE waits[] = {channel.doneEvent, sender};
    WaitForMultipleObjects(2, waits, FALSE, kReportTimeoutMs);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* pointers) {
    handOver(CrashReason::UnhandledException, pointers, 0, "");
    return EXCEPTION_EXECUTE_HANDLER;
}

void __cdecl onSignal(int signal) {
    for (const SignalHandler& handler : signalHandlers) {
        if (handler.signal == signal) {
            handOver(CrashReason::Signal, nullptr, STATUS_FATAL_APP_EXIT, handler.name);
            TerminateProcess(GetCurrentProcess(), kSignalExitCode);
            return;
        }
    }
}

}  // namespace

void installCrashHandlers(DWORD flags, const CrashChannel& crashChannel) {
    channel = crashChannel;
    if (flags & CRASH_HANDLER_SEH) {
        previousFilter = SetUnhandledExceptionFilter(onUnhandledException);
        filterInstalled = true;
    }
    for (SignalHandler& handler : signalHandlers) {
        if (flags & handler.flags) {
            handler.previous = std::signal(handler.signal, onSignal);
            handler.installed = handler.previous != SIG_ERR;
        }
    }
}

void removeCrashHandlers() {
    if (filterInstalled) {
        SetUnhandledExceptionFilter(previousFilter);
        filterInstalled = false;
    }
    for (SignalHandler& handler : signalHandlers) {
        if (handler.installed) {
            std::signal(handler.signal, handler.previous);
            handler.installed = false;
        }
    }
}
