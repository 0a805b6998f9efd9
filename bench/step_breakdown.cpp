/*
 * Splits start-up runs into named steps and times each step from the marker lines that the host
 * and the floor programs write. A Step pairs a host line prefix with a floor line prefix, and the
 * floor prefix is null where the floor has no counterpart. wholeSequence joins the step lists in
 * the order their lines arrive. take walks a run's lines forward once, matching each step's prefix
 * in turn and recording the time since the previous match for one side. print shows per-step
 * medians and the host's excess over the floor, and printAboveFloor totals that excess by the
 * steps' purpose text.
 */
#include "step_breakdown.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "floor_steps.h"
#include "run_figures.h"
#include "startup_signal.h"

namespace {

constexpr double kShownAboveMs = 1;  // smaller differences are lost in the spread anyway
constexpr double kGoalAboveFloorMs = 1;  // a step's time above its floor counterpart

const std::string kFloorLine = kFloorStepPrefix;
// Kept for the life of the process: the steps point into them.
const std::string kFloorStartedLine = kFloorLine + kFloorStarted;
const std::string kFloorWindowLine = kFloorLine + kFloorWindow;
const std::string kFloorDialogUpLine = kFloorLine + kFloorDialogUp;
const std::string kFloorDialogGoneLine = kFloorLine + kFloorDialogGone;
const std::string kFloorPreloadedLine = kFloorLine + kFloorPreloaded;
const std::string kFloorLoadedLine = kFloorLine + kFloorLoaded;
const std::string kFloorReleasedLine = kFloorLine + kFloorReleased;
const std::string kFloorUnloadedLine = kFloorLine + kFloorUnloaded;

bool startsWith(const std::string& text, const char* prefix) {
    return lineStartsWith(text, prefix);
}

// Median of one step's samples, turned from seconds to milliseconds; figuresOf gives 0 for an
// empty list, so a step no run recorded prints as 0.
double milliseconds(const std::vector<double>& samples) {
    return figuresOf(samples).median * 1000;
}

const char* sideName(Side side) {
    switch (side) {
    case Side::Host:
        return "host";
    case Side::Floor:
        return "floor";
    case Side::BareFloor:
        return "floor without dialog";
    }
    return "";
}

}  // namespace

// The prefix keeps the names of the check load and the start load apart, but their purpose texts
// stay equal, so printAboveFloor adds both loads together under one purpose.
std::vector<Step> libraryLoadSteps(bool forUpdateCheck) {
    const std::string load = forUpdateCheck ? "check load: " : "start load: ";
    return {
        {load + "dialog up", "D|loadProductLibrary:dialog up", kFloorDialogUpLine.c_str(), "please-wait dialog up"},
        {load + "preload", "D|loadProductLibrary:preloaded", kFloorPreloadedLine.c_str(), "engine libraries"},
        {load + "product library", "D|loadProductLibrary:product library", kFloorLoadedLine.c_str(),
         "product library"},
        {load + "preload released", "D|loadProductLibrary:preload released", kFloorReleasedLine.c_str(),
         "references dropped"},
        {load + "dialog gone", "D|loadProductLibrary:dialog gone", kFloorDialogGoneLine.c_str(),
         "please-wait dialog gone"},
    };
}

// Host and floor look for the same prefixes here, since both write these product call lines; the
// trailing space in "T|qmUpdateSystem " keeps it from matching the GetData and Release lines that
// follow.
std::vector<Step> updateCheckSteps() {
    return {
        {"update check: qmUpdateSystem", "T|qmUpdateSystem ", "T|qmUpdateSystem ", "bind, state 6, call"},
        {"update check: answer to outcome", "T|qmUpdateSystemGetData", "T|qmUpdateSystemGetData",
         "message to the main thread"},
        {"update check: release", "T|qmUpdateSystemRelease", "T|qmUpdateSystemRelease", "product's call"},
        {"update check: library unloaded", "D|unloadProductLibrary:released", kFloorUnloadedLine.c_str(),
         "unbind, release"},
    };
}

