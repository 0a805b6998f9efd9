#pragma once
// The product library's exports as the host looks them up, read without
// running any of the library's code.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct LibraryExports {
    bool readable = false;
    std::string error;                  // why it could not be read
    std::map<std::string, DWORD> rvas;  // entry point -> its address relative to the image
    std::vector<std::string> missingRequired;
    bool hasKeyEvent = false;
};

// The entry points the host binds, in the order it looks them up.
const std::vector<std::string>& requiredEntryPoints();
constexpr const char* kOptionalEntryPoint = "qmKeyEvent";

LibraryExports readLibraryExports(const std::string& path);
