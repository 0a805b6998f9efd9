#include "protected_log.h"

#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

#include <vector>

#include "link_safe_removal.h"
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

// Appends to the one file it holds open, never by its name again.
class ProtectedLogAppender : public logging::Appender {
public:
    ProtectedLogAppender(std::vector<UniqueFileHandle> held, UniqueFileHandle file, unsigned maxBytes)
        : Appender(new logging::SimpleLayout(kLayoutFields, kLayoutSeparator)),
          held_(std::move(held)),
          file_(std::move(file)),
          maxBytes_(maxBytes) {}

protected:
    void write(const char* line, std::size_t length) override {
        LARGE_INTEGER size = {};
        const LARGE_INTEGER start = {};
        if (GetFileSizeEx(file_.get(), &size) && static_cast<unsigned long long>(size.QuadPart) + length > maxBytes_ &&
            SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN))
            SetEndOfFile(file_.get());
        DWORD written = 0;
        if (SetFilePointerEx(file_.get(), start, nullptr, FILE_END))
            WriteFile(file_.get(), line, static_cast<DWORD>(length), &written, nullptr);
    }

private:
    std::vector<UniqueFileHandle> held_;  // the folders on the way
    UniqueFileHandle file_;
    unsigned maxBytes_;
};

// The account this program runs as (SYSTEM for the service), or none.
std::vector<BYTE> ownAccount() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return {};
    const UniqueKernelHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

bool onlyTrustedMayChangeOpened(HANDLE object, const std::vector<BYTE>& account) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const UniqueLocalMemory owned(descriptor);
    return onlyTrustedMayChange(descriptor, account.empty() ? nullptr : account.data());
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
                                : GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL;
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
    const std::vector<BYTE> account = ownAccount();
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
    logging::Logger::getLogger()->attach(new ProtectedLogAppender(std::move(held), std::move(file), maxBytes));
    return true;
}

bool setupProtectedUpdaterLog(const std::string& product, unsigned maxBytes) {
    char commonAppData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, commonAppData, CSIDL_COMMON_APPDATA, FALSE))
        return false;
    return setupProtectedUpdaterLogBelow(commonAppData, product, maxBytes);
}
