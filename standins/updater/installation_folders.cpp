#include "installation_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "link_safe_removal.h"
#include "plain_file_name.h"
#include "service_security.h"
#include "unique_handle.h"
#include "updater_names.h"
#include "updater_paths.h"

namespace {

constexpr char kStagingFolderName[] = "staging";

std::string commonAppData() {
    char folder[MAX_PATH] = {};
    return SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE) ? folder : "";
}

// Gives the opened folder the owner and the protected access list of
// `sddl`, leaving what lies inside as it is: users may have put entries in
// a folder that is taken over (a hard link among them), and a list passed
// down into them would give users its rights on whatever they lead to.
// What is created inside later inherits the new list.
bool applySecurity(HANDLE object, const char* sddl) {
    std::vector<BYTE> descriptor = securityDescriptorOf(sddl);
    return !descriptor.empty() &&
           SetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   descriptor.data()) != FALSE;
}

UniqueFileHandle openFolderToSecure(const std::string& path, DWORD flags) {
    return UniqueFileHandle(CreateFileA(path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool secure(HANDLE folder, const std::string& path, const char* sddl) {
    if (applySecurity(folder, sddl))
        return true;
    std::fprintf(stderr, "cannot secure %s (%lu)\n", path.c_str(), GetLastError());
    return false;
}

// `name` inside the folder whose final path is `parent`, created (or found),
// opened as itself and given the security of `sddl`; false when it is a link
// (or anything but a folder of that very path) or cannot be changed. Its
// final path goes to `path`.
bool secureFolderIn(const std::string& parent, const char* name, const char* sddl, std::string& path) {
    path = parent + "\\" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    UniqueFileHandle folder = openFolderToSecure(path, FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!folder || !sameFinalPath(finalPathOf(folder.get()), path) ||
        !GetFileInformationByHandle(folder.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::fprintf(stderr, "%s is a link or no folder: not taken (%lu)\n", path.c_str(), GetLastError());
        return false;
    }
    return secure(folder.get(), path, sddl);
}

std::string ownFolder() {
    char self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string folder = directoryOfPath(self);
    if (!folder.empty())
        folder.pop_back();
    return folder;
}

// The components of a full path on a drive: "C:\" first, then each folder.
std::vector<std::string> driveComponents(const std::string& folder) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(folder.c_str(), MAX_PATH, full, nullptr);
    const std::string path(full, length < MAX_PATH ? length : 0);
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        return {};
    std::vector<std::string> components = {path.substr(0, 3)};
    for (std::size_t at = 3; at < path.size();) {
        const std::size_t end = std::min(path.find('\\', at), path.size());
        if (end > at)
            components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return components;
}

// Run as SYSTEM, the installer's own temporary folder lies where users may
// add files: the check refuses to run from a folder another user can change.
bool runsFromATrustedFolder(const void* trustedAccount) {
    const std::string folder = ownFolder();
    const UniqueFileHandle opened(folder.empty() ? INVALID_HANDLE_VALUE
                                                 : CreateFileA(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::vector<BYTE> security = opened ? securityOf(opened.get()) : std::vector<BYTE>();
    if (security.empty() || !onlyTrustedMayChange(security.data(), trustedAccount)) {
        std::fprintf(stderr, "%s, which this program runs from, may be changed by other users than "
                             "administrators: nothing checked\n", folder.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool secureInstallationPath(const std::string& folder) {
    const std::vector<std::string> components = driveComponents(folder);
    const std::vector<BYTE> account = accountStandingForFileOwners();
    const void* self = account.empty() ? nullptr : account.data();
    if (!runsFromATrustedFolder(self))
        return false;
    std::vector<BYTE> fresh = securityDescriptorOf(kInstallationFolderSecurity);
    SECURITY_ATTRIBUTES created = {sizeof created, fresh.data(), FALSE};
    if (components.size() < 2 || fresh.empty()) {
        std::fprintf(stderr, "%s is no folder on a drive\n", folder.c_str());
        return false;
    }
    // Each held without sharing deletion while the next is looked at.
    std::vector<UniqueFileHandle> held;
    std::string path;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        const std::string wanted = i == 0 ? components[0] : fileInDirectory(path, components[i].c_str());
        if (i > 0)
            CreateDirectoryA(wanted.c_str(), &created);
        UniqueFileHandle opened(CreateFileA(wanted.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        path = opened ? finalPathOf(opened.get()) : std::string();
        BY_HANDLE_FILE_INFORMATION info = {};
        if (path.empty() || (i > 0 && !sameFinalPath(path, fileInDirectory(finalPathOf(held.back().get()),
                                                                                components[i].c_str()))) ||
            !GetFileInformationByHandle(opened.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::fprintf(stderr, "%s is a link or no folder: not taken (%lu)\n", wanted.c_str(), GetLastError());
            return false;
        }
        const std::vector<BYTE> security = securityOf(opened.get());
        const bool safe = !security.empty() && (last ? onlyTrustedMayChange(security.data(), self)
                                                     : onlyTrustedMayReplace(security.data(), self));
        if (!safe) {
            std::fprintf(stderr, "%s may be changed by other users than administrators: not taken\n",
                         wanted.c_str());
            return false;
        }
        held.push_back(std::move(opened));
    }
    return true;
}

bool secureInstallationFolders(const std::string& product) {
    const std::string common = commonAppData();
    const std::string installation = ownFolder();
    if (!isPlainFileName(product) || common.empty() || installation.empty())
        return false;
    // The administrator chose both of these folders: they are taken as they are named.
    const UniqueFileHandle installed = openFolderToSecure(installation, 0);
    const UniqueFileHandle commonFolder = openFolderToSecure(common, 0);
    const std::string commonFinal = commonFolder ? finalPathOf(commonFolder.get()) : std::string();
    std::string vendor;
    std::string productFolder;
    std::string staging;
    return installed && secure(installed.get(), installation, kInstallationFolderSecurity) && !commonFinal.empty() &&
           secureFolderIn(commonFinal, kUpdaterLogVendorFolder, kProtectedLogFolderSecurity, vendor) &&
           secureFolderIn(vendor, product.c_str(), kProtectedLogFolderSecurity, productFolder) &&
           secureFolderIn(productFolder, kStagingFolderName, kStagingFolderSecurity, staging);
}

bool removeStagingFolder(const std::string& product) {
    const std::string common = commonAppData();
    if (!isPlainFileName(product) || common.empty())
        return false;
    const RemovalOutcome outcome =
        removeBelowWithoutFollowingLinks(common, {kUpdaterLogVendorFolder, product, kStagingFolderName});
    if (outcome == RemovalOutcome::Absent || outcome == RemovalOutcome::Removed)
        return true;
    std::fprintf(stderr, "the staging folder of %s is not wholly removed: a link or an entry in use is left\n",
                 product.c_str());
    return false;
}
