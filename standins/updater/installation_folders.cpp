#include "installation_folders.h"

#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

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

// Gives the opened object the owner and the protected access list of `sddl`
// (entries below it inherit the new list).
bool applySecurity(HANDLE object, const char* sddl) {
    std::vector<BYTE> descriptor = securityDescriptorOf(sddl);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (descriptor.empty() || !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted))
        return false;
    return SetSecurityInfo(object, SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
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

}  // namespace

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
