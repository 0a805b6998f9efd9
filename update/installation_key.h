#pragma once
// The installation's configuration in the registry, as the installer writes
// it: a key under HKEY_LOCAL_MACHINE for each product and state. The host
// reads it at every start and reset; the updaters check each request
// against it.
#include <string>

// HKLM\SOFTWARE\Quorvel\<product>: holds a key for each state.
std::string productKeyPath(const std::string& product);
// HKLM\SOFTWARE\Quorvel\<product>\<state>.
std::string installationKeyPath(const std::string& product, const std::string& state);

// The folder of the product and engine libraries (the installation folder).
constexpr char kLibraryFolderValue[] = "libFilePath";
// The updater's staging folder.
constexpr char kStagingFolderValue[] = "updateFilePath";
// A one-byte value: not 0 skips the product's update check.
constexpr char kSkipUpdatesValue[] = "skipUpdates";

// The updaters' floor and bookkeeping (update_floor.h says what each holds):
// the release the installer installed, the last update applied, and the
// updates not applied.
constexpr char kReleaseVersionValue[] = "releaseVersion";
constexpr char kAppliedUpdateVersionValue[] = "appliedUpdateVersion";
constexpr char kUpdatesNotAppliedValue[] = "updatesNotApplied";
constexpr char kLastUpdateNotAppliedValue[] = "lastUpdateNotApplied";

// The administrator's switches of crash reporting: a DWORD 0 turns the
// reporter off, or keeps reports on the machine; the collector's address
// ("https://host[:port]") replaces the publisher's.
constexpr char kCrashReportsValue[] = "crashReports";
constexpr char kCrashReportSendingValue[] = "crashReportSending";
constexpr char kCrashReportServerValue[] = "crashReportServer";
