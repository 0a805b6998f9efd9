#include "run_lifecycle.h"

#include <atomic>
#include <deque>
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
struct ResetRequest {
    const void* from;  // the delegate that asked; compared, never used
    std::string text;
};
std::mutex requestsMutex;
std::deque<ResetRequest> resetRequests;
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

bool onMainThread() {
    return GetWindowThreadProcessId(mainWindow.load(), nullptr) == GetCurrentThreadId();
}

void runSteps(HWND window, const Lifecycle::Steps& steps);

// The stop begins here, on the main thread, before any worker is asked:
// the gate is closed (the phase left Started), the running product's
// delegate is no longer active, and the worker gets the qmStop to call.
struct ProductStop {
    qm::QMLoopDelegate* delegate;
    qmStopFn stop;
};
ProductStop beginProductStop() {
    return {activeDelegate.exchange(nullptr), entryPoints.qmStop.load()};
}

// The worker could not be made: the product runs on as before.
void productStopNotStarted(HWND window, const ProductStop& stop) {
    activeDelegate.store(stop.delegate);
    runSteps(window, lifecycle.workerNotStarted());
}

void startResetWorker(HWND window) {
    QMStandAlone* application = QMStandAlone::fromWindow(window);
    const std::string text = lifecycle.resetText();
    const ProductStop stop = beginProductStop();
    resetWork.thread.join();
    resetWork.finished = false;
    const bool started = application && resetWork.thread.start(
        [application, window, text, stop] {
            resetWork.check = 0;
            auto report = reportAtEnd([window] {
                resetWork.finished = true;
                if (!PostMessageA(window, kPrivateMessage, kResetDone, 0))
                    debugLog(kLogError, "Unable to report the end of the reset (err %d)",
                             static_cast<int>(GetLastError()));
            });
            if (application->_reset(text.c_str(), stop.stop))
                resetWork.check = lastStartedUpdateCheck();
        },
        &complainFromWorker);
    if (!started) {
        debugLog(kLogError, "Unable to spawn reset thread: the reset is dropped");
        productStopNotStarted(window, stop);
    }
}

void startCloseWorker(HWND window) {
    const ProductStop stop = beginProductStop();
    closeWork.thread.join();
    closeWork.finished = false;
    const bool started = closeWork.thread.start(
        [window, stop] {
            // Sent, not posted: the window and its messages stay alive until
            // the main thread has taken the answer.
            auto report = reportAtEnd([window] {
                closeWork.finished = true;
                SendMessageA(window, kPrivateMessage, kCloseWorkerDone, reinterpret_cast<LPARAM>(&closeWork));
            });
            guardedProductCall([&] {
                if (stop.stop)
                    stop.stop();
            });
        },
        &complainFromWorker);
    if (!started) {
        debugLog(kLogError, "Unable to spawn close thread: the window stays open");
        productStopNotStarted(window, stop);
    }
}

// A close that the lifecycle remembers is said once, when it is accepted.
void logCloseRemembered(LifecyclePhase before, bool rememberedBefore) {
    if (rememberedBefore || !lifecycle.closeWaits())
        return;
    if (before == LifecyclePhase::Resetting)
        debugLog(kLogInfo, "Close accepted: it follows when the product has restarted");
    else if (before == LifecyclePhase::Starting)
        debugLog(kLogInfo, "Close accepted: it follows when the product has started");
}

void closeAccepted(HWND window) {
    const LifecyclePhase before = lifecycle.phase();
    const bool rememberedBefore = lifecycle.closeWaits();
    runSteps(window, lifecycle.closeAccepted());
    logCloseRemembered(before, rememberedBefore);
}

void passOwnerReset() {
    callEntryPoint(entryPoints.qmReset, lifecycle.ownerResetText().c_str());
}

void evaluateCheck(HWND window) {
    QMStandAlone* application = QMStandAlone::fromWindow(window);
    if (!application) {
        runSteps(window, lifecycle.endRun(-1));  // not the host's own window: nothing to start
        return;
    }
    const UpdateCheckResult result = onUpdateCheckDone(*application);
    runSteps(window, result.productStarted ? lifecycle.productStarted() : lifecycle.endRun(result.exitCode));
}

