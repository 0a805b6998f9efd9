/*
 * Starts the product once the run allows it. The library is loaded and its entry points bound.
 * qmInit then gets the launch parameters and the host version, and the window goes to full screen
 * only if the product then says so. The window is shown and brought forward with the focus.
 * Finally a new loop delegate is published as the active one and handed to qmStart, with the
 * current client size and the window.
 */
#include "product_start.h"

#include <windows.h>

#include "catalogue_box.h"
#include "entry_point_binding.h"
#include "entry_points.h"
#include "full_screen.h"
#include "host_state.h"
#include "host_version_resource.h"
#include "loop_delegate_host.h"
#include "loop_delegate_win32.h"
#include "message_catalogue.h"
#include "product_library_loader.h"
#include "qm_standalone.h"

bool startProduct(QMStandAlone& application) {
    const HWND window = mainWindow.load();
    const qm::LaunchParameters& params = application.params;
    application.library.reset(
        loadProductLibrary(params.client, application.libraryFileName, application.libraryDirectory));
    if (!application.library) {
        // Nothing of the library has been called yet, so the run can end without a stop.
        showCatalogueBox(params, window, kMsgCannotLoadProduct, kMsgCaptionError, kSystemModalError);
        return false;
    }
    // The entry-point lookup boxes show also for a cloud instance.
    if (!bindEntryPoints(application.library.get())) {
        showCatalogueBox(params, window, kMsgCannotInitialize, kMsgCaptionError, kSystemModalError);
        return false;
    }
    const qm::HostVersion version = readHostVersion();
    callEntryPoint(entryPoints.qmInit, &application.params, &version);
    // Asked only after qmInit, which has the parameters the product needs to decide.
    if (queryEntryPoint(entryPoints.qmIsFullScreen, 0) != 0)
        switchFullScreen(window, true, application.width, application.height);

    ShowWindow(window, application.showCommand);
    UpdateWindow(window);
    BringWindowToTop(window);
    SetFocus(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);

    // Active before qmStart, which may already call it; a delegate of an
    // earlier start is passed by from here on.
    auto* delegate = QMLoopDelegateWin32::create(loopDelegateHost());
    activeDelegate.store(delegate);
    // The same window is passed twice, followed by 0; the size is the client area that
    // createWindow stored.
    callEntryPoint(entryPoints.qmStart, static_cast<qm::QMLoopDelegate*>(delegate),
                   static_cast<int>(application.width), static_cast<int>(application.height), window, window, 0);
    return true;
}
