/*
 * Keeps the client size across a DPI change: onGetDpiScaledSize shifts the proposed outer size by
 * the frame's growth between the two DPIs, and onDpiChanged moves the window under a flag that
 * dpiChangeUnderWay reports.
 */
#include "dpi_change.h"

#include "full_screen.h"
#include "window_dpi.h"

namespace {

// Main thread only.
bool applyingDpiChange = false;

// The frame's share of the outer size at `dpi`.
SIZE frameAt(HWND window, UINT dpi) {
    // Adjusting an empty rectangle leaves only the frame's thickness; without the per-monitor call
    // it stays zero.
    RECT frame = {};
    const PerMonitorDpiFunctions& functions = perMonitorDpiFunctions();
    if (functions.adjustWindowRectExForDpi)
        functions.adjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                                           static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)), dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

BOOL onGetDpiScaledSize(HWND window, UINT newDpi, SIZE* size) {
    if (!size || !perMonitorDpiFunctions().adjustWindowRectExForDpi)
        return FALSE;
    const SIZE before = frameAt(window, dpiForWindow(window));
    const SIZE after = frameAt(window, newDpi);
    // Example: a frame of 16 by 39 at the old DPI and 20 by 49 at the new one adds 4 and 10 to the
    // proposed size.
    size->cx += after.cx - before.cx;
    size->cy += after.cy - before.cy;
    return TRUE;
}

LRESULT onDpiChanged(HWND window, const RECT* suggested, void (*resizeProduct)(HWND)) {
    if (!suggested || applyingDpiChange)
        return 0;
    applyingDpiChange = true;
    const RECT place = isFullScreen(window) ? wholeMonitorAt(*suggested) : *suggested;
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    applyingDpiChange = false;
    // Called after the flag is cleared, so the product sees dpiChangeUnderWay false when it
    // resizes.
    resizeProduct(window);
    return 0;
}

bool dpiChangeUnderWay() {
    return applyingDpiChange;
}
