/*
 * Turns the debug events of a host run into a TraceRecord. hook() runs onEvent under the mutex: a
 * library load arms entry breakpoints on the exports, and each hit records an entry, a return or a
 * delegate operation. The hit then puts the original byte back and single-steps the thread;
 * onSingleStep writes the breakpoint again. breakpoints_, frames_, stepping_ and threads_ are
 * shared between these handlers. Readers use record() and waitUntil, which the hook wakes after
 * every event.
 */
#include "call_tracer.h"

#include <chrono>
#include <cstdio>

#include "unique_handle.h"

namespace {

// Written over the first byte of each armed address; running it raises EXCEPTION_BREAKPOINT in the
// debuggee.
constexpr BYTE kBreakpointInstruction = 0xCC;
// The EFLAGS trap bit: the thread runs one instruction and then raises EXCEPTION_SINGLE_STEP,
// which onSingleStep takes as the cue to write the breakpoint back.
constexpr DWORD kTrapFlag = 0x100;
// The delegate's `loop` follows its table pointer (include/qm/loop_delegate.h).
constexpr DWORD kDelegateLoopOffset = 4;

// Indexed by slot: startReturned reads slot n from the loop's table at table + n * 4.
const char* const kLoopOperations[] = {"onFocusLost", "onFocusGained", "onRestored", "onMinimized", "onLowMemory",
                                       "canClose",    "hasFocus",      "onText",     "onRecord"};
// Slot 0 is the table's deleting slot, which the host never calls.
const char* const kDelegateOperations[] = {nullptr,         "hook1",      "hook2",        "hook3",
                                           "hook4",         "hook5",      "productStopped", "hideCursor",
                                           "showCursor",    "productReady", "quit",       "canClose",
                                           "relayText",     "relayRecord",  "reset",      "setFullScreen"};

// Addresses in the debuggee are kept as 32-bit values, matching the Esp, Eip and Ecx registers
// read from its context.
DWORD address32(const void* pointer) {
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(pointer));
}

// Matches on volume serial and file index rather than on text, so another spelling of the same
// path still matches. The result is false if either handle is missing or either query fails.
bool sameFile(HANDLE file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION loaded = {};
    BY_HANDLE_FILE_INFORMATION wanted = {};
    UniqueFileHandle wantedFile(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    return file && wantedFile && GetFileInformationByHandle(file, &loaded) &&
           GetFileInformationByHandle(wantedFile.get(), &wanted) &&
           loaded.dwVolumeSerialNumber == wanted.dwVolumeSerialNumber &&
           loaded.nFileIndexHigh == wanted.nFileIndexHigh && loaded.nFileIndexLow == wanted.nFileIndexLow;
}

}  // namespace

// origin_ is zero for every time stored in the record.
CallTracer::CallTracer(const LibraryExports& exports, const std::string& libraryFile)
    : exports_(exports), libraryFile_(libraryFile), origin_(std::chrono::steady_clock::now()) {}

double CallTracer::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

// The notify comes after the lock is released, so woken waiters can take the mutex at once. True
// means the exception was one of the tracer's own breakpoints or steps.
std::function<bool(const DEBUG_EVENT&, HANDLE)> CallTracer::hook() {
    return [this](const DEBUG_EVENT& event, HANDLE process) {
        bool own;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            own = onEvent(event, process);
        }
        changed_.notify_all();
        return own;
    };
}

// Does nothing before the first product start or before any event has supplied a process handle.
// Each call overwrites the counts of the latest start.
void CallTracer::countResources() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (record_.starts.empty() || !process_)
        return;
    ResourceCount& count = record_.starts.back().resources;
    count.threads = threads_.size();
    count.handles = countHandles(process_);
    count.committedBytes = committedPrivateBytes(process_);
}

TraceRecord CallTracer::record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

bool CallTracer::waitUntil(const std::function<bool(const TraceRecord&)>& ready, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested again on every notify from the hook, and spurious wake-ups are
    // absorbed.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ready(record_); });
}

