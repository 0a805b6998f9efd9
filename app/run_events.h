#pragma once
// The run's events, in the order they were made, for the main thread to
// take one at a time. Any thread queues: the product's threads (through
// their delegate), the update check's completion, the stop worker, and the
// main window's own messages. Queuing wakes the run's window with its
// private message, which carries nothing: what it stands for is here, where
// only the host's threads put it.
#include <windows.h>

#include <deque>
#include <string>

namespace qm {
class QMLoopDelegate;
}

struct RunEvent {
    enum Kind {
        ProductReset,
        ProductQuit,
        ProductStopped,
        CheckDone,
        StopDone,
        OwnerReset,
        Close,
        CheckWaitEnded,
        SessionEnded,
    };
    Kind kind;
    std::string text{};  // ProductReset, OwnerReset
    unsigned check = 0;  // CheckDone
};

// A new run: nothing is queued, and `window` is woken for what comes.
void openRunEvents(HWND window);
// The run's window, or null before the first run.
HWND runEventsWindow();

// Queues `event`; false once the run ended (nothing is queued then).
bool queueRunEvent(RunEvent event);
// Queues a request of the product's delegate `from` when it is the running
// product's delegate now; false, and nothing queued, otherwise.
bool queueProductRequest(const void* from, RunEvent request);
// The product's stop begins: its delegate's requests no longer count from
// here on (those queued before stay). Returns that delegate.
qm::QMLoopDelegate* endProductRequests();

// The oldest event, if any.
bool takeRunEvent(RunEvent& event);
bool runEventsWait();
// Wakes the run's window, as queuing does.
void wakeRunWindow();

// The run ended: nothing is queued any more; returns what was left.
std::deque<RunEvent> closeRunEvents();
