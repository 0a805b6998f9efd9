/*
 * Carries out the lifecycle state machine: each event method checks phase_ and the pending flags,
 * changes phase, and appends the steps the main thread performs in order. Requests that arrive
 * outside Started are remembered (one owner doReset, one product reset, one close), and
 * productStarted releases them. The private end() is the only way into Ended, and it reports and
 * drops whatever was remembered.
 */
#include "lifecycle.h"

bool Lifecycle::closing() const {
    // A remembered close counts as closing even while phase_ is still Checking, Starting or
    // Resetting, so new requests are refused from the moment it is accepted.
    return closeWaits_ || phase_ == LifecyclePhase::Closing || phase_ == LifecyclePhase::Ended;
}

bool Lifecycle::refusesOwnerReset() const {
    return closing() || phase_ == LifecyclePhase::Stopped;
}

// What waited for the next start will not get one.
void Lifecycle::dropWaiting(Steps& steps) {
    // Each remembered request becomes a drop step before its flag is cleared; the stored texts are
    // read only while their flag is set.
    if (ownerResetHeld_)
        steps.push_back({LifecycleStep::DropOwnerReset, 0, 0, ownerResetText_});
    if (resetWaits_)
        steps.push_back({LifecycleStep::DropReset, 0, 0, waitingText_});
    ownerResetHeld_ = false;
    resetWaits_ = false;
}

void Lifecycle::end(int exitCode, Steps& steps) {
    dropWaiting(steps);
    phase_ = LifecyclePhase::Ended;
    exitCode_ = exitCode;
    closeWaits_ = false;
    // Once the phase is Ended, checkDone drops every later completion without a step.
    awaitedCheck_ = 0;
}

Lifecycle::OwnerResetAnswer Lifecycle::ownerResetRequested(const std::string& text, Steps& steps) {
    if (refusesOwnerReset())
        return OwnerResetAnswer::Refused;
    // Only a running product gets the text now; in Checking, Starting or Resetting it is held
    // until productStarted.
    if (phase_ == LifecyclePhase::Started) {
        steps.push_back({LifecycleStep::PassOwnerReset, 0, 0, text});
        return OwnerResetAnswer::PassNow;
    }
    // A second request while one is held overwrites its text; the answer tells the caller which
    // happened.
    const bool replaces = ownerResetHeld_;
    ownerResetHeld_ = true;
    ownerResetText_ = text;
    return replaces ? OwnerResetAnswer::ReplacesHeld : OwnerResetAnswer::Held;
}

Lifecycle::ResetAnswer Lifecycle::resetRequested(const std::string& text, Steps& steps) {
    if (closing() || phase_ == LifecyclePhase::Stopped)
        return ResetAnswer::Refused;
    if (phase_ != LifecyclePhase::Started) {
        const bool replaces = resetWaits_;
        resetWaits_ = true;
        waitingText_ = text;
        return replaces ? ResetAnswer::ReplacesWaiting : ResetAnswer::Waits;
    }
    // Stored, not passed on: RestartProduct carries it once stopFinished reports the stop done.
    restartText_ = text;
    phase_ = LifecyclePhase::Resetting;
    steps.push_back({LifecycleStep::StopProduct});
    return ResetAnswer::Started;
}

void Lifecycle::productStoppedItself() {
    if (phase_ == LifecyclePhase::Started)
        phase_ = LifecyclePhase::Stopped;
}

bool Lifecycle::stopFinished(Steps& steps) {
    // A close of a running product, or one remembered during the reset, ends the run here, so no
    // RestartProduct follows.
    if (phase_ == LifecyclePhase::Closing || (phase_ == LifecyclePhase::Resetting && closeWaits_)) {
        // A close during the reset: the product is stopped, nothing new is loaded.
        end(0, steps);
        steps.push_back({LifecycleStep::DestroyWindow});
        return true;
    }
    if (phase_ != LifecyclePhase::Resetting)
        return false;
    steps.push_back({LifecycleStep::RestartProduct, 0, 0, restartText_});
    return true;
}

Lifecycle::Steps Lifecycle::restartFinished(unsigned check) {
    Steps steps;
    if (phase_ != LifecyclePhase::Resetting)
        return steps;
    // Check 0 means the restart failed; the run ends and the main loop quits with exit code 0.
    if (check == 0) {
        // The user was told; nothing waits behind a failed reset.
        end(0, steps);
        steps.push_back({LifecycleStep::Quit});
        return steps;
    }
    phase_ = LifecyclePhase::Checking;
    awaitedCheck_ = check;
    return steps;
}

void Lifecycle::checkStarted(unsigned check) {
    // Replaces the awaited number, so only the completion of the latest handed-over check is
    // taken.
    if (phase_ == LifecyclePhase::Checking)
        awaitedCheck_ = check;
}

