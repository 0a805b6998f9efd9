// qmcheck's rules judged on host runs written down by hand: each row is a
// run as the tracer would record it, and the verdict and evidence the rule
// must give. The end-to-end test shows one broken library per rule; these
// tables show each way a rule can fail, and what it must let pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules.h"

namespace {

constexpr DWORD kCrashed = 0xC0000005;
constexpr DWORD kKilled = 0xDEAD;

// A run of `starts` product starts, delegates 1, 2, ...; `stopped` of them
// (from the first) saw their qmStop return.
ScenarioRun runOf(int starts, int stopped) {
    ScenarioRun run;
    for (int i = 1; i <= starts; ++i) {
        ProductStart start;
        start.delegate = static_cast<DWORD>(i);
        start.returned = true;
        start.loop = 0x1000;
        run.trace.starts.push_back(start);
    }
    for (int i = 1; i <= stopped; ++i)
        run.trace.stops.push_back(StopCheck{i, {}});
    run.trace.exited = true;
    return run;
}

void delegateCalls(ScenarioRun& run, DWORD delegate, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        run.trace.delegateCalls.push_back(DelegateCall{name, delegate, 7, 0});
}

RuleResult resultOf(const ScenarioRun& run, const std::string& rule) {
    for (const RuleResult& result : checkRun(run, CheckLimits()))
        if (result.rule == rule)
            return result;
    return {rule, Verdict::NotApplicable, "(not reported)"};
}

struct RuleCase {
    const char* name;
    ScenarioRun run;
    Verdict verdict;
    const char* evidence;  // a part of it
};

void expectVerdicts(const char* rule, const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RuleResult result = resultOf(c.run, rule);
        EXPECT_EQ(static_cast<int>(c.verdict), static_cast<int>(result.verdict)) << result.evidence;
        EXPECT_NE(std::string::npos, result.evidence.find(c.evidence)) << result.evidence;
    }
}

// One start, stopped, that reported as a product should: ready, then stopped.
ScenarioRun keptOrder() {
    ScenarioRun run = runOf(1, 1);
    delegateCalls(run, 1, {"productReady", "productStopped"});
    run.states = {6, 1, 9, 0};
    return run;
}

TEST(QmCheckRules, StateOrder) {
    std::vector<RuleCase> cases;
    cases.push_back({"KeptOrder", keptOrder(), Verdict::Pass, "states: 6 1 9 0"});
    {
        ScenarioRun run = keptOrder();
        run.trace.delegateCalls.pop_back();
        cases.push_back({"NeverStopped", run, Verdict::Fail, "product start 1: productStopped called 0 times"});
    }
    {
        ScenarioRun run = keptOrder();
        delegateCalls(run, 1, {"productStopped"});
        cases.push_back({"StoppedTwice", run, Verdict::Fail, "product start 1: productStopped called 2 times"});
    }
    for (const char* late : {"productReady", "quit"}) {
        ScenarioRun run = keptOrder();
        delegateCalls(run, 1, {late});
        cases.push_back({late, run, Verdict::Fail,
                         late == std::string("quit") ? "product start 1 reported quit after productStopped"
                                                     : "product start 1 reported productReady after productStopped"});
    }
    {
        // The second start's delegate is another; its own count is judged.
        ScenarioRun run = runOf(2, 2);
        delegateCalls(run, 1, {"productReady", "productStopped"});
        delegateCalls(run, 2, {"productReady"});
        run.states = {6, 1, 9, 6, 1, 0};
        cases.push_back({"SecondStartNeverStopped", run, Verdict::Fail, "product start 2: productStopped called 0"});
    }
    {
        // A start whose qmStop never returned is not held to it.
        ScenarioRun run = runOf(2, 1);
        delegateCalls(run, 1, {"productReady", "productStopped"});
        delegateCalls(run, 2, {"productReady"});
        run.trace.exitCode = kCrashed;
        run.states = {6, 1, 9, 6, 1};
        cases.push_back({"LastStartStillRunning", run, Verdict::Pass, "states: 6 1 9 6 1"});
    }
    {
        ScenarioRun run = keptOrder();
        run.states = {1, 9, 0};
        cases.push_back({"FirstReportNotSix", run, Verdict::Fail, "the first report is not 6; states: 1 9 0"});
    }
    {
        ScenarioRun run = keptOrder();
        run.states = {6, 1, 9};
        cases.push_back({"NormalEndWithoutZero", run, Verdict::Fail, "the last report of a run that ended is not 0"});
    }
    {
        ScenarioRun run = keptOrder();
        run.states = {6, 1, 9};
        run.trace.exitCode = kCrashed;
        cases.push_back({"CrashNeedsNoZero", run, Verdict::Pass, "states: 6 1 9"});
    }
    {
        ScenarioRun run = runOf(0, 0);
        run.states = {6, 0};
        cases.push_back({"NeverStarted", run, Verdict::NotApplicable, "the product never started; states: 6 0"});
    }
    expectVerdicts("state-order", cases);
}

TEST(QmCheckRules, HostEnds) {
    std::vector<RuleCase> cases;
    cases.push_back({"EndedByItself", keptOrder(), Verdict::Pass, "exit code 0"});
    {
        ScenarioRun run = keptOrder();
        run.killed = true;
        run.trace.exitCode = kKilled;
        cases.push_back({"Killed", run, Verdict::Fail, "did not end after the close requests and was killed"});
    }
    {
        ScenarioRun run = keptOrder();
        run.trace.exitCode = kCrashed;
        cases.push_back({"CrashedOnItsOwn", run, Verdict::Fail,
                         "the host ended with exit code 0xc0000005 while no call into the library ran"});
    }
    {
        ScenarioRun run = keptOrder();
        run.trace.exitCode = kCrashed;
        run.trace.openAtExit = {"qmWinEvent"};
        cases.push_back({"CrashedInTheLibrary", run, Verdict::NotApplicable, "the library ended it"});
    }
    {
        // A loop left unset is called through: the crash is the library's.
        ScenarioRun run = keptOrder();
        run.trace.exitCode = kCrashed;
        run.trace.starts[0].loop = 0;
        cases.push_back({"CrashedAfterAnotherRuleFailed", run, Verdict::NotApplicable, "after loop-set failed"});
    }
    expectVerdicts("host-ends", cases);
}

}  // namespace
