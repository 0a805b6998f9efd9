#include "lifecycle.h"

bool Lifecycle::closing() const {
    return closeWaits_ || phase_ == LifecyclePhase::Closing || phase_ == LifecyclePhase::Ended;
}

void Lifecycle::end(int exitCode) {
    phase_ = LifecyclePhase::Ended;
    exitCode_ = exitCode;
    resetWaits_ = false;
    ownerResetHeld_ = false;
    closeWaits_ = false;
    awaitedCheck_ = 0;
    checkCalling_ = false;
    heldChecks_.clear();
}

Lifecycle::OwnerResetAnswer Lifecycle::ownerResetRequested(const std::string& text) {
    if (closing())
        return OwnerResetAnswer::Refused;
    ownerResetText_ = text;
    if (phase_ == LifecyclePhase::Started)
        return OwnerResetAnswer::PassNow;
    const bool replaces = ownerResetHeld_;
    ownerResetHeld_ = true;
    return replaces ? OwnerResetAnswer::ReplacesHeld : OwnerResetAnswer::Held;
}

Lifecycle::ResetAnswer Lifecycle::resetRequested(const std::string& text) {
    if (closing())
        return ResetAnswer::Refused;
    resetText_ = text;
    if (phase_ != LifecyclePhase::Started) {
        const bool replaces = resetWaits_;
        resetWaits_ = true;
        return replaces ? ResetAnswer::ReplacesWaiting : ResetAnswer::Waits;
    }
    phase_ = LifecyclePhase::Resetting;
    return ResetAnswer::Started;
}

Lifecycle::Steps Lifecycle::resetFinished(unsigned check) {
    Steps steps;
    if (phase_ != LifecyclePhase::Resetting)
        return steps;
    if (check == 0) {
        // The worker told the user; nothing waits behind a failed reset.
        end(0);
        steps.push_back({LifecycleStep::Quit});
        return steps;
    }
    phase_ = LifecyclePhase::Checking;
    awaitedCheck_ = check;
    std::vector<unsigned> held;
    held.swap(heldChecks_);
    for (unsigned completed : held)
        takeCheck(completed, steps);
    if (closeWaits_ && phase_ == LifecyclePhase::Checking)
        steps.push_back({LifecycleStep::AwaitCheckBeforeClose});
    return steps;
}

void Lifecycle::checkStarted(unsigned check) {
    awaitedCheck_ = check;
    checkCalling_ = true;
}

Lifecycle::Steps Lifecycle::checkCallReturned() {
    Steps steps;
    if (!checkCalling_)
        return steps;
    checkCalling_ = false;
    std::vector<unsigned> held;
    held.swap(heldChecks_);
    for (unsigned completed : held)
        takeCheck(completed, steps);
    return steps;
}

void Lifecycle::takeCheck(unsigned check, Steps& steps) {
    if (phase_ != LifecyclePhase::Checking || awaitedCheck_ == 0 || check != awaitedCheck_) {
        steps.push_back({LifecycleStep::IgnoreStaleCheck, check, awaitedCheck_});
        return;
    }
    awaitedCheck_ = 0;
    if (closeWaits_) {
        // The check's library goes with the window, after its outcome was taken.
        end(0);
        steps.push_back({LifecycleStep::ReleaseCheck, check});
        steps.push_back({LifecycleStep::DestroyWindow});
        return;
    }
    phase_ = LifecyclePhase::Starting;
    steps.push_back({LifecycleStep::EvaluateCheck, check});
}

Lifecycle::Steps Lifecycle::checkDone(unsigned check) {
    Steps steps;
    if (phase_ == LifecyclePhase::Resetting || checkCalling_)
        heldChecks_.push_back(check);  // judged once the reset or qmUpdateSystem is done
    else if (phase_ != LifecyclePhase::Closing && phase_ != LifecyclePhase::Ended)
        takeCheck(check, steps);
    return steps;
}

Lifecycle::Steps Lifecycle::productStarted() {
    Steps steps;
    if (phase_ != LifecyclePhase::Starting)
        return steps;
    phase_ = LifecyclePhase::Started;
    if (closeWaits_) {
        closeWaits_ = false;
        phase_ = LifecyclePhase::Closing;
        steps.push_back({LifecycleStep::StartCloseWorker});
    } else if (resetWaits_) {
        // The owner's held text, if any, waits on for the product after this reset.
        resetWaits_ = false;
        phase_ = LifecyclePhase::Resetting;
        steps.push_back({LifecycleStep::StartResetWorker});
    } else if (ownerResetHeld_) {
        ownerResetHeld_ = false;
        steps.push_back({LifecycleStep::PassOwnerReset});
    }
    return steps;
}

Lifecycle::Steps Lifecycle::endRun(int exitCode) {
    if (phase_ == LifecyclePhase::Ended)
        return {};
    end(exitCode);
    return {{LifecycleStep::Quit}};
}

Lifecycle::Steps Lifecycle::closeRequested() {
    if (closing())
        return {};
    if (phase_ == LifecyclePhase::Started)
        return {{LifecycleStep::AskCanClose}};
    return closeAccepted();  // no product to ask
}

Lifecycle::Steps Lifecycle::closeAccepted() {
    if (closing())
        return {};
    if (phase_ == LifecyclePhase::Started) {
        phase_ = LifecyclePhase::Closing;
        return {{LifecycleStep::StartCloseWorker}};
    }
    // Remembered, not refused: an owner asks once and a user clicks once.
    closeWaits_ = true;
    resetWaits_ = false;
    ownerResetHeld_ = false;
    if (phase_ == LifecyclePhase::Checking)
        return {{LifecycleStep::AwaitCheckBeforeClose}};
    return {};
}

Lifecycle::Steps Lifecycle::checkWaitEnded() {
    if (phase_ != LifecyclePhase::Checking || !closeWaits_)
        return {};
    end(0);
    return {{LifecycleStep::DestroyWindow}};
}

bool Lifecycle::closeWorkerDone(Steps& steps) {
    if (phase_ != LifecyclePhase::Closing)
        return false;
    end(0);
    steps.push_back({LifecycleStep::DestroyWindow});
    return true;
}

Lifecycle::Steps Lifecycle::workerNotStarted() {
    Steps steps;
    if (phase_ != LifecyclePhase::Resetting && phase_ != LifecyclePhase::Closing)
        return steps;
    // Only a running product starts a worker; it runs on.
    phase_ = LifecyclePhase::Started;
    if (ownerResetHeld_) {
        ownerResetHeld_ = false;
        steps.push_back({LifecycleStep::PassOwnerReset});
    }
    return steps;
}

void Lifecycle::runEnded() {
    if (phase_ != LifecyclePhase::Ended)
        end(exitCode_);
}
