// The run's lifecycle machine, driven by event sequences: what phase each
// sequence leaves, which steps the main thread is told to take, and whether
// the product may be called at the probes along the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lifecycle.h"

namespace {

using Phase = LifecyclePhase;
using Step = LifecycleStep;

// One event of a sequence, and what the machine answers to it.
struct Event {
    enum Kind {
        Reset,            // the running product's delegate asks for a reset
        OwnerReset,       // an owner's doReset
        ResetDone,        // the reset worker reports: number, the check it started (0: failed)
        CheckDone,        // the update-check-done message of check `number`
        Started,          // qmStart returned
        EndRun,           // the evaluation ended the run with exit code `number`
        Close,            // WM_CLOSE
        CloseAccepted,    // the product answered canClose with yes
        CloseWorkerDone,
        CheckWaitEnded,   // the bound of a close's wait for the check elapsed
        WorkerNotStarted,
        CheckStarted,     // check `number` is handed to qmUpdateSystem
        CheckCallReturned,  // qmUpdateSystem returned
        RunEnded,         // the window went
        Probe,            // may the product be called now, and may the main loop end
    } kind;
    std::string text;
    int number = 0;
};

Event reset(const std::string& text) { return {Event::Reset, text}; }
Event ownerReset(const std::string& text) { return {Event::OwnerReset, text}; }
Event resetDone(int check) { return {Event::ResetDone, "", check}; }
Event checkDone(int check) { return {Event::CheckDone, "", check}; }
Event started() { return {Event::Started, ""}; }
Event endRun(int exitCode) { return {Event::EndRun, "", exitCode}; }
Event close() { return {Event::Close, ""}; }
Event closeAccepted() { return {Event::CloseAccepted, ""}; }
Event closeWorkerDone() { return {Event::CloseWorkerDone, ""}; }
Event checkWaitEnded() { return {Event::CheckWaitEnded, ""}; }
Event workerNotStarted() { return {Event::WorkerNotStarted, ""}; }
Event runEnded() { return {Event::RunEnded, ""}; }
Event checkStarted(int check) { return {Event::CheckStarted, "", check}; }
Event checkCallReturned() { return {Event::CheckCallReturned, ""}; }
Event probe() { return {Event::Probe, ""}; }

// What came out of the whole sequence, in order: the answers to requests,
// the steps (with the texts and numbers they carry) and the probes.
std::vector<std::string> drive(Lifecycle& machine, const std::vector<Event>& events) {
    static const char* const answers[] = {"started", "waits", "replaces", "refused"};
    static const char* const ownerAnswers[] = {"now", "held", "replaces", "refused"};
    static const char* const steps[] = {"startReset", "evaluate", "stale", "passOwnerReset", "askCanClose",
                                        "startClose", "awaitCheck", "release", "destroy", "quit"};
    std::vector<std::string> out;
    auto note = [&](const Lifecycle::Steps& taken) {
        for (const LifecycleAction& action : taken) {
            std::string line = steps[static_cast<int>(action.step)];
            if (action.step == Step::StartResetWorker)
                line += " " + machine.resetText();
            if (action.step == Step::PassOwnerReset)
                line += " " + machine.ownerResetText();
            if (action.step == Step::EvaluateCheck || action.step == Step::IgnoreStaleCheck ||
                action.step == Step::ReleaseCheck)
                line += " " + std::to_string(action.check);
            if (action.step == Step::IgnoreStaleCheck)
                line += "/" + std::to_string(action.awaited);
            if (action.step == Step::Quit)
                line += " " + std::to_string(machine.exitCode());
            out.push_back(line);
        }
    };
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Reset: {
            const Lifecycle::ResetAnswer answer = machine.resetRequested(event.text);
            out.push_back(std::string("reset ") + answers[static_cast<int>(answer)]);
            if (answer == Lifecycle::ResetAnswer::Started)
                out.push_back("startReset " + machine.resetText());
            break;
        }
        case Event::OwnerReset: {
            const Lifecycle::OwnerResetAnswer answer = machine.ownerResetRequested(event.text);
            out.push_back(std::string("doReset ") + ownerAnswers[static_cast<int>(answer)]);
            break;
        }
        case Event::ResetDone: note(machine.resetFinished(static_cast<unsigned>(event.number))); break;
        case Event::CheckDone: note(machine.checkDone(static_cast<unsigned>(event.number))); break;
        case Event::Started: note(machine.productStarted()); break;
        case Event::EndRun: note(machine.endRun(event.number)); break;
        case Event::Close: note(machine.closeRequested()); break;
        case Event::CloseAccepted: note(machine.closeAccepted()); break;
        case Event::CloseWorkerDone: {
            Lifecycle::Steps taken;
            if (!machine.closeWorkerDone(taken))
                out.push_back("not expected");
            note(taken);
            break;
        }
        case Event::CheckWaitEnded: note(machine.checkWaitEnded()); break;
        case Event::WorkerNotStarted: note(machine.workerNotStarted()); break;
        case Event::RunEnded: machine.runEnded(); break;
        case Event::CheckStarted: machine.checkStarted(static_cast<unsigned>(event.number)); break;
        case Event::CheckCallReturned: note(machine.checkCallReturned()); break;
        case Event::Probe:
            out.push_back(std::string(machine.productMayBeCalled() ? "calls" : "no calls") +
                          (machine.ended() ? ", loop ends " + std::to_string(machine.exitCode()) : ""));
            break;
        }
    }
    return out;
}

