#include "rules.h"

#include "qm/owner_protocol.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr DWORD kExitTerminate = 3;  // std::terminate: an exception no handler caught

std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

RuleResult pass(const char* rule, const std::string& evidence) { return {rule, Verdict::Pass, evidence}; }
RuleResult fail(const char* rule, const std::string& evidence) { return {rule, Verdict::Fail, evidence}; }
RuleResult notApplicable(const char* rule, const std::string& why) { return {rule, Verdict::NotApplicable, why}; }

std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

bool abnormalExit(const ScenarioRun& run) {
    return run.trace.exited && run.trace.exitCode != 0 && run.trace.exitCode != static_cast<DWORD>(-1);
}

RuleResult loopSetBeforeStartReturns(const ScenarioRun& run) {
    const char* rule = "loop-set";
    int returned = 0;
    for (size_t i = 0; i < run.trace.starts.size(); ++i) {
        const ProductStart& start = run.trace.starts[i];
        if (!start.returned)
            continue;
        ++returned;
        if (!start.loop)
            return fail(rule, format("qmStart of product start %zu returned with the delegate's loop unset", i + 1));
    }
    if (!returned)
        return notApplicable(rule, "qmStart never returned");
    return pass(rule, format("the loop was set when qmStart returned (%d starts)", returned));
}

RuleResult noException(const ScenarioRun& run) {
    const char* rule = "no-exception";
    if (!run.trace.exited || run.killed)
        return notApplicable(rule, "the host did not end by itself");
    if (run.trace.exitCode == kExitTerminate)
        return run.trace.openAtExit.empty()
                   ? fail(rule, "the host ended with exit code 3 (std::terminate) while no call into the library ran: "
                                "an exception left a thread of the library")
                   : fail(rule, "the host ended with exit code 3 (std::terminate) inside " +
                                    join(run.trace.openAtExit, ", ") + ": an exception left it");
    if (abnormalExit(run) && !run.trace.openAtExit.empty())
        return fail(rule, format("the host crashed (exit code 0x%lx) inside ",
                                 static_cast<unsigned long>(run.trace.exitCode)) +
                              join(run.trace.openAtExit, ", "));
    return pass(rule, format("%zu calls into the library, none ended the host", run.trace.calls.size()));
}

RuleResult hostEnds(const ScenarioRun& run) {
    const char* rule = "host-ends";
    if (run.killed)
        return fail(rule, "the host did not end after the close requests and was killed");
    if (abnormalExit(run) && (run.trace.exitCode == kExitTerminate || !run.trace.openAtExit.empty()))
        return notApplicable(rule, "the library ended it (see no-exception)");
    if (abnormalExit(run))
        return fail(rule, format("the host ended with exit code 0x%lx while no call into the library ran",
                                 static_cast<unsigned long>(run.trace.exitCode)));
    return pass(rule, format("exit code %ld", static_cast<long>(run.trace.exitCode)));
}

RuleResult mainThreadBudget(const ScenarioRun& run, const CheckLimits& limits) {
    const char* rule = "main-thread-budget";
    const TracedCall* slowest = nullptr;
    size_t measured = 0;
    for (const TracedCall& call : run.trace.calls) {
        if (!call.onMainThread || call.endedAt < 0)
            continue;
        ++measured;
        if (!slowest || call.milliseconds() > slowest->milliseconds())
            slowest = &call;
    }
    if (!slowest)
        return notApplicable(rule, "no call on the main thread returned");
    const std::string evidence = format("slowest of %zu main-thread calls: %s, %.0f ms (budget %.0f ms)", measured,
                                        slowest->name.c_str(), slowest->milliseconds(), limits.mainThreadBudgetMs);
    return slowest->milliseconds() > limits.mainThreadBudgetMs ? fail(rule, evidence) : pass(rule, evidence);
}

RuleResult stopBudget(const ScenarioRun& run, const CheckLimits& limits) {
    const char* rule = "stop-budget";
    double slowest = -1;
    size_t stops = 0;
    for (const TracedCall& call : run.trace.calls) {
        if (call.name != "qmStop" || call.endedAt < 0)
            continue;
        ++stops;
        slowest = std::max(slowest, call.milliseconds());
    }
    if (!stops)
        return notApplicable(rule, "qmStop never returned");
    const std::string evidence =
        format("slowest of %zu qmStop calls: %.0f ms (budget %.0f ms)", stops, slowest, limits.stopBudgetMs);
    return slowest > limits.stopBudgetMs ? fail(rule, evidence) : pass(rule, evidence);
}

