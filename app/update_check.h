#pragma once
// Which update check the host waits for, and the completion functions that
// tell the main window a check is done.
#include "qm/product_library.h"

// Starts a new update check: returns the function that posts its "update
// check done" message, with the check's number, to the main window (any
// thread; handed to the product library's qmUpdateSystem, or called by the
// host itself). The lifecycle acts only on the message of the check it
// awaits, once, so a stray, repeated or earlier run's completion cannot
// start the product. Called by whichever thread runs initialize.
QMUpdateCheckDoneFn expectUpdateCheckDone();

// The number of the check started last; read once its initialize returned.
unsigned lastStartedUpdateCheck();