struct LifecycleCase {
    const char* name;
    std::vector<Event> events;  // after start-up's check 1 was handed to qmUpdateSystem, which returned
    std::vector<std::string> steps;
    Phase phase;
};

const LifecycleCase kCases[] = {
    // The ordinary run: check, start, a reset through the product's own check, close.
    {"StartUpStartsTheProductOnce", {probe(), checkDone(1), probe(), started(), probe(), checkDone(1)},
     {"no calls", "evaluate 1", "no calls", "calls", "stale 1/0"}, Phase::Started},
    {"ACompletionOfAnotherCheckIsStale", {checkDone(7), checkDone(1)},
     {"stale 7/1", "evaluate 1"}, Phase::Starting},
    {"AResetRestartsThroughItsOwnCheck",
     {checkDone(1), started(), reset("-scene 2"), checkDone(2), resetDone(2), started(), probe()},
     {"evaluate 1", "reset started", "startReset -scene 2", "evaluate 2", "calls"}, Phase::Started},
    {"ALateCompletionOfTheOldCheckIsStale",
     {checkDone(1), started(), reset("-scene 2"), resetDone(2), checkDone(1), checkDone(2)},
     {"evaluate 1", "reset started", "startReset -scene 2", "stale 1/2", "evaluate 2"}, Phase::Starting},
    {"HeldCompletionsOfTheOldCheckAreStale",
     {checkDone(1), started(), reset("-scene 2"), checkDone(1), checkDone(2), resetDone(2)},
     {"evaluate 1", "reset started", "startReset -scene 2", "stale 1/2", "evaluate 2"}, Phase::Starting},
    {"ACloseStopsTheRunningProduct",
     {checkDone(1), started(), close(), closeAccepted(), closeWorkerDone(), probe()},
     {"evaluate 1", "askCanClose", "startClose", "destroy", "no calls, loop ends 0"}, Phase::Ended},

    // 1. Nothing calls a product whose stop began: not the owner's doReset,
    // not the window, not a second close; the stopping product's requests
    // are the caller's to pass by.
    {"AProductStoppingForAResetIsNotCalled",
     {checkDone(1), started(), reset("a"), probe(), ownerReset("b"), close(), probe()},
     {"evaluate 1", "reset started", "startReset a", "no calls", "doReset held", "no calls"}, Phase::Resetting},
    {"AProductStoppingForACloseIsNotCalled",
     {checkDone(1), started(), close(), closeAccepted(), probe(), ownerReset("x"), close(), reset("y"),
      closeWorkerDone(), probe()},
     {"evaluate 1", "askCanClose", "startClose", "no calls", "doReset refused", "reset refused", "destroy",
      "no calls, loop ends 0"},
     Phase::Ended},

    // 2. An owner's doReset is never answered 1 and lost: held during the
    // check and during a reset, handed to the next product; the latest wins.
    {"AnOwnersDoResetDuringTheCheckGoesToTheStartedProduct",
     {ownerReset("a"), checkDone(1), started()},
     {"doReset held", "evaluate 1", "passOwnerReset a"}, Phase::Started},
    {"AnOwnersBurstDuringAResetEndsWithTheLatest",
     {checkDone(1), started(), ownerReset("a"), reset("a"), ownerReset("b"), ownerReset("c"), checkDone(2),
      resetDone(2), started(), reset("c"), resetDone(3), checkDone(3), started()},
     {"evaluate 1", "doReset now", "reset started", "startReset a", "doReset held", "doReset replaces",
      "evaluate 2", "passOwnerReset c", "reset started", "startReset c", "evaluate 3"},
     Phase::Started},
    {"ABurstOfTheProductRunsOneResetAtATimeAndTheLatestWaitingWins",
     {checkDone(1), started(), reset("a"), checkDone(2), resetDone(2), reset("b"), reset("c"), started(),
      checkDone(3), resetDone(3), started()},
     {"evaluate 1", "reset started", "startReset a", "evaluate 2", "reset waits", "reset replaces",
      "startReset c", "evaluate 3"},
     Phase::Started},

    // 3. Nothing but qmInit/qmIsFullScreen before qmStart returned: the
    // owner's requests and a close wait for its end.
    {"NothingIsCalledWhileTheProductStarts",
     {checkDone(1), probe(), ownerReset("x"), close(), probe(), started(), closeWorkerDone()},
     {"evaluate 1", "no calls", "doReset held", "no calls", "startClose", "destroy"}, Phase::Ended},
    {"AResetAskedForInsideQmStartFollowsItsEnd",
     {checkDone(1), reset("a"), probe(), started()},
     {"evaluate 1", "reset waits", "no calls", "startReset a"}, Phase::Resetting},

    // 4. A failed start ends the run after its boxes, with -1.
    {"AFailedStartEndsTheRunWithMinusOne",
     {checkDone(1), endRun(-1), close(), ownerReset("x"), probe()},
     {"evaluate 1", "quit -1", "doReset refused", "no calls, loop ends -1"}, Phase::Ended},

    // 5. The check is awaited before qmUpdateSystem has it: a completion made
    // inside that call is taken once it returned, not lost as stale.
    {"ACompletionInsideQmUpdateSystemIsTakenOnceItReturned",
     {checkStarted(2), checkDone(2), probe(), checkCallReturned(), checkCallReturned(), checkDone(2)},
     {"no calls", "evaluate 2", "stale 2/0"}, Phase::Starting},
    {"ACloseWhileQmUpdateSystemRunsWaitsForItsReturn",
     {checkStarted(2), checkDone(2), close(), checkCallReturned()},
     {"awaitCheck", "release 2", "destroy"}, Phase::Ended},
    // The worker of a waiting reset that cannot start: the product that
    // runs goes on, and a close still stops it.
    {"AResetWorkerThatDidNotStartLeavesTheProductRunning",
     {checkDone(1), reset("a"), started(), workerNotStarted(), probe(), close(), closeAccepted()},
     {"evaluate 1", "reset waits", "startReset a", "calls", "askCanClose", "startClose"}, Phase::Closing},
    {"AResetWorkerThatDidNotStartHandsOnTheHeldDoReset",
     {checkDone(1), started(), reset("a"), ownerReset("b"), workerNotStarted()},
     {"evaluate 1", "reset started", "startReset a", "doReset held", "passOwnerReset b"}, Phase::Started},
    {"ACloseWorkerThatDidNotStartKeepsTheProduct",
     {checkDone(1), started(), close(), closeAccepted(), workerNotStarted(), close()},
     {"evaluate 1", "askCanClose", "startClose", "askCanClose"}, Phase::Started},

    // 6. The main loop ends only once the run has ended.
    {"TheLoopGoesOnWhileTheProductRuns",
     {probe(), checkDone(1), started(), probe(), reset("a"), probe()},
     {"no calls", "evaluate 1", "calls", "reset started", "startReset a", "no calls"}, Phase::Resetting},

    // 7. A close during the check waits for its completion and releases it,
    // bounded; also the close remembered during a reset.
    {"ACloseDuringTheCheckWaitsForItsCompletion",
     {close(), probe(), checkDone(1), probe()},
     {"awaitCheck", "no calls", "release 1", "destroy", "no calls, loop ends 0"}, Phase::Ended},
    {"ACloseWaitsForTheCheckBoundedly",
     {close(), checkWaitEnded(), checkDone(1), probe()},
     {"awaitCheck", "destroy", "no calls, loop ends 0"}, Phase::Ended},
    {"ACloseDuringAResetWaitsForItsCheck",
     {checkDone(1), started(), reset("x"), close(), ownerReset("y"), resetDone(2), checkDone(2)},
     {"evaluate 1", "reset started", "startReset x", "doReset refused", "awaitCheck", "release 2", "destroy"},
     Phase::Ended},
    {"ACloseDuringAResetWithItsCheckAlreadyDone",
     {checkDone(1), started(), reset("x"), close(), checkDone(2), resetDone(2)},
     {"evaluate 1", "reset started", "startReset x", "release 2", "destroy"}, Phase::Ended},
    {"ACloseDropsWhatWaited",
     {checkDone(1), reset("a"), ownerReset("b"), close(), started(), closeWorkerDone()},
     {"evaluate 1", "reset waits", "doReset held", "startClose", "destroy"}, Phase::Ended},
    {"ARememberedCloseIsNotAskedAgain", {checkDone(1), started(), reset("x"), close(), close()},
     {"evaluate 1", "reset started", "startReset x"}, Phase::Resetting},

    // 8. An ending update outcome keeps its exit code, also when a close
    // and the window's end follow.
    {"AnEndingUpdateOutcomeKeepsMinusOne",
     {checkDone(1), endRun(-1), close(), closeAccepted(), runEnded(), probe()},
     {"evaluate 1", "quit -1", "no calls, loop ends -1"}, Phase::Ended},
    {"ASuccessfulUpdaterHandOffEndsWithZero",
     {checkDone(1), endRun(0), probe()},
     {"evaluate 1", "quit 0", "no calls, loop ends 0"}, Phase::Ended},

    // Failed resets and forged reports.
    {"AFailedResetQuitsAndDropsWhatWaited",
     {checkDone(1), started(), reset("x"), ownerReset("y"), resetDone(0), ownerReset("z"), close()},
     {"evaluate 1", "reset started", "startReset x", "doReset held", "quit 0", "doReset refused"}, Phase::Ended},
    {"AFailedResetQuitsEvenWithACloseRemembered",
     {checkDone(1), started(), reset("x"), close(), resetDone(0)},
     {"evaluate 1", "reset started", "startReset x", "quit 0"}, Phase::Ended},
    {"ForgedReportsOfWorkersAreNotExpected", {checkDone(1), started(), resetDone(5), closeWorkerDone(), started()},
     {"evaluate 1", "not expected"}, Phase::Started},
    {"AfterTheWindowWentNothingStarts",
     {checkDone(1), started(), reset("x"), runEnded(), checkDone(2), resetDone(2), ownerReset("z"), close()},
     {"evaluate 1", "reset started", "startReset x", "doReset refused"}, Phase::Ended},
};

class LifecycleTable : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleTable, StepsAndPhase) {
    const LifecycleCase& c = GetParam();
    Lifecycle machine;
    machine.checkStarted(1);
    machine.checkCallReturned();
    EXPECT_EQ(c.steps, drive(machine, c.events));
    EXPECT_EQ(static_cast<int>(c.phase), static_cast<int>(machine.phase()));
}

INSTANTIATE_TEST_SUITE_P(Sequences, LifecycleTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

}  // namespace
