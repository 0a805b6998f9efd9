#include "run_lifecycle.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "debug_log.h"
#include "entry_points.h"
#include "host_state.h"
#include "lifecycle.h"
#include "loop_delegate_win32.h"
#include "private_messages.h"
#include "qm_standalone.h"
#include "update_check.h"
#include "update_outcome.h"
#include "worker_thread.h"

namespace {

// The run's phase and the facts beside it. Main thread only.
Lifecycle lifecycle;

// Reset requests of any thread, oldest first, until the main thread takes them.
std::mutex requestsMutex;
std::deque<std::string> resetRequests;
bool runEnded = false;  // guarded by requestsMutex: no request is taken any more

// A worker's result, written by the worker before it reports back; the
// main thread reads it only once `finished` says so, so a forged report
// (any process can post our private messages) finds nothing to take.
struct ResetWork {
    WorkerThread thread;
    std::atomic<bool> finished{false};
    unsigned check = 0;  // the check its initialize started, 0 when the reset failed
};
struct CloseWork {
    WorkerThread thread;
    std::atomic<bool> finished{false};
    bool productStopped = false;
};
ResetWork resetWork;
CloseWork closeWork;

void complainFromWorker(const char* what) {
    debugLog(kLogError, "Exception on a worker thread: %s", what);
}

// Runs `report` when it goes out of scope, however the job ends.
template <typename Report>
struct ReportAtEnd {
    Report report;
    ~ReportAtEnd() { report(); }
};
template <typename Report>
ReportAtEnd<Report> reportAtEnd(Report report) {
    return {report};
}

void runSteps(HWND window, const Lifecycle::Steps& steps);

void startResetWorker(HWND window) {
    QMStandAlone* application = QMStandAlone::fromWindow(window);
    const std::string text = lifecycle.resetText();
    resetWork.thread.join();
    resetWork.finished = false;
    const bool started = application && resetWork.thread.start(
        [application, window, text] {
            resetWork.check = 0;
            auto report = reportAtEnd([window] {
                resetWork.finished = true;
                if (!PostMessageA(window, kPrivateMessage, kResetDone, 0))
                    debugLog(kLogError, "Unable to report the end of the reset (err %d)",
                             static_cast<int>(GetLastError()));
            });
            if (application->_reset(text.c_str()))
                resetWork.check = lastStartedUpdateCheck();
        },
        &complainFromWorker);
    if (!started) {
        debugLog(kLogError, "Unable to spawn reset thread: the reset is dropped");
        lifecycle.workerNotStarted();
    }
}

void startCloseWorker(HWND window) {
    closeWork.thread.join();
    closeWork.finished = false;
    const bool started = closeWork.thread.start(
        [window] {
            closeWork.productStopped = false;
            // Sent, not posted: the window and its messages stay alive until
            // the main thread has taken the answer.
            auto report = reportAtEnd([window] {
                closeWork.finished = true;
                SendMessageA(window, kPrivateMessage, kCloseWorkerDone, reinterpret_cast<LPARAM>(&closeWork));
            });
            closeWork.productStopped = entryPoints.qmStop.load() != nullptr;
            callEntryPoint(entryPoints.qmStop);
        },
        &complainFromWorker);
    if (!started) {
        debugLog(kLogError, "Unable to spawn close thread: the window stays open");
        lifecycle.workerNotStarted();
    }
}

void closeAccepted(HWND window) {
    runSteps(window, lifecycle.closeAccepted(entryPoints.qmStop.load() != nullptr));
    if (lifecycle.closeWaits())
        debugLog(kLogInfo, "Close accepted: it follows when the product has restarted");
}

void runSteps(HWND window, const Lifecycle::Steps& steps) {
    for (const LifecycleAction& action : steps) {
        switch (action.step) {
        case LifecycleStep::StartResetWorker:
            startResetWorker(window);
            break;
        case LifecycleStep::EvaluateCheck:
            if (QMStandAlone* application = QMStandAlone::fromWindow(window))
                onUpdateCheckDone(*application);
            break;
        case LifecycleStep::IgnoreStaleCheck:
            if (action.awaited == 0)
                debugLog(kLogWarning, "Ignored an update-check message with no check pending");
            else
                debugLog(kLogWarning, "Ignored an update-check message of another check (%u, awaiting %u)",
                         action.check, action.awaited);
            break;
        case LifecycleStep::CarryOutClose:
            closeAccepted(window);
            break;
        case LifecycleStep::AskCanClose:
            break;  // asked by onClose itself
        case LifecycleStep::StartCloseWorker:
            startCloseWorker(window);
            break;
        case LifecycleStep::DestroyWindow:
            DestroyWindow(window);
            break;
        case LifecycleStep::Quit:
            PostQuitMessage(0);
            break;
        }
    }
}

void takeResetRequests(HWND window) {
    std::deque<std::string> requests;
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        requests.swap(resetRequests);
    }
    for (const std::string& text : requests) {
        switch (lifecycle.resetRequested(text)) {
        case Lifecycle::ResetAnswer::Started:
            startResetWorker(window);
            break;
        case Lifecycle::ResetAnswer::ReplacesWaiting:
            debugLog(kLogInfo, "Reset: a newer request replaces the waiting one");
            break;
        case Lifecycle::ResetAnswer::Waits:
            break;
        case Lifecycle::ResetAnswer::Refused:
            debugLog(kLogWarning, "Reset refused: the host is closing");
            break;
        }
    }
}

