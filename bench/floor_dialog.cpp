/*
 * Shows the please-wait dialog on a thread of its own and feeds it from the loader's thread. The
 * constructor makes a manual-reset event and the thread, then blocks until the thread signals that
 * the window is shown or the thread ends. advance stores the last name and the count atomically
 * and invalidates only the bar, which the dialog thread repaints from those fields. The destructor
 * posts WM_CLOSE; DefWindowProcA destroys the window, WM_DESTROY posts the quit that ends the
 * thread's message loop, and the destructor waits for that end.
 */
#include "floor_dialog.h"

#include "gdi_scope.h"

namespace {

constexpr char kClassName[] = "qm.FloorDialog";
constexpr char kTitle[] = "Loading...";
constexpr char kText[] = "Please wait; the application is now launching.\n"
                         "Your anti-virus software is analyzing the files...";
constexpr int kClientWidth = 340;
constexpr int kClientHeight = 110;
constexpr int kMargin = 10;
constexpr int kBarHeight = 35;

// The bar sits at the bottom, one margin in on three sides: {10, 110 - 10 - 35 = 65, 340 - 10 =
// 330, 100}.
const RECT kBar = {kMargin, kClientHeight - kMargin - kBarHeight, kClientWidth - kMargin, kClientHeight - kMargin};

FloorDialog* dialogOf(HWND window) {
    return reinterpret_cast<FloorDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace

// With no event no thread is made, and the destructor then has nothing to wait for.
FloorDialog::FloorDialog(int steps) : steps_(steps), up_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (up_)
        thread_.reset(CreateThread(nullptr, 0, &run, this, 0, nullptr));
    if (!thread_)
        return;
    // Waiting on the thread as well keeps the constructor from hanging when window creation fails
    // and the thread returns without signalling.
    const HANDLE upOrGone[] = {up_.get(), thread_.get()};
    WaitForMultipleObjects(2, upOrGone, FALSE, INFINITE);
}

FloorDialog::~FloorDialog() {
    if (!thread_)
        return;
    if (window_)
        PostMessageA(window_, WM_CLOSE, 0, 0);
    // Unlike the host, which gives up after 2 s, the floor waits for the end
    // however long it takes: the thread paints from this object. A showing
    // that long would stand out in the figures anyway.
    WaitForSingleObject(thread_.get(), INFINITE);
}

void FloorDialog::advance(const char* fileName) {
    lastLoaded_.store(fileName);
    loaded_.fetch_add(1);
    if (window_)
        InvalidateRect(window_, &kBar, FALSE);
}

DWORD WINAPI FloorDialog::run(void* self) {
    auto& dialog = *static_cast<FloorDialog*>(self);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    // A second registration of the same name fails; the result is ignored because the existing
    // class has the same procedure.
    RegisterClassExA(&windowClass);  // an earlier showing's class serves as well

    RECT frame = {0, 0, kClientWidth, kClientHeight};
    // Grows the rectangle to the outer size, so that the client area comes out at 340 x 110.
    AdjustWindowRect(&frame, WS_DLGFRAME, FALSE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    dialog.window_ = CreateWindowExA(0, kClassName, kTitle, WS_DLGFRAME, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                     (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                                     instance, nullptr);
    if (!dialog.window_)
        return 0;  // the loader goes on without a dialog
    // Until this is set, dialogOf returns null and windowProc leaves any WM_PAINT to
    // DefWindowProcA.
    SetWindowLongPtrA(dialog.window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dialog));
    ShowWindow(dialog.window_, SW_SHOW);
    SetEvent(dialog.up_.get());

    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}

LRESULT CALLBACK FloorDialog::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (FloorDialog* dialog = dialogOf(window)) {
            dialog->paint(window);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void FloorDialog::paint(HWND window) {
    PaintScope paint(window);
    HDC dc = paint.get();
    DrawIcon(dc, kMargin, kMargin, LoadIcon(nullptr, IDI_INFORMATION));
    SelectedObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    RECT text = {2 * kMargin + GetSystemMetrics(SM_CXICON), kMargin, kClientWidth - kMargin, kBar.top};
    DrawTextA(dc, kText, -1, &text, 0);

    RECT bar = kBar;
    DrawEdge(dc, &bar, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&bar, -1, -1);
    RECT filled = bar;
    // Multiplied before divided to keep integer precision: the inner bar is 318 wide, so 3 of 12
    // loaded fills 318 * 3 / 12 = 79 pixels. A step count of 0 or less divides by 1.
    filled.right = bar.left + (bar.right - bar.left) * loaded_.load() / (steps_ > 0 ? steps_ : 1);
    FillRect(dc, &filled, GetSysColorBrush(COLOR_MENUHILIGHT));
    // The unfilled part is painted each time, since advance invalidates without erasing.
    RECT rest = bar;
    rest.left = filled.right;
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    DrawTextA(dc, lastLoaded_.load(), -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
