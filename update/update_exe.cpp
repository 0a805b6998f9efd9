#include "update_exe.h"

#include <windows.h>
#include <shellapi.h>

#include "logged_text.h"
#include "logging/logger.h"
#include "updater_arguments.h"
#include "updater_names.h"
#include "updater_paths.h"

namespace {

constexpr DWORD kModulePathSize = 260;

std::string ownDirectory() {
    char path[kModulePathSize] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, kModulePathSize);
    if (length == 0 || length >= kModulePathSize)
        return std::string();
    return directoryOfPath(path);
}

}  // namespace

bool updateEXE(const char* product, const char* productName, const char* src,
               const char* dst, const char* cmd, HANDLE* updaterProcess) {
    logging::Logger* log = logging::Logger::getLogger();
    const UpdaterValues values{product, productName, src, dst, cmd};
    // The elevated updater reads its arguments back from one text.
    if (const char* reason = unsafeParameterTextReason(values)) {
        log->errorf("updateEXE: not launching: %s", 1, reason);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }

    // The updater installed beside the host, in the installation's folder
    // that only administrators can change, is the one that runs elevated.
    // A copy in the temporary folder would be its user's to swap before the
    // elevation prompt; a bare file name would be looked for in the current
    // directory.
    const std::string ownFolder = ownDirectory();
    const std::string updater = fileInDirectory(ownFolder, kUpdaterExecutableName);
    if (ownFolder.empty() || GetFileAttributesA(updater.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ownFolder.empty() ? ERROR_BAD_PATHNAME : GetLastError();
        log->errorf("updateEXE: no updater at %s (%d)", 2, updater.c_str(), error);
        SetLastError(error);
        return false;
    }

    const std::string parameters = updaterParameterText(values);
    log->warnf("updateEXE: launching: %s", 1, withTokensHidden(parameters).c_str());

    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The process is kept when asked for: the relauncher waits for its result.
    info.fMask = SEE_MASK_NOASYNC | (updaterProcess ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.hwnd = nullptr;
    info.lpVerb = "runas";
    info.lpFile = updater.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOW;
    if (!ShellExecuteExA(&info)) {
        const DWORD error = GetLastError();
        log->errorf("updateEXE: launch failed (%d)", 1, error);
        return false;
    }
    if (updaterProcess)
        *updaterProcess = info.hProcess;
    return true;
}
