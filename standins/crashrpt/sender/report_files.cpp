/*
 * Whole-file helpers over Win32 handles: bounded reads, create-only writes, replacement through a
 * sibling ".new" file and a rename, and folder listings sorted by name. Each function opens and
 * closes its own handle through the unique-handle wrappers, so no state passes between calls.
 * filesIn builds on entriesIn, and replaceFile on writeNewFile.
 */
#include "report_files.h"

#include <algorithm>

#include "unique_handle.h"

bool readSmallFile(const std::string& path, size_t maxBytes, std::string& content, DWORD& error) {
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        error = GetLastError();
        return false;
    }
    // The size is checked before any buffer is made, so an oversized file costs no allocation; a
    // bound of 0 admits only empty files.
    if (static_cast<ULONGLONG>(size.QuadPart) > maxBytes) {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    content.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file skips ReadFile, because &content[0] has nothing to write into; a read that
    // returns fewer bytes than the size counts as a failure.
    if (!content.empty() && (!ReadFile(file.get(), &content[0], static_cast<DWORD>(content.size()), &got, nullptr) ||
                             got != content.size())) {
        error = GetLastError();
        return false;
    }
    return true;
}

bool writeNewFile(const std::string& path, const std::string& content, DWORD& error) {
    // CREATE_NEW fails when the path already exists, so an existing file is never overwritten
    // here.
    UniqueFileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
        written != content.size()) {
        error = GetLastError();
        return false;
    }
    return true;
}

bool replaceFile(const std::string& path, const std::string& content) {
    const std::string fresh = path + ".new";
    // A ".new" file left by an interrupted earlier replacement would make CREATE_NEW fail;
    // removing it first lets the retry go on.
    DeleteFileA(fresh.c_str());
    DWORD error = 0;
    if (!writeNewFile(fresh, content, error))
        return false;
    // The finished file takes the old one's place by a single rename; MOVEFILE_WRITE_THROUGH
    // returns only once the move has been flushed to disk.
    return MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<FolderEntry> entriesIn(const std::string& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAA found = {};
    UniqueFindHandle search(FindFirstFileA((folder + "*").c_str(), &found));
    if (!search)
        return entries;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            entries.push_back({name, found.dwFileAttributes,
                               (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                               found.ftCreationTime, found.ftLastWriteTime});
    } while (FindNextFileA(search.get(), &found));
    // The order FindFirstFile gives depends on the file system; sorting gives callers the same
    // order every time.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<FolderEntry> filesIn(const std::string& folder) {
    std::vector<FolderEntry> files = entriesIn(folder);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const FolderEntry& entry) { return entry.isFolder() || entry.isLink(); }),
                files.end());
    return files;
}
