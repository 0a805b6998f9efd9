#pragma once
// Which update check the host waits for, and the completion functions that
// tell the main window a check is done.
#include "qm/product_library.h"

// Starts a new update check: returns the function that hands its
// completion, with the check's number, to the run (any thread, once; handed
// to the product library's qmUpdateSystem, or called by the host itself).
// The lifecycle acts only on the completion of the check it awaits, once,
// so a stray, repeated or earlier run's completion cannot start the
// product. Null when every function still belongs to an earlier check that
// was never completed: the host completes this one itself. Main thread.
QMUpdateCheckDoneFn expectUpdateCheckDone();

// Completes the check started last, from the host itself.
void completeUpdateCheckNow();

// The number of the check started last; read once its initialize returned.
unsigned lastStartedUpdateCheck();
