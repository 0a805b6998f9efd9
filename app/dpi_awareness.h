#pragma once
// Declaring the process aware of each monitor's DPI, so that Windows never
// stretches the window's bitmap when it sits on a monitor scaled otherwise
// than the primary one. The manifest declares the same; this is for a
// program started without it and for the systems that read only part of it.
#include <windows.h>

// The awareness the process was given, from the best to none.
enum class DpiAwareness { PerMonitorV2, PerMonitor, System, None };

// The calls that set it, newest first; null where the system lacks them.
struct DpiAwarenessCalls {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);  // SetProcessDpiAwarenessContext (Windows 10 1703)
    using SetAwarenessFn = HRESULT(WINAPI*)(int);  // SetProcessDpiAwareness (Windows 8.1)
    using SetAwareFn = BOOL(WINAPI*)();  // SetProcessDPIAware (Vista)

    SetContextFn setProcessDpiAwarenessContext = nullptr;
    SetAwarenessFn setProcessDpiAwareness = nullptr;
    SetAwareFn setProcessDpiAware = nullptr;
};

// Tries each call in turn, newest first, and stops at the first that sets
// the awareness or finds it set already (by the manifest). When even the
// oldest fails, logs "Unable to set DPI Aware" at Error level.
DpiAwareness declareDpiAwareness(const DpiAwarenessCalls& calls);

// The same with the system's own calls, looked up at run time.
DpiAwareness declareDpiAwareness();
