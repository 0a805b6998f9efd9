// The reset's work, on the main thread once the product's qmStop has
// returned: new parameters, the library unloaded, initialize again. When it
// starts, whether it waits or is refused, and what follows it is the
// lifecycle's (run_lifecycle).
#include <windows.h>

#include <string>

#include "catalogue_box.h"
#include "command_line.h"
#include "debug_log.h"
#include "host_state.h"
#include "launch_platform.h"
#include "launch_record.h"
#include "message_catalogue.h"
#include "qm_standalone.h"

bool QMStandAlone::_reset(const char* text) {
    qm::LaunchParameters next = qm::carryOver(params);
    // Whether the text names an owner of its own: only then does the owner
    // change (an owner that took over with setOwner keeps the run).
    next.owner = nullptr;
    qm::parseLaunchText(next, text, qm::windowsLaunchPlatform());
    const bool namesOwner = next.owner != nullptr;
    if (!namesOwner)
        next.owner = params.owner;

    std::string description = "current:";
    qm::describe(params, description);
    description += " new:";
    qm::describe(next, description);
    debugLog(kLogInfo, "QMStandAlone::_reset:incompatible parameters: %s", description.c_str());

    applyParameters(next, namesOwner ? OwnerFromRecord::Take : OwnerFromRecord::Keep);
    debugLog(kLogDebug, "Reset: %s", text);

    library.reset();
    if (initialize())
        return true;

    debugLog(kLogError, "Reset failed!");
    showCatalogueBox(params, mainWindow.load(), kMsgRestartFailed, kMsgCaptionError, kSystemModalError);
    return false;
}
