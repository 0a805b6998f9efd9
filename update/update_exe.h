#pragma once
#include <windows.h>

// Starts qmUpdater.exe from the host's own folder (the installation's,
// writable by administrators only), elevated, with the update's parameter
// text; it is never copied anywhere first. Refuses values that would add or
// change one of the updater's arguments. True when the updater started;
// then, when `updaterProcess` is given, it gets the updater's process (the
// caller closes it).
bool updateEXE(const char* product, const char* productName, const char* src,
               const char* dst, const char* cmd, HANDLE* updaterProcess = nullptr);
