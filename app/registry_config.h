#pragma once
// The host's reading of its installation's configuration (installation_key.h):
// the text values go through readRegistryText (registry_text.h).
#include <string>

// True only for a one-byte value that is not 0: a REG_DWORD 1 does not count.
bool readSkipUpdates(const std::string& keyPath);
