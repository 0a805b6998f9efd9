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
    if (static_cast<ULONGLONG>(size.QuadPart) > maxBytes) {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    content.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!content.empty() && (!ReadFile(file.get(), &content[0], static_cast<DWORD>(content.size()), &got, nullptr) ||
                             got != content.size())) {
        error = GetLastError();
        return false;
    }
    return true;
}

bool writeNewFile(const std::string& path, const std::string& content, DWORD& error) {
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
    DeleteFileA(fresh.c_str());
    DWORD error = 0;
    if (!writeNewFile(fresh, content, error))
        return false;
    return MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<FolderFile> filesIn(const std::string& folder) {
    std::vector<FolderFile> files;
    WIN32_FIND_DATAA found = {};
    UniqueFindHandle search(FindFirstFileA((folder + "*").c_str(), &found));
    if (!search)
        return files;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            files.push_back({found.cFileName,
                             (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                             found.ftLastWriteTime});
    } while (FindNextFileA(search.get(), &found));
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

std::wstring wideText(const std::string& text, UINT codePage) {
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

std::string narrowText(const std::wstring& text, UINT codePage) {
    const int length =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
    return out;
}
