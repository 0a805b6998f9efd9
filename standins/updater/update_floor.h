#pragma once
// The version an installation may not go below. The updaters record each
// update they apply in the registry value kAppliedUpdateVersionValue under
// the installation's key, which only administrators and the system can
// change and which no user can hold locked, as a file could be. Together
// with the installed host's own release it is the floor a signed update
// must reach: an older update, though signed, would bring back what a newer
// one fixed.
#include <string>

constexpr char kAppliedUpdateVersionValue[] = "appliedUpdateVersion";

enum class FloorRead {
    Absent,      // nothing applied yet
    Read,        // `version` holds the applied version
    Unreadable,  // the value is there but cannot be read or is no version
};

FloorRead readAppliedUpdateVersion(const std::string& keyPath, std::string& version);

// False when the value cannot be written.
bool writeAppliedUpdateVersion(const std::string& keyPath, const std::string& version);
