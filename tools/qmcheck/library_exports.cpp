#include "library_exports.h"

#include "entry_points.h"
#include "unique_handle.h"

const std::vector<std::string>& requiredEntryPoints() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> required;
        // The host's own list, less the one it can do without.
#define QM_ADD_REQUIRED(name)                   \
    if (std::string(#name) != kOptionalEntryPoint) \
        required.push_back(#name);
        QM_PRODUCT_ENTRY_POINTS(QM_ADD_REQUIRED)
#undef QM_ADD_REQUIRED
        return required;
    }();
    return names;
}

LibraryExports readLibraryExports(const std::string& path) {
    LibraryExports exports;
    // Mapped as an image, so that export addresses are image offsets, but
    // neither its imports nor its DllMain run.
    UniqueModule module(LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!module) {
        exports.error = "cannot be loaded (error " + std::to_string(GetLastError()) + ")";
        return exports;
    }
    exports.readable = true;
    const auto base = reinterpret_cast<UINT_PTR>(module.get());
    auto lookUp = [&](const std::string& name) {
        const FARPROC address = GetProcAddress(module.get(), name.c_str());
        if (address)
            exports.rvas[name] = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(address) - base);
        return address != nullptr;
    };
    for (const std::string& name : requiredEntryPoints()) {
        if (!lookUp(name))
            exports.missingRequired.push_back(name);
    }
    exports.hasKeyEvent = lookUp(kOptionalEntryPoint);
    return exports;
}
