#include "dpi_awareness.h"

#include "debug_log.h"
#include "unique_handle.h"

namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and PROCESS_PER_MONITOR_DPI_AWARE.
const HANDLE kPerMonitorV2Context = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
constexpr int kPerMonitorProcessAwareness = 2;

template <typename Function>
Function lookUp(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// shcore.dll is not loaded by every program: loaded for this one call, and
// from the system folder only. Fails as a missing call would where it lacks.
HRESULT WINAPI setProcessDpiAwarenessThroughShcore(int awareness) {
    const UniqueModule shcore(LoadLibraryExA("shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    const auto set = lookUp<DpiAwarenessCalls::SetAwarenessFn>(shcore.get(), "SetProcessDpiAwareness");
    return set ? set(awareness) : E_NOTIMPL;
}

}  // namespace

DpiAwareness declareDpiAwareness(const DpiAwarenessCalls& calls) {
    // A refusal with "access denied" means the awareness was set before,
    // normally by the manifest: it stays as it is.
    if (calls.setProcessDpiAwarenessContext) {
        if (calls.setProcessDpiAwarenessContext(kPerMonitorV2Context) || GetLastError() == ERROR_ACCESS_DENIED)
            return DpiAwareness::PerMonitorV2;
    }
    if (calls.setProcessDpiAwareness) {
        const HRESULT result = calls.setProcessDpiAwareness(kPerMonitorProcessAwareness);
        if (SUCCEEDED(result) || result == E_ACCESSDENIED)
            return DpiAwareness::PerMonitor;
    }
    if (calls.setProcessDpiAware && calls.setProcessDpiAware())
        return DpiAwareness::System;
    debugLog(kLogError, "Unable to set DPI Aware");
    return DpiAwareness::None;
}

DpiAwareness declareDpiAwareness() {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    DpiAwarenessCalls calls;
    calls.setProcessDpiAwarenessContext =
        lookUp<DpiAwarenessCalls::SetContextFn>(user32, "SetProcessDpiAwarenessContext");
    calls.setProcessDpiAwareness = &setProcessDpiAwarenessThroughShcore;
    calls.setProcessDpiAware = lookUp<DpiAwarenessCalls::SetAwareFn>(user32, "SetProcessDPIAware");
    return declareDpiAwareness(calls);
}
