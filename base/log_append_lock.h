#pragma once
// Several processes append to one log: the host its hand-off lines, an
// updater its own. Windows writes each append-only write at the end whole;
// Wine does not (it reads the size, then writes there), so a line of one
// could land on a line of the other. Each line is therefore written under
// this lock as well: one byte far past any log's end, taken exclusively for
// the write. The handle needs read or write access (not append alone) to
// take it; without the lock the line is still written.
#include <windows.h>

class LogAppendLock {
public:
    explicit LogAppendLock(HANDLE file) : file_(file) {
        place_.Offset = kPlace;
        place_.OffsetHigh = kPlace;
        locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place_) != 0;
    }
    ~LogAppendLock() {
        if (locked_)
            UnlockFileEx(file_, 0, 1, 0, &place_);
    }
    LogAppendLock(const LogAppendLock&) = delete;
    LogAppendLock& operator=(const LogAppendLock&) = delete;

private:
    static constexpr DWORD kPlace = 0x7FFFFFFF;

    HANDLE file_;
    OVERLAPPED place_ = {};
    bool locked_ = false;
};
