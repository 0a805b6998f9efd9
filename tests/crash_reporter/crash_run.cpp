/*
 * Starts a command line as a child process and waits up to a timeout for it to exit. If a
 * temporary folder or extra NAME=value entries are given, it builds a new environment in which
 * these override the inherited variables of the same name. Returns the child's exit code;
 * 0xFFFFFFFF means the process could not be started, and 0xDEAD means it was still running at the
 * timeout and was ended with that code.
 */
#include "crash_run.h"

#include <cstring>

#include "unique_handle.h"

namespace {

// Compares only the first strlen(name) characters, ignoring case. Since the name includes '=',
// "TMP=" does not match "TMPDIR=x".
bool startsWithName(const char* entry, const char* name) {
    const int length = static_cast<int>(std::strlen(name));
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, entry, length, name, length) == CSTR_EQUAL;
}

// Ours with TMP, TEMP and the extra variables changed: the host needs the rest.
std::vector<char> environmentWith(const std::string& temporaryFolder, const std::vector<std::string>& extra) {
    std::vector<std::string> entries = extra;
    if (!temporaryFolder.empty()) {
        entries.push_back("TMP=" + temporaryFolder);
        entries.push_back("TEMP=" + temporaryFolder);
    }
    const LPCH inherited = GetEnvironmentStringsA();
    // The inherited block is a sequence of NUL-terminated entries ending with an empty one. Any
    // entry whose name matches one of ours is dropped, and ours come first.
    for (const char* entry = inherited; entry && *entry; entry += std::strlen(entry) + 1) {
        bool replaced = false;
        for (const std::string& own : entries)
            replaced = replaced || startsWithName(entry, own.substr(0, own.find('=') + 1).c_str());
        if (!replaced)
            entries.push_back(entry);
    }
    FreeEnvironmentStringsA(inherited);
    std::vector<char> environment;
    for (const std::string& entry : entries)
        environment.insert(environment.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    // The extra NUL after the last entry ends the block.
    environment.push_back('\0');
    return environment;
}

}  // namespace

DWORD runCrashing(const std::string& commandLine, const std::string& temporaryFolder,
                  const std::vector<std::string>& extraVariables, DWORD timeoutMs) {
    std::vector<char> environment;
    // Without either, the environment stays empty and null is passed, so the child inherits this
    // process's environment.
    if (!temporaryFolder.empty() || !extraVariables.empty())
        environment = environmentWith(temporaryFolder, extraVariables);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessA may write into the command line, so it gets a modifiable copy.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info))
        return 0xFFFFFFFF;
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    // A timeout or a failed wait ends the child and reports 0xDEAD.
    if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 0xDEAD);
        return 0xDEAD;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}
