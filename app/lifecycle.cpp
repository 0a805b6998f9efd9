#include "lifecycle.h"

Lifecycle::ResetAnswer Lifecycle::resetRequested(const std::string& text) {
    if (closeWaits_ || phase_ == LifecyclePhase::Closing || phase_ == LifecyclePhase::Ended)
        return ResetAnswer::Refused;
    resetText_ = text;
    if (phase_ == LifecyclePhase::Resetting) {
        const bool replaces = resetWaits_;
        resetWaits_ = true;
        return replaces ? ResetAnswer::ReplacesWaiting : ResetAnswer::Waits;
    }
    beforeWorker_ = phase_;
    awaitedBeforeWorker_ = awaitedCheck_;
    phase_ = LifecyclePhase::Resetting;
    // The reset unloads the library of a check still running: only the
    // check its own initialize starts counts from now on.
    awaitedCheck_ = 0;
    return ResetAnswer::Started;
}

Lifecycle::Steps Lifecycle::resetFinished(unsigned check) {
    Steps steps;
    if (phase_ != LifecyclePhase::Resetting)
        return steps;
    std::vector<unsigned> held;
    held.swap(heldChecks_);
    if (check == 0) {
        // The worker told the user; nothing waits behind a failed reset.
        phase_ = LifecyclePhase::Ended;
        resetWaits_ = false;
        closeWaits_ = false;
        steps.push_back({LifecycleStep::Quit});
        return steps;
    }
    if (resetWaits_) {
        // The waiting request takes over: it unloads what this reset loaded.
        resetWaits_ = false;
        for (unsigned completed : held)
            steps.push_back({LifecycleStep::IgnoreStaleCheck, completed, 0});
        beforeWorker_ = LifecyclePhase::Checking;
        awaitedBeforeWorker_ = check;
        steps.push_back({LifecycleStep::StartResetWorker});
        return steps;
    }
    phase_ = LifecyclePhase::Checking;
    awaitedCheck_ = check;
    // A product start the reset held back comes first, so that a close that
    // waited stops the restarted product the ordinary way.
    for (unsigned completed : held)
        takeCheck(completed, steps);
    if (closeWaits_) {
        closeWaits_ = false;
        steps.push_back({LifecycleStep::CarryOutClose});
    }
    return steps;
}

void Lifecycle::checkStarted(unsigned check) {
    awaitedCheck_ = check;
}

void Lifecycle::takeCheck(unsigned check, Steps& steps) {
    if (awaitedCheck_ == 0 || check != awaitedCheck_) {
        steps.push_back({LifecycleStep::IgnoreStaleCheck, check, awaitedCheck_});
        return;
    }
    awaitedCheck_ = 0;
    phase_ = LifecyclePhase::Running;
    steps.push_back({LifecycleStep::EvaluateCheck, check});
}

Lifecycle::Steps Lifecycle::checkDone(unsigned check) {
    Steps steps;
    if (phase_ == LifecyclePhase::Resetting)
        heldChecks_.push_back(check);  // judged once the reset says which check it started
    else if (phase_ == LifecyclePhase::Closing || phase_ == LifecyclePhase::Ended)
        ;  // the window goes: nothing starts
    else
        takeCheck(check, steps);
    return steps;
}

Lifecycle::Steps Lifecycle::closeRequested() const {
    if (closeWaits_ || phase_ == LifecyclePhase::Closing || phase_ == LifecyclePhase::Ended)
        return {};
    return {{LifecycleStep::AskCanClose}};
}

Lifecycle::Steps Lifecycle::closeAccepted(bool productBound) {
    switch (phase_) {
    case LifecyclePhase::Resetting:
        // Remembered, not refused: an owner asks once and a user clicks once.
        closeWaits_ = true;
        resetWaits_ = false;
        return {};
    case LifecyclePhase::Checking:  // no product yet, unless one was bound some other way
    case LifecyclePhase::Running:
        if (productBound) {
            beforeWorker_ = phase_;
            awaitedBeforeWorker_ = awaitedCheck_;
            phase_ = LifecyclePhase::Closing;
            return {{LifecycleStep::StartCloseWorker}};
        }
        break;
    case LifecyclePhase::Closing:
    case LifecyclePhase::Ended:
        return {};
    }
    phase_ = LifecyclePhase::Ended;
    return {{LifecycleStep::DestroyWindow}};
}

bool Lifecycle::closeWorkerDone(bool stopped, Steps& steps) {
    if (phase_ != LifecyclePhase::Closing)
        return false;
    if (stopped) {
        phase_ = LifecyclePhase::Ended;
        steps.push_back({LifecycleStep::DestroyWindow});
    } else {
        phase_ = beforeWorker_;  // nothing was stopped: the window stays
    }
    return true;
}

void Lifecycle::runEnded() {
    phase_ = LifecyclePhase::Ended;
    resetWaits_ = false;
    closeWaits_ = false;
    heldChecks_.clear();
}

void Lifecycle::workerNotStarted() {
    if (phase_ != LifecyclePhase::Resetting && phase_ != LifecyclePhase::Closing)
        return;
    phase_ = beforeWorker_;
    awaitedCheck_ = awaitedBeforeWorker_;
    resetWaits_ = false;
}
