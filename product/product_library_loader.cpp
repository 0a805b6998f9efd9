/*
 * Loads the product library behind a please-wait session. The session first preloads libraries
 * from the directory. It then loads the named library, but only when the name plus ".dll" is a
 * plain file name; otherwise it loads the fallback file. It drops the preload references and ends
 * the dialog before handing ownership of the module to the caller. Unloading unbinds the entry
 * points first and then releases the module.
 */
#include "product_library_loader.h"

#include "debug_log.h"
#include "entry_points.h"
#include "library_path.h"
#include "library_preload.h"
#include "plain_file_name.h"
#include "please_wait_session.h"
#include "unique_handle.h"

namespace {

constexpr const char* kLibraryExtension = ".dll";

// The name comes from the launch parameters, which any web page may choose:
// its file may lie in the library directory and nowhere else.
UniqueModule loadNamedOrFallback(const std::string& name, const std::string& fallbackFileName,
                                 const std::string& directory) {
    UniqueModule module;
    // The extension is added before the check, so the check sees exactly the file that would be
    // loaded: name "a" gives "a.dll".
    const std::string fileName = name + kLibraryExtension;
    if (isPlainFileName(fileName))
        module = loadLibraryFile(joinLibraryPath(directory, fileName));
    else
        debugLog(kLogWarning, "Library name is not a plain file name: %s", name.c_str());
    // A loaded named library wins; a rejected or unloadable name falls through to the fallback,
    // which is not checked as a plain file name.
    if (module)
        return module;
    module = loadLibraryFile(joinLibraryPath(directory, fallbackFileName));
    if (!module) {
        // Read right after the failed fallback load, before debugLog runs.
        const DWORD error = GetLastError();
        debugLog(kLogError, "Failed to load library (err %d)", static_cast<int>(error));
    }
    return module;
}

}  // namespace

HMODULE loadProductLibrary(const std::string& name, const std::string& fallbackFileName,
                           const std::string& directory) {
    PleaseWaitSession pleaseWait;
    debugLog(kLogDebug, "loadProductLibrary:dialog up");
    preloadLibraries(directory);
    debugLog(kLogDebug, "loadProductLibrary:preloaded");
    UniqueModule module = loadNamedOrFallback(name, fallbackFileName, directory);
    debugLog(kLogDebug, "loadProductLibrary:product library %s", module ? "loaded" : "not loaded");
    // The product library's own imports keep loaded whatever it needs.
    releasePreloadedLibraries();
    debugLog(kLogDebug, "loadProductLibrary:preload released");
    pleaseWait.end();
    debugLog(kLogDebug, "loadProductLibrary:dialog gone");
    // release hands ownership to the caller, so the module is not freed when `module` goes out of
    // scope.
    return module.release();
}

void unloadProductLibrary(HMODULE module) {
    // Unbinding comes first, so no binding still points into the library while it is released.
    unbindEntryPoints();
    UniqueModule released(module);
    debugLog(kLogDebug, "unloadProductLibrary:released");
}
