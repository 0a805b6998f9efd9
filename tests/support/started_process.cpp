/*
 * Starts a program with CreateProcessA and waits for its end through the process handle it keeps.
 */
#include "started_process.h"

StartedProcess startProcess(const std::string& commandLine) {
    // CreateProcessA may write into the command line, so it gets a copy.
    std::string mutableLine = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    StartedProcess started;
    if (CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        // Closes the thread handle on leaving scope; only the process handle is kept.
        const UniqueKernelHandle thread(info.hThread);
        started.handle.reset(info.hProcess);
        started.id = info.dwProcessId;
    }
    return started;
}

DWORD exitCodeOnceEnded(const StartedProcess& started, DWORD timeoutMs) {
    DWORD exitCode = STILL_ACTIVE;
    if (!started.handle || WaitForSingleObject(started.handle.get(), timeoutMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(started.handle.get(), &exitCode))
        return STILL_ACTIVE;
    return exitCode;
}
