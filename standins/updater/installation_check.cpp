/*
 * Decides whether an updater request stays inside an installation by comparing its source,
 * destination and command program with folders read from the product's registry states under
 * HKEY_LOCAL_MACHINE. Each path is first made full and long-named, so short names or relative
 * parts cannot make a path differ from or equal the configured one. The first state whose staging
 * folder holds the source and whose library folder is the destination decides the outcome, and its
 * installed host must then be the command's program.
 */
#include "installation_check.h"

#include <windows.h>

#include <vector>

#include "folder_paths.h"
#include "installation_key.h"
#include "plain_file_name.h"
#include "registry_text.h"
#include "unique_handle.h"
#include "updater_paths.h"

namespace {

// Full, tidied and with long names, as the file system compares them; empty
// when the path cannot be made full.
std::string canonicalPath(const std::string& path) {
    if (path.empty())
        return std::string();
    char full[MAX_PATH] = {};
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // A length of 0 is failure, and a length of MAX_PATH or more is the buffer size needed, so
    // paths that are too long give an empty result.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    char longName[MAX_PATH] = {};
    length = GetLongPathNameA(full, longName, MAX_PATH);
    // When the long name cannot be had, as for a path that does not exist yet, the full path is
    // used as it is.
    return length == 0 || length >= MAX_PATH ? std::string(full) : std::string(longName);
}

std::vector<std::string> statesOf(const std::string& product) {
    std::vector<std::string> states;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKeyPath(product).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return states;
    const UniqueKey key(opened);
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof name;
        const LONG result = RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        // A subkey name that fails to read is skipped rather than ending the list. `size` then
        // holds its length without the terminator.
        if (result == ERROR_SUCCESS)
            states.emplace_back(name, size);
    }
    return states;
}

}  // namespace

bool checkRequestAgainstInstallation(const UpdaterRequest& request, CheckedRequest& checked, std::string& why) {
    checked = CheckedRequest();
    if (!isPlainFileName(request.product)) {
        why = "product " + request.product + " is not a plain name";
        return false;
    }
    const std::string source = canonicalPath(request.src);
    const std::string destination = canonicalPath(request.dst);
    const std::string program = canonicalPath(programOfCommandLine(request.cmd));
    bool configured = false;
    for (const std::string& state : statesOf(request.product)) {
        const std::string key = installationKeyPath(request.product, state);
        std::string staging;
        std::string library;
        if (!readRegistryText(HKEY_LOCAL_MACHINE, key, kStagingFolderValue, staging) ||
            !readRegistryText(HKEY_LOCAL_MACHINE, key, kLibraryFolderValue, library))
            continue;
        // `configured` only selects which reason is given when no state matches.
        configured = true;
        staging = canonicalPath(staging);
        library = canonicalPath(library);
        // Both configured folders are tidied the same way as the request's paths before they are
        // compared. A state whose folders cannot be made full is skipped.
        if (staging.empty() || library.empty() || !isSameOrInsideFolder(staging, source) ||
            !isSameFolder(library, destination))
            continue;
        const std::string host = fileInDirectory(library, kInstalledHostName);
        if (!isSameFolder(host, program)) {
            why = "the command starts " + program + ", not the installed " + host;
            return false;
        }
        // The configured library path is recorded as the destination; it names the same folder as
        // the request's destination.
        checked = {source, library, host, key};
        return true;
    }
    why = configured ? "source or destination is not the installation's staging or library folder"
                     : "no installation of " + request.product + " names a staging and a library folder";
    return false;
}
