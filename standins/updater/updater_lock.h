#pragma once
// One updater at a time on an installation: the service and the elevated
// updater may be started together, and two runs would swap each other's
// files. The lock is a machine-wide named mutex per product that only the
// system and administrators may open; an existing one that another account
// owns, or that another account may open, is not taken (it is no updater's).
// It is taken with a bounded wait that a stop request ends.
#include <functional>
#include <string>

#include "unique_handle.h"

constexpr char kUpdaterLockSecurity[] = "O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// "Global\QuorvelMeet updater <product>": the product is a plain name.
std::string updaterLockName(const std::string& product);

enum class LockOutcome {
    Taken,
    Busy,      // another updater still held it when the wait ended
    Stopped,   // a stop was asked for while waiting
    NotOurs,   // the name is taken by an object that is no updater's
};

// The lock while it is held: released when this goes (or the process ends).
class HeldUpdaterLock {
public:
    HeldUpdaterLock() = default;
    explicit HeldUpdaterLock(UniqueKernelHandle mutex) : mutex_(std::move(mutex)) {}
    HeldUpdaterLock(HeldUpdaterLock&&) = default;
    HeldUpdaterLock& operator=(HeldUpdaterLock&& other) noexcept {
        if (this != &other) {
            release();
            mutex_ = std::move(other.mutex_);
        }
        return *this;
    }
    ~HeldUpdaterLock() { release(); }
    explicit operator bool() const { return static_cast<bool>(mutex_); }

private:
    // A mutex stays its thread's until released: closing the handle is not enough.
    void release() {
        if (mutex_)
            ReleaseMutex(mutex_.get());
        mutex_.reset();
    }

    UniqueKernelHandle mutex_;
};

// Takes the product's lock, waiting at most `waitMs`; `onWait` is called
// once when the lock is not free at first.
HeldUpdaterLock takeUpdaterLock(const std::string& product, unsigned long waitMs, const std::function<void()>& onWait,
                                LockOutcome& outcome);

// Whether the mutex's owner and access list are those of kUpdaterLockSecurity:
// owned by the system or administrators, and no other account may open it.
bool isUpdaterLockObject(HANDLE mutex);
