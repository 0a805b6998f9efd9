#include "update_check.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <utility>

#include "debug_log.h"
#include "run_lifecycle.h"

namespace {

// Each update check gets a completion function of its own, which hands the
// number of that check to the run: a product only gets a function, so this is what
// ties a late completion of an earlier run's check to its run. A function
// belongs to one check from the check's start until it is called, once;
// then it is free, and a new check takes a free one, in turn. So no two
// checks that may still complete share a function, and check numbers never
// repeat; a repeated call changes nothing while its function is free.
constexpr unsigned kCompletionSlots = 16;
std::atomic<unsigned> checkOfSlot[kCompletionSlots];  // 0: free
std::atomic<unsigned> lastCheck{0};  // 0: none yet

template <unsigned Slot>
bool __cdecl completeCheckOfSlot() {
    const unsigned check = checkOfSlot[Slot].exchange(0);
    if (check == 0) {
        debugLog(kLogWarning, "Ignored a repeated update-check completion");
        return false;
    }
    updateCheckCompleted(check);
    return true;
}

template <unsigned... Slots>
constexpr std::array<QMUpdateCheckDoneFn, sizeof...(Slots)> completionFunctions(
    std::integer_sequence<unsigned, Slots...>) {
    return {&completeCheckOfSlot<Slots>...};
}

constexpr std::array<QMUpdateCheckDoneFn, kCompletionSlots> kCompletions =
    completionFunctions(std::make_integer_sequence<unsigned, kCompletionSlots>{});

}  // namespace

QMUpdateCheckDoneFn expectUpdateCheckDone() {
    unsigned check = ++lastCheck;
    if (check == 0)  // 0 means none
        check = ++lastCheck;
    for (unsigned i = 0; i < kCompletionSlots; ++i) {
        const unsigned slot = (check + i) % kCompletionSlots;
        unsigned free = 0;
        if (checkOfSlot[slot].compare_exchange_strong(free, check))
            return kCompletions[slot];
    }
    return nullptr;
}

void completeUpdateCheckNow() {
    updateCheckCompleted(lastCheck.load());
}

unsigned lastStartedUpdateCheck() {
    return lastCheck.load();
}
