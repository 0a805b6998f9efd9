/*
 * Performs start-up for QMStandAlone: reads the installation's registry key, settles the library
 * directory, clears any staged library folder, creates the main window, and then starts the update
 * check. The check ends in one of three ways. The host completes it at once when no completion
 * function is free or when updates are skipped; otherwise the product library's qmUpdateSystem
 * gets the completion function. startRun awaits the check only when this returns true.
 */
#include <windows.h>

#include <string>

#include "catalogue_box.h"
#include "debug_log.h"
#include "entry_point_binding.h"
#include "entry_points.h"
#include "host_state.h"
#include "installation_key.h"
#include "message_catalogue.h"
#include "owner_messages.h"
#include "product_library_loader.h"
#include "qm_standalone.h"
#include "registry_config.h"
#include "registry_text.h"
#include "staged_library.h"
#include "update_check.h"

namespace {

// The executable's directory, or empty when its name cannot be had.
std::string executableDirectory(HINSTANCE instance) {
    char path[MAX_PATH] = {};
    // For example, "C:\App\host.exe" yields "C:\App"; a failed GetModuleFileNameA, or a name with
    // no separator, yields empty, which initialize treats as having no library directory.
    if (GetModuleFileNameA(instance, path, MAX_PATH) == 0)
        return {};
    std::string name(path);
    size_t cut = name.find_last_of('\\');
    if (cut == std::string::npos)
        cut = name.find_last_of('/');
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

}  // namespace

bool QMStandAlone::initialize() {
    showCommand = SW_SHOW;
    const std::string key = installationKeyPath(params.product, params.state);
    const bool skipUpdates = readSkipUpdates(key);

    if (!readRegistryText(HKEY_LOCAL_MACHINE, key, kLibraryFolderValue, libraryDirectory)) {
        libraryDirectory = executableDirectory(instance);
        if (libraryDirectory.empty())
            MessageBoxA(nullptr, "Can't obtain library directory configuration.\nClosing application.", "ERROR",
                        MB_ICONWARNING);
    }

    std::string updatePath;
    const bool haveUpdatePath = readRegistryText(HKEY_LOCAL_MACHINE, key, kStagingFolderValue, updatePath);
    debugLog(kLogDebug, "QMStandAlone::initialize:configuration %s", key.c_str());
    // With skipUpdates set but no staging value, updatePath is empty here and the removal does
    // nothing.
    if (haveUpdatePath || skipUpdates) {
        removeStagedLibraryFolder(updatePath, params.client);
        debugLog(kLogDebug, "QMStandAlone::initialize:staged folder removed");
    }

    if (libraryDirectory.empty() || updatePath.empty()) {
        MessageBoxA(nullptr, "Invalid library directory configuration (NULL).\nClosing application.", "ERROR",
                    MB_ICONWARNING);
        return false;
    }

    if (!createWindow()) {
        showCatalogueBox(params, nullptr, kMsgNotInstalled, kMsgCaptionError, kSystemModalError);
        return false;
    }
    const HWND window = mainWindow.load();
    InvalidateRect(window, nullptr, TRUE);
    debugLog(kLogDebug, "QMStandAlone::initialize:window %ux%u", width, height);

    // Its completion is taken by the main thread once initialize has
    // returned: the product may complete it inside qmUpdateSystem (and pump
    // messages there).
    const QMUpdateCheckDoneFn checkDone = expectUpdateCheckDone();
    // Null when every completion slot is held; the check's number was still taken, so
    // completeUpdateCheckNow completes the check just numbered.
    if (!checkDone) {
        debugLog(kLogError, "No update-check completion is free: the check is skipped");
        completeUpdateCheckNow();
    } else if (skipUpdates) {
        // Skipping updates still goes through the completion, so the product starts only through
        // the queued CheckDone, which is taken after initialize returns.
        checkDone();
    } else {
        library.reset(loadProductLibrary(params.client, libraryFileName, libraryDirectory));
        if (!library) {
            showCatalogueBox(params, window, kMsgCannotLoadProduct, kMsgCaptionError, kSystemModalError);
            return false;
        }
        FARPROC updateSystem = GetProcAddress(library.get(), "qmUpdateSystem");
        // Stored before the null check, so a missing entry point leaves the stored pointer null.
        entryPoints.qmUpdateSystem.store(reinterpret_cast<qmUpdateSystemFn>(reinterpret_cast<void*>(updateSystem)));
        if (!updateSystem) {
            showEntryPointMissing("qmUpdateSystem");
            showCatalogueBox(params, window, kMsgCannotInitialize, kMsgCaptionError, kSystemModalError);
            return false;
        }
        reportState(kStateCheckingUpdates);
        const bool checking = queryEntryPoint(entryPoints.qmUpdateSystem, false, &params, window, checkDone,
                                              static_cast<void*>(this));
        // When the call reports no check under way, the host completes the check itself after the
        // warning, so the run still evaluates it.
        if (!checking) {
            showCatalogueBox(params, window, kMsgUpdateFailed, kMsgCaptionWarning, kSystemModalWarning);
            checkDone();
        }
    }
    return true;
}