void Lifecycle::takeCheck(unsigned check, Steps& steps) {
    // Example: awaiting 7, a completion for 6 yields IgnoreStaleCheck with check 6 and awaited 7,
    // and nothing else changes.
    if (phase_ != LifecyclePhase::Checking || awaitedCheck_ == 0 || check != awaitedCheck_) {
        steps.push_back({LifecycleStep::IgnoreStaleCheck, check, awaitedCheck_});
        return;
    }
    awaitedCheck_ = 0;
    if (closeWaits_) {
        // The check's library goes with the window, after its outcome was taken.
        end(0, steps);
        steps.push_back({LifecycleStep::ReleaseCheck, check});
        steps.push_back({LifecycleStep::DestroyWindow});
        return;
    }
    phase_ = LifecyclePhase::Starting;
    steps.push_back({LifecycleStep::EvaluateCheck, check});
}

Lifecycle::Steps Lifecycle::checkDone(unsigned check) {
    Steps steps;
    if (phase_ != LifecyclePhase::Ended)
        takeCheck(check, steps);
    return steps;
}

Lifecycle::Steps Lifecycle::productStarted() {
    Steps steps;
    if (phase_ != LifecyclePhase::Starting)
        return steps;
    phase_ = LifecyclePhase::Started;
    // A remembered close outranks a waiting reset, which outranks a held doReset; each start acts
    // on only one of them.
    if (closeWaits_) {
        closeWaits_ = false;
        phase_ = LifecyclePhase::Closing;
        steps.push_back({LifecycleStep::StopProduct});
    } else if (resetWaits_) {
        // The owner's held text, if any, waits on for the product after this reset.
        resetWaits_ = false;
        restartText_ = waitingText_;
        phase_ = LifecyclePhase::Resetting;
        steps.push_back({LifecycleStep::StopProduct});
    } else if (ownerResetHeld_) {
        ownerResetHeld_ = false;
        steps.push_back({LifecycleStep::PassOwnerReset, 0, 0, ownerResetText_});
    }
    return steps;
}

Lifecycle::Steps Lifecycle::endRun(int exitCode) {
    Steps steps;
    if (phase_ == LifecyclePhase::Ended)
        return steps;
    end(exitCode, steps);
    steps.push_back({LifecycleStep::Quit});
    return steps;
}

Lifecycle::Steps Lifecycle::closeRequested() {
    if (closing())
        return {};
    if (phase_ == LifecyclePhase::Started)
        return {{LifecycleStep::AskCanClose}};
    return closeAccepted();  // no product to ask
}

Lifecycle::Steps Lifecycle::closeAccepted() {
    Steps steps;
    if (closing())
        return steps;
    if (phase_ == LifecyclePhase::Started || phase_ == LifecyclePhase::Stopped) {
        phase_ = LifecyclePhase::Closing;
        steps.push_back({LifecycleStep::StopProduct});
        return steps;
    }
    // Remembered, not refused: an owner asks once and a user clicks once.
    dropWaiting(steps);
    closeWaits_ = true;
    // Only the check gets a bounded wait; a close during Starting or Resetting waits for
    // productStarted or stopFinished instead.
    if (phase_ == LifecyclePhase::Checking)
        steps.push_back({LifecycleStep::AwaitCheckBeforeClose});
    return steps;
}

Lifecycle::Steps Lifecycle::checkWaitEnded() {
    Steps steps;
    // Only a close still waiting on the check ends the run this way; once the check came, the
    // bound does nothing.
    if (phase_ != LifecyclePhase::Checking || !closeWaits_)
        return steps;
    end(0, steps);
    steps.push_back({LifecycleStep::DestroyWindow});
    return steps;
}

Lifecycle::Steps Lifecycle::workerNotStarted() {
    Steps steps;
    if (phase_ != LifecyclePhase::Resetting && phase_ != LifecyclePhase::Closing)
        return steps;
    // Only a running product is stopped; it runs on.
    phase_ = LifecyclePhase::Started;
    closeWaits_ = false;
    if (ownerResetHeld_) {
        ownerResetHeld_ = false;
        steps.push_back({LifecycleStep::PassOwnerReset, 0, 0, ownerResetText_});
    }
    return steps;
}

Lifecycle::Steps Lifecycle::sessionEnding() {
    Steps steps;
    // Decided before end(), which sets phase_ to Ended.
    const bool runs = phase_ == LifecyclePhase::Started || phase_ == LifecyclePhase::Stopped;
    if (phase_ != LifecyclePhase::Ended)
        end(0, steps);
    if (runs)
        steps.push_back({LifecycleStep::StopProduct});
    return steps;
}

Lifecycle::Steps Lifecycle::runEnded() {
    Steps steps;
    if (phase_ != LifecyclePhase::Ended)
        end(exitCode_, steps);
    return steps;
}
