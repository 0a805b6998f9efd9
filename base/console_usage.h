#pragma once
// The usage of a program without a console of its own (the elevated
// updater, the relauncher, the benchmarks' floor programs): written to the
// standard output (or `stream`, STD_ERROR_HANDLE for a refusal) of the
// console it was started from, when there is one (a redirected output
// included).
#include <windows.h>

#include <cstring>

inline void showUsageOnParentConsole(const char* usage, DWORD stream = STD_OUTPUT_HANDLE) {
    AttachConsole(ATTACH_PARENT_PROCESS);
    const HANDLE output = GetStdHandle(stream);
    DWORD written = 0;
    if (output && output != INVALID_HANDLE_VALUE)
        WriteFile(output, usage, static_cast<DWORD>(std::strlen(usage)), &written, nullptr);
}
