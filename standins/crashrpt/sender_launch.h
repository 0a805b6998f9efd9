#pragma once
// Starting qmCrashSender.exe at install, from this library's own folder.
#include <windows.h>

#include <string>

#include "unique_handle.h"

// The folder of the reporter library, with a trailing separator.
std::string reporterFolder();

// Whether `folder` names `ownFolder` (letter case, separators and a
// trailing separator aside).
bool isSameFolder(const std::string& folder, const std::string& ownFolder);

// What the sender watches: the block's mapping, the hand-off's events and
// this process.
struct WatchHandles {
    HANDLE mapping;
    HANDLE crashEvent;
    HANDLE doneEvent;
    HANDLE process;
};

// Starts the sender from `folder`; it inherits those handles and no others
// this library made. Null with `error` set when it cannot start.
UniqueKernelHandle startSender(const std::string& folder, const WatchHandles& handles, std::string& error);