// The last prefix is the started line at which runs are cut off, so no step placed after it could
// find its line.
std::vector<Step> productStartSteps() {
    return {
        {"binding, qmInit", "T|qmInit", "T|qmInit", "thirteen bindings, version"},
        {"window shown, qmStart", kProductStartedLine, kProductStartedLine, "show, focus, delegate"},
    };
}

// Steps with a null floor line are skipped by take on the floor sides, and print shows them with
// "-" and the goal "own".
std::vector<Step> startupSteps() {
    return {
        {"process start, crash reporter", "crash reporter: installed", kFloorStartedLine.c_str(),
         "crash reports, the host's imports"},
        {"parameters, configuration", "D|QMStandAlone::initialize:configuration", nullptr,
         "first window-system call, registry"},
        {"staged folder", "D|QMStandAlone::initialize:staged folder removed", nullptr, "removes the staged update"},
        {"main window", "D|QMStandAlone::initialize:window", kFloorWindowLine.c_str(), "window"},
    };
}

std::vector<Step> resetSteps() {
    return {
        {"stop worker, qmStop", "T|qmStop", "T|qmStop", "request taken, stop worker"},
        {"parameters", "I|QMStandAlone::_reset:", nullptr, "stop reported back, parse"},
        {"parameters applied", "D|Reset: ", nullptr, "the new record taken over"},
        {"product library unloaded", "D|unloadProductLibrary:released", kFloorUnloadedLine.c_str(),
         "unbind, release"},
        {"configuration", "D|QMStandAlone::initialize:configuration", nullptr, "registry"},
        {"staged folder", "D|QMStandAlone::initialize:staged folder removed", nullptr, "removes the staged update"},
        {"main window refreshed", "D|QMStandAlone::initialize:window", nullptr, "size, pen and touch"},
    };
}