bool CallTracer::onEvent(const DEBUG_EVENT& event, HANDLE process) {
    // Every event refreshes the process handle that the memory reads and writes below use.
    process_ = process;
    switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT: {
        const CREATE_PROCESS_DEBUG_INFO& info = event.u.CreateProcessInfo;
        // Calls made on this first thread are marked onMainThread by callEntered.
        mainThread_ = event.dwThreadId;
        record_.processId = event.dwProcessId;
        addThread(event.dwThreadId, info.hThread, info.lpThreadLocalBase, info.lpStartAddress);
        return false;
    }
    case CREATE_THREAD_DEBUG_EVENT: {
        const CREATE_THREAD_DEBUG_INFO& info = event.u.CreateThread;
        addThread(event.dwThreadId, info.hThread, info.lpThreadLocalBase, info.lpStartAddress);
        return false;
    }
    // Open calls of the exiting thread keep endedAt -1. A later hit reported for this id is
    // ignored, because the thread is no longer in threads_.
    case EXIT_THREAD_DEBUG_EVENT:
        threads_.erase(event.dwThreadId);
        frames_.erase(event.dwThreadId);
        stepping_.erase(event.dwThreadId);
        return false;
    case LOAD_DLL_DEBUG_EVENT:
        // Only the library at libraryFile_ gets breakpoints; other DLLs are ignored.
        if (sameFile(event.u.LoadDll.hFile, libraryFile_))
            libraryLoaded(address32(event.u.LoadDll.lpBaseOfDll));
        return false;
    case UNLOAD_DLL_DEBUG_EVENT:
        if (library_.size && address32(event.u.UnloadDll.lpBaseOfDll) == library_.base)
            libraryUnloaded();
        return false;
    case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& exception = event.u.Exception.ExceptionRecord;
        if (exception.ExceptionCode == EXCEPTION_BREAKPOINT)
            return onBreakpoint(event.dwThreadId, address32(exception.ExceptionAddress));
        if (exception.ExceptionCode == EXCEPTION_SINGLE_STEP)
            return onSingleStep(event.dwThreadId);
        return false;
    }
    case EXIT_PROCESS_DEBUG_EVENT:
        record_.exited = true;
        record_.exitCode = event.u.ExitProcess.dwExitCode;
        // Each frame still open on any thread names a call that never returned; threads come in id
        // order, innermost frame last.
        for (const auto& thread : frames_) {
            for (const Frame& frame : thread.second)
                record_.openAtExit.push_back(record_.calls[frame.call].name);
        }
        return false;
    default:
        return false;
    }
}

void CallTracer::addThread(DWORD id, HANDLE handle, const void* threadBlock, LPTHREAD_START_ROUTINE start) {
    // A failed read leaves the stack base at 0. The serial grows with each thread, so stopReturned
    // can tell which threads came after the load.
    DWORD stackBase = 0;  // the second word of the thread's block
    readDword(process_, address32(threadBlock) + 4, stackBase);
    threads_[id] = {handle, stackBase, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(start)), ++threadSerial_};
}

// Arming an armed address only merges roles, for example kEntry | kReturn on one int3, so the
// saved original byte is always the real one. A return role keeps the entry's name. If the read or
// write fails, nothing is recorded.
void CallTracer::arm(DWORD address, unsigned role, const std::string& name) {
    auto found = breakpoints_.find(address);
    if (found != breakpoints_.end()) {
        found->second.roles |= role;
        if (role != kReturn)
            found->second.name = name;
        return;
    }
    Breakpoint breakpoint;
    SIZE_T done = 0;
    if (!ReadProcessMemory(process_, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(address)), &breakpoint.original,
                           1, &done) ||
        !WriteProcessMemory(process_, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(address)),
                            &kBreakpointInstruction, 1, &done))
        return;
    FlushInstructionCache(process_, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(address)), 1);
    breakpoint.roles = role;
    breakpoint.name = name;
    breakpoints_[address] = breakpoint;
}

