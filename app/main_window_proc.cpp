#include "main_window_proc.h"

#include "run_lifecycle.h"
#include "debug_log.h"
#include "dpi_change.h"
#include "entry_points.h"
#include "loop_delegate_win32.h"
#include "owner_messages.h"
#include "private_messages.h"
#include "qm_standalone.h"
#include "utf16_joiner.h"

namespace {

// Main thread only.
bool inSizeMove = false;
bool minimizedFlag = false;
Utf16Joiner typedText;

int fullScreenAnswer() {
    return queryEntryPoint(entryPoints.qmIsFullScreen, 0) != 0 ? 1 : 0;
}

// qmResize goes out only when the product can also say whether it is full screen.
void resizeProduct(int width, int height) {
    if (entryPoints.qmIsFullScreen.load())
        callEntryPoint(entryPoints.qmResize, width, height, fullScreenAnswer());
}

void forwardEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int handled = 0;
    callEntryPoint(entryPoints.qmWinEvent, window, message, wParam, lParam, &handled);
}

bool productHasFocus() {
    return askProductLoop(false, [](qm::QMLoopDelegate& delegate) { return delegate.loop->hasFocus(); });
}

void onSize(WPARAM kind, LPARAM size) {
    if (kind == SIZE_MINIMIZED) {
        if (activeDelegate.load()) {
            minimizedFlag = true;
            callProductLoop([](qm::ProductLoop& loop) { loop.onMinimized(); });
        }
        return;
    }
    if ((kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED) && minimizedFlag && activeDelegate.load()) {
        callProductLoop([](qm::ProductLoop& loop) { loop.onRestored(); });
        minimizedFlag = false;
    }
    // While the frame is dragged, or the window takes its place on a monitor
    // of another DPI, the product is resized once at the end.
    if (!inSizeMove && !dpiChangeUnderWay())
        resizeProduct(LOWORD(size), HIWORD(size));
}

void resizeToClient(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    resizeProduct(client.right, client.bottom);
}

void onSetFocus() {
    callProductLoop([](qm::ProductLoop& loop) { loop.onFocusGained(); });
}

void onKillFocus() {
    if (productHasFocus())
        callProductLoop([](qm::ProductLoop& loop) { loop.onFocusLost(); });
}

// A click into the window gives it the focus when the product has none.
void onButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (activeDelegate.load() && !productHasFocus()) {
        SetFocus(window);
        callProductLoop([](qm::ProductLoop& loop) { loop.onFocusGained(); });
    }
    forwardEvent(window, message, wParam, lParam);
}

void onEraseBackground(HWND window, HDC dc) {
    if (productMayBeCalled())
        return;  // the product draws the whole client area
    QMStandAlone* application = QMStandAlone::fromWindow(window);
    if (!application || !application->backgroundBrush)
        return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(application->backgroundBrush.get()));
}

// Whole characters: the two halves of a surrogate pair go out as one.
void onChar(WPARAM unit) {
    for (const std::string& character : typedText.push(static_cast<char16_t>(LOWORD(unit))))
        callEntryPoint(entryPoints.qmTextInput, character.c_str());
}

void onShowCursor(WPARAM savedPosition) {
    // Any process can post this message: only a position that one of our
    // delegates saved is ever read.
    const POINT* position = reinterpret_cast<const POINT*>(savedPosition);
    if (!isSavedCursorPosition(position)) {
        debugLog(kLogWarning, "Ignored a cursor position that this process did not save (%p)",
                 reinterpret_cast<const void*>(position));
        return;
    }
    ShowCursor(TRUE);
    SetCursorPos(position->x, position->y);
}

// The one gate of the window's events: a handler that reaches the product
// runs only while the product may be called (after its qmStart returned,
// before its stop began). The lifecycle decides, on this thread.
template <typename Handler>
void whileProductRuns(Handler&& handler) {
    if (productMayBeCalled())
        handler();
}

// A drag onto another monitor resizes the product when it ends.
void resizeProductAfterDpiChange(HWND window) {
    if (!inSizeMove)
        whileProductRuns([&] { resizeToClient(window); });
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        beginRun(window);
        break;
    case WM_DESTROY:
        onDestroy();
        break;
    case WM_SIZE:
        whileProductRuns([&] { onSize(wParam, lParam); });
        break;
    case WM_SETFOCUS:
        whileProductRuns([] { onSetFocus(); });
        break;
    case WM_KILLFOCUS:
        whileProductRuns([] { onKillFocus(); });
        break;
    case WM_CLOSE:
        return onClose(window);
    case WM_QUERYENDSESSION:
        return TRUE;  // a viewer holds nothing a user must save: never in the way of a log-off
    case WM_ENDSESSION:
        onEndSession(window, wParam != FALSE);
        return 0;
    case WM_ERASEBKGND:
        onEraseBackground(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_COPYDATA:
        return onCopyData(window, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam),
                          onOwnerReset);
    case WM_CHAR:
        whileProductRuns([&] { onChar(wParam); });
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        whileProductRuns([&] { onButtonDown(window, message, wParam, lParam); });
        break;
    case WM_WINDOWPOSCHANGED:
    case WM_INPUT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
    case WM_MOUSEHWHEEL:
        whileProductRuns([&] { forwardEvent(window, message, wParam, lParam); });
        break;
    case kGetDpiScaledSizeMessage:
        return onGetDpiScaledSize(window, static_cast<UINT>(wParam), reinterpret_cast<SIZE*>(lParam));
    case WM_DPICHANGED:
        return onDpiChanged(window, reinterpret_cast<const RECT*>(lParam), &resizeProductAfterDpiChange);
    case WM_ENTERSIZEMOVE:
        inSizeMove = true;
        break;
    case WM_EXITSIZEMOVE:
        inSizeMove = false;
        whileProductRuns([&] { resizeToClient(window); });
        break;
    case WM_TIMER:
        if (wParam == kCheckWaitTimer)
            onCheckWaitElapsed(window);
        break;
    case kPrivateMessage:
        if (wParam == kRunEventsWaiting)
            takeRunEvents(window);
        break;
    case kHideCursorMessage:
        ShowCursor(FALSE);
        break;
    case kShowCursorMessage:
        onShowCursor(wParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