// For startupSteps, no update check gives 4 + 5 + 2 = 11 steps, and an update check gives 4 + 5 +
// 4 + 5 + 2 = 20, with the check's load and check placed before the start load.
std::vector<Step> wholeSequence(std::vector<Step> first, bool updateCheck) {
    std::vector<Step> steps = std::move(first);
    auto append = [&steps](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    if (updateCheck) {
        append(libraryLoadSteps(true));
        append(updateCheckSteps());
    }
    append(libraryLoadSteps(false));
    append(productStartSteps());
    return steps;
}

// One sample list per step for each of the three sides, so samples_[side][step] can be indexed for
// every step even before any run is taken.
StepBreakdown::StepBreakdown(std::vector<Step> steps) : steps_(std::move(steps)) {
    for (auto& side : samples_)
        side.resize(steps_.size());
}

// first is the index of the line where the search starts, and since is the time the first step is
// measured from. The return value is the index after the last matched line, or lines.size() when a
// line was not found.
size_t StepBreakdown::take(Side side, const std::vector<TimedLine>& lines, size_t first, double since) {
    std::vector<double> durations(steps_.size(), -1);
    size_t at = first;
    for (size_t step = 0; step < steps_.size(); ++step) {
        const char* line = side == Side::Host ? steps_[step].hostLine : steps_[step].floorLine;
        if (!line)
            continue;
        // The search only moves forward, so each step's line must come after the previous step's
        // line; an earlier line with the same prefix is never used again.
        while (at < lines.size() && !startsWith(lines[at].text, line))
            ++at;
        // A missing line discards the whole run for this side, including the steps already
        // matched, because nothing is stored until every step has matched.
        if (at == lines.size()) {
            std::fprintf(stderr, "breakdown: no %s line \"%s\" for the step \"%s\"\n", sideName(side), line,
                         steps_[step].name.c_str());
            return lines.size();
        }
        // Time is measured from the previous matched line, so a skipped step's time falls into the
        // next matched one: the floor's "main window" step spans from its started line to its
        // window line, which covers the host's configuration and staged folder steps.
        durations[step] = lines[at].seconds - since;
        since = lines[at].seconds;
        ++at;
    }
    auto& samples = samples_[static_cast<int>(side)];
    for (size_t step = 0; step < steps_.size(); ++step) {
        // Skipped steps keep -1 and are left out of the samples, while a duration of exactly 0 is
        // still recorded.
        if (durations[step] >= 0)
            samples[step].push_back(durations[step]);
    }
    return at;
}

void StepBreakdown::print(const char* title) const {
    std::printf("  %s: median of each step in ms (host - floor: the host's time above its floor; goal: within "
                "%.0f ms of the floor's step, or the host's own step, for what it is for)\n", title, kGoalAboveFloorMs);
    std::printf("    %-34s %9s %9s %10s  %-6s %9s   %s\n", "step", "host", "floor", "host-floor", "goal", "no dialog",
                "what the host's step is for");
    double sums[3] = {};
    for (size_t step = 0; step < steps_.size(); ++step) {
        const double host = milliseconds(samples_[0][step]);
        const bool floorHasIt = steps_[step].floorLine != nullptr;
        // A step with no floor counterpart counts 0 for the floor, so its host - floor column, and
        // the difference of the sums, hold the host's whole time for that step.
        const double floor = floorHasIt ? milliseconds(samples_[1][step]) : 0;
        const double bareFloor = floorHasIt ? milliseconds(samples_[2][step]) : 0;
        sums[0] += host;
        sums[1] += floor;
        sums[2] += bareFloor;
        char floorText[16] = "-";
        char bareFloorText[16] = "-";
        if (floorHasIt) {
            std::snprintf(floorText, sizeof floorText, "%9.1f", floor);
            std::snprintf(bareFloorText, sizeof bareFloorText, "%9.1f", bareFloor);
        }
        // Worked example: host 12.4 ms against floor 11.0 ms is 1.4 ms above the floor, which is
        // more than 1, so the goal is "missed".
        const char* goal = !floorHasIt ? "own" : host - floor <= kGoalAboveFloorMs ? "met" : "missed";
        std::printf("    %-34s %9.1f %9s %+10.1f  %-6s %9s   %s\n", steps_[step].name.c_str(), host, floorText,
                    host - floor, goal, bareFloorText, steps_[step].why);
    }
    std::printf("    %-34s %9.1f %9.1f %+10.1f  %-6s %9.1f\n", "sum of the medians", sums[0], sums[1],
                sums[0] - sums[1], "", sums[2]);
    // Both floors make the same loads and calls, so the difference of their sums is what the
    // please-wait dialogs add.
    std::printf("    the floor's please-wait dialogs (floor - no dialog): %+.1f ms\n", sums[1] - sums[2]);
    printAboveFloor();
}

void StepBreakdown::printAboveFloor() const {
    // The host's time above the floor by what it is for, largest first.
    std::vector<std::pair<std::string, double>> reasons;
    for (size_t step = 0; step < steps_.size(); ++step) {
        // As in print, a step without a floor line counts its whole host median as time above the
        // floor.
        const double floor = steps_[step].floorLine ? milliseconds(samples_[1][step]) : 0;
        const double above = milliseconds(samples_[0][step]) - floor;
        // Steps with the same purpose text are merged into one entry; "unbind, release" appears in
        // both the update check steps and the reset steps.
        auto same = std::find_if(reasons.begin(), reasons.end(),
                                 [&](const std::pair<std::string, double>& r) { return r.first == steps_[step].why; });
        if (same == reasons.end())
            reasons.emplace_back(steps_[step].why, above);
        else
            same->second += above;
    }
    // Sorted from the largest excess down, so steps where the host beat the floor come last.
    std::sort(reasons.begin(), reasons.end(),
              [](const std::pair<std::string, double>& a, const std::pair<std::string, double>& b) {
                  return a.second > b.second;
              });
    std::printf("    above the floor, by what it is for:");
    for (const auto& reason : reasons) {
        // Only totals of at least 1 ms are printed, so negative totals never appear.
        if (reason.second >= kShownAboveMs)
            std::printf(" %s %+.1f ms;", reason.first.c_str(), reason.second);
    }
    std::printf("\n");
}
