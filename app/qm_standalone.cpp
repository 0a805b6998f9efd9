/*
 * Builds and updates the single application object. The constructor clears the shared window
 * handles, declares DPI awareness before any window exists and names the window class after the
 * default product. applyParameters then replaces the parameters with a parsed record and
 * re-applies what depends on them.
 */
#include "qm_standalone.h"

#include "debug_log.h"
#include "dpi_awareness.h"
#include "host_state.h"
#include "launch_record.h"
#include "owner_messages.h"
#include "window_class_name.h"

QMStandAlone::QMStandAlone(HINSTANCE instance_, const std::wstring& windowTitle_)
    : instance(instance_),
      // Made once, here on the main thread, which alone queries it.
      lowMemoryNotification(CreateMemoryResourceNotification(LowMemoryResourceNotification)),
      windowTitle(windowTitle_),
      params(qm::defaultLaunchParameters()) {
    mainWindow.store(nullptr);
    ownerWindow.store(nullptr);
    declareDpiAwareness();
    buildWindowClassName(params.product, windowClassName);
}

QMStandAlone::~QMStandAlone() {
    reportState(kStateEnded);
}

void QMStandAlone::applyParameters(const qm::LaunchParameters& record, OwnerFromRecord owner) {
    const std::string oldProduct = params.product;
    // The copy overwrites ownerNotify, so it is set again below after every call.
    params = record;
    if (const std::string* flags = params.findExtra("log_flags"))
        applyLogFlags(flags->c_str());
    if (oldProduct != params.product && mainWindow.load())
        debugLog(kLogError, "Unsupported runtime product change: %s -> %s", oldProduct.c_str(),
                 params.product.c_str());
    if (owner == OwnerFromRecord::Take)
        ownerWindow.store(reinterpret_cast<HWND>(params.owner));
    params.positionTool.ownerNotify = &sendOwnerRecord;
    if (!mainWindow.load())
        buildWindowClassName(params.product, windowClassName);
}

QMStandAlone* QMStandAlone::fromWindow(HWND window) {
    return reinterpret_cast<QMStandAlone*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}
