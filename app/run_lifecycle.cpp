#include "run_lifecycle.h"

#include <string>

#include "debug_log.h"
#include "entry_points.h"
#include "host_state.h"
#include "lifecycle.h"
#include "loop_delegate_win32.h"
#include "owner_messages.h"
#include "private_messages.h"
#include "product_stop.h"
#include "qm_standalone.h"
#include "run_events.h"
#include "update_check.h"
#include "update_outcome.h"

namespace {

// The run's phase and the facts beside it. Main thread only, as the rest.
Lifecycle lifecycle;
// An event is being taken (or start-up's initialize runs): what comes
// meanwhile waits its turn.
bool takingEvents = false;
// When the close's wait for the check may end; an earlier WM_TIMER was not ours.
ULONGLONG checkWaitDeadline = 0;

void runSteps(HWND window, const Lifecycle::Steps& steps);

// Once the call that started a check has returned: its completion is taken
// from here on, in its turn.
void logCheckAwaited() {
    debugLog(kLogDebug, "Update check %u: its completion is awaited", lifecycle.awaitedCheck());
}

// The stop begins here, with no product call on this thread's stack: the
// running product's requests stop counting, and the stop worker calls
// qmStop while this thread goes on dispatching the window's messages.
void stopProduct(HWND window) {
    qm::QMLoopDelegate* delegate = endProductRequests();
    if (startProductStop(entryPoints.qmStop.load()))
        return;
    debugLog(kLogError, lifecycle.phase() == LifecyclePhase::Resetting
                            ? "Unable to spawn reset thread: the reset is dropped"
                            : "Unable to spawn close thread: the window stays open");
    activeDelegate.store(delegate);
    runSteps(window, lifecycle.workerNotStarted());
}

void restartProduct(HWND window, const std::string& text) {
    QMStandAlone* application = QMStandAlone::fromWindow(window);
    const bool restarted = application && application->_reset(text.c_str());
    runSteps(window, lifecycle.restartFinished(restarted ? lastStartedUpdateCheck() : 0));
    if (lifecycle.awaitedCheck() != 0)
        logCheckAwaited();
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

void askCanClose(HWND window) {
    if (askProductLoop(true, [](qm::QMLoopDelegate& delegate) { return delegate.canClose(); }))
        runSteps(window, lifecycle.closeAccepted());
}

void runSteps(HWND window, const Lifecycle::Steps& steps) {
    for (const LifecycleAction& action : steps) {
        switch (action.step) {
        case LifecycleStep::StopProduct:
            stopProduct(window);
            break;
        case LifecycleStep::RestartProduct:
            restartProduct(window, action.text);
            break;
        case LifecycleStep::EvaluateCheck:
            evaluateCheck(window);
            break;
        case LifecycleStep::IgnoreStaleCheck:
            if (action.awaited == 0)
                debugLog(kLogWarning, "Ignored an update-check completion with no check pending");
            else
                debugLog(kLogWarning, "Ignored an update-check completion of another check (%u, awaiting %u)",
                         action.check, action.awaited);
            break;
        case LifecycleStep::PassOwnerReset:
            callEntryPoint(entryPoints.qmReset, action.text.c_str());
            break;
        case LifecycleStep::AskCanClose:
            askCanClose(window);
            break;
        case LifecycleStep::AwaitCheckBeforeClose:
            debugLog(kLogInfo, "Close accepted: it follows when the update check is done");
            checkWaitDeadline = GetTickCount64() + kCheckWaitBoundMs;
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
            PostQuitMessage(lifecycle.exitCode());  // wakes the main loop, which sees the run ended
            break;
        case LifecycleStep::DropOwnerReset:
            debugLog(kLogWarning, "doReset dropped: the run does not start the product again: %s",
                     action.text.c_str());
            break;
        case LifecycleStep::DropReset:
            debugLog(kLogWarning, "Reset dropped: the run does not start the product again: %s",
                     action.text.c_str());
            break;
        }
    }
}

const char* refusalReason() {
    return lifecycle.phase() == LifecyclePhase::Stopped ? "the product has stopped" : "the host is closing";
}

void takeProductReset(HWND window, const std::string& text) {
    Lifecycle::Steps steps;
    switch (lifecycle.resetRequested(text, steps)) {
    case Lifecycle::ResetAnswer::Started:
        break;
    case Lifecycle::ResetAnswer::ReplacesWaiting:
        debugLog(kLogInfo, "Reset: a newer request replaces the waiting one");
        debugLog(kLogInfo, "Reset waits for the next start: %s", text.c_str());
        break;
    case Lifecycle::ResetAnswer::Waits:
        debugLog(kLogInfo, "Reset waits for the next start: %s", text.c_str());
        break;
    case Lifecycle::ResetAnswer::Refused:
        debugLog(kLogWarning, "Reset refused: %s", refusalReason());
        break;
    }
    runSteps(window, steps);
}

void takeOwnerReset(HWND window, const std::string& text) {
    Lifecycle::Steps steps;
    switch (lifecycle.ownerResetRequested(text, steps)) {
    case Lifecycle::OwnerResetAnswer::PassNow:
        break;
    case Lifecycle::OwnerResetAnswer::Held:
    case Lifecycle::OwnerResetAnswer::ReplacesHeld:
        // The latest replaces a held one: the product gets it once it has started.
        debugLog(kLogInfo, "doReset held for the next product: %s", text.c_str());
        break;
    case Lifecycle::OwnerResetAnswer::Refused:
        // Answered 1 when it came; an event taken before it ended the chance.
        debugLog(kLogWarning, "doReset dropped: %s: %s", refusalReason(), text.c_str());
        break;
    }
    runSteps(window, steps);
}

// A close that the lifecycle remembers is said once, when it is accepted.
void takeClose(HWND window) {
    const LifecyclePhase before = lifecycle.phase();
    const bool rememberedBefore = lifecycle.closeWaits();
    runSteps(window, lifecycle.closeRequested());
    if (!rememberedBefore && lifecycle.closeWaits() && before == LifecyclePhase::Resetting)
        debugLog(kLogInfo, "Close accepted: it follows when the product has stopped");
}

void takeEvent(HWND window, const RunEvent& event) {
    switch (event.kind) {
    case RunEvent::ProductReset:
        takeProductReset(window, event.text);
        break;
    case RunEvent::ProductQuit:
        reportState(kStateQuitting);
        takeClose(window);
        break;
    case RunEvent::ProductStopped:
        if (lifecycle.productMayBeCalled())
            debugLog(kLogInfo, "The product stopped on its own: it is called no more but for its qmStop");
        lifecycle.productStoppedItself();
        break;
    case RunEvent::CheckDone:
        runSteps(window, lifecycle.checkDone(event.check));
        break;
    case RunEvent::StopDone: {
        joinProductStop();
        Lifecycle::Steps steps;
        if (lifecycle.stopFinished(steps))
            runSteps(window, steps);
        break;
    }
    case RunEvent::OwnerReset:
        takeOwnerReset(window, event.text);
        break;
    case RunEvent::Close:
        takeClose(window);
        break;
    case RunEvent::SessionEnded:
        // The session ended inside a product call and left the process to us.
        runSteps(window, lifecycle.sessionEnding());
        break;
    case RunEvent::CheckWaitEnded: {
        const Lifecycle::Steps steps = lifecycle.checkWaitEnded();
        if (!steps.empty())
            debugLog(kLogWarning, "Close: the update check is not done in time; the window goes without it");
        runSteps(window, steps);
        break;
    }
    }
}

// Whatever a product's pump let through waits for the outermost call's end.
void afterOutermostProductCall() {
    if (!takingEvents && runEventsWait())
        wakeRunWindow();
}

// An event of the window's own messages: in its turn, after those queued before.
bool queueAndTake(HWND window, RunEvent event) {
    if (!queueRunEvent(std::move(event)))
        return false;
    takeRunEvents(window);
    return true;
}

}  // namespace

void beginRun(HWND window) {
    lifecycle = Lifecycle();
    watchProductCalls(&afterOutermostProductCall);
    openRunEvents(window);
}

bool productMayBeCalled() {
    return lifecycle.productMayBeCalled();
}

bool startRun(QMStandAlone& application) {
    takingEvents = true;
    const bool started = application.initialize();
    takingEvents = false;
    if (started)
        awaitUpdateCheck();
    return started;
}

void awaitUpdateCheck() {
    lifecycle.checkStarted(lastStartedUpdateCheck());
    logCheckAwaited();
}

void productRequest(const void* from, ProductRequest request, const char* text) {
    static const RunEvent::Kind kinds[] = {RunEvent::ProductReset, RunEvent::ProductQuit, RunEvent::ProductStopped};
    if (queueProductRequest(from, {kinds[static_cast<int>(request)], text ? text : ""}))
        return;
    // Asked for after its stop began, or by an earlier start; a stopped
    // product that says so once more changes nothing.
    if (request == ProductRequest::Reset)
        debugLog(kLogWarning, "Ignored a reset asked for by a product that no longer runs");
    else if (request == ProductRequest::Quit)
        debugLog(kLogWarning, "Ignored a quit asked for by a product that no longer runs");
}

void updateCheckCompleted(unsigned check) {
    if (!queueRunEvent({RunEvent::CheckDone, std::string(), check}))
        debugLog(kLogWarning, "Ignored an update-check completion after the run ended");
}

LRESULT onOwnerReset(HWND window, const char* text) {
    if (lifecycle.refusesOwnerReset()) {
        debugLog(kLogWarning, "doReset refused: %s", refusalReason());
        return 0;
    }
    return queueAndTake(window, {RunEvent::OwnerReset, text}) ? 1 : 0;
}

LRESULT onClose(HWND window) {
    queueAndTake(window, {RunEvent::Close});
    return 0;
}

void onEndSession(HWND window, bool ending) {
    if (!ending)
        return;
    debugLog(kLogInfo, "The session ends");
    if (productCallDepth() > 0) {
        // Stopped once the call has returned, if the session leaves the process that long.
        debugLog(kLogWarning, "The session ends inside a call into the product: it cannot be stopped");
        queueRunEvent({RunEvent::SessionEnded});
    } else {
        runSteps(window, lifecycle.sessionEnding());
        if (!waitForProductStop(kSessionEndStopBoundMs))
            debugLog(kLogWarning, "The session ends before the product's qmStop returned");
    }
    // The run's last report; the owner hears nothing after it.
    reportState(kStateEnded);
    ownerWindow.store(nullptr);
}

void onDestroy() {
    runSteps(runEventsWindow(), lifecycle.runEnded());
    PostQuitMessage(lifecycle.exitCode());
}

void takeRunEvents(HWND window) {
    if (productCallDepth() > 0) {
        debugLog(kLogDebug, "Held until the product's call returns: the run's events");
        return;
    }
    if (takingEvents)
        return;
    takingEvents = true;
    RunEvent event;
    while (takeRunEvent(event))
        takeEvent(window, event);
    takingEvents = false;
}

void onCheckWaitElapsed(HWND window) {
    // Any process may post a WM_TIMER: only the bound's own end counts.
    if (GetTickCount64() < checkWaitDeadline)
        return;
    KillTimer(window, kCheckWaitTimer);
    queueAndTake(window, {RunEvent::CheckWaitEnded});
}

bool runHasEnded() {
    return lifecycle.ended();
}

int runExitCode() {
    return lifecycle.exitCode();
}

void endRun() {
    // Asked for while the window went.
    for (const RunEvent& event : closeRunEvents()) {
        if (event.kind == RunEvent::ProductReset)
            debugLog(kLogWarning, "Reset refused: the host is closing");
        else if (event.kind == RunEvent::OwnerReset)
            debugLog(kLogWarning, "doReset dropped: the host is closing: %s", event.text.c_str());
    }
    runSteps(runEventsWindow(), lifecycle.runEnded());
    finishProductStop();
}

void startRunForTest() {
    if (lifecycle.phase() == LifecyclePhase::Checking) {
        lifecycle.checkStarted(1);
        lifecycle.checkDone(1);
    }
    runSteps(runEventsWindow(), lifecycle.productStarted());
}
