#include "update_check.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <utility>

#include "debug_log.h"
#include "host_state.h"
#include "private_messages.h"

namespace {

// Each update check gets a completion function of its own, which posts the
// number of that check: a product only gets a function, so this is what
// ties a late completion of an earlier run's check to its run. A function
// belongs to one check from the check's start until it is called, once;
// then it is free, and a new check takes a free one, in turn. So no two
// checks that may still complete share a function, and check numbers never
// repeat; a repeated call posts nothing while its function is free.
constexpr unsigned kCompletionSlots = 16;
std::atomic<unsigned> checkOfSlot[kCompletionSlots];  // 0: free
std::atomic<unsigned> lastCheck{0};  // 0: none yet

bool postCheckDone(unsigned check) {
    return PostMessageA(mainWindow.load(), kPrivateMessage, kUpdateCheckDone, static_cast<LPARAM>(check)) != FALSE;
}

template <unsigned Slot>
bool __cdecl completeCheckOfSlot() {
    const unsigned check = checkOfSlot[Slot].exchange(0);
    if (check == 0) {
        debugLog(kLogWarning, "Ignored a repeated update-check completion");
        return false;
    }
    return postCheckDone(check);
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

bool completeUpdateCheckNow() {
    return postCheckDone(lastCheck.load());
}

unsigned lastStartedUpdateCheck() {
    return lastCheck.load();
}