void CallTracer::libraryLoaded(DWORD base) {
    if (library_.size)
        libraryUnloaded();  // its unload went unreported
    // librarySerial_ becomes the serial the next new thread will get, so only threads made after
    // this load compare at or above it.
    library_ = {base, imageSize(process_, base)};
    librarySerial_ = threadSerial_ + 1;
    for (const auto& entry : exports_.rvas)
        arm(base + entry.second, kEntry, entry.first);
}

// Breakpoints outside the library, such as return addresses in the host and delegate operations,
// stay armed.
void CallTracer::libraryUnloaded() {
    // Its code is gone with it: nothing to restore.
    for (auto it = breakpoints_.begin(); it != breakpoints_.end();)
        it = library_.contains(it->first) ? breakpoints_.erase(it) : std::next(it);
    library_ = {};
}

bool CallTracer::onBreakpoint(DWORD threadId, DWORD address) {
    auto found = breakpoints_.find(address);
    auto thread = threads_.find(threadId);
    if (found == breakpoints_.end() || thread == threads_.end())
        return false;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    if (!GetThreadContext(thread->second.handle, &context))
        return false;
    // Copied, so a role that callEntered's arm adds to this same address applies only from the
    // next hit. The return is handled before the entry, so a call ending here closes before a new
    // one opens.
    const Breakpoint breakpoint = found->second;
    if (breakpoint.roles & kReturn)
        callReturned(threadId, address, context);
    if (breakpoint.roles & kEntry)
        callEntered(threadId, breakpoint.name, context);
    if (breakpoint.roles & kDelegateSlot) {
        DWORD caller = 0;
        // At an operation's first instruction, [Esp] is the return address of its caller; Ecx is
        // stored as the delegate.
        readDword(process_, context.Esp, caller);
        // Only the library's calls (the host asks canClose itself): from its
        // code, or a tail call from a call into it that has not returned.
        if (library_.contains(caller) || !frames_[threadId].empty())
            record_.delegateCalls.push_back({breakpoint.name, context.Ecx, threadId, now()});
    }
    // Step over the original instruction, then put the breakpoint back.
    SIZE_T done = 0;
    // After int3, Eip points one byte past the breakpoint, so it is rewound to rerun the real
    // instruction under the trap flag. The per-breakpoint count means that when two threads step
    // over the same address, the byte goes back only after the last step.
    WriteProcessMemory(process_, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(address)), &breakpoint.original, 1,
                       &done);
    FlushInstructionCache(process_, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(address)), 1);
    context.Eip = address;
    context.EFlags |= kTrapFlag;
    SetThreadContext(thread->second.handle, &context);
    ++found->second.stepping;
    stepping_[threadId] = address;
    return true;
}

// Returns false for single steps the tracer did not cause.
bool CallTracer::onSingleStep(DWORD threadId) {
    auto step = stepping_.find(threadId);
    if (step == stepping_.end())
        return false;
    const DWORD address = step->second;
    stepping_.erase(step);
    // Not every system clears the trap flag after the step.
    auto thread = threads_.find(threadId);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    if (thread != threads_.end() && GetThreadContext(thread->second.handle, &context)) {
        context.EFlags &= ~kTrapFlag;
        SetThreadContext(thread->second.handle, &context);
    }
    auto found = breakpoints_.find(address);
    // If the library unloaded mid-step, the breakpoint is gone and nothing is written.
    if (found != breakpoints_.end() && --found->second.stepping == 0) {
        SIZE_T done = 0;
        WriteProcessMemory(process_, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(address)),
                           &kBreakpointInstruction, 1, &done);
        FlushInstructionCache(process_, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(address)), 1);
    }
    return true;
}

