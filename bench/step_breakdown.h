#pragma once
// Where the time of a start or a reset goes: each step ends at a line the
// program writes to the debugger output (the host's Debug lines with
// -log_flags, the test product's "T|" lines, the floors' "F|" lines), and
// lasts from the line that ended the step before. The medians of the host's
// steps are printed beside those of the floor's matching steps, so that
// every millisecond the host spends above its floor has a name, and beside
// those of the floor without the please-wait dialog, so that the dialog's
// own cost shows.
#include <cstddef>
#include <string>
#include <vector>

struct TimedLine {
    double seconds;  // since the program's start
    std::string text;
};

struct Step {
    std::string name;
    const char* hostLine;   // the start of the host's line that ends the step
    const char* floorLine;  // the floor's, or null when the floor has no such step
    const char* why;        // what the host's step is there for
};

// The steps of one load of the product library (the update check's or the
// start's), of the update check itself and of the product start.
std::vector<Step> libraryLoadSteps(bool forUpdateCheck);
std::vector<Step> updateCheckSteps();
std::vector<Step> productStartSteps();
// The host's steps before its first load: crash reporter, configuration,
// staged folder, main window.
std::vector<Step> startupSteps();
// A reset's steps up to its first load.
std::vector<Step> resetSteps();
// A whole start or reset: the first steps, the update check's load and the
// check when `updateCheck`, the start's load and the product start.
std::vector<Step> wholeSequence(std::vector<Step> first, bool updateCheck);

// The floor shows the least please-wait dialog; the bare floor shows none.
enum class Side { Host, Floor, BareFloor };

class StepBreakdown {
public:
    explicit StepBreakdown(std::vector<Step> steps);

    // Finds the side's step lines in order from `lines[first]` on, the first
    // step lasting from `since`, and keeps each step's duration. Returns the
    // index after the last step's line, or `lines.size()` (and keeps
    // nothing) when a line is missing.
    size_t take(Side side, const std::vector<TimedLine>& lines, size_t first, double since);

    // One row a step: medians in milliseconds of host and floor, their
    // difference, the goal (a step with a floor counterpart within 1 ms of
    // it; one without counts whole, for the reason named), the bare floor's
    // median and why the host takes the step; then the sums.
    void print(const char* title) const;

private:
    void printAboveFloor() const;

    std::vector<Step> steps_;
    std::vector<std::vector<double>> samples_[3];  // by side, then by step
};
