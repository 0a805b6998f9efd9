// The run's lifecycle machine, driven by event sequences: what phase each
// sequence leaves and which steps the main thread is told to take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lifecycle.h"

namespace {

using Phase = LifecyclePhase;
using Step = LifecycleStep;
using Answer = Lifecycle::ResetAnswer;

// One event of a sequence, and what the machine answers to it.
struct Event {
    enum Kind { Reset, ResetDone, CheckDone, Close, CloseAccepted, CloseWorkerDone, WorkerNotStarted, RunEnded } kind;
    std::string text;        // Reset
    unsigned number = 0;     // ResetDone: the check started (0: failed); CheckDone: the check
    bool flag = true;        // CloseAccepted: qmStop bound; CloseWorkerDone: stopped
};

Event reset(const std::string& text) { return {Event::Reset, text}; }
Event resetDone(unsigned check) { return {Event::ResetDone, "", check}; }
Event checkDone(unsigned check) { return {Event::CheckDone, "", check}; }
Event close() { return {Event::Close, ""}; }
Event closeAccepted(bool bound = true) { return {Event::CloseAccepted, "", 0, bound}; }
Event closeWorkerDone(bool stopped = true) { return {Event::CloseWorkerDone, "", 0, stopped}; }
Event workerNotStarted() { return {Event::WorkerNotStarted, ""}; }
Event runEnded() { return {Event::RunEnded, ""}; }

// What came out of the whole sequence, in order: the reset answers, the
// steps (StartResetWorker with the text it starts with) and the phase.
std::vector<std::string> drive(Lifecycle& machine, const std::vector<Event>& events) {
    static const char* const answers[] = {"started", "waits", "replaces", "refused"};
    static const char* const steps[] = {"startReset",  "evaluate", "stale",   "closeAfterReset",
                                        "askCanClose", "startClose", "destroy", "quit"};
    std::vector<std::string> out;
    auto note = [&](const Lifecycle::Steps& taken) {
        for (const LifecycleAction& action : taken) {
            std::string line = steps[static_cast<int>(action.step)];
            if (action.step == Step::StartResetWorker)
                line += " " + machine.resetText();
            if (action.step == Step::EvaluateCheck || action.step == Step::IgnoreStaleCheck)
                line += " " + std::to_string(action.check);
            if (action.step == Step::IgnoreStaleCheck)
                line += "/" + std::to_string(action.awaited);
            out.push_back(line);
        }
    };
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Reset: {
            const Answer answer = machine.resetRequested(event.text);
            out.push_back(std::string("reset ") + answers[static_cast<int>(answer)]);
            if (answer == Answer::Started)
                out.push_back("startReset " + machine.resetText());
            break;
        }
        case Event::ResetDone: note(machine.resetFinished(event.number)); break;
        case Event::CheckDone: note(machine.checkDone(event.number)); break;
        case Event::Close: note(machine.closeRequested()); break;
        case Event::CloseAccepted: note(machine.closeAccepted(event.flag)); break;
        case Event::CloseWorkerDone: {
            Lifecycle::Steps taken;
            if (!machine.closeWorkerDone(event.flag, taken))
                out.push_back("not expected");
            note(taken);
            break;
        }
        case Event::WorkerNotStarted: machine.workerNotStarted(); break;
        case Event::RunEnded: machine.runEnded(); break;
        }
    }
    return out;
}

struct LifecycleCase {
    const char* name;
    std::vector<Event> events;  // after start-up's check 1 was started
    std::vector<std::string> steps;
    Phase phase;
};

