#pragma once
// The host's private messages to its main window. Any process may post
// these, so none carries anything the host acts on: what a message stands
// for is in this process's memory, where only the host's threads put it.
#include <windows.h>

// WM_USER with this code in wParam: the run has events waiting (the update
// check's completion, the product's requests, the stop worker's report);
// the main thread takes them when no product call is on its stack.
constexpr UINT kPrivateMessage = WM_USER;
constexpr WPARAM kRunEventsWaiting = 0x1234;

// A close during the update check waits this long for it, at most.
constexpr UINT_PTR kCheckWaitTimer = 1;
constexpr UINT kCheckWaitBoundMs = 30000;

// How long the end of the session waits for the product's qmStop.
constexpr DWORD kSessionEndStopBoundMs = 4000;

constexpr UINT kHideCursorMessage = WM_APP + 1;  // wParam 0, lParam 0
constexpr UINT kShowCursorMessage = WM_APP + 2;  // wParam: the delegate's saved POINT
