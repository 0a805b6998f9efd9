/*
 * Holds the process-wide bindings and the depth of product calls on one watched thread.
 * ProductCallScope raises the depth when it is built and lowers it when it is destroyed. When the
 * outermost call returns, the registered hook runs.
 */
#include "entry_points.h"

#include <windows.h>

EntryPointBindings entryPoints;

namespace {

// The watched thread's own: no other thread reads or writes them.
DWORD watchedThread = 0;
void (*afterOutermostCall)() = nullptr;
int callDepth = 0;

}  // namespace

void watchProductCalls(void (*afterOutermost)()) {
    watchedThread = GetCurrentThreadId();
    afterOutermostCall = afterOutermost;
    callDepth = 0;
}

int productCallDepth() {
    return callDepth;
}

// A scope built on any other thread, such as the stop worker running qmStop, never touches the
// depth.
ProductCallScope::ProductCallScope() : counted_(GetCurrentThreadId() == watchedThread) {
    if (counted_)
        ++callDepth;
}

ProductCallScope::~ProductCallScope() {
    if (counted_ && --callDepth == 0 && afterOutermostCall)
        afterOutermostCall();
}

void logProductException(const char* text) {
    debugLog(kLogError, "Exception from the product library: %s", text ? text : "(null)");
}

void unbindEntryPoints() {
    // Each binding holds its own function pointer type, so a generic lambda stores null into each
    // one.
    forEachEntryPoint(entryPoints, [](auto& binding, const char*) { binding.store(nullptr); });
}
