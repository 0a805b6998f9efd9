#include "spawn_updater.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "logging/logger.h"
#include "start_relauncher.h"
#include "unique_handle.h"
#include "update_exe.h"
#include "update_service.h"
#include "updater_log.h"
#include "updater_paths.h"

namespace {

constexpr DWORD kCurrentDirectorySize = 511;

// The relauncher restarts the host with this, from a directory of its own.
std::string restartCommand() {
    const char* commandLine = GetCommandLineA();
    char directory[kCurrentDirectorySize] = {};
    const DWORD length = GetCurrentDirectoryA(kCurrentDirectorySize, directory);
    const bool known = length != 0 && length < kCurrentDirectorySize;
    return completeCommandLine(commandLine ? commandLine : "", known ? directory : nullptr);
}

}  // namespace

bool spawnUpdater(const char* product, const char* productName, const char* src,
                  const char* dst) {
    logging::Logger* log = logging::Logger::getLogger();
    const bool ownsLog = log->getAppenderCount() == 0;
    bool started = false;
    // Called from the window procedure: nothing may be thrown out of here.
    try {
        if (ownsLog)
            setupUpdaterLog(product);
        const std::string command = restartCommand();
        // The relauncher, not the privileged updater, starts the host
        // again: as this user, in this session, with this command line.
        HANDLE updaterProcess = nullptr;
        if (updateService(product, productName, src, dst, command.c_str())) {
            started = true;
            startRelauncher(product, nullptr, command.c_str());
        } else if (updateEXE(product, productName, src, dst, command.c_str(), &updaterProcess)) {
            started = true;
            const UniqueKernelHandle updater(updaterProcess);
            startRelauncher(product, updater.get(), command.c_str());
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (started) {
        if (ownsLog)
            log->clearAppenders();
        return true;
    }

    log->errorf("Unable to spawn updater (err %d)", 1, GetLastError());
    if (ownsLog)
        log->clearAppenders();
    return false;
}
