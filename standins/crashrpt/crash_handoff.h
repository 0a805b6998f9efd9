#pragma once
// What the reporter in the crashed process and qmCrashSender.exe share: one
// block of memory that the reporter fills at install (its settings) and at
// the crash (which thread, which exception), and the events of the hand-off.
// The sender reads the block as hostile: every text is cut at its buffer's
// end and every count checked, since a crashed process may have written
// anything there.
#include <windows.h>

constexpr DWORD kHandoffVersion = 1;
constexpr size_t kHandoffNameSize = 128;
constexpr size_t kHandoffUrlSize = 1024;
constexpr size_t kHandoffCommandLineSize = 4096;
constexpr size_t kHandoffDescriptionSize = 128;
constexpr DWORD kHandoffMaxFiles = 8;

// Why the process is being reported, as report.txt says it.
enum class CrashReason : DWORD {
    UnhandledException = 1,
    Signal = 2,
};

enum HandoffState : LONG {
    kHandoffWatching = 0,
    kHandoffCrashed = 1,      // a crash took the hand-off: write its report
    kHandoffUninstalled = 2,  // no more crashes to report: the sender may go
};

struct HandoffFile {
    char path[MAX_PATH];
    char name[MAX_PATH];  // a plain file name
    char description[kHandoffDescriptionSize];
    DWORD copy;  // 1: copied into the report; 0: only named in report.txt
};

struct CrashHandoff {
    DWORD version;
    DWORD size;  // sizeof(CrashHandoff)

    // Written at install, and by the attach operations, before any crash.
    char applicationName[kHandoffNameSize];
    char applicationVersion[kHandoffNameSize];
    char uploadUrl[kHandoffUrlSize];       // empty: reports stay on this machine
    char reportRoot[MAX_PATH];             // ends with a separator
    char commandLine[kHandoffCommandLineSize];  // of the crashed process, for its language
    DWORD minidumpType;
    DWORD flags;                           // the install record's
    LONG httpPriority;                     // the install record's first transport priority
    DWORD screenshot;                      // 1: a screenshot of the main window
    DWORD fileCount;
    HandoffFile files[kHandoffMaxFiles];

    // Written at the crash (or the uninstall), before the crash event is set.
    LONG state;                            // a HandoffState
    DWORD threadId;
    ULONG64 exceptionPointers;             // EXCEPTION_POINTERS* in the crashed process; 0 for a signal
    DWORD substituteCode;                  // the dump's exception code without exception pointers
    CrashReason reason;
    char signalName[32];                   // for a signal: "SIGABRT (abort)", ...
};

// The sender's command line at install:
//   qmCrashSender.exe --watch MAPPING CRASH_EVENT DONE_EVENT PROCESS
// with the four inherited handles as decimal numbers.
constexpr char kSenderFileName[] = "qmCrashSender.exe";
constexpr char kWatchOption[] = "--watch";
// A report written waits this long for the sender; a hung sender does not
// keep a dead process alive.
constexpr DWORD kReportTimeoutMs = 5 * 60 * 1000;
