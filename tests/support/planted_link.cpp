#include "planted_link.h"

#include <windows.h>

#include "link_safe_removal.h"
#include "unique_handle.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace {

constexpr DWORD kUnixToolTimeoutMs = 30000;
constexpr DWORD kUnixToolPollMs = 20;

// Wine's own export: the Unix path of a Windows one (heap memory), or null
// outside Wine.
using UnixFileName = char*(CDECL*)(const wchar_t*);

UnixFileName wineUnixFileName() {
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
}

std::string unixPath(UnixFileName convert, const std::string& path) {
    const std::wstring wide(path.begin(), path.end());  // the tests' paths are ASCII
    char* converted = convert(wide.c_str());
    if (!converted)
        return std::string();
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// Whether a directory entry of that name exists, wherever it leads (a link
// to nothing included).
bool nameExists(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    const std::string name = path.substr(cut + 1);
    WIN32_FIND_DATAA found = {};
    UniqueFindHandle search(FindFirstFileA((path.substr(0, cut) + "\\*").c_str(), &found));
    if (!search)
        return false;
    do {
        if (lstrcmpiA(found.cFileName, name.c_str()) == 0)
            return true;
    } while (FindNextFileA(search.get(), &found));
    return false;
}

// Wine runs a program that is no Windows executable as a Unix program, but
// hands back no usable process (its handles are not to be closed or waited
// for): the tool's effect on `path` is waited for instead.
void runUnixTool(const char* tool, const std::string& arguments, const std::string& path, bool existsAfter) {
    std::string commandLine = std::string(tool) + " " + arguments;
    const std::string program = std::string("Z:") + tool;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION ignored = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &ignored))
        return;
    const DWORD start = GetTickCount();
    while (nameExists(path) != existsAfter && GetTickCount() - start < kUnixToolTimeoutMs)
        Sleep(kUnixToolPollMs);
}

// Wine splits the command line as Windows does, at blanks outside double quotes.
std::string quotedForShell(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

PlantedLink::PlantedLink(const std::string& link, const std::string& target, bool targetIsFolder)
    : link_(link), target_(target), folder_(targetIsFolder) {
    if (const UnixFileName convert = wineUnixFileName()) {
        runUnixTool("/bin/ln", "-s " + quotedForShell(unixPath(convert, target)) + " " +
                                   quotedForShell(unixPath(convert, link)),
                    link, true);
        return;
    }
    CreateSymbolicLinkA(link.c_str(), target.c_str(),
                        (folder_ ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

PlantedLink::~PlantedLink() {
    if (const UnixFileName convert = wineUnixFileName()) {
        // Wine's own deletion would act on the target.
        runUnixTool("/bin/rm", "-f " + quotedForShell(unixPath(convert, link_)), link_, false);
        return;
    }
    if (folder_)
        RemoveDirectoryA(link_.c_str());
    else
        DeleteFileA(link_.c_str());
}

bool PlantedLink::planted() const {
    UniqueFileHandle opened(CreateFileA(link_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    UniqueFileHandle target(CreateFileA(target_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return opened && target && sameFinalPath(finalPathOf(opened.get()), finalPathOf(target.get()));
}
