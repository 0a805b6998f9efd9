/*
 * Runs a window on a thread of its own that records each WM_COPYDATA into received_ under mutex_
 * and wakes waiters through changed_. The constructor returns only once the window exists, so its
 * handle is usable at once. State reports are decoded from the recorded list on each query, and
 * holdAnswers() makes the procedure block inside WM_COPYDATA until releaseAnswers().
 */
#include "owner_window.h"

#include <cstring>

#include "qm/owner_protocol.h"

namespace {

const wchar_t* const kOwnerClass = L"QMTestOwnerWindow";

}  // namespace

// Blocks until the thread has created the window, so window_ is set before the constructor
// returns; `this` goes as the creation parameter for the procedure to find.
OwnerWindow::OwnerWindow() {
    std::mutex ready;
    std::condition_variable created;
    bool done = false;
    thread_ = std::thread([&] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kOwnerClass;
        RegisterClassW(&windowClass);
        HWND window = CreateWindowExW(0, kOwnerClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), this);
        {
            std::lock_guard<std::mutex> lock(ready);
            window_ = window;
            done = true;
        }
        created.notify_all();
        run();
    });
    std::unique_lock<std::mutex> lock(ready);
    created.wait(lock, [&] { return done; });
}

OwnerWindow::~OwnerWindow() {
    // Released first: a procedure held in WM_COPYDATA would otherwise keep the thread from
    // reaching WM_CLOSE for up to a minute.
    releaseAnswers();
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
}

void OwnerWindow::run() {
    MSG message;
    // Ends on WM_QUIT, which WM_DESTROY posts, or on an error result of -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK OwnerWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the object pointer before later messages read it; messages arriving earlier see null,
    // which only the WM_COPYDATA branch would dereference.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COPYDATA: {
        const auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Read while the sender still waits: its data may be gone once it gave up.
        ReceivedCopyData data{envelope->dwData, reinterpret_cast<HWND>(wParam),
                              std::string(static_cast<const char*>(envelope->lpData), envelope->cbData)};
        // Signals hanging_ so waitUntilHanging() returns, then keeps the sender blocked in its
        // SendMessage until released or 60 seconds pass.
        if (self->holding_) {
            SetEvent(self->hanging_.get());
            WaitForSingleObject(self->released_.get(), 60000);
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->received_.push_back(data);
        }
        self->changed_.notify_all();
        return 1;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void OwnerWindow::holdAnswers() {
    // Reset before holding_ is set, so a release left over from earlier does not let the next
    // message straight through.
    ResetEvent(released_.get());
    holding_ = true;
}

void OwnerWindow::releaseAnswers() {
    // Clearing holding_ first keeps new messages from waiting; the manual-reset event then frees
    // the one already waiting.
    holding_ = false;
    SetEvent(released_.get());
}

bool OwnerWindow::waitUntilHanging(DWORD timeoutMs) const {
    return WaitForSingleObject(hanging_.get(), timeoutMs) == WAIT_OBJECT_0;
}

std::string OwnerWindow::handleText() const {
    // The handle's value in decimal: a handle of 0x1A2B gives "6699".
    return std::to_string(reinterpret_cast<UINT_PTR>(window_));
}

std::vector<ReceivedCopyData> OwnerWindow::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<int32_t> OwnerWindow::states() const {
    std::vector<int32_t> codes;
    for (const ReceivedCopyData& data : received()) {
        // Only state reports whose payload is exactly four bytes count; memcpy reads them without
        // assuming alignment.
        if (data.command == kCommandStateReport && data.payload.size() == sizeof(int32_t)) {
            int32_t code;
            std::memcpy(&code, data.payload.data(), sizeof code);
            codes.push_back(code);
        }
    }
    return codes;
}

size_t OwnerWindow::stateCount(int32_t code) const {
    size_t count = 0;
    for (int32_t seen : states())
        count += seen == code;
    return count;
}

bool OwnerWindow::waitForState(int32_t code, DWORD timeoutMs, size_t times) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // Counts outside the lock, since stateCount() takes mutex_ itself; the 50 ms wait bounds the
    // delay when a notification falls between the count and the wait.
    for (;;) {
        if (stateCount(code) >= times)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

LRESULT OwnerWindow::send(HWND target, ULONG_PTR command, const void* payload, DWORD size) const {
    COPYDATASTRUCT envelope = {command, size, const_cast<void*>(payload)};
    // SendMessageW blocks until the target's procedure returns; wParam names this window so the
    // target knows whom to answer.
    return SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(&envelope));
}

HWND waitForHostWindow(const std::string& product, DWORD timeoutMs) {
    const std::wstring className = qm::windowClassNameFor(product);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // Polls every 50 ms; null once the deadline passes.
        if (HWND window = FindWindowW(className.c_str(), nullptr))
            return window;
        if (GetTickCount64() >= deadline)
            return nullptr;
        Sleep(50);
    }
}
