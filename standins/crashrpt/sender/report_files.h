#pragma once
// Small whole-file reads and writes of the sender.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Reads all of `path` when it holds at most `maxBytes`; false with the
// system's error (ERROR_FILE_TOO_LARGE past the bound) otherwise.
bool readSmallFile(const std::string& path, size_t maxBytes, std::string& content, DWORD& error);
// Creates `path`, which must not exist yet, with `content`.
bool writeNewFile(const std::string& path, const std::string& content, DWORD& error);
// Replaces `path` with `content` all at once: a stop half-way leaves the old
// file or the new one, never a part.
bool replaceFile(const std::string& path, const std::string& content);
// The size of `path`, 0 when it cannot be had.
std::uint64_t fileSize(const std::string& path);

struct FolderEntry {
    std::string name;
    DWORD attributes = 0;
    std::uint64_t size = 0;
    FILETIME created = {};
    FILETIME written = {};

    bool isLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool isFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// What `folder` (ends with a separator) holds, "." and ".." left out,
// sorted by name.
std::vector<FolderEntry> entriesIn(const std::string& folder);
// Its plain files: neither folders nor links.
std::vector<FolderEntry> filesIn(const std::string& folder);
