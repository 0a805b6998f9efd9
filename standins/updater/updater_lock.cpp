/*
 * Creates or opens the product's machine-wide updater mutex with an access list for the system and
 * administrators only. An object that already existed is used only when its own descriptor passes
 * the same check. The mutex is taken at once, or after a wait that a stop request can end.
 */
#include "updater_lock.h"

#include <windows.h>

#include <vector>

#include "stop_request.h"
#include "trusted_security.h"

namespace {

constexpr char kLockNamePrefix[] = "Global\\QuorvelMeet updater ";

}  // namespace

std::string updaterLockName(const std::string& product) { return kLockNamePrefix + product; }

bool isUpdaterLockObject(HANDLE mutex) {
    const std::vector<BYTE> descriptor = securityOf(mutex, SE_KERNEL_OBJECT);
    return !descriptor.empty() && onlyTrustedMayOpen(descriptor.data());
}

HeldUpdaterLock takeUpdaterLock(const std::string& product, unsigned long waitMs, const std::function<void()>& onWait,
                                LockOutcome& outcome) {
    std::vector<BYTE> security = securityDescriptorOf(kUpdaterLockSecurity);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.data(), FALSE};
    UniqueKernelHandle lock(
        security.empty() ? nullptr : CreateMutexA(&attributes, FALSE, updaterLockName(product).c_str()));
    // Made before by another account, it may be opened (and held) by anyone.
    if (!lock || (GetLastError() == ERROR_ALREADY_EXISTS && !isUpdaterLockObject(lock.get()))) {
        outcome = LockOutcome::NotOurs;
        return HeldUpdaterLock();
    }
    DWORD result = WaitForSingleObject(lock.get(), 0);
    if (result == WAIT_TIMEOUT) {
        onWait();
        result = waitUnlessStopped(lock.get(), waitMs);
    }
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
        outcome = LockOutcome::Taken;
        return HeldUpdaterLock(std::move(lock));
    }
    // A result one past the mutex's own is read as a stop; any other, a timeout included, counts
    // as Busy.
    outcome = result == WAIT_OBJECT_0 + 1 ? LockOutcome::Stopped : LockOutcome::Busy;
    return HeldUpdaterLock();
}
