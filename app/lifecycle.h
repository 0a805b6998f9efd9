#pragma once
// The run's lifecycle: one state machine, owned by the main thread. It alone
// decides whether the product may be called now (only while it is Started),
// and every request of the owner, the user and the product becomes one of
// its events with an explicit answer. The main thread feeds it one event at
// a time, never while a product call is on its stack, and carries out the
// steps it answers with; the stop worker only calls qmStop. No other thread
// reads or changes it.
//
// Portable (no Win32): the table test drives it natively.
#include <string>
#include <vector>

enum class LifecyclePhase {
    Checking,   // the update check runs, with the library loaded for it: no product yet
    Starting,   // the check is evaluated and the product initialised and started (until qmStart returned)
    Started,    // qmStart returned and no stop began: the one phase in which the product is called
    Stopped,    // the product said it stopped on its own: nothing is called but qmStop at the close
    Resetting,  // the stop worker stops the product; then it is loaded again with new parameters
    Closing,    // the stop worker stops the product; the window goes when it is done
    Ended,      // nothing is called or started any more: the main loop ends with exitCode()
};

// What the main thread does next, in order.
enum class LifecycleStep {
    StopProduct,            // the stop begins: the delegate is no longer active, qmStop runs on the stop worker
    RestartProduct,         // with `text`: new parameters, the library loaded again and its check started
    EvaluateCheck,          // the check it waited for is done: the update outcome, the product start
    IgnoreStaleCheck,       // logged at Warning level: a completion of another (or no) check
    PassOwnerReset,         // qmReset with `text`, a copy no later doReset changes
    AskCanClose,            // the product may refuse; then closeAccepted()
    AwaitCheckBeforeClose,  // a close waits for the running check: start its bound (checkWaitEnded)
    ReleaseCheck,           // the awaited check is done during a close: collect and release it only
    DestroyWindow,          // without stopping anything (the product stopped, or never started)
    Quit,                   // the run has ended with exitCode(): the main loop ends
    DropOwnerReset,         // logged at Warning level: a held doReset with `text` the run will not pass on
    DropReset,              // logged at Warning level: a waiting reset to `text` the run will not start
};

struct LifecycleAction {
    LifecycleStep step;
    unsigned check = 0;    // EvaluateCheck, IgnoreStaleCheck, ReleaseCheck: the completion's check
    unsigned awaited = 0;  // IgnoreStaleCheck: the check awaited then (0: none)
    std::string text{};    // RestartProduct, PassOwnerReset, DropOwnerReset, DropReset

    bool operator==(const LifecycleAction& other) const {
        return step == other.step && check == other.check && awaited == other.awaited && text == other.text;
    }
};

class Lifecycle {
public:
    using Steps = std::vector<LifecycleAction>;

    // Whether the product may be called now: window events, loop operations
    // and owner requests reach it only while this is true.
    bool productMayBeCalled() const { return phase_ == LifecyclePhase::Started; }

    // Whether an owner's doReset would be refused now (answered 0).
    bool refusesOwnerReset() const;

    // An owner's doReset. Passed to qmReset now while the product runs;
    // held (the latest replaces an earlier one) while the check runs or a
    // reset runs, and handed to the product once its qmStart returned;
    // refused once the host is closing or the product has stopped.
    enum class OwnerResetAnswer { PassNow, Held, ReplacesHeld, Refused };
    OwnerResetAnswer ownerResetRequested(const std::string& text, Steps& steps);

    // A reset the running product asked for (its delegate was active when
    // it asked). Stops the product while it runs, or lets it wait (a newer
    // one replaces a waiting one) until the next product has started, or
    // refuses it once the host is closing or the product has stopped.
    enum class ResetAnswer { Started, Waits, ReplacesWaiting, Refused };
    ResetAnswer resetRequested(const std::string& text, Steps& steps);

    // The running product called productStopped on its own: it is called
    // no more, but its qmStop when the window closes.
    void productStoppedItself();

    // The stop worker is done: qmStop returned. False when no stop was
    // under way (the run ended meanwhile).
    bool stopFinished(Steps& steps);
    // RestartProduct is done: `check` is the update check it started, 0
    // when the reset failed (told to the user).
    Steps restartFinished(unsigned check);

    // Update check `check` was handed to the product's qmUpdateSystem (or
    // completed by the host itself): its completion starts the product.
    void checkStarted(unsigned check);
    // The completion of check `check` came.
    Steps checkDone(unsigned check);

    // The evaluation started the product: its qmStart returned. What waited
    // for the start follows: a close, else a reset, else a held doReset.
    Steps productStarted();
    // The evaluation ended the run (an update outcome, a failed start).
    Steps endRun(int exitCode);

    // WM_CLOSE, or the product's quit: ask the product while it runs
    // (AskCanClose), otherwise the close is accepted at once; nothing when
    // a close is under way or remembered, or the run ended.
    Steps closeRequested();
    // The close goes ahead. A product that runs (or stopped on its own) is
    // stopped on the stop worker; during the check or a reset the close is
    // remembered, and a held doReset or a waiting reset is dropped: it
    // follows the check (which is released, not evaluated) or the product's
    // stop (no new product is loaded).
    Steps closeAccepted();
    // The bound of AwaitCheckBeforeClose elapsed: the window goes without
    // waiting for the check any longer.
    Steps checkWaitEnded();

    // The stop worker could not be started: the stop is not done and the
    // product runs on (a reset is dropped, the window of a close stays open).
    Steps workerNotStarted();

    // The session ends (log-off, shut-down): the run ends at once, and a
    // product that runs is stopped (StopProduct); the caller waits for that
    // stop, bounded, before the session takes the process.
    Steps sessionEnding();

    // The window went, or the main loop ended: nothing starts any more.
    Steps runEnded();

    LifecyclePhase phase() const { return phase_; }
    bool ended() const { return phase_ == LifecyclePhase::Ended; }
    int exitCode() const { return exitCode_; }
    bool closeWaits() const { return closeWaits_; }
    // The check whose completion starts the product; 0 when none is awaited.
    unsigned awaitedCheck() const { return awaitedCheck_; }

private:
    bool closing() const;
    void dropWaiting(Steps& steps);
    void end(int exitCode, Steps& steps);
    void takeCheck(unsigned check, Steps& steps);

    LifecyclePhase phase_ = LifecyclePhase::Checking;
    int exitCode_ = 0;
    std::string restartText_;     // of the reset under way
    std::string waitingText_;     // of the product's reset that waits
    std::string ownerResetText_;  // of the owner's doReset held
    bool resetWaits_ = false;     // a product's request waits for the next start
    bool ownerResetHeld_ = false; // an owner's doReset waits for the next start
    bool closeWaits_ = false;     // a close was accepted during the check or a reset
    unsigned awaitedCheck_ = 0;
};
