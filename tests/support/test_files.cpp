/*
 * Builds each test's folder under the temporary folder and reads, writes, lists and removes files
 * there through Win32 calls, treating no failure as fatal. Every walk over a folder goes through
 * forEachEntry, which skips links, so removeTree and filesBelow never step into or delete what a
 * link points to.
 */
#include "test_files.h"

#include <windows.h>

#include <sstream>

#include "unique_handle.h"

namespace {

template <typename Visit>
void forEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA found = {};
    UniqueFindHandle find(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!find)
        return;
    do {
        const std::string name = found.cFileName;
        // A link (a test plants some) is never followed nor deleted here:
        // Wine would delete what it points to.
        if (name != "." && name != ".." && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(find.get(), &found));
}

std::string withoutTrailingSeparator(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

void createFolders(const std::string& path) {
    // Starts searching at index 3 to skip a drive root such as "C:\"; for "C:\a\b" it creates
    // "C:\a" then "C:\a\b", and failures on folders that already exist are ignored.
    for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& name) {
    char temporary[MAX_PATH + 1] = {};
    // The temporary path ends with a backslash, so the name is appended directly.
    GetTempPathA(sizeof temporary, temporary);
    path_ = std::string(temporary) + "qmtest-" + name;
    // Clears what an earlier run may have left before making the folder fresh.
    removeTree(path_);
    createFolders(path_);
}

TemporaryFolder::~TemporaryFolder() {
    removeTree(path_);
}

void TemporaryFolder::writeFile(const std::string& relative, const std::string& contents) const {
    const std::string full = path_ + "\\" + relative;
    // Creates the file's parent folders first, since CreateFileA makes no folders.
    createFolders(full.substr(0, full.find_last_of('\\')));
    writeWholeFile(full, contents);
}

bool TemporaryFolder::exists(const std::string& relative) const {
    return fileExists(path_ + "\\" + relative);
}

void removeTree(const std::string& path) {
    const std::string folder = withoutTrailingSeparator(path);
    // Depth first: a folder's entries go before the folder, as RemoveDirectoryA only removes an
    // empty one; a folder still holding a link therefore stays.
    forEachEntry(folder, [&](const std::string& name, bool isFolder) {
        const std::string entry = folder + "\\" + name;
        if (isFolder)
            removeTree(entry);
        else
            DeleteFileA(entry.c_str());
    });
    RemoveDirectoryA(folder.c_str());
}

std::vector<std::string> subfolders(const std::string& path) {
    std::vector<std::string> names;
    forEachEntry(withoutTrailingSeparator(path), [&](const std::string& name, bool isFolder) {
        if (isFolder)
            names.push_back(name);
    });
    return names;
}

std::string readWholeFile(const std::string& path) {
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    // Reads 64 KiB at a time until a read returns no bytes or fails; a failed read keeps what came
    // before.
    while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

std::vector<std::string> readFileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(readWholeFile(path));
    // getline splits at line feeds only, so a carriage return before one stays at the line's end.
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

void writeWholeFile(const std::string& path, const std::string& text) {
    // CREATE_ALWAYS replaces any existing file; the text goes in a single WriteFile.
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file)
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    const std::string base = withoutTrailingSeparator(folder);
    forEachEntry(base, [&](const std::string& name, bool isFolder) {
        if (!isFolder) {
            files[name] = readWholeFile(base + "\\" + name);
            return;
        }
        // A folder's key ends with a backslash and its files follow under it, for example "sub\"
        // then "sub\a.txt".
        files[name + "\\"] = std::string();
        for (const auto& file : filesBelow(base + "\\" + name))
            files[name + "\\" + file.first] = file.second;
    });
    return files;
}

UniqueFileHandle takeAReadersLock(const std::string& path) {
    UniqueFileHandle reader(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
    // Offset 0x7FFFFFFF in both halves puts the one-byte lock far past any real end;
    // LOCKFILE_FAIL_IMMEDIATELY returns at once when another handle holds it, and the opened
    // handle is then dropped.
    OVERLAPPED farPastTheEnd = {};
    farPastTheEnd.Offset = 0x7FFFFFFF;
    farPastTheEnd.OffsetHigh = 0x7FFFFFFF;
    if (!reader ||
        !LockFileEx(reader.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &farPastTheEnd))
        return UniqueFileHandle();
    return reader;
}
