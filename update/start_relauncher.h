#pragma once
// Starts qmRelauncher.exe from the host's own folder, as the host's user in
// its session, once an updater has taken the update over: it waits for that
// updater's result and, when the update was applied, starts the installed
// host again with `command`'s arguments. `updaterProcess` is the elevated
// updater's process, handed down to the relauncher; null: the product's
// updater service runs the update. Logs the launch or its failure; false
// when the relauncher did not start.
#include <windows.h>

bool startRelauncher(const char* product, HANDLE updaterProcess, const char* command);
