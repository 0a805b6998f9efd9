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
        StoppedItself,    // the running product calls productStopped on its own
        StopDone,         // the stop worker's qmStop returned
        Restarted,        // RestartProduct is done: number, the check it started (0: failed)
        CheckDone,        // the completion of check `number`
        Started,          // qmStart returned
        EndRun,           // the evaluation ended the run with exit code `number`
        Close,            // WM_CLOSE, or the product's quit
        CloseAccepted,    // the product answered canClose with yes
        CheckWaitEnded,   // the bound of a close's wait for the check elapsed
        WorkerNotStarted,
        SessionEnding,    // WM_ENDSESSION
        RunEnded,         // the window went
        Probe,            // may the product be called now, and may the main loop end
    } kind;
    std::string text;
    int number = 0;
};

Event reset(const std::string& text) { return {Event::Reset, text}; }
Event ownerReset(const std::string& text) { return {Event::OwnerReset, text}; }
Event stoppedItself() { return {Event::StoppedItself, ""}; }
Event stopDone() { return {Event::StopDone, ""}; }
Event restarted(int check) { return {Event::Restarted, "", check}; }
Event checkDone(int check) { return {Event::CheckDone, "", check}; }
Event started() { return {Event::Started, ""}; }
Event endRun(int exitCode) { return {Event::EndRun, "", exitCode}; }
Event close() { return {Event::Close, ""}; }
Event closeAccepted() { return {Event::CloseAccepted, ""}; }
Event checkWaitEnded() { return {Event::CheckWaitEnded, ""}; }
Event workerNotStarted() { return {Event::WorkerNotStarted, ""}; }
Event sessionEnding() { return {Event::SessionEnding, ""}; }
Event runEnded() { return {Event::RunEnded, ""}; }
Event probe() { return {Event::Probe, ""}; }

