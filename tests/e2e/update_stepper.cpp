// An updater stopped at one step of its work, as a kill or a power cut would
// stop it: it runs the updaters' own job (update_job.h, the code both
// updaters run) on a request in the elevated updater's parameter text, and
// ends the process at once, no clean-up run, after the step its first
// argument names: its number (1 is the first step that changes the
// installation) or its name ("version recorded").
//
// Usage: update_stepper <step> -product P -product-name "N" -src "S" -dst "D" -cmd 'C'
// Exit code: 99 stopped at the step; 0 updated, 1 not (the step never came);
// 2 not such a request.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "logging/logger.h"
#include "protected_log.h"
#include "update_job.h"
#include "updater_request.h"

namespace {

constexpr UINT kStoppedExitCode = 99;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string arguments = parametersOfCommandLine(GetCommandLineA());
    const std::string stopAt = programOfCommandLine(arguments);
    UpdaterRequest request;
    std::string error;
    if (stopAt.empty() || !parseUpdaterParameterText(parametersOfCommandLine(arguments), request, error))
        return 2;
    const bool byNumber = stopAt.find_first_not_of("0123456789") == std::string::npos;
    setupProtectedUpdaterLog(request.product);
    logging::Logger* log = logging::Logger::getLogger();
    int steps = 0;
    const bool updated = runUpdateJob("stepper", request, [&](const std::string& step) {
        ++steps;
        if (byNumber ? steps == std::atoi(stopAt.c_str()) : step == stopAt) {
            log->warnf("stepper: stopped after step %d, %s", 2, steps, step.c_str());
            TerminateProcess(GetCurrentProcess(), kStoppedExitCode);
        }
    });
    log->clearAppenders();
    return updated ? 0 : 1;
}
