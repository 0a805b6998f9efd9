// The reset's work, on the reset worker: new parameters, the product
// stopped and unloaded, initialize again. When it starts, whether it waits
// or is refused, and what follows it is the lifecycle's (run_lifecycle).
#include <windows.h>

#include <string>

#include "catalogue_box.h"
#include "command_line.h"
#include "debug_log.h"
#include "entry_points.h"
#include "host_state.h"
#include "launch_platform.h"
#include "launch_record.h"
#include "message_catalogue.h"
#include "product_library_loader.h"
#include "qm_standalone.h"

bool QMStandAlone::_reset(const char* text, qmStopFn stop) {
    // The main thread starts no product and hands no record to one while a
    // reset runs, so `params` is this worker's until it reports back.
    qm::LaunchParameters next = qm::carryOver(params);
    qm::parseLaunchText(next, text, qm::windowsLaunchPlatform());

    std::string description = "current:";
    qm::describe(params, description);
    description += " new:";
    qm::describe(next, description);
    debugLog(kLogInfo, "QMStandAlone::_reset:incompatible parameters: %s", description.c_str());

    applyParameters(next);
    debugLog(kLogDebug, "Reset: %s", text);

    guardedProductCall([stop] {
        if (stop)
            stop();
    });
    library.reset();
    if (initialize())
        return true;

    debugLog(kLogError, "Reset failed!");
    showCatalogueBox(params, mainWindow.load(), kMsgRestartFailed, kMsgCaptionError, kSystemModalError);
    return false;
}
