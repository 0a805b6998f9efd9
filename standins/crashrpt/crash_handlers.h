#pragma once
// The process-wide handlers that hand a crash to the sender.
#include <windows.h>

#include "crash_handoff.h"
#include "sender_launch.h"

// What a handler needs at the crash, all of it made at install: the shared
// block, the events, and the sender, held suspended, which the starter
// thread makes and then signals `senderHeld` (its process is null when it
// could not be made).
struct CrashChannel {
    CrashHandoff* block = nullptr;
    HANDLE crashEvent = nullptr;
    HANDLE doneEvent = nullptr;
    HANDLE senderHeld = nullptr;
    const HeldSender* sender = nullptr;
};

// How long a crash right at start-up waits for the sender to be made.
constexpr DWORD kSenderStartWaitMs = 30 * 1000;
// How long the sender is held after the install: the host's start-up.
constexpr DWORD kSenderHeldMs = 10 * 1000;

// Installs the handlers `flags` (CRASH_HANDLER_*) ask for; each one fills
// the block, wakes the sender, waits until it has written the report and
// then lets the process end with the crash's code.
void installCrashHandlers(DWORD flags, const CrashChannel& channel);
// Puts back what was there before the install.
void removeCrashHandlers();
