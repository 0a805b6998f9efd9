#include "protected_log.h"

#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

#include <vector>

#include "link_safe_removal.h"
#include "log_append_lock.h"
#include "logging/appender.h"
#include "logging/logger.h"
#include "plain_file_name.h"
#include "service_security.h"
#include "unique_handle.h"
#include "updater_names.h"

namespace {

// Every layout field, bar-separated, as the host writes its lines.
constexpr unsigned kLayoutFields = 63;
constexpr char kLayoutSeparator = '|';
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Empties the open file.
bool truncate(HANDLE file) {
    const LARGE_INTEGER start = {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Appends to the files it holds open, never by their names again. The host
// appends its hand-off lines to the same file meanwhile, so each line goes
// through a handle that may only append: the system puts it at the end as
// one write, where a seek to the end and a write could land on the host's
// line (and under the lock of log_append_lock.h, for Wine). A line that
// would pass the cap first moves the log's lines to the first previous file,
// that one's to the second, and so on (the last one's are dropped), so that
// the last lines before a flood of others, such as a user starting the
// service again and again, are still there to read.
class ProtectedLogAppender : public logging::Appender {
public:
    ProtectedLogAppender(std::vector<UniqueFileHandle> held, UniqueFileHandle file,
                         std::vector<UniqueFileHandle> previous, unsigned maxBytes)
        : Appender(new logging::SimpleLayout(kLayoutFields, kLayoutSeparator)),
          held_(std::move(held)),
          appending_(ReOpenFile(file.get(), FILE_APPEND_DATA | SYNCHRONIZE, kShareNoDelete, 0)),
          file_(std::move(file)),
          previous_(std::move(previous)),
          maxBytes_(maxBytes) {}

protected:
    void write(const char* line, std::size_t length) override {
        const LogAppendLock lock;
        LARGE_INTEGER size = {};
        if (GetFileSizeEx(file_.get(), &size) && static_cast<unsigned long long>(size.QuadPart) + length > maxBytes_)
            rotate();
        DWORD written = 0;
        if (appending_) {
            WriteFile(appending_.get(), line, static_cast<DWORD>(length), &written, nullptr);
            return;
        }
        // Without the second handle, the line still gets written.
        const LARGE_INTEGER start = {};
        if (SetFilePointerEx(file_.get(), start, nullptr, FILE_END))
            WriteFile(file_.get(), line, static_cast<DWORD>(length), &written, nullptr);
    }

private:
    void rotate() {
        for (std::size_t i = previous_.size(); i > 0; --i)
            moveLines(i == 1 ? file_.get() : previous_[i - 2].get(), previous_[i - 1].get());
        truncate(file_.get());
    }

    // The lines of `from` replace those of `to`; `from` keeps its own.
    void moveLines(HANDLE from, HANDLE to) {
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(from, &size) || static_cast<unsigned long long>(size.QuadPart) > maxBytes_)
            return;
        std::vector<char> lines(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        const LARGE_INTEGER start = {};
        const bool kept = SetFilePointerEx(from, start, nullptr, FILE_BEGIN) &&
                          (lines.empty() || ReadFile(from, lines.data(), static_cast<DWORD>(lines.size()), &read, nullptr));
        DWORD written = 0;
        if (kept && truncate(to))
            WriteFile(to, lines.data(), read, &written, nullptr);
    }

    std::vector<UniqueFileHandle> held_;      // the folders on the way
    UniqueFileHandle appending_;              // the log's file again, for appending only
    UniqueFileHandle file_;                   // for reading and emptying it at the cap
    std::vector<UniqueFileHandle> previous_;  // newest first
    unsigned maxBytes_;
};

bool onlyTrustedMayChangeOpened(HANDLE object, const std::vector<BYTE>& account) {
    const std::vector<BYTE> descriptor = securityOf(object);
    return !descriptor.empty() && onlyTrustedMayChange(descriptor.data(), account.empty() ? nullptr : account.data());
}

UniqueFileHandle openAsItself(const std::string& path, DWORD access, DWORD disposition) {
    return UniqueFileHandle(CreateFileA(path.c_str(), access, kShareNoDelete, nullptr, disposition,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The entry at `path` as itself (a link not followed), held; none unless it
// is at that very path, is a folder (or a file of one name) as wanted, and
// only trusted accounts may change it. A missing file is created, but never
// through a name that exists (such as a link to a place that does not).
UniqueFileHandle openChecked(const std::string& path, bool folder, const std::vector<BYTE>& account) {
    const DWORD access = folder ? FILE_READ_ATTRIBUTES | READ_CONTROL
                                : GENERIC_READ | GENERIC_WRITE | READ_CONTROL;
    UniqueFileHandle opened = openAsItself(path, access, OPEN_EXISTING);
    if (!opened && !folder && GetLastError() == ERROR_FILE_NOT_FOUND)
        opened = openAsItself(path, access, CREATE_NEW);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!opened || !sameFinalPath(finalPathOf(opened.get()), path) ||
        !GetFileInformationByHandle(opened.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder ||
        (!folder && info.nNumberOfLinks != 1) || !onlyTrustedMayChangeOpened(opened.get(), account))
        return UniqueFileHandle();
    return opened;
}

}  // namespace

bool setupProtectedUpdaterLogBelow(const std::string& root, const std::string& product, unsigned maxBytes) {
    if (!isPlainFileName(product))
        return false;
    UniqueFileHandle rootFolder(CreateFileA(root.c_str(), FILE_READ_ATTRIBUTES, kShareNoDelete, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::string path = rootFolder ? finalPathOf(rootFolder.get()) : std::string();
    if (path.empty())
        return false;
    const std::vector<BYTE> account = accountStandingForFileOwners();
    std::vector<BYTE> protectedFolder = securityDescriptorOf(kProtectedLogFolderSecurity);
    SECURITY_ATTRIBUTES created = {sizeof created, protectedFolder.data(), FALSE};
    std::vector<UniqueFileHandle> held;
    held.push_back(std::move(rootFolder));
    for (const char* folder : {kUpdaterLogVendorFolder, product.c_str()}) {
        path += std::string("\\") + folder;
        CreateDirectoryA(path.c_str(), protectedFolder.empty() ? nullptr : &created);
        UniqueFileHandle checked = openChecked(path, true, account);
        if (!checked)
            return false;
        held.push_back(std::move(checked));
    }
    UniqueFileHandle file = openChecked(path + "\\" + kUpdaterLogFileName, false, account);
    if (!file)
        return false;
    std::vector<UniqueFileHandle> previous;
    for (const char* name : kPreviousUpdaterLogFileNames) {
        previous.push_back(openChecked(path + "\\" + name, false, account));
        if (!previous.back())
            return false;
    }
    logging::Logger::getLogger()->attach(
        new ProtectedLogAppender(std::move(held), std::move(file), std::move(previous), maxBytes));
    return true;
}

bool setupProtectedUpdaterLog(const std::string& product, unsigned maxBytes) {
    char commonAppData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, commonAppData, CSIDL_COMMON_APPDATA, FALSE))
        return false;
    return setupProtectedUpdaterLogBelow(commonAppData, product, maxBytes);
}
