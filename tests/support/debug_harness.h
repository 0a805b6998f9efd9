#pragma once
// Starts a Windows program as its debugger, the way a developer's debug
// output viewer sees it: every OutputDebugStringA line arrives in order as a
// debug event. Message boxes of the program are recorded and answered.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "message_box_watcher.h"

// An access violation in the program, as the debugger saw it when it
// happened: enough to tell a jump through a stale pointer from a bad read,
// and which module's code made the call.
struct DebugFault {
    DWORD threadId = 0;
    bool firstChance = true;
    std::uintptr_t address = 0;   // where it happened (the instruction)
    std::uintptr_t accessed = 0;  // the address read, written or executed
    int accessKind = 0;           // 0 read, 1 write, 8 execute
    std::string where;            // `address` as module+offset, or "?"
    // The word at the stack pointer: the return address when the fault is a
    // call into a bad address; as module+offset.
    std::string returnAddress;
    // The first stack words, each with module+offset when it lies in one.
    std::vector<std::string> stack;

    // One line with all of it.
    std::string describe() const;
};

struct DebugRun {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;
    DWORD processId = 0;
    std::vector<std::string> lines;  // each line as written, line feed included
    std::vector<RecordedBox> boxes;
    // Every access violation, in order (also written to standard error as
    // it happens, so that a failing test's output shows it).
    std::vector<DebugFault> faults;

    // Lines that start with `prefix`, in order.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    bool hasLine(const std::string& line) const;
};

// A line as it arrives: `seconds` since the program was started, and the
// program's process, held at the line's debug event until the watcher
// returns (so what is read from it then is its state at that line).
struct ArrivingLine {
    const std::string& text;
    double seconds;
    HANDLE process;
};

struct DebugRunOptions {
    DWORD timeoutMs = 60000;
    std::string workingDirectory;  // empty: the caller's
    bool answerBoxes = true;
    // With a count: once that many boxes were answered and none is left on
    // the screen, close the program's top-level windows (WM_CLOSE), for a
    // program that stays open after telling its failure.
    size_t closeAfterBoxes = 0;
    // Sees each line as it arrives, on the harness's thread: for timing, for
    // reading the program's state at a line, or for ending it at a signal.
    std::function<void(const ArrivingLine&)> onLine;
    // Sees every debug event, on the harness's thread, before the harness
    // handles and continues it (the program is held meanwhile). True: the
    // event was the hook's own (a breakpoint or single step it set), and the
    // program goes on as if nothing had happened.
    std::function<bool(const DEBUG_EVENT&, HANDLE process)> onEvent;
    // Also debugs the processes the program starts, and collects their
    // lines with its own, in the order they come (an owner tool and the
    // host it starts); the run still ends when the program ends.
    bool followChildProcesses = false;
    // Where the program's standard output and error go (a console
    // program's printed lines); empty: the caller's.
    std::string outputFile;
};

// Runs the program to its end (or kills it at the time-out). A test that
// drives the program meanwhile calls this on a thread of its own.
DebugRun runUnderDebugger(const std::string& commandLine, const DebugRunOptions& options = {});

// Directory of the running test program, with a trailing backslash: the
// programs and DLLs built for the tests lie there.
std::string testBinaryDirectory();
