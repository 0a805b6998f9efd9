/*
 * Reads the switch that turns off the update check from the installation's key under
 * HKEY_LOCAL_MACHINE.
 */
#include "registry_config.h"

#include <windows.h>

#include "installation_key.h"
#include "unique_handle.h"

bool readSkipUpdates(const std::string& keyPath) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(opened);
    BYTE value = 0;
    // A one-byte buffer, so any larger value fails the query and counts as false.
    DWORD size = sizeof value;
    return RegQueryValueExA(key.get(), kSkipUpdatesValue, nullptr, nullptr, &value, &size) == ERROR_SUCCESS &&
           value != 0;
}
