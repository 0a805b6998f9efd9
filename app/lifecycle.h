#pragma once
// The run's lifecycle: one state machine, owned by the main thread. It alone
// decides whether the product may be called now (only while it is Started),
// and every request of the owner, the user and the product becomes one of
// its events with an explicit answer. The workers (close, reset) only do the
// blocking product work and report back by message; the main thread feeds
// each event to the machine and carries out the steps it answers with. No
// other thread reads or changes it.
//
// Portable (no Win32): the table test drives it natively.
#include <string>
#include <vector>

enum class LifecyclePhase {
    Checking,   // the update check runs, with the library loaded for it: no product yet
    Starting,   // the check is evaluated and the product initialised and started (until qmStart returned)
    Started,    // qmStart returned and no stop began: the one phase in which the product is called
    Resetting,  // the reset worker stops the product, reloads it and starts its check
    Closing,    // the close worker stops the product; the window goes when it is done
    Ended,      // nothing is called or started any more: the main loop ends with exitCode()
};

// What the main thread does next, in order.
enum class LifecycleStep {
    StartResetWorker,       // with resetText(); the product's stop is handed to it
    EvaluateCheck,          // the check it waited for is done: the update outcome, the product start
    IgnoreStaleCheck,       // logged at Warning level: a completion of another (or no) check
    PassOwnerReset,         // qmReset with ownerResetText(), held for the product that now started
    AskCanClose,            // the product may refuse; then closeAccepted()
    StartCloseWorker,       // qmStop on the close worker
    AwaitCheckBeforeClose,  // a close waits for the running check: start its bound (checkWaitEnded)
    ReleaseCheck,           // the awaited check is done during a close: collect and release it only
    DestroyWindow,          // at once, without stopping anything
    Quit,                   // the main loop ends with exitCode()
};

struct LifecycleAction {
    LifecycleStep step;
    unsigned check = 0;    // EvaluateCheck, IgnoreStaleCheck, ReleaseCheck: the completion's check
    unsigned awaited = 0;  // IgnoreStaleCheck: the check awaited then (0: none)

    bool operator==(const LifecycleAction& other) const {
        return step == other.step && check == other.check && awaited == other.awaited;
    }
};

class Lifecycle {
public:
    using Steps = std::vector<LifecycleAction>;

    // Whether the product may be called now: window events, loop operations
    // and owner requests reach it only while this is true.
    bool productMayBeCalled() const { return phase_ == LifecyclePhase::Started; }

    // An owner's doReset. Passed to qmReset now while the product runs;
    // held (the latest replaces an earlier one) while the check runs, the
    // product starts or a reset runs, and handed to the product once its
    // qmStart returned; refused (answered 0) once the host is closing.
    enum class OwnerResetAnswer { PassNow, Held, ReplacesHeld, Refused };
    OwnerResetAnswer ownerResetRequested(const std::string& text);

    // A reset the running product asked for through its delegate (the
    // caller passes by those of earlier starts). Starts the reset worker
    // while the product runs, or lets it wait (a newer one replaces a
    // waiting one) until the next product has started, or refuses it once
    // the host is closing.
    enum class ResetAnswer { Started, Waits, ReplacesWaiting, Refused };
    ResetAnswer resetRequested(const std::string& text);

    // The reset worker is done. `check` is the number of the update check
    // its initialize started, 0 when the reset failed.
    Steps resetFinished(unsigned check);

    // Update check `check` is about to be handed to the product's
    // qmUpdateSystem (start-up, on the main thread): its completion starts
    // the product, once that call returned (the library is in use until
    // then, also when the product completes the check inside it).
    void checkStarted(unsigned check);
    // qmUpdateSystem returned: a completion that came meanwhile is taken now.
    Steps checkCallReturned();

    // The update-check-done message of check `check` arrived.
    Steps checkDone(unsigned check);

    // The evaluation started the product: its qmStart returned.
    Steps productStarted();
    // The evaluation ended the run (an update outcome, a failed start).
    Steps endRun(int exitCode);

    // WM_CLOSE: ask the product while it runs (AskCanClose), otherwise the
    // close is accepted at once; nothing when a close is under way or
    // remembered, or the run ended.
    Steps closeRequested();
    // The product let the close go ahead. While it runs, it is stopped on
    // the close worker; during the check, the start or a reset the close is
    // remembered (and a reset that waited is dropped): it follows the check
    // (which is released, not evaluated) or the start.
    Steps closeAccepted();
    // The bound of AwaitCheckBeforeClose elapsed: the window goes without
    // waiting for the check any longer.
    Steps checkWaitEnded();

    // The close worker is done. False when no close worker was expected (a
    // forged message).
    bool closeWorkerDone(Steps& steps);

    // A worker thread could not be started: the work is not done and the
    // product runs on (a reset is dropped, the window of a close stays open).
    Steps workerNotStarted();

    // The main loop ended, or the window went: nothing starts any more.
    void runEnded();

    LifecyclePhase phase() const { return phase_; }
    bool ended() const { return phase_ == LifecyclePhase::Ended; }
    int exitCode() const { return exitCode_; }
    // The text of the reset to start with StartResetWorker.
    const std::string& resetText() const { return resetText_; }
    // The text of the owner's doReset to pass with PassOwnerReset.
    const std::string& ownerResetText() const { return ownerResetText_; }
    bool closeWaits() const { return closeWaits_; }
    bool resetWaits() const { return resetWaits_; }
    // The check whose completion starts the product; 0 when none is awaited.
    unsigned awaitedCheck() const { return awaitedCheck_; }

private:
    bool closing() const;
    void takeCheck(unsigned check, Steps& steps);
    void end(int exitCode);

    LifecyclePhase phase_ = LifecyclePhase::Checking;
    int exitCode_ = 0;
    std::string resetText_;             // of the reset started last, or the one waiting
    std::string ownerResetText_;        // of the owner's doReset held, or passed last
    bool resetWaits_ = false;           // a product's request waits for the next start
    bool ownerResetHeld_ = false;       // an owner's doReset waits for the next start
    bool closeWaits_ = false;           // a close was accepted during the check, the start or a reset
    unsigned awaitedCheck_ = 0;
    bool checkCalling_ = false;         // start-up's qmUpdateSystem has not returned yet
    std::vector<unsigned> heldChecks_;  // completions that came while a reset ran or qmUpdateSystem did
};