RuleResult noThreadAfterStop(const ScenarioRun& run) {
    const char* rule = "no-thread-after-stop";
    if (run.trace.stops.empty())
        return notApplicable(rule, "qmStop never returned");
    for (const StopCheck& stop : run.trace.stops) {
        if (!stop.threadsInLibrary.empty())
            return fail(rule, format("when qmStop of product start %d returned: ", stop.start) +
                                  join(stop.threadsInLibrary, "; "));
    }
    return pass(rule, format("no thread in the library after %zu qmStop calls", run.trace.stops.size()));
}

RuleResult noGrowthOverResets(const ScenarioRun& run, const CheckLimits& limits) {
    const char* rule = "no-growth";
    const Growth growth = growthOverRow(run);
    if (!growth.measured)
        return notApplicable(rule, "no resets in a row");
    const ResourceCount& first = run.trace.starts[run.rowFrom - 1].resources;
    const ResourceCount& last = run.trace.starts[run.rowTo - 1].resources;
    const std::string evidence =
        format("over %d resets: threads %zu -> %zu, handles %zu -> %zu, committed memory %llu KB -> %llu KB "
               "(a reset: %+.1f threads, %+.1f handles, %+.0f KB; the floor %+.1f, %+.1f, %+.0f KB)",
               run.rowTo - run.rowFrom, first.threads, last.threads, first.handles, last.handles,
               first.committedBytes / 1024, last.committedBytes / 1024, growth.threads, growth.handles,
               growth.committedBytes / 1024, limits.floor.threads, limits.floor.handles,
               limits.floor.committedBytes / 1024);
    std::vector<std::string> growing;
    if (growth.threads - limits.floor.threads >= limits.threadsPerReset)
        growing.push_back("threads");
    if (growth.handles - limits.floor.handles >= limits.handlesPerReset)
        growing.push_back("handles");
    if (growth.committedBytes - limits.floor.committedBytes >= limits.committedBytesPerReset)
        growing.push_back("committed memory");
    return growing.empty() ? pass(rule, evidence)
                           : fail(rule, join(growing, ", ") + " grow beyond the floor; " + evidence);
}

// The host reports 6 before each update check; the library reports 1
// (ready) and 8 (quitting) while it runs and 9 once, from qmStop; 0 ends.
RuleResult stateOrder(const ScenarioRun& run) {
    const char* rule = "state-order";
    std::string sequence;
    for (int32_t state : run.states)
        sequence += (sequence.empty() ? "" : " ") + std::to_string(state);
    if (run.trace.starts.empty())
        return notApplicable(rule, "the product never started; states: " + sequence);
    // The library's own reports, from its calls of the delegate.
    std::map<DWORD, std::vector<std::string>> byDelegate;
    for (const DelegateCall& call : run.trace.delegateCalls) {
        if (call.name == "productReady" || call.name == "quit" || call.name == "productStopped")
            byDelegate[call.delegate].push_back(call.name);
    }
    for (size_t i = 0; i < run.trace.starts.size(); ++i) {
        const ProductStart& start = run.trace.starts[i];
        const bool stopped = std::any_of(run.trace.stops.begin(), run.trace.stops.end(),
                                         [&](const StopCheck& stop) { return stop.start == static_cast<int>(i + 1); });
        if (!stopped)
            continue;
        const std::vector<std::string>& calls = byDelegate[start.delegate];
        const auto stops = std::count(calls.begin(), calls.end(), std::string("productStopped"));
        if (stops != 1)
            return fail(rule, format("product start %zu: productStopped called %ld times (once "
                                     "expected, from qmStop); states: ",
                                     i + 1, static_cast<long>(stops)) +
                                  sequence);
        if (calls.back() != "productStopped")
            return fail(rule, format("product start %zu reported %s after productStopped; states: ", i + 1,
                                     calls.back().c_str()) +
                              sequence);
    }
    if (!run.states.empty() && run.states.front() != kStateCheckingUpdates)
        return fail(rule, "the first report is not 6; states: " + sequence);
    if (run.trace.exited && run.trace.exitCode == 0 && (run.states.empty() || run.states.back() != kStateEnded))
        return fail(rule, "the last report of a run that ended is not 0; states: " + sequence);
    return pass(rule, "states: " + sequence);
}

