#pragma once
// Watches a host run from its debugger: every call into the product library
// (its exports, and its loop's operations once qmStart has stored the loop)
// is timed between a breakpoint on the callee's first instruction and one on
// the caller's return address; the library's calls of its loop delegate are
// seen by breakpoints on the delegate's operations. When qmStop returns,
// every thread made since the library was loaded is looked at for code of
// the library on its stack; on request, the process's threads, handles and
// committed memory are counted for the latest start. Nothing is changed in
// the host: each breakpoint is stepped over with its original instruction.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "library_exports.h"
#include "process_probe.h"

struct TracedCall {
    std::string name;      // "qmWinEvent", "loop.canClose"
    DWORD thread = 0;
    bool onMainThread = false;
    int start = 0;         // the product start it belongs to (0: before the first)
    double startedAt = 0;  // seconds since the run began
    double endedAt = -1;   // -1: it never returned
    double heldBefore = 0; // the debugger's own holds before it began, and then up to its end
    double heldUntilEnd = 0;
    DWORD result = 0;      // EAX on return
    double milliseconds() const { return (endedAt - startedAt - (heldUntilEnd - heldBefore)) * 1000.0; }
};

struct DelegateCall {
    std::string name;  // "productStopped"
    DWORD delegate = 0;
    DWORD thread = 0;
    double at = 0;
};

struct ProductStart {
    DWORD delegate = 0;
    double at = 0;
    ResourceCount resources;  // once the start has settled (resets in a row only)
    bool returned = false;
    DWORD loop = 0;           // the delegate's loop as qmStart returned
};

struct StopCheck {
    int start = 0;
    std::vector<std::string> threadsInLibrary;  // one description each
};

struct TraceRecord {
    DWORD processId = 0;
    std::vector<TracedCall> calls;
    std::vector<DelegateCall> delegateCalls;
    std::vector<ProductStart> starts;
    std::vector<StopCheck> stops;
    bool exited = false;
    DWORD exitCode = 0;
    std::vector<std::string> openAtExit;  // calls still running when the process ended
};

class CallTracer {
public:
    CallTracer(const LibraryExports& exports, const std::string& libraryFile);

    // For DebugRunOptions::onEvent; the tracer must outlive the run.
    std::function<bool(const DEBUG_EVENT&, HANDLE)> hook();

    TraceRecord record() const;
    // Counts the process's threads, handles and committed memory now, for
    // the latest product start.
    void countResources();
    // Waits until `ready` says yes to the record so far; false on time-out.
    bool waitUntil(const std::function<bool(const TraceRecord&)>& ready, DWORD timeoutMs) const;

private:
    enum Role : unsigned { kEntry = 1, kReturn = 2, kDelegateSlot = 4 };
    struct Breakpoint {
        BYTE original = 0;
        unsigned roles = 0;
        std::string name;  // of the callee (entry) or the delegate operation
        int stepping = 0;  // threads stepping over it now
    };
    struct Frame {
        size_t call;
        DWORD returnAddress;
        DWORD stackPointer;
    };
    struct ThreadInfo {
        HANDLE handle;
        DWORD stackBase;
        DWORD startAddress;
        unsigned long long serial;  // in order of creation
    };

    bool onEvent(const DEBUG_EVENT& event, HANDLE process);
    bool onBreakpoint(DWORD threadId, DWORD address);
    bool onSingleStep(DWORD threadId);
    void addThread(DWORD id, HANDLE handle, const void* threadBlock, LPTHREAD_START_ROUTINE start);
    void arm(DWORD address, unsigned role, const std::string& name);
    void libraryLoaded(DWORD base);
    void libraryUnloaded();
    void callEntered(DWORD threadId, const std::string& name, const CONTEXT& context);
    void callReturned(DWORD threadId, DWORD address, const CONTEXT& context);
    void productStarted(DWORD delegate);
    void startReturned();
    void stopReturned(DWORD currentThread);
    double now() const;
    // Time the debugger itself held the process, left out of call times.
    double heldSeconds_ = 0;

    const LibraryExports& exports_;
    const std::string libraryFile_;
    const std::chrono::steady_clock::time_point origin_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    HANDLE process_ = nullptr;
    DWORD mainThread_ = 0;
    ModuleRange library_{};
    unsigned long long threadSerial_ = 0;
    unsigned long long librarySerial_ = 0;  // the serial of the first thread after the load
    std::map<DWORD, ThreadInfo> threads_;
    std::map<DWORD, Breakpoint> breakpoints_;
    std::map<DWORD, DWORD> stepping_;  // thread -> breakpoint it steps over
    std::map<DWORD, std::vector<Frame>> frames_;
    TraceRecord record_;
};