void CallTracer::callEntered(DWORD threadId, const std::string& name, const CONTEXT& context) {
    DWORD returnAddress = 0;
    // At entry, [Esp] is the return address and qmStart's first argument sits just above it at Esp
    // + 4. The frame keeps the entry Esp so callReturned can tell a true return from a recursion.
    readDword(process_, context.Esp, returnAddress);
    TracedCall call;
    call.name = name;
    call.thread = threadId;
    call.onMainThread = threadId == mainThread_;
    call.start = static_cast<int>(record_.starts.size());
    call.startedAt = now();
    call.heldBefore = heldSeconds_;
    record_.calls.push_back(call);
    frames_[threadId].push_back({record_.calls.size() - 1, returnAddress, context.Esp});
    arm(returnAddress, kReturn, {});
    if (name == "qmStart") {
        DWORD delegate = 0;
        readDword(process_, context.Esp + 4, delegate);
        productStarted(delegate);
    }
}

void CallTracer::callReturned(DWORD threadId, DWORD address, const CONTEXT& context) {
    std::vector<Frame>& frames = frames_[threadId];
    // Only the innermost frame can close. Example: entered with Esp 0x1000, the return pops the
    // return address and shows Esp 0x1004, which is accepted. A deeper call reaching the same
    // address has Esp at or below 0x1000 and is skipped.
    if (frames.empty() || frames.back().returnAddress != address || context.Esp <= frames.back().stackPointer)
        return;  // the same code reached by another way
    TracedCall& call = record_.calls[frames.back().call];
    frames.pop_back();
    call.endedAt = now();
    call.heldUntilEnd = heldSeconds_;
    call.result = context.Eax;
    if (call.name == "qmStart")
        startReturned();
    else if (call.name == "qmStop")
        stopReturned(threadId);
}

void CallTracer::productStarted(DWORD delegate) {
    ProductStart start;
    start.delegate = delegate;
    start.at = now();
    record_.starts.push_back(start);
    // The host's delegate operations, called by slot.
    DWORD table = 0;
    // The delegate's first word is its table. Slot 0 is skipped, and only operations outside the
    // library (the host's) are armed.
    if (!readDword(process_, delegate, table))
        return;
    for (DWORD slot = 1; slot < sizeof kDelegateOperations / sizeof *kDelegateOperations; ++slot) {
        DWORD operation = 0;
        if (readDword(process_, table + slot * 4, operation) && !library_.contains(operation))
            arm(operation, kDelegateSlot, kDelegateOperations[slot]);
    }
}

void CallTracer::startReturned() {
    ProductStart& start = record_.starts.back();
    start.returned = true;
    readDword(process_, start.delegate + kDelegateLoopOffset, start.loop);
    DWORD table = 0;
    // A null loop or an unreadable table leaves the loop's operations unarmed. Unlike the delegate
    // slots, only operations inside the library are armed.
    if (!start.loop || !readDword(process_, start.loop, table))
        return;
    for (DWORD slot = 0; slot < sizeof kLoopOperations / sizeof *kLoopOperations; ++slot) {
        DWORD operation = 0;
        if (readDword(process_, table + slot * 4, operation) && library_.contains(operation))
            arm(operation, kEntry, std::string("loop.") + kLoopOperations[slot]);
    }
}

void CallTracer::stopReturned(DWORD currentThread) {
    // The time spent scanning stacks goes into heldSeconds_, so calls still open across it do not
    // count it.
    const double began = now();
    StopCheck check;
    check.start = static_cast<int>(record_.starts.size());
    for (const auto& entry : threads_) {
        const ThreadInfo& thread = entry.second;
        // Threads older than the library are the host's; the one returning
        // from qmStop is the host's worker.
        if (entry.first == currentThread || thread.serial < librarySerial_)
            continue;
        const std::string where = moduleCodeOnStack(process_, thread.handle, thread.stackBase, library_);
        if (!where.empty()) {
            // snprintf truncates a longer description to fit the buffer.
            char text[96];
            std::snprintf(text, sizeof text, "thread %lu (started at 0x%lx) ",
                          static_cast<unsigned long>(entry.first), static_cast<unsigned long>(thread.startAddress));
            check.threadsInLibrary.push_back(text + where);
        }
    }
    record_.stops.push_back(check);
    heldSeconds_ += now() - began;
}
