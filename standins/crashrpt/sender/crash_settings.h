#pragma once
// What the sender takes from the hand-off block: the reporter's settings
// and the crash. The block comes from a process that may be broken, so
// each text is cut at its buffer's end and each count and name checked.
#include <windows.h>

#include <string>
#include <vector>

#include "crash_handoff.h"

struct AttachedFile {
    std::string path;
    std::string name;  // a plain file name
    std::string description;
    bool copy = false;
};

struct CrashSettings {
    std::string applicationName;
    std::string applicationVersion;
    std::string uploadUrl;
    std::string reportRoot;  // absolute, ends with a separator
    std::string commandLine;
    DWORD minidumpType = 0;
    DWORD flags = 0;
    LONG httpPriority = 0;
    bool screenshot = false;
    std::vector<AttachedFile> files;

    // An HTTPS address and HTTP not switched off: reports may be offered.
    bool sendingAllowed() const;
    // The install record asks for the e-mail and description fields.
    bool asksForDetails() const;
};

struct CrashFacts {
    DWORD threadId = 0;
    ULONG64 exceptionPointers = 0;  // in the crashed process; 0 for a signal
    DWORD substituteCode = 0;
    CrashReason reason = CrashReason::UnhandledException;
    std::string signalName;
};

// False when the block is not one this sender understands.
bool readCrashSettings(const CrashHandoff& block, CrashSettings& settings);
CrashFacts readCrashFacts(const CrashHandoff& block);
