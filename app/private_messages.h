#pragma once
// The host's private messages to its main window.
#include <windows.h>

// WM_USER with one of these codes in wParam.
constexpr UINT kPrivateMessage = WM_USER;
constexpr WPARAM kUpdateCheckDone = 0x1234;  // lParam: the number of the check it completes
constexpr WPARAM kCloseWorkerDone = 0x4321;  // lParam: the CloseRequest
constexpr WPARAM kResetRequested = 0x4322;   // lParam 0; a reset request waits for the main thread
constexpr WPARAM kResetDone = 0x4323;        // lParam 0; from the reset worker
constexpr WPARAM kProductQuits = 0x4324;     // lParam: the delegate whose product asked to quit
constexpr WPARAM kUpdateCheckCallReturned = 0x4325;  // lParam 0; start-up's qmUpdateSystem returned

// A close during the update check waits this long for the check, at most.
constexpr UINT_PTR kCheckWaitTimer = 1;
constexpr UINT kCheckWaitBoundMs = 30000;

constexpr UINT kHideCursorMessage = WM_APP + 1;  // wParam 0, lParam 0
constexpr UINT kShowCursorMessage = WM_APP + 2;  // wParam: the delegate's saved POINT
