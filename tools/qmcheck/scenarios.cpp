#include "scenarios.h"

#include <chrono>
#include <future>

#include "call_tracer.h"
#include "debug_harness.h"
#include "owner_window.h"
#include "qm/owner_protocol.h"
#include "unique_handle.h"

namespace {

constexpr DWORD kStartTimeoutMs = 60000;
constexpr DWORD kRestartTimeoutMs = 30000;
constexpr DWORD kSettleTimeoutMs = 10000;
// No new product start for this long: a burst of resets is over.
constexpr DWORD kQuietAfterBurstMs = 3000;
constexpr DWORD kQuietBeforeCountMs = 300;
constexpr int kCloseAttempts = 20;
constexpr UINT kKilledExitCode = 0xDEAD;
constexpr DWORD kCloseIntervalMs = 500;
// Kills a host the driver lost control of; the driver's own waits end first.
constexpr DWORD kRunTimeoutMs = 15 * 60 * 1000;

bool startReturned(const TraceRecord& record, size_t starts) {
    return record.exited || (record.starts.size() >= starts && record.starts[starts - 1].returned);
}

// One host run: started on a thread of its own, driven by the scenario.
class HostRun {
public:
    explicit HostRun(const CheckSetup& setup) : setup_(setup), tracer_(*setup.exports, setup.libraryFile) {
        DebugRunOptions options;
        options.timeoutMs = kRunTimeoutMs;
        options.onEvent = tracer_.hook();
        // Without the crash reporter, whose full dump is large; an exception
        // still ends the host with code 3.
        const std::string line = "\"" + setup.hostPath + "\" -product " + setup.product + " -client " +
                                 setup.client + " -owner " + owner_.handleText() + " -no_crash_report";
        running_ = std::async(std::launch::async, [line, options] { return runUnderDebugger(line, options); });
    }

    const CallTracer& tracer() const { return tracer_; }
    HWND window() const { return waitForHostWindow(setup_.product, 1000); }

    bool waitForStart(size_t starts, DWORD timeoutMs) const {
        return tracer_.waitUntil([&](const TraceRecord& record) { return startReturned(record, starts); },
                                 timeoutMs) &&
               !tracer_.record().exited;
    }
    size_t starts() const { return tracer_.record().starts.size(); }
    // Counts once the start is over and its reset worker and please-wait
    // thread have gone, so that what passes is not counted.
    void countAfterStart() {
        settle();
        Sleep(kQuietBeforeCountMs);
        tracer_.countResources();
    }

    // Waits until the host's main thread has taken every message sent before.
    void settle() const {
        DWORD_PTR answer = 0;
        if (HWND host = window())
            SendMessageTimeoutW(host, WM_NULL, 0, 0, SMTO_NORMAL, kSettleTimeoutMs, &answer);
    }
    void post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        if (HWND host = window())
            PostMessageW(host, message, wParam, lParam);
        settle();
    }
    void reset(const std::string& text) const {
        if (HWND host = window())
            owner_.send(host, kCommandDoReset, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }

    // Asks the host to close until it has ended; kills it when it will not.
    ScenarioRun finish() {
        bool killed = false;
        for (int attempt = 0;
             running_.wait_for(std::chrono::milliseconds(kCloseIntervalMs)) != std::future_status::ready; ++attempt) {
            if (attempt == kCloseAttempts) {
                UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, tracer_.record().processId));
                killed = process && TerminateProcess(process.get(), kKilledExitCode);
            } else if (HWND host = window()) {
                PostMessageW(host, WM_CLOSE, 0, 0);
            }
        }
        const DebugRun run = running_.get();
        ScenarioRun result;
        result.trace = tracer_.record();
        result.states = owner_.states();
        result.killed = killed || run.timedOut;
        return result;
    }

private:
    const CheckSetup& setup_;
    OwnerWindow owner_;
    CallTracer tracer_;
    std::future<DebugRun> running_;
};

}  // namespace

ScenarioRun runInputAndClose(const CheckSetup& setup) {
    HostRun host(setup);
    if (host.waitForStart(1, kStartTimeoutMs)) {
        if (HWND window = host.window()) {
            SetWindowPos(window, nullptr, 0, 0, 640, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
            host.settle();
            host.post(WM_KILLFOCUS);
            host.post(WM_SETFOCUS);
            ShowWindowAsync(window, SW_MINIMIZE);
            host.settle();
            ShowWindowAsync(window, SW_RESTORE);
            host.settle();
        }
        host.post(WM_CHAR, 'q', 1);
        host.post(WM_KEYDOWN, VK_SPACE, 1);
        host.post(WM_KEYUP, VK_SPACE, 0xC0000001);
        host.post(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
        host.post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        host.post(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        host.post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(20, 20));
    }
    return host.finish();
}

ScenarioRun runOwnerResets(const CheckSetup& setup) {
    HostRun host(setup);
    ScenarioRun result;
    int rowEnd = 0;
    if (host.waitForStart(1, kStartTimeoutMs)) {
        // Each reset waits for the product's start after it: the counts
        // taken at each start are then comparable.
        rowEnd = 1;
        host.countAfterStart();
        for (int reset = 1; reset <= setup.resetsInRow; ++reset) {
            host.reset("-scene " + std::to_string(reset));
            if (!host.waitForStart(static_cast<size_t>(reset) + 1, kRestartTimeoutMs))
                break;
            host.countAfterStart();
            rowEnd = reset + 1;
        }
        if (rowEnd == setup.resetsInRow + 1) {
            for (int i = 0; i < setup.burst; ++i)
                host.reset("-scene " + std::to_string(100 + i));
            size_t seen = host.starts();
            while (host.tracer().waitUntil([&](const TraceRecord& record) { return record.starts.size() > seen; },
                                           kQuietAfterBurstMs))
                seen = host.starts();
            host.waitForStart(seen, kRestartTimeoutMs);
            // A close while the reset runs.
            host.reset("-scene 200");
            if (HWND window = host.window())
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    result = host.finish();
    // The first start has no reset before it: the row is measured from the
    // second, once what a first reset sets up for good is there.
    result.rowFrom = 2;
    result.rowTo = rowEnd;
    return result;
}

const Scenario* scenarios(size_t& count) {
    static const Scenario list[] = {
        {"input and close",
         "start; resize, focus lost and gained, minimise and restore, text, key and mouse input; close",
         runInputAndClose},
        {"owner resets",
         "start; owner doResets one after another, a burst of them, a close while a reset runs", runOwnerResets},
    };
    count = sizeof list / sizeof *list;
    return list;
}
