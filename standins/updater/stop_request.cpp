/*
 * One manual-reset event, created on first use, carries a stop to every waitUnlessStopped and,
 * once set, stays set.
 */
#include "stop_request.h"

#include "unique_handle.h"

HANDLE updaterStopEvent() {
    static const UniqueKernelHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    return event.get();
}

void requestUpdaterStop() { SetEvent(updaterStopEvent()); }

bool updaterStopRequested() { return WaitForSingleObject(updaterStopEvent(), 0) == WAIT_OBJECT_0; }

DWORD waitUnlessStopped(HANDLE object, DWORD timeoutMs) {
    const HANDLE both[] = {object, updaterStopEvent()};
    // FALSE: whichever is signalled first ends the wait; a stop returns index one.
    return WaitForMultipleObjects(2, both, FALSE, timeoutMs);
}
