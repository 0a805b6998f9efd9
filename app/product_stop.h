#pragma once
// The product's stop, on a thread of its own: qmStop and nothing else, so
// that the window keeps answering while the product takes its time. The
// worker queues RunEvent::StopDone once qmStop has returned.
#include <windows.h>

#include "qm/product_library.h"

// False when no thread could be made: nothing was called.
bool startProductStop(qmStopFn stop);
// After StopDone: the worker only has to return.
void joinProductStop();
// Waits at most `boundMs` for a stop under way, running only the messages
// other threads send to this one (a product's qmStop may wait on them);
// false when it is still under way.
bool waitForProductStop(DWORD boundMs);
// After the main loop: waits for a stop under way, dispatching this
// thread's messages meanwhile (its boxes belong to the window).
void finishProductStop();