void onResetDone(HWND window) {
    if (!resetWork.finished.exchange(false)) {
        debugLog(kLogWarning, "Ignored a reset confirmation that no reset worker sent");
        return;
    }
    resetWork.thread.join();  // it only had to return
    runSteps(window, lifecycle.resetFinished(resetWork.check));
}

void onCloseWorkerDone(HWND window, LPARAM lParam) {
    // The worker waits in SendMessage for this answer: it is not joined here.
    if (lParam != reinterpret_cast<LPARAM>(&closeWork) || !closeWork.finished.exchange(false)) {
        debugLog(kLogWarning, "Ignored a close confirmation that this process did not ask for (%p)",
                 reinterpret_cast<void*>(lParam));
        return;
    }
    Lifecycle::Steps steps;
    if (lifecycle.closeWorkerDone(closeWork.productStopped, steps))
        runSteps(window, steps);
}

}  // namespace

void beginRun() {
    lifecycle = Lifecycle();
    std::lock_guard<std::mutex> lock(requestsMutex);
    resetRequests.clear();
    runEnded = false;
}

void awaitUpdateCheck() {
    lifecycle.checkStarted(lastStartedUpdateCheck());
}

void requestReset(const char* text) {
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        if (runEnded) {
            debugLog(kLogWarning, "Reset refused: the host is closing");
            return;
        }
        resetRequests.emplace_back(text ? text : "");
    }
    if (!PostMessageA(mainWindow.load(), kPrivateMessage, kResetRequested, 0))
        debugLog(kLogError, "Unable to hand the reset to the main window (err %d)", static_cast<int>(GetLastError()));
}

LRESULT onClose(HWND window) {
    if (lifecycle.closeRequested().empty())
        return 0;
    if (!askProductLoop(true, [](qm::QMLoopDelegate& delegate) { return delegate.canClose(); }))
        return 0;
    closeAccepted(window);
    return 0;
}

void onLifecycleMessage(HWND window, WPARAM code, LPARAM lParam) {
    switch (code) {
    case kUpdateCheckDone:
        // Only the host's own window evaluates checks.
        if (QMStandAlone::fromWindow(window))
            runSteps(window, lifecycle.checkDone(static_cast<unsigned>(lParam)));
        break;
    case kResetRequested:
        takeResetRequests(window);
        break;
    case kResetDone:
        onResetDone(window);
        break;
    case kCloseWorkerDone:
        onCloseWorkerDone(window, lParam);
        break;
    default:
        break;
    }
}

void endRun() {
    size_t untaken = 0;
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        runEnded = true;
        untaken = resetRequests.size();
        resetRequests.clear();
    }
    // Asked for while the window went (their message went with it).
    for (size_t i = 0; i < untaken; ++i)
        debugLog(kLogWarning, "Reset refused: the host is closing");
    lifecycle.runEnded();
    while (resetWork.thread.running()) {
        const HANDLE thread = resetWork.thread.handle();
        MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    resetWork.thread.join();
    closeWork.thread.join();
}
