#pragma once
// The main thread's side of the run's lifecycle: the one Lifecycle machine
// of the process with the reset and close workers it starts, and the
// messages that feed it. Everything here runs on the main window's thread,
// but requestReset, which any thread may call.
#include <windows.h>

// A new main window begins a new run (WM_NCCREATE).
void beginRun();

// Whether the product may be called now: the one gate of window events,
// loop operations and owner requests. Main thread.
bool productMayBeCalled();

// initialize is about to hand its update check to the product. On the main
// thread (start-up) the run awaits that check from now on, so a completion
// that comes while the product's qmUpdateSystem still runs is not lost; on
// the reset worker the reset's own report names the check.
void awaitUpdateCheck();
// initialize's qmUpdateSystem returned; on the main thread a completion that
// came meanwhile is taken from the main loop.
void updateCheckCallReturned();

// A reset request from the product through delegate `from`, on any thread:
// queued, in order, for the main thread, which passes by a delegate that is
// not the running product's and otherwise starts it, lets it wait or
// refuses it.
void requestReset(const void* from, const char* text);

// An owner's doReset with `text`: passed to qmReset, held for the next
// product, or refused once the host is closing. Returns the WM_COPYDATA
// answer (1, or 0 when refused).
LRESULT onOwnerReset(HWND window, const char* text);

// WM_CLOSE: asks the running product, then stops it on the close worker
// while the main thread goes on dispatching; the window is destroyed once
// qmStop has returned. A close during the check, the start or a reset is
// remembered and follows it. Returns the window procedure's answer.
LRESULT onClose(HWND window);

// WM_DESTROY: the run has ended; posts the quit message with its exit code.
void onDestroy();

// WM_USER with one of the lifecycle's private codes (update check done,
// reset requested, reset done, close worker done, product quits).
void onLifecycleMessage(HWND window, WPARAM code, LPARAM lParam);

// WM_TIMER of the bounded wait of a close for the update check.
void onCheckWaitElapsed(HWND window);

// Whether the main loop may end (the run is in its last phase), and the
// process exit code it ends with.
bool runHasEnded();
int runExitCode();

// After the main loop: lets a worker that still runs finish (dispatching
// the main thread's messages meanwhile, as its boxes are owned by the
// window). No reset starts any more.
void endRun();

// The window tests bind product doubles without an update check: the run
// of the window created last is taken as started, as if a product's qmStart
// had returned (what waited for the start follows).
void startRunForTest();
