#include "crash_reporting.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "crash_reporter.h"
#include "host_version.h"
#include "launch_record.h"
#include "installation_key.h"
#include "registry_text.h"
#include "scripted_launch_platform.h"

namespace {

constexpr WORD kInstallRecordSize = 104;
constexpr DWORD kAllHandlersWithInfoFields = CRASH_HANDLER_ALL | CRASH_SHOW_ADDITIONAL_INFO_FIELDS;
// Data segments, full memory (filtered), thread data, memory info, thread
// info and module headers.
constexpr DWORD kMinidumpType = 0x8190B;
// The publisher's collector; an administrator may name another address.
// The path is the collector protocol's.
const char* const kCollectorAddress = "https://crashreports.quorvel.example";
const char* const kUploadPath = "/index.php/crashReport/uploadExternal";

struct AdministratorSwitches {
    bool reports = true;
    bool sending = true;
    std::string collector = kCollectorAddress;
};

// A DWORD that is there and 0 turns its switch off; anything else leaves it on.
bool switchedOff(const std::string& keyPath, const char* name) {
    DWORD value = 1;
    DWORD size = sizeof value;
    return RegGetValueA(HKEY_LOCAL_MACHINE, keyPath.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
               ERROR_SUCCESS &&
           value == 0;
}

// "https://" and a host with an optional port, nothing after it: the path
// stays the protocol's.
bool isCollectorAddress(const std::string& address) {
    const std::string scheme = "https://";
    if (address.compare(0, scheme.size(), scheme) != 0 || address.size() == scheme.size())
        return false;
    for (size_t i = scheme.size(); i < address.size(); ++i) {
        const char c = address[i];
        const bool hostCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!hostCharacter)
            return false;
    }
    return true;
}

// The switches of the installation the command line names, read before the
// launch parameters are taken over; the parse here shows no warning.
AdministratorSwitches readSwitches(const char* commandLine) {
    qm::LaunchParameters record = qm::defaultLaunchParameters();
    qm::parseLaunchText(record, commandLine, qm::ScriptedLaunchPlatform());
    const std::string keyPath = installationKeyPath(record.product, record.state);
    AdministratorSwitches switches;
    switches.reports = !switchedOff(keyPath, kCrashReportsValue);
    switches.sending = !switchedOff(keyPath, kCrashReportSendingValue);
    std::string collector;
    if (readRegistryText(HKEY_LOCAL_MACHINE, keyPath, kCrashReportServerValue, collector) &&
        isCollectorAddress(collector))
        switches.collector = collector;
    return switches;
}

static_assert(sizeof(CrashReporterInstallInfo) == kInstallRecordSize || sizeof(void*) != 4,
              "the install record is 104 bytes in the 32-bit host");

}  // namespace

bool installCrashReporting(const char* commandLine) {
    const AdministratorSwitches switches = readSwitches(commandLine);
    if (!switches.reports) {
        OutputDebugStringA("crash reporting: off (the administrator's crashReports switch)\n");
        return false;
    }
    const std::string uploadUrl = switches.collector + kUploadPath;
    char currentDirectory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, currentDirectory);

    CrashReporterInstallInfo info = {};
    info.size = sizeof info;
    info.applicationName = "quorvelmeet";
    info.applicationVersion = QM_VERSION_TEXT;
    info.uploadUrl = uploadUrl.c_str();
    info.senderDirectory = currentDirectory;
    // Sending off: HTTP is never used, reports are kept.
    info.transportPriorities[0] = switches.sending ? 1 : CRASH_TRANSPORT_NEVER;
    info.transportPriorities[1] = CRASH_TRANSPORT_NEVER;
    info.transportPriorities[2] = CRASH_TRANSPORT_NEVER;
    info.flags = kAllHandlersWithInfoFields;
    info.minidumpType = kMinidumpType;

    if (crashReporterInstall(&info) != 0) {
        char reason[CRASH_REPORTER_ERROR_TEXT_SIZE] = {};
        crashReporterLastErrorText(reason, sizeof reason);
        std::printf("%s\n", reason);
        return true;
    }

    char commonData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, commonData, CSIDL_COMMON_APPDATA, TRUE))
        return true;
    char logFile[MAX_PATH] = {};
    std::snprintf(logFile, sizeof logFile, "%s\\Quorvel\\quorvelmeet\\quorvelmeet.log", commonData);
    crashReporterAddFile(logFile, nullptr, "Log File", CRASH_FILE_MAKE_COPY);
    crashReporterAddScreenshot(CRASH_SCREENSHOT_MAIN_WINDOW | CRASH_SCREENSHOT_USER_REMOVABLE, 0);
    return true;
}

void uninstallCrashReporting() {
    crashReporterUninstall();
}
