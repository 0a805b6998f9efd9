#pragma once
// The work both stand-in updaters do: check the request against the
// installation, wait for the host to end, check the staged update's
// signature and files, and put them in place, all or nothing. Every step
// goes to the product's updater log through the process-wide logger. No
// process is started: the host's own relauncher, running as the user whose
// host asked, starts the updated host again.
#include "updater_request.h"

// `who` starts every log line. True when the update was applied.
bool runUpdateJob(const char* who, const UpdaterRequest& request);
