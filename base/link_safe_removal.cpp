#include "link_safe_removal.h"

#include <windows.h>

#include "unique_handle.h"

namespace {

// Held while its contents are looked at: nobody else may rename or delete it.
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAsItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kFinalPathSize = 32768;
constexpr DWORD kListingBytes = 64 * 1024;
// Everything a removal does with an entry it holds: list it, read and clear
// its attributes, delete it.
constexpr DWORD kRemovalAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                                 SYNCHRONIZE;

struct Entry {
    UniqueFileHandle handle;
    std::string path;  // final path, \\?\ form
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
};

DWORD attributesOf(HANDLE handle) {
    FILE_BASIC_INFO info = {};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
        return INVALID_FILE_ATTRIBUTES;
    return info.FileAttributes;
}

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !isLink(attributes); }

// `name` inside the held folder `parent`, opened as itself; false when it
// cannot be opened, or when what opened is not at parent\name (a link the
// system followed, or an entry moved meanwhile).
bool openChild(const Entry& parent, const std::string& name, Entry& child) {
    const std::string path = parent.path + "\\" + name;
    child.handle.reset(CreateFileA(path.c_str(), kRemovalAccess, kShareNoDelete, nullptr, OPEN_EXISTING, kAsItself,
                                   nullptr));
    if (!child.handle || !sameFinalPath(finalPathOf(child.handle.get()), path))
        return false;
    child.path = path;
    child.attributes = attributesOf(child.handle.get());
    return child.attributes != INVALID_FILE_ATTRIBUTES;
}

// The entry behind the handle goes once the handle closes; a read-only one
// is made writable first, as a recursive removal would.
bool markForDeletion(const Entry& entry) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    if (!(entry.attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    FILE_BASIC_INFO basic = {};  // zero times stay as they are
    basic.FileAttributes = entry.attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &basic, sizeof basic) &&
           SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

bool removeEntry(const Entry& entry);

// Each entry of the held folder is opened, removed and closed (so gone)
// before the next; true when every one went.
bool removeContents(const Entry& folder) {
    std::vector<std::string> names;
    bool complete = namesInFolder(folder.handle.get(), names);
    for (const std::string& name : names) {
        Entry child;
        if (!openChild(folder, name, child) || !removeEntry(child))
            complete = false;
    }
    return complete;
}

bool removeEntry(const Entry& entry) {
    if (isFolder(entry.attributes) && !removeContents(entry))
        return false;
    return markForDeletion(entry);
}

}  // namespace

bool namesInFolder(void* folder, std::vector<std::string>& names) {
    std::vector<LONGLONG> buffer(kListingBytes / sizeof(LONGLONG));  // entries are 8-byte aligned
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer.data(), kListingBytes)) {
        kind = FileIdBothDirectoryInfo;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const int wide = static_cast<int>(entry->FileNameLength / sizeof(WCHAR));
            std::string name(static_cast<std::size_t>(wide) * 2 + 1, '\0');
            const int length = WideCharToMultiByte(CP_ACP, 0, entry->FileName, wide, &name[0],
                                                   static_cast<int>(name.size()), nullptr, nullptr);
            name.resize(static_cast<std::size_t>(length > 0 ? length : 0));
            if (name != "." && name != "..")
                names.push_back(name);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

std::string finalPathOf(void* handle) {
    std::string path(kFinalPathSize, '\0');
    const DWORD length = GetFinalPathNameByHandleA(handle, &path[0], kFinalPathSize, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= kFinalPathSize)
        return std::string();
    path.resize(length);
    return path;
}

bool sameFinalPath(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

RemovalOutcome removeBelowWithoutFollowingLinks(const std::string& base, const std::vector<std::string>& components) {
    std::string path = base;
    for (const std::string& component : components)
        path += "\\" + component;
    // The usual case, nothing staged, costs this one query.
    if (components.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return RemovalOutcome::Absent;

    std::vector<Entry> held(1);
    held[0].handle.reset(CreateFileA(base.c_str(), FILE_READ_ATTRIBUTES, kShareNoDelete, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    held[0].path = held[0].handle ? finalPathOf(held[0].handle.get()) : std::string();
    if (held[0].path.empty())
        return RemovalOutcome::Incomplete;
    for (std::size_t i = 0; i < components.size(); ++i) {
        Entry next;
        if (!openChild(held.back(), components[i], next))
            return i + 1 < components.size() ? RemovalOutcome::BehindALink : RemovalOutcome::Incomplete;
        if (i + 1 == components.size())
            return removeEntry(next) ? RemovalOutcome::Removed : RemovalOutcome::Incomplete;
        if (!isFolder(next.attributes))
            return RemovalOutcome::BehindALink;
        held.push_back(std::move(next));
    }
    return RemovalOutcome::Incomplete;
}
