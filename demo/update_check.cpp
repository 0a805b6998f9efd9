#include "update_check.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/link_safe_removal.h"
#include "base/registry_text.h"
#include "base/trusted_security.h"
#include "base/unique_handle.h"

namespace qo {
namespace {

constexpr const char* kFeedParameter = "update_feed";
constexpr const char* kStagingValue = "updateFilePath";

std::string stagingFolder(const qm::LaunchParameters& p) {
    std::string folder;
    readRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvel\\" + p.product + "\\" + p.state, kStagingValue, folder);
    return folder;
}

// Every user may write to the staging folder: a feed there counts only when
// no other user could have written it (the system, administrators or this
// user alone may change it), opened as itself, never through a link.
bool onlyTrustedMayHaveWritten(HANDLE file, const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    const std::vector<BYTE> descriptor = securityOf(file);
    const std::vector<BYTE> self = ownAccount();
    return length > 0 && length < MAX_PATH && sameFinalPath(finalPathOf(file), std::string("\\\\?\\") + full) &&
           !descriptor.empty() && onlyTrustedMayChange(descriptor.data(), self.empty() ? nullptr : self.data());
}

std::string readManifest(const std::string& folder, bool shared = false) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += kFeedFileName;
    const DWORD flags = shared ? FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION
                               : FILE_ATTRIBUTE_NORMAL;
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, flags, nullptr));
    if (!file || (shared && !onlyTrustedMayHaveWritten(file.get(), path)))
        return {};
    std::string text(kFeedMaxBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr))
        return {};
    text.resize(read);
    return text;
}

// The folder of this library, with a trailing backslash.
std::string ownFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ownFolder), &self))
        return {};
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return {};
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// An update copies the feed's manifest along with its libraries: the copy
// next to this library says which version is installed, so that the host the
// updater starts again does not update once more.
std::string installedVersion() {
    const std::string folder = ownFolder();
    const std::string copied = folder.empty() ? std::string() : parseFeed(readManifest(folder)).version;
    return compareVersions(copied, kProductVersion) > 0 ? copied : std::string(kProductVersion);
}

}  // namespace

FeedOrigin findFeed(const qm::LaunchParameters& p) {
    if (const std::string* given = p.findExtra(kFeedParameter)) {
        if (acceptableFeedFolder(*given))
            return {*given, false};
        OutputDebugStringA("qo: update_feed refused\n");
    }
    return {stagingFolder(p), true};
}

UpdateAnswer checkForUpdate(const qm::LaunchParameters& p) {
    const FeedOrigin origin = findFeed(p);
    UpdateAnswer answer;
    if (origin.folder.empty()) {
        answer.why = "no feed";
    } else {
        answer = decideUpdate(parseFeed(readManifest(origin.folder, origin.trusted)), origin, p.product,
                              installedVersion());
    }
    OutputDebugStringA(("qo: update check: " + answer.why + "\n").c_str());
    return answer;
}

}  // namespace qo
