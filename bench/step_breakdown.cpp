#include "step_breakdown.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "floor_steps.h"
#include "run_figures.h"
#include "startup_signal.h"

namespace {

constexpr double kShownAboveMs = 1;  // smaller differences are lost in the spread anyway

const std::string kFloorLine = kFloorStepPrefix;
// Kept for the life of the process: the steps point into them.
const std::string kFloorStartedLine = kFloorLine + kFloorStarted;
const std::string kFloorWindowLine = kFloorLine + kFloorWindow;
const std::string kFloorPreloadedLine = kFloorLine + kFloorPreloaded;
const std::string kFloorLoadedLine = kFloorLine + kFloorLoaded;
const std::string kFloorReleasedLine = kFloorLine + kFloorReleased;
const std::string kFloorUnloadedLine = kFloorLine + kFloorUnloaded;

bool startsWith(const std::string& text, const char* prefix) {
    return lineStartsWith(text, prefix);
}

double milliseconds(const std::vector<double>& samples) {
    return figuresOf(samples).median * 1000;
}

}  // namespace

std::vector<Step> libraryLoadSteps(bool forUpdateCheck) {
    const std::string load = forUpdateCheck ? "check load: " : "start load: ";
    const char* dialog = "please-wait dialog, one a load";
    return {
        {load + "dialog up", "D|loadProductLibrary:dialog up", nullptr, dialog},
        {load + "preload", "D|loadProductLibrary:preloaded", kFloorPreloadedLine.c_str(), "engine libraries"},
        {load + "product library", "D|loadProductLibrary:product library", kFloorLoadedLine.c_str(),
         "product library"},
        {load + "preload released", "D|loadProductLibrary:preload released", kFloorReleasedLine.c_str(),
         "references dropped"},
        {load + "dialog gone", "D|loadProductLibrary:dialog gone", nullptr, dialog},
    };
}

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

std::vector<Step> productStartSteps() {
    return {
        {"binding, qmInit", "T|qmInit", "T|qmInit", "thirteen bindings, version"},
        {"window shown, qmStart", kProductStartedLine, kProductStartedLine, "show, focus, delegate"},
    };
}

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
        {"reset worker, parameters", "I|QMStandAlone::_reset:", nullptr, "worker thread, parse"},
        {"parameters applied", "D|Reset: ", nullptr, "the new record taken over"},
        {"qmStop", "T|qmStop", "T|qmStop", "product's call"},
        {"product library unloaded", "D|unloadProductLibrary:released", kFloorUnloadedLine.c_str(),
         "unbind, wait for calls"},
        {"configuration", "D|QMStandAlone::initialize:configuration", nullptr, "registry"},
        {"staged folder", "D|QMStandAlone::initialize:staged folder removed", nullptr, "removes the staged update"},
        {"main window refreshed", "D|QMStandAlone::initialize:window", nullptr, "size, pen and touch"},
    };
}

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

StepBreakdown::StepBreakdown(std::vector<Step> steps) : steps_(std::move(steps)) {
    for (auto& side : samples_)
        side.resize(steps_.size());
}

size_t StepBreakdown::take(Side side, const std::vector<TimedLine>& lines, size_t first, double since) {
    std::vector<double> durations(steps_.size(), -1);
    size_t at = first;
    for (size_t step = 0; step < steps_.size(); ++step) {
        const char* line = side == Side::Host ? steps_[step].hostLine : steps_[step].floorLine;
        if (!line)
            continue;
        while (at < lines.size() && !startsWith(lines[at].text, line))
            ++at;
        if (at == lines.size()) {
            std::fprintf(stderr, "breakdown: no %s line \"%s\" for the step \"%s\"\n",
                         side == Side::Host ? "host" : "floor", line, steps_[step].name.c_str());
            return lines.size();
        }
        durations[step] = lines[at].seconds - since;
        since = lines[at].seconds;
        ++at;
    }
    auto& samples = samples_[side == Side::Host ? 0 : 1];
    for (size_t step = 0; step < steps_.size(); ++step) {
        if (durations[step] >= 0)
            samples[step].push_back(durations[step]);
    }
    return at;
}

void StepBreakdown::print(const char* title) const {
    std::printf("  %s: median of each step in ms (host - floor: the host's time above its floor)\n", title);
    std::printf("    %-34s %9s %9s %9s   %s\n", "step", "host", "floor", "host-floor", "what the host's step is for");
    double hostSum = 0;
    double floorSum = 0;
    for (size_t step = 0; step < steps_.size(); ++step) {
        const double host = milliseconds(samples_[0][step]);
        const bool floorHasIt = steps_[step].floorLine != nullptr;
        const double floor = floorHasIt ? milliseconds(samples_[1][step]) : 0;
        hostSum += host;
        floorSum += floor;
        char floorText[16] = "-";
        if (floorHasIt)
            std::snprintf(floorText, sizeof floorText, "%9.1f", floor);
        std::printf("    %-34s %9.1f %9s %+9.1f    %s\n", steps_[step].name.c_str(), host, floorText, host - floor,
                    steps_[step].why);
    }
    std::printf("    %-34s %9.1f %9.1f %+9.1f\n", "sum of the medians", hostSum, floorSum, hostSum - floorSum);
    printAboveFloor();
}

void StepBreakdown::printAboveFloor() const {
    // The host's time above the floor by what it is for, largest first.
    std::vector<std::pair<std::string, double>> reasons;
    for (size_t step = 0; step < steps_.size(); ++step) {
        const double floor = steps_[step].floorLine ? milliseconds(samples_[1][step]) : 0;
        const double above = milliseconds(samples_[0][step]) - floor;
        auto same = std::find_if(reasons.begin(), reasons.end(),
                                 [&](const std::pair<std::string, double>& r) { return r.first == steps_[step].why; });
        if (same == reasons.end())
            reasons.emplace_back(steps_[step].why, above);
        else
            same->second += above;
    }
    std::sort(reasons.begin(), reasons.end(),
              [](const std::pair<std::string, double>& a, const std::pair<std::string, double>& b) {
                  return a.second > b.second;
              });
    std::printf("    above the floor, by what it is for:");
    for (const auto& reason : reasons) {
        if (reason.second >= kShownAboveMs)
            std::printf(" %s %+.1f ms;", reason.first.c_str(), reason.second);
    }
    std::printf("\n");
}
