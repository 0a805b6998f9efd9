/*
 * Builds the please-wait window with a text label, an icon label and a bar, sizes them for the
 * monitor's DPI, and paints the bar itself. The constructor either reuses the kept look when its
 * text, primary screen size and DPI all match, creating the windows at their stored places, or
 * makes a fresh look, measures the text in layOut, sizes and centres the window and keeps that
 * look. Loader threads change the shared progress state under progressLock and invalidate the bar.
 * The subclassed bar procedure paints one copied reading of that state, and dialogProc passes
 * WM_SIZE to onSize.
 */
#include "please_wait_dialog.h"

#include <algorithm>

#include "gdi_scope.h"
#include "window_dpi.h"

namespace {

// layOut reads back at most 1023 characters of the label, so longer text is measured only up to
// that length.
constexpr int kMaxMeasuredText = 1024;  // characters read back, NUL included
constexpr int kStartSize = 10;          // windows are created this small and laid out later
constexpr int kIconLabelStartSize = 128;

// Yields null until the constructor or subclassBar has stored the object, for example for messages
// sent during CreateWindowExA, so every caller checks it.
PleaseWaitDialog* dialogOf(HWND window) {
    return reinterpret_cast<PleaseWaitDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// Widening to 64 bits lets sums and products pass through without overflowing, e.g.
// clampInto(5000000000, 0, 100) gives 100.
int32_t clampInto(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, low), high));
}

// A slim lock: it cannot fail or throw, so the painting may take it inside
// the window procedure.
class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace

PleaseWaitDialog::PleaseWaitDialog(const char* title, const char* text) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registerWindowClass(instance))
        return;
    const std::string shownText = text ? text : "";
    std::shared_ptr<const PleaseWaitLook> kept = keptPleaseWaitLook();
    // Another text, or a primary screen resized meanwhile, is laid out anew.
    const SIZE screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (kept && (kept->text != shownText || kept->screen.cx != screen.cx || kept->screen.cy != screen.cy))
        kept.reset();
    const RECT place = kept ? kept->windowPlace : RECT{0, 0, kStartSize, kStartSize};
    window.reset(CreateWindowExA(0, kPleaseWaitClassName, title, WS_DLGFRAME, place.left, place.top, width(place),
                                 height(place), nullptr, nullptr, instance, nullptr));
    if (!window)
        return;
    // Stored only after creation, so the WM_SIZE sent while the window is being created finds no
    // dialog and places nothing.
    SetWindowLongPtrA(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const UINT dpi = dpiForWindow(window.get());
    // A look of another DPI is made anew, and laid out again.
    std::shared_ptr<PleaseWaitLook> fresh;
    // A kept look is reused only at the window's own DPI, because its sizes, font and icon were
    // scaled for that DPI.
    if (kept && kept->dpi == dpi) {
        takeLook(std::move(kept));
    } else {
        fresh = std::make_shared<PleaseWaitLook>(dpi);
        takeLook(fresh);
    }
    // A fresh look has no measured text yet, so the label starts at 10 by 10 and layOut sizes it;
    // a kept look's label is created at its measured size.
    createChildren(fresh ? SIZE{kStartSize, kStartSize} : look_->textSize);
    if (iconLabel && look_->icon)
        SendMessageA(iconLabel, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(look_->icon));
    if (!textLabel)
        return;
    SetWindowTextA(textLabel, shownText.c_str());
    // The fresh path resizes the window, and the resulting WM_SIZE places the children. A kept
    // window was created at its final size while no dialog was stored, so placeChildren must call
    // onSize itself.
    if (fresh)
        layOut(shownText, fresh);
    else
        placeChildren();
}

PleaseWaitDialog::~PleaseWaitDialog() {
    // Destroyed here, not as a member, so that the bar's last messages still
    // find every field alive.
    if (window) {
        ShowWindow(window.get(), SW_HIDE);
        window.reset();
    }
}

bool PleaseWaitDialog::registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_DBLCLKS;
    windowClass.lpfnWndProc = &dialogProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kPleaseWaitClassName;
    // Every showing registers again; the class of an earlier one serves.
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The sizes are copied into the public fields that onSize and layOut read; look_ keeps the font
// and icon alive while the windows use them.
void PleaseWaitDialog::takeLook(std::shared_ptr<const PleaseWaitLook> look) {
    look_ = std::move(look);
    barHeight = look_->barHeight;
    margin = look_->margin;
    iconWidth = look_->iconWidth;
    iconHeight = look_->iconHeight;
}

