#pragma once
// The work both stand-in updaters do: check the request against the
// installation, take the installation's updater lock, wait for the host to
// end, settle what an earlier run left, check the staged update's signature
// and files, and put them in place (update_swap.h). Every step goes to the
// product's updater log through the process-wide logger, and every update
// not applied is counted in the installation's key (update_floor.h). No
// process is started: the host's own relauncher, running as the user whose
// host asked, starts the updated host again.
#include "update_swap.h"
#include "updater_request.h"

// `who` starts every log line; `observer` sees each step that changes the
// installation (tests stop the updater there). True when the update was
// applied.
bool runUpdateJob(const char* who, const UpdaterRequest& request, const StepObserver& observer = StepObserver());
