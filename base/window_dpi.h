#pragma once
// A window's DPI and sizes scaled for it. The per-monitor calls exist from
// Windows 10 on and are looked up at run time, so that the program still
// starts on older systems, where one system DPI holds for every window.
#include <windows.h>

// 100 %: the DPI that sizes in code are written for.
constexpr UINT kDefaultDpi = 96;

// The functions of user32.dll that know each monitor's DPI, null where the
// system lacks them.
struct PerMonitorDpiFunctions {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

    GetDpiForWindowFn getDpiForWindow = nullptr;
    AdjustWindowRectExForDpiFn adjustWindowRectExForDpi = nullptr;
    GetSystemMetricsForDpiFn getSystemMetricsForDpi = nullptr;
};

inline const PerMonitorDpiFunctions& perMonitorDpiFunctions() {
    static const PerMonitorDpiFunctions functions = [] {
        PerMonitorDpiFunctions found;
        // user32.dll is loaded with every window program and never unloaded.
        if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
            found.getDpiForWindow = reinterpret_cast<PerMonitorDpiFunctions::GetDpiForWindowFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
            found.adjustWindowRectExForDpi = reinterpret_cast<PerMonitorDpiFunctions::AdjustWindowRectExForDpiFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
            found.getSystemMetricsForDpi = reinterpret_cast<PerMonitorDpiFunctions::GetSystemMetricsForDpiFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetSystemMetricsForDpi")));
        }
        return found;
    }();
    return functions;
}

// The DPI the system draws for when no window says otherwise: what the
// stock objects and the system metrics were made for.
inline UINT systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// The DPI of the monitor the window is on; before Windows 10, the system's.
inline UINT dpiForWindow(HWND window) {
    const PerMonitorDpiFunctions& functions = perMonitorDpiFunctions();
    const UINT dpi = functions.getDpiForWindow && window ? functions.getDpiForWindow(window) : 0;
    return dpi > 0 ? dpi : systemDpi();
}

// A size written for 100 % at `dpi`, rounded to the nearest pixel.
inline int scaledForDpi(int size, UINT dpi) {
    return MulDiv(size, static_cast<int>(dpi), static_cast<int>(kDefaultDpi));
}
