/*
 * Creates the host's main window, sized from the "resolution" launch extra or from four fifths of
 * the screen, and gets it ready for pen and touch. It is also called when the window already
 * exists, and then only re-reads the client size into width and height. The window's user data is
 * set to the application object only after CreateWindowExW returns, so messages sent during
 * creation find no object there through fromWindow.
 */
#include <windows.h>

#include <cstdio>

#include "debug_log.h"
#include "full_screen.h"
#include "host_state.h"
#include "qm_standalone.h"

namespace {

const char* const kTabletProperty = "MicrosoftTabletPenServiceProperty";
// TABLET_DISABLE_PRESSANDHOLD
constexpr ULONG_PTR kTabletDisablePressAndHold = 1;

// Returns an empty string when a character cannot be converted; longer text is cut to 127 bytes.
std::string narrowForLog(const std::wstring& text) {
    char buffer[128] = {};
    if (wcstombs(buffer, text.c_str(), sizeof buffer - 1) == static_cast<size_t>(-1))
        buffer[0] = '\0';
    return buffer;
}

// No press-and-hold right click for pen and touch, and touch messages when
// the system has them (looked up at run time: older systems do not).
void prepareForPenAndTouch(HWND window) {
    // The property is set by name, so its atom must exist first; if it cannot be added, neither
    // the property nor touch registration is attempted.
    if (GlobalAddAtomA(kTabletProperty) == 0)
        return;
    if (SetPropA(window, kTabletProperty, reinterpret_cast<HANDLE>(kTabletDisablePressAndHold)) != 1)
        return;
    UniqueModule user32(LoadLibraryA("User32.dll"));
    if (!user32)
        return;
    using RegisterTouchWindowFn = BOOL(WINAPI*)(HWND, ULONG);
    // Looked up by name rather than linked, so the host still starts where User32 has no
    // RegisterTouchWindow; the module handle is released when user32 leaves scope.
    if (auto registerTouch = reinterpret_cast<RegisterTouchWindowFn>(
            reinterpret_cast<void*>(GetProcAddress(user32.get(), "RegisterTouchWindow"))))
        registerTouch(window, 0);
}

}  // namespace

bool QMStandAlone::createWindow() {
    // No product is bound while the window is made: only "resolution" asks for full screen.
    bool fullScreen = false;
    int x = -1;
    int y = -1;

    const std::string* resolution = params.findExtra("resolution");
    if (resolution && !resolution->empty()) {
        int fields[4] = {};
        // For example "1280x720|10x20" reads 4 fields (size 1280x720 at 10,20), and "1280x720"
        // reads 2 and leaves x and y at -1 to be centred below.
        const int read = std::sscanf(resolution->c_str(), "%dx%d|%dx%d", &fields[0], &fields[1],
                                     &fields[2], &fields[3]);
        if (read >= 1) width = static_cast<unsigned int>(fields[0]);
        if (read >= 2) height = static_cast<unsigned int>(fields[1]);
        if (read >= 3) x = fields[2];
        if (read >= 4) y = fields[3];
        // Text with no leading number, such as "fullscreen", reads 0 fields: width and height keep
        // their earlier values, and only the exact word asks for full screen.
        fullScreen = read >= 2 ? false : *resolution == "fullscreen";
    } else {
        width = GetSystemMetrics(SM_CXSCREEN) * 8 / 10;
        height = GetSystemMetrics(SM_CYSCREEN) * 8 / 10;
    }

    HWND window = mainWindow.load();
    if (!window) {
        debugLog(kLogDebug, "QMStandAlone::createWindow:%s,%s", narrowForLog(windowClassName).c_str(),
                 narrowForLog(windowTitle).c_str());
        const unsigned int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const unsigned int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        // Unsigned on purpose: a negative size counts as larger than the screen.
        if (width >= screenWidth) {
            width = screenWidth;
            x = 0;
        }
        if (height >= screenHeight) {
            height = screenHeight;
            y = 0;
        }
        RECT outer = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        AdjustWindowRect(&outer, kFramedWindowStyle, FALSE);
        const int w = outer.right - outer.left;
        const int h = outer.bottom - outer.top;
        // Centred across and placed a quarter of the free height down: on a 1920x1080 screen with
        // an outer size of 1552x903 this gives x 184 and y 44.
        if (x < 0) x = (static_cast<int>(screenWidth) - w) / 2;
        if (y < 0) y = (static_cast<int>(screenHeight) - h) / 4;

        window = CreateWindowExW(0, windowClassName.c_str(), windowTitle.c_str(), kFramedWindowStyle, x, y,
                                 w, h, nullptr, nullptr, instance, nullptr);
        if (window && fullScreen)
            switchFullScreen(window, true, width, height);
        RECT client;
        if (window && GetClientRect(window, &client)) {
            // From here on width and height hold the client area, without the frame, which is what
            // the product is later given.
            width = client.right;
            height = client.bottom;
        }
        mainWindow.store(window);

        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        if (fromWindow(window) != this)
            debugLog(kLogError, "Unable to set GWL_USERDATA");
        if (!params.title.empty())
            SetWindowTextA(window, params.title.c_str());
        if (!ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD))
            debugLog(kLogWarning, "Unable to filter WM_COPYDATA!");
        // Here, on the window's own thread: a reset refreshes the size from
        // its worker.
        prepareForPenAndTouch(window);
    } else {
        RECT client;
        if (GetClientRect(window, &client)) {
            width = client.right;
            height = client.bottom;
        }
    }
    return IsWindow(window) == TRUE;
}
