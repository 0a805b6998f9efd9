#pragma once
// A program the test starts as any other program would, not under the
// debugger: an updater, a host another user runs.
#include <windows.h>

#include <string>

#include "unique_handle.h"

struct StartedProcess {
    UniqueKernelHandle handle;  // none when it did not start
    DWORD id = 0;
};

StartedProcess startProcess(const std::string& commandLine);

// Its exit code once it has ended, waiting at most `timeoutMs`;
// STILL_ACTIVE when it did not end (or never started).
DWORD exitCodeOnceEnded(const StartedProcess& started, DWORD timeoutMs);
