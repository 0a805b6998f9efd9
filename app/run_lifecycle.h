#pragma once
// The main thread's side of the run's lifecycle: the one Lifecycle machine
// of the process with the reset and close workers it starts, and the
// messages that feed it. Everything here runs on the main window's thread,
// but requestReset, which any thread may call.
#include <windows.h>

// A new main window begins a new run (WM_NCCREATE).
void beginRun();

// Start-up's initialize (main thread) started an update check: its
// completion is the one that starts the product.
void awaitUpdateCheck();

// A reset request from the product, on any thread: queued, in order, for
// the main thread, which starts it, lets it wait or refuses it.
void requestReset(const char* text);

// WM_CLOSE: asks the product, then stops it on the close worker while the
// main thread goes on dispatching; the window is destroyed once qmStop has
// returned. A close accepted while a reset runs follows the reset. Returns
// the window procedure's answer.
LRESULT onClose(HWND window);

// WM_USER with one of the lifecycle's private codes (update check done,
// reset requested, reset done, close worker done).
void onLifecycleMessage(HWND window, WPARAM code, LPARAM lParam);

// After the main loop: lets a reset that still runs finish (dispatching the
// main thread's messages meanwhile, as its boxes are owned by the window)
// and waits for the workers' ends. No reset starts any more.
void endRun();
