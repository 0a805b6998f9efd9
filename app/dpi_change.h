#pragma once
// The main window moving to a monitor of another DPI. Its client keeps its
// size in pixels; the frame is the new monitor's, and the product is told
// the client size once the window has its new place.
#include <windows.h>

// WM_GETDPISCALEDSIZE, which the headers declare only for Windows 10 builds.
constexpr UINT kGetDpiScaledSizeMessage = 0x02E4;

// WM_GETDPISCALEDSIZE: the outer size in `size` becomes the one that keeps
// the client's size at `newDpi`. TRUE when it did.
BOOL onGetDpiScaledSize(HWND window, UINT newDpi, SIZE* size);

// WM_DPICHANGED: the window takes the suggested rectangle, or, in full
// screen, the whole monitor under it; then `resizeProduct` is called once.
// A change that arrives while one is applied (the new place lies on yet
// another monitor) is left alone, so the two cannot chase each other.
// Answers 0, the message's result.
LRESULT onDpiChanged(HWND window, const RECT* suggested, void (*resizeProduct)(HWND));

// True while a change is being applied: the size changes it causes are not
// the product's business until it is done.
bool dpiChangeUnderWay();
