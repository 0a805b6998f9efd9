#include "registry_text.h"

#include <vector>

#include "unique_handle.h"

bool readRegistryText(HKEY root, const std::string& keyPath, const char* valueName, std::string& out) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(opened);
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The value may grow between the size's query and the read: ask again
    // with the size the registry gives then.
    std::vector<char> buffer;
    LONG result = ERROR_MORE_DATA;
    while (result == ERROR_MORE_DATA) {
        buffer.assign(size + 1, '\0');
        result = RegQueryValueExA(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                                  &size);
    }
    if (result != ERROR_SUCCESS)
        return false;
    size_t length = 0;
    while (length < size && buffer[length] != '\0')
        ++length;
    out.assign(buffer.data(), length);
    return true;
}
