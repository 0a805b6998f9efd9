/*
 * Keeps, under an installation's key in HKEY_LOCAL_MACHINE, the installed release's version, the
 * last applied update's version and a record of updates not applied. readInstallationFloor reads
 * both versions, and version() yields the higher of them. writeAppliedUpdateVersion stores a newly
 * applied version and flushes the key. recordUpdateNotApplied counts each update not applied and
 * keeps its latest reason.
 */
#include "update_floor.h"

#include <windows.h>

#include "installation_key.h"
#include "registry_text.h"
#include "unique_handle.h"
#include "update_manifest.h"

namespace {

// NoVersion differs from Absent: a value present but not a manifest version fails the whole read,
// while a missing one may be made up for by the other.
enum class VersionRead { Absent, Read, NoVersion };

VersionRead readVersion(const std::string& keyPath, const char* name, std::string& version) {
    std::string text;
    if (!readRegistryText(HKEY_LOCAL_MACHINE, keyPath, name, text))
        return VersionRead::Absent;
    if (!isManifestVersion(text))
        return VersionRead::NoVersion;
    version = text;
    return VersionRead::Read;
}

UniqueKey openForWriting(const std::string& keyPath) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS)
        return UniqueKey();
    return UniqueKey(opened);
}

bool setText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

std::string InstallationFloor::version() const {
    // Applied is returned only when it compares greater; on a tie, release is kept.
    return compareManifestVersions(applied, release) > 0 ? applied : release;
}

bool readInstallationFloor(const std::string& keyPath, InstallationFloor& floor, std::string& why) {
    floor = InstallationFloor();
    const VersionRead release = readVersion(keyPath, kReleaseVersionValue, floor.release);
    const VersionRead applied = readVersion(keyPath, kAppliedUpdateVersionValue, floor.applied);
    if (applied == VersionRead::NoVersion) {
        why = "the version of the last update applied cannot be read";
        return false;
    }
    if (release == VersionRead::NoVersion) {
        why = "the installed release's version cannot be read";
        return false;
    }
    // One readable version suffices; the other stays empty.
    if (release == VersionRead::Absent && applied == VersionRead::Absent) {
        why = "the installation records no version (install it again)";
        return false;
    }
    return true;
}

bool writeAppliedUpdateVersion(const std::string& keyPath, const std::string& version) {
    const UniqueKey key = openForWriting(keyPath);
    // The value is flushed to disk before true is returned; any failing step gives false.
    return key && setText(key.get(), kAppliedUpdateVersionValue, version) && RegFlushKey(key.get()) == ERROR_SUCCESS;
}

void recordUpdateNotApplied(const std::string& keyPath, const std::string& reason) {
    const UniqueKey key = openForWriting(keyPath);
    if (!key)
        return;
    DWORD count = 0;
    DWORD size = sizeof count;
    DWORD type = 0;
    // A missing or non-DWORD value starts the count again from zero.
    if (RegQueryValueExA(key.get(), kUpdatesNotAppliedValue, nullptr, &type, reinterpret_cast<BYTE*>(&count),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        count = 0;
    // Saturates at MAXDWORD instead of wrapping to zero.
    if (count < MAXDWORD)
        ++count;
    // Write failures are ignored here; the function returns nothing.
    RegSetValueExA(key.get(), kUpdatesNotAppliedValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                   sizeof count);
    setText(key.get(), kLastUpdateNotAppliedValue, reason);
}
