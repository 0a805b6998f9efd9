#pragma once
// Reading the registry's text values whatever their length: a value the
// registry holds is never taken for a missing one because it is long.
#include <windows.h>

#include <string>

// Reads `valueName` of the key `keyPath` under `root` (KEY_READ, the
// program's own registry view) into `out`, up to its first NUL byte and
// never past the data the registry returned. True when the key opened and the
// value could be read, of any length and any type; `out` is untouched
// otherwise.
bool readRegistryText(HKEY root, const std::string& keyPath, const char* valueName, std::string& out);
