#pragma once
// Starting qmCrashSender.exe at install, from this library's own folder:
// created suspended, in a job that ends it with this process, so that the
// host's start-up shares the machine with no second program starting; it
// runs once it is let (letSenderRun), at a crash at the latest.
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

// The sender made and held: its process, its first thread (suspended) and
// the job that ends it with this process until it is let run.
struct HeldSender {
    UniqueKernelHandle process;
    UniqueKernelHandle thread;
    UniqueKernelHandle job;  // null when the job could not hold it: then it runs at once
};

// Creates the sender from `folder`, suspended; it inherits those handles and
// no others this library made. False with `error` set when it cannot be made.
bool holdSender(const std::string& folder, const WatchHandles& handles, HeldSender& sender, std::string& error);

// Lets a held sender run, and outlive this process. Allocates nothing: a
// crash handler calls it. Calling it again does nothing more.
void letSenderRun(HANDLE thread, HANDLE job);
