/*
 * Turns a finished update check into the run's next step. collectUpdateOutcome reads the check's
 * data from the library loaded for it, releases the check and unloads the library.
 * releaseUpdateCheck does only that, while onUpdateCheckDone then chooses. An abort ends the run
 * with -1 after a box and perhaps the download page, a runnable updater ends it with 0, and
 * otherwise the product is started.
 */
#include "update_outcome.h"

#include <windows.h>

#include <shellapi.h>

#include "catalogue_box.h"
#include "debug_log.h"
#include "download_page.h"
#include "entry_point_binding.h"
#include "entry_points.h"
#include "host_state.h"
#include "message_catalogue.h"
#include "owner_messages.h"
#include "product_library_loader.h"
#include "product_start.h"
#include "qm_standalone.h"
#include "spawn_updater.h"

namespace {

// Collects the outcome from the library loaded for the check and unloads it.
qm::UpdateData collectUpdateOutcome(QMStandAlone& application) {
    qm::UpdateData data;
    // No library was loaded for the check, because updates were skipped or the host completed the
    // check itself: the default-constructed data is returned and nothing is unloaded.
    if (!application.library)
        return data;
    HMODULE module = application.library.get();
    constexpr MissingEntryPoint required = MissingEntryPoint::BoxAndFailure;
    // Each entry point is bound on its own; when one cannot be bound, its call is skipped, yet the
    // library is still unloaded below.
    if (bindEntryPoint(module, entryPoints.qmUpdateSystemGetData, "qmUpdateSystemGetData",
                       qmUpdateSystemGetDataFn{}, required))
        callEntryPoint(entryPoints.qmUpdateSystemGetData, &data);
    if (bindEntryPoint(module, entryPoints.qmUpdateSystemRelease, "qmUpdateSystemRelease",
                       qmUpdateSystemReleaseFn{}, required))
        callEntryPoint(entryPoints.qmUpdateSystemRelease);
    application.library.reset();
    return data;
}

}  // namespace

void releaseUpdateCheck(QMStandAlone& application) {
    collectUpdateOutcome(application);
}

UpdateCheckResult onUpdateCheckDone(QMStandAlone& application) {
    const qm::UpdateData data = collectUpdateOutcome(application);
    const qm::LaunchParameters& params = application.params;
    const HWND window = mainWindow.load();

    // Abort is tested first, so it wins when the run-updater flag is set too.
    if (data.flags & qm::kUpdateAbort) {
        const bool downloadPage = (data.flags & qm::kUpdateDownloadPage) != 0;
        if (downloadPage)
            showCatalogueBox(params, window, kMsgNewVersionPage, kMsgCaptionInformation, kSystemModalInformation);
        else
            showCatalogueBox(params, window, kMsgUpdateFailed, kMsgCaptionWarning, kSystemModalError);
        reportState(kStateEnded);
        if (downloadPage && !data.url.empty()) {
            // The address is opened only when isOpenableDownloadPage accepts it; otherwise only
            // its length is logged.
            if (isOpenableDownloadPage(data.url))
                ShellExecuteA(nullptr, "open", data.url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            else
                debugLog(kLogWarning, "Ignored a download page that is no http or https address (%u bytes)",
                         static_cast<unsigned>(data.url.size()));
        }
        return {false, -1};
    }
    if (data.flags & qm::kUpdateRunUpdater) {
        reportState(kStateReady);
        if (spawnUpdater(params.product.c_str(), data.productName.c_str(), data.src.c_str(),
                         application.libraryDirectory.c_str()))
            return {false, 0};  // the updater restarts the host
        showCatalogueBox(params, window, kMsgUpdateFailed, kMsgCaptionWarning, kSystemModalWarning);
        return {false, -1};
    }
    if (!startProduct(application))
        return {false, -1};
    return {true, 0};
}