void PleaseWaitDialog::createChildren(SIZE textSize) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    auto createStatic = [&](DWORD style, int w, int h) {
        return CreateWindowExA(0, "STATIC", "", style, 0, 0, w, h, window.get(), nullptr, instance, nullptr);
    };
    textLabel = createStatic(WS_CHILD | WS_VISIBLE, textSize.cx, textSize.cy);
    if (textLabel)
        SendMessageA(textLabel, WM_SETFONT, reinterpret_cast<WPARAM>(look_->font), 0);
    iconLabel = createStatic(WS_CHILD | WS_VISIBLE | SS_ICON, kIconLabelStartSize, kIconLabelStartSize);
    // A plain static whose painting barProc replaces once subclassBar has run.
    progressBar = createStatic(WS_CHILD | WS_VISIBLE, kStartSize, barHeight);
    subclassBar();
}

void PleaseWaitDialog::subclassBar() {
    if (!progressBar)
        return;
    // The dialog is stored before the procedure is swapped, so the first message barProc receives
    // already finds it.
    SetWindowLongPtrA(progressBar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousBarProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(progressBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&barProc)));
}

// Measures the text and sizes everything around it, then keeps the look
// with what was measured for the next showing.
void PleaseWaitDialog::layOut(const std::string& text, const std::shared_ptr<PleaseWaitLook>& measuredLook) {
    {
        WindowDeviceContext dc(textLabel);
        if (!dc)
            return;
        SelectedObject selected(dc.get(), look_->font);
        char shown[kMaxMeasuredText] = {};
        const int length = GetWindowTextA(textLabel, shown, kMaxMeasuredText);
        RECT measured = {};
        if (length <= 0 || DrawTextA(dc.get(), shown, length, &measured, DT_CALCRECT) == 0)
            return;
        // Converted to device pixels so the size is in the units that SetWindowPos takes.
        POINT corners[2] = {{measured.left, measured.top}, {measured.right, measured.bottom}};
        LPtoDP(dc.get(), corners, 2);
        measuredLook->textSize = {corners[1].x - corners[0].x, corners[1].y - corners[0].y};
    }
    const SIZE textSize = measuredLook->textSize;
    SetWindowPos(textLabel, nullptr, 0, 0, textSize.cx, textSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);

    // With margin 10, icon 32 by 32, text 200 by 16 and bar 35: width 32+200+30 = 262 and height
    // max(16,32)+20+35+10 = 97.
    const int clientWidth = iconWidth + textSize.cx + 3 * margin;
    const int clientHeight = std::max<int>(textSize.cy, iconHeight) + 2 * margin + barHeight + margin;
    RECT windowRect = {};
    RECT clientRect = {};
    GetWindowRect(window.get(), &windowRect);
    GetClientRect(window.get(), &clientRect);
    // The frame and caption add the difference between window and client size, so the client area
    // comes out exactly as computed.
    const int windowWidth = clientWidth + width(windowRect) - width(clientRect);
    const int windowHeight = clientHeight + height(windowRect) - height(clientRect);
    // Sized and centred on the primary screen, wherever the main window is,
    // in one move: each move of a top-level window is a round trip to the
    // window system. The resize sends WM_SIZE, which places the children.
    const SIZE screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A 1920-wide screen and a 282-wide window give left = 819.
    const int left = (screen.cx - windowWidth) / 2;
    const int top = (screen.cy - windowHeight) / 2;
    SetWindowPos(window.get(), nullptr, left, top, windowWidth, windowHeight, SWP_NOZORDER | SWP_NOOWNERZORDER);

    measuredLook->text = text;
    measuredLook->windowPlace = {left, top, left + windowWidth, top + windowHeight};
    measuredLook->screen = screen;
    // Kept only once every field is filled, since a kept look is shared as const from then on.
    keepPleaseWaitLook(measuredLook);
}

// Created where a kept look put them: the children go to their places in
// the client area the window already has.
void PleaseWaitDialog::placeChildren() {
    RECT client = {};
    GetClientRect(window.get(), &client);
    onSize(width(client), height(client));
}

