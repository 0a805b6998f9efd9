#pragma once
// What the updaters read and record in the installation's key, which only
// administrators and the system can change and no user can hold locked, as
// a file could be:
//   - the version an installation may not go below: the newer of the
//     release the installer installed (kReleaseVersionValue, written by the
//     installer) and the last update applied (kAppliedUpdateVersionValue,
//     written by the updaters as the commit of each update). An older
//     update, though signed, would bring back what a newer one fixed;
//   - how many updates were not applied, and why the last one was not, for
//     an administrator to read.
#include <string>

#include "installation_key.h"

struct InstallationFloor {
    std::string release;  // as the installer recorded it; may be empty
    std::string applied;  // empty before the first update
    // The newer of the two.
    std::string version() const;
};

// False, with the reason, when a value is there but is no version, or when
// neither is there: no floor known is no update.
bool readInstallationFloor(const std::string& keyPath, InstallationFloor& floor, std::string& why);

// False when the value cannot be written.
bool writeAppliedUpdateVersion(const std::string& keyPath, const std::string& version);

// Counts one update not applied and keeps its reason.
void recordUpdateNotApplied(const std::string& keyPath, const std::string& reason);
