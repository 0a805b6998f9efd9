#include "update_fixtures.h"

#include <windows.h>

#include "debug_harness.h"
#include "unique_handle.h"

namespace {

// A restart of the prefix's services under the emulator.
constexpr DWORD kRestartTimeoutMs = 120000;

// `folder` and the folders on the way to it.
void createFolders(const std::string& folder) {
    for (size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1))
        CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
}

// Every file below `from`, sub-folders included, into `to` (created).
bool copyFolder(const std::string& from, const std::string& to) {
    createFolders(to);
    WIN32_FIND_DATAA found = {};
    UniqueFindHandle search(FindFirstFileA((from + "\\*").c_str(), &found));
    if (!search)
        return false;
    bool copied = true;
    do {
        const std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            copied = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && copied;
        else if (name != "." && name != "..")
            copied = copyFolder(from + "\\" + name, to + "\\" + name) && copied;
    } while (FindNextFileA(search.get(), &found));
    return copied;
}

}  // namespace

bool stageUpdateFixture(const char* name, const std::string& folder) {
    return copyFolder(updateFixture(name), folder);
}

std::string updateFixture(const char* name) {
    return testBinaryDirectory() + "..\\update-fixtures\\" + name;
}

bool installBuiltFiles(const std::string& folder, std::initializer_list<const char*> files, const char* firstAs) {
    createFolders(folder);
    bool copied = true;
    bool first = true;
    for (const char* file : files) {
        const std::string target = folder + "\\" + (first && *firstAs ? firstAs : file);
        copied = CopyFileA((testBinaryDirectory() + file).c_str(), target.c_str(), FALSE) && copied;
        first = false;
    }
    return copied;
}

bool restartTheSystem() {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string commandLine = "\"" + std::string(system) + "\\wineboot.exe\" -r";
    // Its output goes nowhere: nothing of the test waits on a pipe it holds.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &info))
        return false;
    const UniqueKernelHandle thread(info.hThread);
    const UniqueKernelHandle process(info.hProcess);
    DWORD exitCode = 1;
    return WaitForSingleObject(process.get(), kRestartTimeoutMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process.get(), &exitCode) && exitCode == 0;
}
