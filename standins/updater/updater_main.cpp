// qmUpdater.exe stand-in: the elevated updater the host starts from its own
// installation folder. Reads the host's parameter text from its raw command
// line (-h or --help alone: its usage). Should it ever be started from a
// folder its user can write to, it still imports only DLLs that Windows
// always takes from its own folder, and loads every other one from the
// system folder alone. It starts no process: the exit code (0: updated)
// tells the host's relauncher whether to start the host again.
#include <windows.h>


#include "console_usage.h"
#include "logged_text.h"
#include "logging/logger.h"
#include "update_job.h"
#include "protected_log.h"

namespace {

constexpr char kUsage[] =
    "usage: qmUpdater.exe -product P -product-name \"N\" -src \"S\" -dst \"D\" [-pid N] -cmd 'C'\n"
    "Applies the signed update staged in S to the installation of product P whose\n"
    "library folder is D, once the host C names has ended. Exit code 0: updated;\n"
    "1: not updated; 2: not such a request.\n";

bool isUpdaterHelpRequest(const std::string& parameters) {
    return parameters == "-h" || parameters == "--help";
}


}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything else can load a DLL by name.
    const bool systemFolderOnly = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    const DWORD dllError = systemFolderOnly ? 0 : GetLastError();
    try {
        const std::string parameters = parametersOfCommandLine(GetCommandLineA());
        if (isUpdaterHelpRequest(parameters)) {
            showUsageOnParentConsole(kUsage);
            return 0;
        }
        UpdaterRequest request;
        std::string error;
        const bool understood = parseUpdaterParameterText(parameters, request, error);
        // Without a product there is no log to tell why nothing happens.
        setupProtectedUpdaterLog(request.product);
        logging::Logger* log = logging::Logger::getLogger();
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        log->warnf("qmUpdater: running %s", 1, self);
        if (!systemFolderOnly) {
            log->errorf("qmUpdater: DLLs cannot be limited to the system folder (%lu)", 1, dllError);
            return 4;
        }
        // A text that is no request is refused before anything of it is logged.
        if (!understood) {
            log->errorf("qmUpdater: request refused: %s (%lu bytes)", 2, cappedForLog(error).c_str(),
                        static_cast<unsigned long>(parameters.size()));
            log->clearAppenders();
            return 2;
        }
        log->warnf("qmUpdater: parameters: %s", 1, cappedForLog(withTokensHidden(parameters)).c_str());
        const bool done = runUpdateJob("qmUpdater", request);
        log->clearAppenders();
        return done ? 0 : 1;
    } catch (...) {
        return 3;
    }
}
