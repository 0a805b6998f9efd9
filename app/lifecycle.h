#pragma once
// The run's lifecycle: one state machine, owned by the main thread. The
// workers (close, reset) only do the blocking product work and report back
// by message; the main thread feeds each event to the machine and carries
// out the steps it answers with. No other thread reads or changes it.
//
// Portable (no Win32): the table test drives it natively.
#include <string>
#include <vector>

enum class LifecyclePhase {
    Checking,   // the update check runs: no product yet (start-up, or after a reset)
    Running,    // the check was evaluated: the product runs (or its start failed)
    Resetting,  // the reset worker stops the product, reloads it and starts its check
    Closing,    // the close worker stops the product; the window goes when it is done
    Ended,      // the window goes or a reset failed: nothing starts any more
};

// What the main thread does next, in order.
enum class LifecycleStep {
    StartResetWorker,   // with resetText()
    EvaluateCheck,      // the check it waited for is done: the update outcome, the product start
    IgnoreStaleCheck,   // logged at Warning level: a completion of another (or no) check
    CarryOutClose,      // the close remembered during the reset: closeAccepted() now
    AskCanClose,        // the product may refuse; then closeAccepted()
    StartCloseWorker,   // qmStop on the close worker
    DestroyWindow,      // at once, without stopping anything
    Quit,               // the main loop ends with exit code 0 (a failed reset)
};

struct LifecycleAction {
    LifecycleStep step;
    unsigned check = 0;    // EvaluateCheck, IgnoreStaleCheck: the completion's check
    unsigned awaited = 0;  // IgnoreStaleCheck: the check awaited then (0: none)

    bool operator==(const LifecycleAction& other) const {
        return step == other.step && check == other.check && awaited == other.awaited;
    }
};

class Lifecycle {
public:
    using Steps = std::vector<LifecycleAction>;

    // A reset request, in arrival order. Starts the reset worker, or lets
    // the request wait for the running reset (a newer one replaces a waiting
    // one), or refuses it once the host is closing or a reset failed.
    enum class ResetAnswer { Started, Waits, ReplacesWaiting, Refused };
    ResetAnswer resetRequested(const std::string& text);

    // The reset worker is done. `check` is the number of the update check
    // its initialize started, 0 when the reset failed.
    Steps resetFinished(unsigned check);

    // Start-up's initialize started update check `check`.
    void checkStarted(unsigned check);

    // The update-check-done message of check `check` arrived.
    Steps checkDone(unsigned check);

    // WM_CLOSE: whether to ask the product (AskCanClose) or nothing at all
    // (a close is already under way or remembered, or the run ended).
    Steps closeRequested() const;
    // The product let the close go ahead; `productBound` says whether there
    // is a qmStop to call (without one the window goes at once). A close
    // during a reset is remembered and a waiting reset dropped.
    Steps closeAccepted(bool productBound);

    // The close worker is done; `stopped` says whether it called qmStop.
    // False when no close worker was expected (a forged message).
    bool closeWorkerDone(bool stopped, Steps& steps);

    // A worker thread could not be started: the work is not done and the
    // run goes on as before it was asked for (a reset is dropped, the window
    // of a close stays open).
    void workerNotStarted();

    // The main loop ended (the window went, or a quit message came from
    // elsewhere): nothing starts any more, and the report of a reset still
    // running only lets it end.
    void runEnded();

    LifecyclePhase phase() const { return phase_; }
    // The text of the reset to start with StartResetWorker.
    const std::string& resetText() const { return resetText_; }
    bool closeWaits() const { return closeWaits_; }
    bool resetWaits() const { return resetWaits_; }
    // The check whose completion starts the product; 0 when none is awaited.
    unsigned awaitedCheck() const { return awaitedCheck_; }

private:
    void takeCheck(unsigned check, Steps& steps);

    LifecyclePhase phase_ = LifecyclePhase::Checking;
    LifecyclePhase beforeWorker_ = LifecyclePhase::Checking;  // for a worker that did not start
    unsigned awaitedBeforeWorker_ = 0;
    std::string resetText_;             // of the reset started last, or the one waiting
    bool resetWaits_ = false;           // a request waits for the running reset
    bool closeWaits_ = false;           // a close was accepted while a reset ran
    unsigned awaitedCheck_ = 0;
    std::vector<unsigned> heldChecks_;  // completions that came while a reset ran
};
