/*
 * Removes <staging>\<client>\lib through the removal helper that refuses links, after tidying the
 * staging path. Each outcome becomes a warning in the log or nothing at all.
 */
#include "staged_library.h"

#include <algorithm>

#include "debug_log.h"
#include "link_safe_removal.h"
#include "plain_file_name.h"

namespace {

constexpr char kStagedLibraryFolderName[] = "lib";

// Slashes as backslashes, without a trailing separator (a drive's root keeps its own).
std::string tidyFolder(std::string folder) {
    std::replace(folder.begin(), folder.end(), '/', '\\');
    // For example, "D:/stage//" ends as "D:\stage", while "C:/" ends as "C:\", since a
    // three-character path with a colon second is a drive root.
    while (folder.size() > 1 && folder.back() == '\\' && !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    return folder;
}

}  // namespace

void removeStagedLibraryFolder(const std::string& stagingDirectory, const std::string& client) {
    // Checked before any file-system call: an empty staging path, or a client that isPlainFileName
    // rejects, removes nothing.
    if (stagingDirectory.empty() || !isPlainFileName(client))
        return;
    const std::string staging = tidyFolder(stagingDirectory);
    switch (removeBelowWithoutFollowingLinks(staging, {client, kStagedLibraryFolderName})) {
    case RemovalOutcome::Absent:
    case RemovalOutcome::Removed:
        break;
    case RemovalOutcome::BehindALink:
        debugLog(kLogWarning, "Staged library folder not removed: %s\\%s is a link or was moved", staging.c_str(),
                 client.c_str());
        break;
    case RemovalOutcome::Incomplete:
        debugLog(kLogWarning, "Staged library folder %s\\%s\\%s not wholly removed: a link or an entry in use is left",
                 staging.c_str(), client.c_str(), kStagedLibraryFolderName);
        break;
    }
}