RuleResult noCallAfterStopped(const ScenarioRun& run) {
    const char* rule = "no-call-after-stopped";
    std::map<DWORD, bool> stopped;
    size_t stops = 0;
    for (const DelegateCall& call : run.trace.delegateCalls) {
        if (stopped[call.delegate])
            return fail(rule, format("the library called %s on its delegate after productStopped (thread %lu)",
                                     call.name.c_str(), static_cast<unsigned long>(call.thread)));
        if (call.name == "productStopped") {
            stopped[call.delegate] = true;
            ++stops;
        }
    }
    if (!stops)
        return notApplicable(rule, "the library never called productStopped");
    return pass(rule, format("%zu delegate calls by the library, none after its productStopped",
                             run.trace.delegateCalls.size()));
}

}  // namespace

Growth growthOverRow(const ScenarioRun& run) {
    Growth growth;
    const int samples = run.rowTo - run.rowFrom + 1;
    if (samples < 3 || run.rowFrom < 1 || run.rowTo > static_cast<int>(run.trace.starts.size()))
        return growth;
    // Growth that goes on from reset to reset: the least count of the later
    // half against the least of the earlier half, over the distance between
    // the halves, and no more than the median step from one reset to the
    // next. A steady leak shows in full in both; a thread or buffer that is
    // there at one count and gone at the next does not show in the first,
    // and a one-off rise (a heap that grew once) not in the second.
    const int half = samples / 2;
    auto slope = [&](auto member) {
        auto count = [&](int i) {
            return static_cast<double>(run.trace.starts[run.rowFrom - 1 + i].resources.*member);
        };
        double earlier = 1e300, later = 1e300;
        std::vector<double> steps;
        for (int i = 0; i < samples; ++i) {
            if (i < half)
                earlier = std::min(earlier, count(i));
            else if (i >= samples - half)
                later = std::min(later, count(i));
            if (i > 0)
                steps.push_back(count(i) - count(i - 1));
        }
        std::sort(steps.begin(), steps.end());
        const double medianStep = steps.size() % 2 ? steps[steps.size() / 2]
                                                   : (steps[steps.size() / 2 - 1] + steps[steps.size() / 2]) / 2;
        return std::min((later - earlier) / (samples - half), medianStep);
    };
    growth.measured = true;
    growth.threads = slope(&ResourceCount::threads);
    growth.handles = slope(&ResourceCount::handles);
    growth.committedBytes = slope(&ResourceCount::committedBytes);
    return growth;
}

RuleResult checkExports(const LibraryExports& exports) {
    const char* rule = "exports";
    if (!exports.readable)
        return fail(rule, "the library " + exports.error);
    const std::string optional =
        std::string("qmKeyEvent (optional) ") + (exports.hasKeyEvent ? "is present" : "is absent");
    if (!exports.missingRequired.empty())
        return fail(rule, "missing: " + join(exports.missingRequired, ", ") + "; " + optional);
    return pass(rule, format("the %zu required entry points are exported; ", requiredEntryPoints().size()) +
                          optional);
}

std::vector<RuleResult> checkRun(const ScenarioRun& run, const CheckLimits& limits) {
    std::vector<RuleResult> results = {loopSetBeforeStartReturns(run), noException(run),
                                       mainThreadBudget(run, limits),  stopBudget(run, limits),
                                       noThreadAfterStop(run),         noGrowthOverResets(run, limits),
                                       stateOrder(run),                noCallAfterStopped(run)};
    // A host that crashes after the library broke a rule (a loop left unset
    // is called through) shows that rule, not a fault of its own.
    RuleResult ends = hostEnds(run);
    for (const RuleResult& result : results) {
        if (ends.verdict == Verdict::Fail && !run.killed && result.verdict == Verdict::Fail) {
            ends = notApplicable("host-ends", ends.evidence + ", after " + result.rule + " failed");
            break;
        }
    }
    results.push_back(ends);
    return results;
}