void runSteps(HWND window, const Lifecycle::Steps& steps) {
    for (const LifecycleAction& action : steps) {
        switch (action.step) {
        case LifecycleStep::StartResetWorker:
            startResetWorker(window);
            break;
        case LifecycleStep::EvaluateCheck:
            evaluateCheck(window);
            break;
        case LifecycleStep::IgnoreStaleCheck:
            if (action.awaited == 0)
                debugLog(kLogWarning, "Ignored an update-check message with no check pending");
            else
                debugLog(kLogWarning, "Ignored an update-check message of another check (%u, awaiting %u)",
                         action.check, action.awaited);
            break;
        case LifecycleStep::PassOwnerReset:
            passOwnerReset();
            break;
        case LifecycleStep::AskCanClose:
            break;  // asked by onClose itself
        case LifecycleStep::StartCloseWorker:
            startCloseWorker(window);
            break;
        case LifecycleStep::AwaitCheckBeforeClose:
            debugLog(kLogInfo, "Close accepted: it follows when the update check is done");
            SetTimer(window, kCheckWaitTimer, kCheckWaitBoundMs, nullptr);
            break;
        case LifecycleStep::ReleaseCheck:
            KillTimer(window, kCheckWaitTimer);
            if (QMStandAlone* application = QMStandAlone::fromWindow(window))
                releaseUpdateCheck(*application);
            break;
        case LifecycleStep::DestroyWindow:
            DestroyWindow(window);
            break;
        case LifecycleStep::Quit:
            PostQuitMessage(lifecycle.exitCode());
            break;
        }
    }
}

void takeResetRequests(HWND window) {
    std::deque<ResetRequest> requests;
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        requests.swap(resetRequests);
    }
    // Only the product that runs (or is being started) asks for a reset:
    // one whose stop began, or of an earlier start, changes nothing. The
    // stop begins here on this thread, so every request taken now was made
    // before it, and the first may start a reset that the others wait for.
    const void* running = activeDelegate.load();
    for (const ResetRequest& request : requests) {
        if (!request.from || request.from != running) {
            debugLog(kLogWarning, "Ignored a reset asked for by a product that no longer runs");
            continue;
        }
        switch (lifecycle.resetRequested(request.text)) {
        case Lifecycle::ResetAnswer::Started:
            startResetWorker(window);
            break;
        case Lifecycle::ResetAnswer::ReplacesWaiting:
            debugLog(kLogInfo, "Reset: a newer request replaces the waiting one");
            debugLog(kLogInfo, "Reset waits for the next start: %s", request.text.c_str());
            break;
        case Lifecycle::ResetAnswer::Waits:
            debugLog(kLogInfo, "Reset waits for the next start: %s", request.text.c_str());
            break;
        case Lifecycle::ResetAnswer::Refused:
            debugLog(kLogWarning, "Reset refused: the host is closing");
            break;
        }
    }
}

// Once the call that started a check has returned: whether the check's own
// completion is still to come (nothing of the product happens until then).
void logCheckAwaited() {
    if (lifecycle.phase() == LifecyclePhase::Checking && lifecycle.awaitedCheck() != 0)
        debugLog(kLogDebug, "Update check %u: its completion is awaited", lifecycle.awaitedCheck());
}

void onResetDone(HWND window) {
    if (!resetWork.finished.exchange(false)) {
        debugLog(kLogWarning, "Ignored a reset confirmation that no reset worker sent");
        return;
    }
    resetWork.thread.join();  // it only had to return
    runSteps(window, lifecycle.resetFinished(resetWork.check));
    logCheckAwaited();
}

void onCloseWorkerDone(HWND window, LPARAM lParam) {
    // The worker waits in SendMessage for this answer: it is not joined here.
    if (lParam != reinterpret_cast<LPARAM>(&closeWork) || !closeWork.finished.exchange(false)) {
        debugLog(kLogWarning, "Ignored a close confirmation that this process did not ask for (%p)",
                 reinterpret_cast<void*>(lParam));
        return;
    }
    Lifecycle::Steps steps;
    if (lifecycle.closeWorkerDone(steps))
        runSteps(window, steps);
}

void onProductQuits(HWND window, LPARAM from) {
    if (from == 0 || from != reinterpret_cast<LPARAM>(activeDelegate.load())) {
        debugLog(kLogWarning, "Ignored a quit asked for by a product that no longer runs");
        return;
    }
    onClose(window);
}

