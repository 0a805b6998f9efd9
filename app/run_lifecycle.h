#pragma once
// The main thread's side of the run's lifecycle: the one Lifecycle machine
// of the process, the run's events in the order they were made, and the
// stop worker. The product's requests, the update check's completions and
// the stop worker's report come from any thread; closes, doResets and the
// close's wait for the check come with the window's messages. The main
// thread takes them one at a time, each to its end, and never while a
// product call is on its stack: a product may pump messages inside any
// call, and what would stop it or end the run then waits until its
// outermost call has returned.
#include <windows.h>

// A new main window begins a new run (WM_NCCREATE): `window` is woken for
// the run's events.
void beginRun(HWND window);

// Whether the product may be called now: the one gate of window events,
// loop operations and owner requests. Main thread.
bool productMayBeCalled();

// Start-up's initialize (the registry, the window, the update check), with
// the run's events held until it has returned. False when it failed.
class QMStandAlone;
bool startRun(QMStandAlone& application);
// The run awaits the update check started last: its completion, and no
// other, starts the product. Main thread.
void awaitUpdateCheck();

// What the product asks through delegate `from`, on any thread. It counts
// only when `from` is the running product's delegate now (the stop of a
// product begins on the main thread, where its delegate stops counting);
// the main thread then takes it in order.
enum class ProductRequest { Reset, Quit, Stopped };
void productRequest(const void* from, ProductRequest request, const char* text = nullptr);

// The completion of update check `check`, on any thread.
void updateCheckCompleted(unsigned check);

// An owner's doReset with `text`: returns the WM_COPYDATA answer, 1, or 0
// when the host is closing or the product has stopped.
LRESULT onOwnerReset(HWND window, const char* text);

// WM_CLOSE (the user, an owner, or the product's own SendMessage): the
// product is asked, then stopped on the stop worker while the main thread
// goes on dispatching; the window is destroyed once qmStop has returned.
LRESULT onClose(HWND window);

// WM_ENDSESSION: when the session ends, the product is stopped (bounded)
// and the owner receives the run's last reports before this returns.
void onEndSession(HWND window, bool ending);

// WM_DESTROY: the run has ended; wakes the main loop.
void onDestroy();

// WM_USER/kRunEventsWaiting, and the main loop before it waits: takes the
// run's events unless a product call or an event is under way.
void takeRunEvents(HWND window);

// WM_TIMER of the bounded wait of a close for the update check.
void onCheckWaitElapsed(HWND window);

// Whether the main loop may end (the run is in its last phase), and the
// process exit code it ends with.
bool runHasEnded();
int runExitCode();

// After the main loop: no event is taken any more, and a stop that still
// runs finishes (the main thread's messages dispatched meanwhile).
void endRun();

// The window tests bind product doubles without an update check: the run
// of the window created last is taken as started, as if a product's qmStart
// had returned (what waited for the start follows).
void startRunForTest();
