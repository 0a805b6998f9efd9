#include "update_floor.h"

#include <windows.h>

#include "unique_handle.h"
#include "update_manifest.h"

FloorRead readAppliedUpdateVersion(const std::string& keyPath, std::string& version) {
    char text[64] = {};
    DWORD size = sizeof text - 1;
    const LONG result = RegGetValueA(HKEY_LOCAL_MACHINE, keyPath.c_str(), kAppliedUpdateVersionValue,
                                     RRF_RT_REG_SZ, nullptr, text, &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return FloorRead::Absent;
    if (result != ERROR_SUCCESS || !isManifestVersion(text))
        return FloorRead::Unreadable;
    version = text;
    return FloorRead::Read;
}

bool writeAppliedUpdateVersion(const std::string& keyPath, const std::string& version) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(opened);
    return RegSetValueExA(key.get(), kAppliedUpdateVersionValue, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(version.c_str()),
                          static_cast<DWORD>(version.size() + 1)) == ERROR_SUCCESS &&
           RegFlushKey(key.get()) == ERROR_SUCCESS;
}
