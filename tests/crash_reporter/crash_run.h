#pragma once
// A program started as a user would start it (no debugger: a debugger would
// take the crash before the reporter), with the temporary folder and other
// variables of its environment chosen by the test.
#include <windows.h>

#include <string>
#include <vector>

// The process's exit code, 0xDEAD when it ran past `timeoutMs` (it is then
// ended), 0xFFFFFFFF when it did not start. `temporaryFolder` empty: the
// test's own TMP and TEMP.
DWORD runCrashing(const std::string& commandLine, const std::string& temporaryFolder = {},
                  const std::vector<std::string>& extraVariables = {}, DWORD timeoutMs = 10 * 60 * 1000);
