#pragma once
// Several processes append to one log: the host its hand-off lines, an
// updater its own. Windows writes each append-only write at the end whole;
// Wine does not (it reads the size, then writes there), so a line of one
// could land on a line of the other. Each line is therefore also written
// under this machine-wide named mutex, which only the system and
// administrators may open, so no user who may read the log can hold it
// (as they could a byte-range lock of the file): where it cannot be opened
// (a host run by a standard user on Windows) the line is written without
// it. It is waited for at most kLogAppendLockWaitMs; once that wait ran out
// (another process held it), the process writes its lines without it, so
// that nothing holds an updater still.
#include <windows.h>
#include <sddl.h>

#include <atomic>

#include "unique_handle.h"

constexpr char kLogAppendLockName[] = "Global\\QuorvelMeet log append";
constexpr char kLogAppendLockSecurity[] = "O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr DWORD kLogAppendLockWaitMs = 2000;

class LogAppendLock {
public:
    LogAppendLock() {
        const HANDLE mutex = sharedMutex();
        if (!mutex || waitedInVain().load())
            return;
        const DWORD result = WaitForSingleObject(mutex, kLogAppendLockWaitMs);
        held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        if (!held_)
            waitedInVain().store(true);
    }
    ~LogAppendLock() {
        if (held_)
            ReleaseMutex(sharedMutex());
    }
    LogAppendLock(const LogAppendLock&) = delete;
    LogAppendLock& operator=(const LogAppendLock&) = delete;

private:
    // Opened (or made) once per module and kept for the process's life.
    static HANDLE sharedMutex() {
        static const UniqueKernelHandle mutex([] {
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kLogAppendLockSecurity, SDDL_REVISION_1,
                                                                      &descriptor, nullptr))
                return HANDLE(nullptr);
            SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
            const HANDLE made = CreateMutexA(&attributes, FALSE, kLogAppendLockName);
            LocalFree(descriptor);
            return made;
        }());
        return mutex.get();
    }
    static std::atomic<bool>& waitedInVain() {
        static std::atomic<bool> inVain(false);
        return inVain;
    }

    bool held_ = false;
};