// Waits for `thread` to end, dispatching the main thread's messages meanwhile.
void waitPumping(const WorkerThread& thread) {
    while (thread.running()) {
        const HANDLE handle = thread.handle();
        MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

void beginRun() {
    lifecycle = Lifecycle();
    std::lock_guard<std::mutex> lock(requestsMutex);
    resetRequests.clear();
    runEnded = false;
}

bool productMayBeCalled() {
    return lifecycle.productMayBeCalled();
}

void awaitUpdateCheck() {
    if (onMainThread())
        lifecycle.checkStarted(lastStartedUpdateCheck());
}

void updateCheckCallReturned() {
    if (onMainThread())
        PostMessageA(mainWindow.load(), kPrivateMessage, kUpdateCheckCallReturned, 0);
}

void requestReset(const void* from, const char* text) {
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        if (runEnded) {
            debugLog(kLogWarning, "Reset refused: the host is closing");
            return;
        }
        resetRequests.push_back({from, text ? text : ""});
    }
    if (!PostMessageA(mainWindow.load(), kPrivateMessage, kResetRequested, 0))
        debugLog(kLogError, "Unable to hand the reset to the main window (err %d)", static_cast<int>(GetLastError()));
}

LRESULT onOwnerReset(HWND, const char* text) {
    switch (lifecycle.ownerResetRequested(text)) {
    case Lifecycle::OwnerResetAnswer::PassNow:
        passOwnerReset();
        return 1;
    case Lifecycle::OwnerResetAnswer::Held:
    case Lifecycle::OwnerResetAnswer::ReplacesHeld:
        // The latest replaces a held one: the product gets it once it has started.
        debugLog(kLogInfo, "doReset held for the next product: %s", text);
        return 1;
    case Lifecycle::OwnerResetAnswer::Refused:
        break;
    }
    debugLog(kLogWarning, "doReset refused: the host is closing");
    return 0;
}

LRESULT onClose(HWND window) {
    const LifecyclePhase before = lifecycle.phase();
    const bool rememberedBefore = lifecycle.closeWaits();
    const Lifecycle::Steps steps = lifecycle.closeRequested();
    if (steps.size() == 1 && steps.front().step == LifecycleStep::AskCanClose) {
        if (askProductLoop(true, [](qm::QMLoopDelegate& delegate) { return delegate.canClose(); }))
            closeAccepted(window);
        return 0;
    }
    runSteps(window, steps);
    logCloseRemembered(before, rememberedBefore);
    return 0;
}

void onDestroy() {
    lifecycle.runEnded();
    PostQuitMessage(lifecycle.exitCode());
}

void onLifecycleMessage(HWND window, WPARAM code, LPARAM lParam) {
    switch (code) {
    case kUpdateCheckDone:
        // Only the host's own window evaluates checks.
        if (QMStandAlone::fromWindow(window))
            runSteps(window, lifecycle.checkDone(static_cast<unsigned>(lParam)));
        break;
    case kUpdateCheckCallReturned:
        if (QMStandAlone::fromWindow(window)) {
            runSteps(window, lifecycle.checkCallReturned());
            logCheckAwaited();
        }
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
    case kProductQuits:
        onProductQuits(window, lParam);
        break;
    default:
        break;
    }
}

void onCheckWaitElapsed(HWND window) {
    KillTimer(window, kCheckWaitTimer);
    const Lifecycle::Steps steps = lifecycle.checkWaitEnded();
    if (!steps.empty())
        debugLog(kLogWarning, "Close: the update check is not done in time; the window goes without it");
    runSteps(window, steps);
}

bool runHasEnded() {
    return lifecycle.ended();
}

int runExitCode() {
    return lifecycle.exitCode();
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
    waitPumping(resetWork.thread);
    waitPumping(closeWork.thread);
    resetWork.thread.join();
    closeWork.thread.join();
}

void startRunForTest() {
    if (lifecycle.phase() == LifecyclePhase::Checking) {
        lifecycle.checkStarted(1);
        lifecycle.checkCallReturned();
        lifecycle.checkDone(1);
    }
    runSteps(mainWindow.load(), lifecycle.productStarted());
}
