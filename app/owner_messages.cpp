#include "owner_messages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "debug_log.h"
#include "host_state.h"

namespace {

// What became of each report: a reader of the log tells a report the host
// never sent from one the owner's window did not take in time.
void logOwnerReport(InterProcessCommand command, const void* payload, bool delivered, DWORD error) {
    char what[32] = "product record";
    if (command == kCommandStateReport) {
        int32_t code = 0;
        std::memcpy(&code, payload, sizeof code);
        std::snprintf(what, sizeof what, "state %d", static_cast<int>(code));
    }
    if (delivered)
        debugLog(kLogInfo, "Owner report delivered: %s", what);
    else
        debugLog(kLogWarning, "Owner report not delivered: %s (err %d)", what, static_cast<int>(error));
}

void sendToOwner(InterProcessCommand command, const void* payload, DWORD size) {
    const HWND owner = ownerWindow.load();
    const HWND main = mainWindow.load();
    if (!owner || !main)
        return;
    COPYDATASTRUCT envelope = {};
    envelope.dwData = command;
    envelope.cbData = size;
    envelope.lpData = const_cast<void*>(payload);
    debugLog(kLogDebug, "QMStandAlone:WM_COPYDATA SEND(%d,%d bytes)", static_cast<int>(command),
             static_cast<int>(size));
    // From the main thread the report may come from inside a product call
    // (productReady in qmStart): while it waits, no message sent to our
    // window (an owner's doReset or close) may run there.
    const bool fromMainThread = GetWindowThreadProcessId(main, nullptr) == GetCurrentThreadId();
    const bool delivered =
        SendMessageTimeoutA(owner, WM_COPYDATA, reinterpret_cast<WPARAM>(main), reinterpret_cast<LPARAM>(&envelope),
                            fromMainThread ? SMTO_BLOCK : SMTO_NORMAL, kOwnerSendTimeoutMs, nullptr) != 0;
    const DWORD error = GetLastError();
    logOwnerReport(command, payload, delivered, error);
}

// The payload up to its first NUL, never reading past cbData: any process
// may send us any envelope.
std::string payloadText(const COPYDATASTRUCT* envelope) {
    if (!envelope->lpData || envelope->cbData == 0)
        return {};
    const char* data = static_cast<const char*>(envelope->lpData);
    size_t length = 0;
    while (length < envelope->cbData && data[length] != '\0')
        ++length;
    return std::string(data, length);
}

}  // namespace

void reportState(int32_t code) {
    sendToOwner(kCommandStateReport, &code, sizeof code);
}

void sendOwnerRecord(const void* block) {
    if (block)
        sendToOwner(kCommandProductRecord, block, kProductRecordSize);
}

LRESULT onCopyData(HWND window, HWND sender, const COPYDATASTRUCT* envelope,
                   LRESULT (*reset)(HWND window, const char* text)) {
    if (!envelope)
        return 0;
    debugLog(kLogDebug, "QMStandAlone:WM_COPYDATA RECEIVED(%d,%d bytes)",
             static_cast<int>(envelope->dwData), static_cast<int>(envelope->cbData));
    switch (envelope->dwData) {
    case kCommandSetOwner:
        debugLog(kLogDebug, "QMStandAlone:WM_COPYDATA setOwner: %x",
                 static_cast<unsigned>(reinterpret_cast<UINT_PTR>(sender)));
        ownerWindow.store(sender);
        return 1;
    case kCommandDoReset: {
        const std::string text = payloadText(envelope);
        debugLog(kLogDebug, "QMStandAlone:doReset: %s", text.c_str());
        return reset(window, text.c_str());
    }
    case kCommandNone:
        return 1;
    default:
        debugLog(kLogWarning, "Unsupported InterProcessCommand: %d", static_cast<int>(envelope->dwData));
        return 0;
    }
}