// The text takes the width left beside the icon and keeps its measured height; the bar spans the
// client width less two margins, one margin above the bottom.
void PleaseWaitDialog::onSize(int clientWidth, int clientHeight) {
    const UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER;
    SetWindowPos(iconLabel, nullptr, margin, margin, iconWidth, iconHeight, flags);
    RECT textRect = {};
    GetWindowRect(textLabel, &textRect);
    SetWindowPos(textLabel, nullptr, iconWidth + 2 * margin, margin, clientWidth - iconWidth - 3 * margin,
                 height(textRect), flags);
    SetWindowPos(progressBar, nullptr, margin, clientHeight - barHeight - margin, clientWidth - 2 * margin,
                 barHeight, flags);
}

LRESULT CALLBACK PleaseWaitDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        if (PleaseWaitDialog* dialog = dialogOf(window))
            dialog->onSize(LOWORD(lParam), HIWORD(lParam));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK PleaseWaitDialog::barProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    PleaseWaitDialog* dialog = dialogOf(bar);
    // Until subclassBar has stored both the dialog and the previous procedure, messages are
    // answered with 0.
    if (!dialog || !dialog->previousBarProc)
        return 0;
    if (message != WM_PAINT)
        return CallWindowProcA(dialog->previousBarProc, bar, message, wParam, lParam);
    dialog->paintBar(bar);
    return 0;
}

void PleaseWaitDialog::paintBar(HWND bar) {
    PaintScope paint(bar);
    if (!paint)
        return;
    HDC dc = paint.get();
    // The loader may change the state meanwhile; paint one whole reading of it.
    const PleaseWaitProgress now = progress();

    RECT r = {};
    GetClientRect(bar, &r);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    RECT inside = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};

    RECT filled = inside;
    // The fill starts empty, so with no range the rest below covers the whole inside.
    filled.right = filled.left;
    const int64_t range = int64_t{now.progressMax} - now.progressMin;
    if (range > 0) {
        // width(r) - 2 is the inside width, so a range of 40 with value 10 on a 200-pixel inside
        // gives 50.
        const int64_t length = int64_t{width(r) - 2} * now.progressValue / range;
        filled.right = inside.left + clampInto(length, 0, std::max(width(inside), 0));
        FillRect(dc, &filled, GetSysColorBrush(COLOR_MENUHILIGHT));
    }
    RECT rest = inside;
    rest.left = filled.right;
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));

    if (now.progressText[0] == '\0')
        return;
    SelectedObject selected(dc, look_->font);
    if (!selected)
        return;
    TEXTMETRICA metrics = {};
    // Centred vertically: a 35-pixel bar and 13-pixel text shift the rectangle down by 11.
    if (GetTextMetricsA(dc, &metrics) && metrics.tmHeight < height(r))
        OffsetRect(&r, 0, (height(r) - metrics.tmHeight) / 2);
    SetBkMode(dc, TRANSPARENT);
    // DT_NOCLIP lets the text draw past the rectangle that OffsetRect has moved down.
    DrawTextA(dc, now.progressText, -1, &r, DT_CENTER | DT_NOCLIP);
}

void PleaseWaitDialog::setProgressRange(int32_t count) {
    if (!progressBar || count <= 0)
        return;
    ExclusiveLock hold(progressLock);
    state.progressMin = 0;
    state.progressMax = count;
    // A shrinking range pulls the value down with it, e.g. value 50 with count 40 becomes 40.
    state.progressValue = clampInto(state.progressValue, 0, count);
}

void PleaseWaitDialog::reportLoaded(const char* fileName) {
    {
        ExclusiveLock hold(progressLock);
        // lstrcpynA cuts longer names to kProgressTextSize - 1 characters and always ends them
        // with NUL.
        lstrcpynA(state.progressText, fileName ? fileName : "", kProgressTextSize);
        // The range is non-empty only after setProgressRange, so before then only the text
        // changes.
        if (progressBar && state.progressMin < state.progressMax)
            state.progressValue = clampInto(int64_t{state.progressValue} + 1, state.progressMin, state.progressMax);
    }
    // The lock is released first, so it is held only while the state changes and not during the
    // invalidation.
    invalidateBar();
}

PleaseWaitProgress PleaseWaitDialog::progress() const {
    ExclusiveLock hold(progressLock);
    // A copy is returned, so the painter reads min, max, value and text from a single moment.
    return state;
}

void PleaseWaitDialog::invalidateBar() {
    // The bar belongs to the dialog thread; it repaints when it next pumps.
    if (progressBar)
        InvalidateRect(progressBar, nullptr, FALSE);
}
