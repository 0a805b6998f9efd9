/*
 * Reads a program's fixed file version from its version resource through version.dll, which is
 * loaded at run time from the system folder and bound by name. The four 16-bit parts are formatted
 * as "a.b.c.d".
 */
#include "program_version.h"

#include <windows.h>

#include <vector>

#include "unique_handle.h"

namespace {

template <typename Function>
Function bound(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

bool programVersion(const std::string& program, std::string& version) {
    const UniqueModule library(LoadLibraryExA("version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library)
        return false;
    const auto infoSize = bound<decltype(&GetFileVersionInfoSizeA)>(library.get(), "GetFileVersionInfoSizeA");
    const auto info = bound<decltype(&GetFileVersionInfoA)>(library.get(), "GetFileVersionInfoA");
    const auto query = bound<decltype(&VerQueryValueA)>(library.get(), "VerQueryValueA");
    DWORD ignored = 0;
    // If any function failed to bind, `size` stays 0, and the next test returns false before
    // `info` or `query` is called.
    const DWORD size = infoSize && info && query ? infoSize(program.c_str(), &ignored) : 0;
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !info(program.c_str(), 0, size, block.data()) ||
        !query(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed || length < sizeof *fixed)
        return false;
    version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
              "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
              std::to_string(LOWORD(fixed->dwFileVersionLS));
    return true;
}