// What came out of the whole sequence, in order: the answers to requests,
// the steps (with the texts and numbers they carry) and the probes.
std::vector<std::string> drive(Lifecycle& machine, const std::vector<Event>& events) {
    static const char* const answers[] = {"started", "waits", "replaces", "refused"};
    static const char* const ownerAnswers[] = {"now", "held", "replaces", "refused"};
    static const char* const steps[] = {"stop",    "restart", "evaluate", "stale",   "passOwnerReset", "askCanClose",
                                        "awaitCheck", "release", "destroy", "quit", "dropDoReset",    "dropReset"};
    std::vector<std::string> out;
    auto note = [&](const Lifecycle::Steps& taken) {
        for (const LifecycleAction& action : taken) {
            std::string line = steps[static_cast<int>(action.step)];
            if (!action.text.empty())
                line += " " + action.text;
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
        Lifecycle::Steps taken;
        switch (event.kind) {
        case Event::Reset:
            out.push_back(std::string("reset ") + answers[static_cast<int>(machine.resetRequested(event.text, taken))]);
            note(taken);
            break;
        case Event::OwnerReset:
            out.push_back(std::string("doReset ") +
                          ownerAnswers[static_cast<int>(machine.ownerResetRequested(event.text, taken))]);
            note(taken);
            break;
        case Event::StoppedItself: machine.productStoppedItself(); break;
        case Event::StopDone:
            if (!machine.stopFinished(taken))
                out.push_back("not expected");
            note(taken);
            break;
        case Event::Restarted: note(machine.restartFinished(static_cast<unsigned>(event.number))); break;
        case Event::CheckDone: note(machine.checkDone(static_cast<unsigned>(event.number))); break;
        case Event::Started: note(machine.productStarted()); break;
        case Event::EndRun: note(machine.endRun(event.number)); break;
        case Event::Close: note(machine.closeRequested()); break;
        case Event::CloseAccepted: note(machine.closeAccepted()); break;
        case Event::CheckWaitEnded: note(machine.checkWaitEnded()); break;
        case Event::WorkerNotStarted: note(machine.workerNotStarted()); break;
        case Event::SessionEnding: note(machine.sessionEnding()); break;
        case Event::RunEnded: note(machine.runEnded()); break;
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
    std::vector<Event> events;  // after start-up's check 1 was handed to qmUpdateSystem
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
     {checkDone(1), started(), reset("-scene 2"), stopDone(), restarted(2), checkDone(2), started(), probe()},
     {"evaluate 1", "reset started", "stop", "restart -scene 2", "evaluate 2", "calls"}, Phase::Started},
    {"ALateCompletionOfTheOldCheckIsStale",
     {checkDone(1), started(), reset("-scene 2"), checkDone(1), stopDone(), restarted(2), checkDone(1), checkDone(2)},
     {"evaluate 1", "reset started", "stop", "stale 1/0", "restart -scene 2", "stale 1/2", "evaluate 2"},
     Phase::Starting},
    {"ACloseStopsTheRunningProduct",
     {checkDone(1), started(), close(), closeAccepted(), stopDone(), probe()},
     {"evaluate 1", "askCanClose", "stop", "destroy", "no calls, loop ends 0"}, Phase::Ended},

    // Nothing calls a product whose stop began: not the owner's doReset,
    // not the window, not a second close.
    {"AProductStoppingForAResetIsNotCalled",
     {checkDone(1), started(), reset("a"), probe(), ownerReset("b"), probe()},
     {"evaluate 1", "reset started", "stop", "no calls", "doReset held", "no calls"}, Phase::Resetting},
    {"AProductStoppingForACloseIsNotCalled",
     {checkDone(1), started(), close(), closeAccepted(), probe(), ownerReset("x"), close(), reset("y"), stopDone(),
      probe()},
     {"evaluate 1", "askCanClose", "stop", "no calls", "doReset refused", "reset refused", "destroy",
      "no calls, loop ends 0"},
     Phase::Ended},

    // An owner's doReset is never answered 1 and lost: held during the
    // check and during a reset, handed to the next product; the latest wins.
    {"AnOwnersDoResetDuringTheCheckGoesToTheStartedProduct",
     {ownerReset("a"), checkDone(1), started()},
     {"doReset held", "evaluate 1", "passOwnerReset a"}, Phase::Started},
    {"AnOwnersBurstDuringAResetEndsWithTheLatest",
     {checkDone(1), started(), ownerReset("a"), reset("a"), ownerReset("b"), ownerReset("c"), stopDone(),
      restarted(2), checkDone(2), started(), reset("c"), stopDone(), restarted(3), checkDone(3), started()},
     {"evaluate 1", "doReset now", "passOwnerReset a", "reset started", "stop", "doReset held",
      "doReset replaces", "restart a", "evaluate 2", "passOwnerReset c", "reset started", "stop", "restart c",
      "evaluate 3"},
     Phase::Started},
    // The reset under way keeps its text; the latest waiting one runs next.
    {"ABurstOfTheProductRunsOneResetAtATimeAndTheLatestWaitingWins",
     {checkDone(1), started(), reset("a"), reset("b"), reset("c"), stopDone(), restarted(2), checkDone(2), started(),
      stopDone(), restarted(3), checkDone(3), started()},
     {"evaluate 1", "reset started", "stop", "reset waits", "reset replaces", "restart a", "evaluate 2", "stop",
      "restart c", "evaluate 3"},
     Phase::Started},

    // Nothing but qmInit/qmIsFullScreen before qmStart returned: the
    // owner's requests and a close wait for its end.
    {"NothingIsCalledWhileTheProductStarts",
     {checkDone(1), probe(), ownerReset("x"), close(), probe(), started(), stopDone()},
     {"evaluate 1", "no calls", "doReset held", "dropDoReset x", "no calls", "stop", "destroy"}, Phase::Ended},
    {"AResetAskedForInsideQmStartFollowsItsEnd",
     {checkDone(1), reset("a"), probe(), started(), stopDone()},
     {"evaluate 1", "reset waits", "no calls", "stop", "restart a"}, Phase::Resetting},

    // A quit made after a reset counts: the run ends once the product
    // has stopped, and nothing is loaded again.
    {"AQuitAfterAResetEndsTheRunOnceTheProductStopped",
     {checkDone(1), started(), reset("a"), close(), stopDone(), probe()},
     {"evaluate 1", "reset started", "stop", "destroy", "no calls, loop ends 0"}, Phase::Ended},

    // A failed start ends the run after its boxes, with -1; a doReset held
    // for it is dropped, and said so.
    {"AFailedStartEndsTheRunWithMinusOne",
     {checkDone(1), endRun(-1), close(), ownerReset("x"), probe()},
     {"evaluate 1", "quit -1", "doReset refused", "no calls, loop ends -1"}, Phase::Ended},
    {"ADoResetHeldWhenAnUpdateOutcomeEndsTheRunIsDropped",
     {ownerReset("a"), checkDone(1), endRun(-1)},
     {"doReset held", "evaluate 1", "dropDoReset a", "quit -1"}, Phase::Ended},

    // The stop worker that cannot start: the product that runs goes on,
    // and a close still stops it.
    {"AStopWorkerThatDidNotStartLeavesTheProductRunning",
     {checkDone(1), reset("a"), started(), workerNotStarted(), probe(), close(), closeAccepted()},
     {"evaluate 1", "reset waits", "stop", "calls", "askCanClose", "stop"}, Phase::Closing},
    {"AStopWorkerThatDidNotStartHandsOnTheHeldDoReset",
     {checkDone(1), started(), reset("a"), ownerReset("b"), workerNotStarted()},
     {"evaluate 1", "reset started", "stop", "doReset held", "passOwnerReset b"}, Phase::Started},
    {"ACloseWorkerThatDidNotStartKeepsTheProduct",
     {checkDone(1), started(), close(), closeAccepted(), workerNotStarted(), close()},
     {"evaluate 1", "askCanClose", "stop", "askCanClose"}, Phase::Started},

    // The main loop ends only once the run has ended.
    {"TheLoopGoesOnWhileTheProductRuns",
     {probe(), checkDone(1), started(), probe(), reset("a"), probe()},
     {"no calls", "evaluate 1", "calls", "reset started", "stop", "no calls"}, Phase::Resetting},

    // A close during the check waits for its completion and releases it,
    // bounded; a close during a reset needs no new product at all.
    {"ACloseDuringTheCheckWaitsForItsCompletion",
     {close(), probe(), checkDone(1), probe()},
     {"awaitCheck", "no calls", "release 1", "destroy", "no calls, loop ends 0"}, Phase::Ended},
    {"ACloseWaitsForTheCheckBoundedly",
     {close(), checkWaitEnded(), checkDone(1), probe()},
     {"awaitCheck", "destroy", "no calls, loop ends 0"}, Phase::Ended},
    {"ACloseDuringAResetStopsTheProductAndLoadsNothing",
     {checkDone(1), started(), reset("x"), ownerReset("y"), close(), ownerReset("z"), stopDone(), checkDone(2),
      probe()},
     {"evaluate 1", "reset started", "stop", "doReset held", "dropDoReset y", "doReset refused", "destroy",
      "no calls, loop ends 0"},
     Phase::Ended},
    {"ACloseDuringTheResetsCheckWaitsForIt",
     {checkDone(1), started(), reset("x"), stopDone(), restarted(2), close(), checkDone(2)},
     {"evaluate 1", "reset started", "stop", "restart x", "awaitCheck", "release 2", "destroy"}, Phase::Ended},
    {"ACloseDropsWhatWaited",
     {checkDone(1), reset("a"), ownerReset("b"), close(), started(), stopDone()},
     {"evaluate 1", "reset waits", "doReset held", "dropDoReset b", "dropReset a", "stop", "destroy"},
     Phase::Ended},
    {"ARememberedCloseIsNotAskedAgain", {checkDone(1), started(), reset("x"), close(), close()},
     {"evaluate 1", "reset started", "stop"}, Phase::Resetting},

    // An ending update outcome keeps its exit code, also when a close
    // and the window's end follow.
    {"AnEndingUpdateOutcomeKeepsMinusOne",
     {checkDone(1), endRun(-1), close(), closeAccepted(), runEnded(), probe()},
     {"evaluate 1", "quit -1", "no calls, loop ends -1"}, Phase::Ended},
    {"ASuccessfulUpdaterHandOffEndsWithZero",
     {checkDone(1), endRun(0), probe()},
     {"evaluate 1", "quit 0", "no calls, loop ends 0"}, Phase::Ended},

    // A product that stopped on its own is called no more: no canClose,
    // no doReset, no reset of its own; its qmStop still comes at the close.
    {"AProductThatStoppedItselfIsCalledNoMoreButForItsStop",
     {checkDone(1), started(), stoppedItself(), probe(), ownerReset("x"), reset("y"), close(), stopDone(), probe()},
     {"evaluate 1", "no calls", "doReset refused", "reset refused", "stop", "destroy", "no calls, loop ends 0"},
     Phase::Ended},

    // The end of the session stops a product that runs, and nothing else.
    {"TheSessionEndStopsARunningProduct",
     {checkDone(1), started(), sessionEnding(), probe(), stopDone(), ownerReset("x")},
     {"evaluate 1", "stop", "no calls, loop ends 0", "not expected", "doReset refused"}, Phase::Ended},
    {"TheSessionEndDuringTheCheckStopsNothing",
     {ownerReset("a"), sessionEnding(), checkDone(1), probe()},
     {"doReset held", "dropDoReset a", "no calls, loop ends 0"}, Phase::Ended},
    {"TheSessionEndDuringAStopWaitsForNoOtherStop",
     {checkDone(1), started(), close(), closeAccepted(), sessionEnding(), stopDone()},
     {"evaluate 1", "askCanClose", "stop", "not expected"}, Phase::Ended},

    // Failed resets and reports nobody waited for.
    {"AFailedResetQuitsAndDropsWhatWaited",
     {checkDone(1), started(), reset("x"), ownerReset("y"), stopDone(), restarted(0), ownerReset("z"), close()},
     {"evaluate 1", "reset started", "stop", "doReset held", "restart x", "dropDoReset y", "quit 0",
      "doReset refused"},
     Phase::Ended},
    {"AStopReportWithNoStopUnderWayIsNotExpected", {checkDone(1), started(), stopDone(), restarted(5), started()},
     {"evaluate 1", "not expected"}, Phase::Started},
    {"AfterTheWindowWentNothingStarts",
     {checkDone(1), started(), reset("x"), ownerReset("y"), runEnded(), stopDone(), checkDone(2), ownerReset("z"),
      close()},
     {"evaluate 1", "reset started", "stop", "doReset held", "dropDoReset y", "not expected", "doReset refused"},
     Phase::Ended},
};

class LifecycleTable : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleTable, StepsAndPhase) {
    const LifecycleCase& c = GetParam();
    Lifecycle machine;
    machine.checkStarted(1);
    EXPECT_EQ(c.steps, drive(machine, c.events));
    EXPECT_EQ(static_cast<int>(c.phase), static_cast<int>(machine.phase()));
}

INSTANTIATE_TEST_SUITE_P(Sequences, LifecycleTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

}  // namespace
