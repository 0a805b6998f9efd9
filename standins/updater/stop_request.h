#pragma once
// A stop the service manager asks for while an updater waits: for the host
// to end, for another updater, for the log. Every such wait also waits for
// this, and the run then ends without applying anything. The elevated
// updater is never asked to stop.
#include <windows.h>

// The process's manual-reset event, set once a stop is asked for.
HANDLE updaterStopEvent();
void requestUpdaterStop();
bool updaterStopRequested();

// Waits for `object` at most `timeoutMs`: WAIT_OBJECT_0 (or WAIT_ABANDONED_0)
// when it came, WAIT_TIMEOUT, or WAIT_OBJECT_0 + 1 when a stop was asked for.
DWORD waitUnlessStopped(HANDLE object, DWORD timeoutMs);