const LifecycleCase kCases[] = {
    {"StartUpStartsTheProductOnce", {checkDone(1), checkDone(1)},
     {"evaluate 1", "stale 1/0"}, Phase::Running},
    {"ACompletionOfAnotherCheckIsStale", {checkDone(7), checkDone(1)},
     {"stale 7/1", "evaluate 1"}, Phase::Running},
    {"AResetRestartsThroughItsOwnCheck", {checkDone(1), reset("-scene 2"), checkDone(2), resetDone(2)},
     {"evaluate 1", "reset started", "startReset -scene 2", "evaluate 2"}, Phase::Running},
    {"ALateCompletionOfTheOldCheckIsStale", {reset("-scene 2"), resetDone(2), checkDone(1), checkDone(2)},
     {"reset started", "startReset -scene 2", "stale 1/2", "evaluate 2"}, Phase::Running},
    {"HeldCompletionsOfTheOldCheckAreStale", {reset("-scene 2"), checkDone(1), checkDone(2), resetDone(2)},
     {"reset started", "startReset -scene 2", "stale 1/2", "evaluate 2"}, Phase::Running},
    {"ABurstRunsOneResetAtATimeAndTheLatestWins",
     {checkDone(1), reset("a"), reset("b"), reset("c"), reset("d"), checkDone(2), resetDone(2), checkDone(3),
      resetDone(3)},
     {"evaluate 1", "reset started", "startReset a", "reset waits", "reset replaces", "reset replaces",
      "stale 2/0", "startReset d", "evaluate 3"},
     Phase::Running},
    {"CloseDuringResetWaitsThenStopsTheRestartedProduct",
     {checkDone(1), reset("x"), close(), closeAccepted(), reset("y"), checkDone(2), resetDone(2), closeAccepted(),
      closeWorkerDone()},
     {"evaluate 1", "reset started", "startReset x", "askCanClose", "reset refused", "evaluate 2",
      "closeAfterReset", "startClose", "destroy"},
     Phase::Ended},
    {"CloseDuringResetDropsTheWaitingReset",
     {checkDone(1), reset("x"), reset("y"), close(), closeAccepted(), checkDone(2), resetDone(2)},
     {"evaluate 1", "reset started", "startReset x", "reset waits", "askCanClose", "evaluate 2", "closeAfterReset"},
     Phase::Running},
    {"CloseAfterResetWhileTheNewCheckRunsDestroysAtOnce",
     {checkDone(1), reset("x"), close(), closeAccepted(), resetDone(2), closeAccepted(false), checkDone(2)},
     {"evaluate 1", "reset started", "startReset x", "askCanClose", "closeAfterReset", "destroy"}, Phase::Ended},
    {"CloseAfterCloseIsNotAskedAgain",
     {checkDone(1), close(), closeAccepted(), close(), reset("z"), closeWorkerDone()},
     {"evaluate 1", "askCanClose", "startClose", "reset refused", "destroy"}, Phase::Ended},
    {"ARememberedCloseIsNotAskedAgain", {checkDone(1), reset("x"), close(), closeAccepted(), close()},
     {"evaluate 1", "reset started", "startReset x", "askCanClose"}, Phase::Resetting},
    {"CloseDuringTheCheckDestroysAtOnce", {close(), closeAccepted(false), checkDone(1)},
     {"askCanClose", "destroy"}, Phase::Ended},
    {"CloseWithoutQmStopDestroysAtOnce", {checkDone(1), close(), closeAccepted(false)},
     {"evaluate 1", "askCanClose", "destroy"}, Phase::Ended},
    {"AFailedResetQuitsAndDropsWhatWaited",
     {checkDone(1), reset("x"), reset("y"), resetDone(0), reset("z"), close()},
     {"evaluate 1", "reset started", "startReset x", "reset waits", "quit", "reset refused"}, Phase::Ended},
    {"AFailedResetQuitsEvenWithACloseRemembered",
     {checkDone(1), reset("x"), close(), closeAccepted(), resetDone(0)},
     {"evaluate 1", "reset started", "startReset x", "askCanClose", "quit"}, Phase::Ended},
    {"ForgedCompletionsOfWorkersAreNotExpected", {checkDone(1), resetDone(5), closeWorkerDone()},
     {"evaluate 1", "not expected"}, Phase::Running},
    {"ACloseWorkerThatStoppedNothingLeavesTheWindow",
     {checkDone(1), close(), closeAccepted(), closeWorkerDone(false), close()},
     {"evaluate 1", "askCanClose", "startClose", "askCanClose"}, Phase::Running},
    {"AResetWorkerThatDidNotStartLeavesTheRunAsItWas",
     {checkDone(1), reset("x"), workerNotStarted(), reset("y")},
     {"evaluate 1", "reset started", "startReset x", "reset started", "startReset y"}, Phase::Resetting},
    {"AResetWorkerThatDidNotStartDuringTheCheckKeepsItsCheck",
     {reset("x"), workerNotStarted(), checkDone(1)},
     {"reset started", "startReset x", "evaluate 1"}, Phase::Running},
    {"ACloseWorkerThatDidNotStartKeepsTheProduct",
     {checkDone(1), close(), closeAccepted(), workerNotStarted(), close()},
     {"evaluate 1", "askCanClose", "startClose", "askCanClose"}, Phase::Running},
    {"AfterTheLoopEndedAResetsReportStartsNothing",
     {checkDone(1), reset("x"), reset("y"), runEnded(), checkDone(2), resetDone(2), reset("z"), close()},
     {"evaluate 1", "reset started", "startReset x", "reset waits", "reset refused"}, Phase::Ended},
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
