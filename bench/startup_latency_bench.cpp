// Start-up latency of the host with the test product, from its process start
// to the product's qmStart, against a floor program that creates a window,
// loads the same libraries behind the least please-wait dialog and makes the
// same calls into the product, in the same run, with the same floor without
// the dialog beside them; and where the difference goes, step by step, from
// the lines all of them write on the way. Prints figures, asserts nothing.
//
//   startup_latency_bench.exe [--runs N]
//
// Each round starts, in turn: the host with the update check skipped and with
// it (the test product answers at once), and the floor, with its dialog and
// without, without and with the check (the host loads the libraries once for
// the check and again for the start). The host logs at every level (-log_flags diwe), so that its Debug
// lines mark its steps; the floor marks its own.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_options.h"
#include "floor_steps.h"
#include "host_fixture.h"
#include "run_figures.h"
#include "startup_signal.h"
#include "step_breakdown.h"
#include "unmanaged_windows.h"

namespace {

constexpr int kDefaultRuns = 5;
constexpr int kMostRuns = 1000;
constexpr char kUsage[] =
    "usage: startup_latency_bench.exe [--runs N]\n"
    "       startup_latency_bench.exe -h | --help\n"
    "Times the host's start-up with the test product against its floor program\n"
    "(startup_floor.exe), N rounds (1 to 1000, default 5) after one warm-up round;\n"
    "prints the figures and asserts nothing. Exit codes: 0 printed, 1 a run failed,\n"
    "2 an unknown option.\n";
constexpr DWORD kStartTimeoutMs = 120000;
constexpr double kGoalOverhead = 0.10;

constexpr char kHostArguments[] = "-log_flags diwe";

// The lines of a start, up to the product's started line, which comes last.
struct StartLines {
    std::vector<TimedLine> lines;
    bool started = false;
    double seconds() const { return started ? lines.back().seconds : -1; }
};

// Runs the program up to its started line, and ends it there: nothing after
// the line counts.
StartLines runToProductStart(const std::string& commandLine) {
    StartLines start;
    DebugRunOptions options;
    options.timeoutMs = kStartTimeoutMs;
    options.onLine = [&start](const ArrivingLine& line) {
        if (start.started)
            return;
        start.lines.push_back({line.seconds, line.text});
        if (lineStartsWith(line.text, kProductStartedLine)) {
            start.started = true;
            TerminateProcess(line.process, 0);
        }
    };
    runUnderDebugger(commandLine, options);
    return start;
}

std::string floorCommandLine(bool updateCheck, bool withDialog) {
    std::string line = "\"" + testBinaryDirectory() + "startup_floor.exe\"";
    if (updateCheck)
        line += std::string(" ") + kFloorCheckOption;
    if (!withDialog)
        line += std::string(" ") + kFloorNoDialogOption;
    return line;
}

// One way of starting: the host in one configuration and its floor with the
// same number of loads, with the dialog and without.
struct Scenario {
    const char* name;
    bool updateCheck;
    HostFixture host;
    std::vector<double> hostSeconds, floorSeconds, bareFloorSeconds;
    StepBreakdown steps;

    Scenario(const char* name_, const char* product, bool updateCheck_)
        : name(name_), updateCheck(updateCheck_), host(product), steps(wholeSequence(startupSteps(), updateCheck_)) {
        if (!updateCheck)
            host.installation.setBinaryByte("skipUpdates", 1);
    }

    // False when a program did not get to its start.
    bool runRound(bool record) {
        const StartLines hostStart = runToProductStart(host.commandLine(kHostArguments));
        const StartLines floorStart = runToProductStart(floorCommandLine(updateCheck, true));
        const StartLines bareFloorStart = runToProductStart(floorCommandLine(updateCheck, false));
        if (!hostStart.started || !floorStart.started || !bareFloorStart.started) {
            std::fprintf(stderr,
                         "%s: a program did not get to its start (host %.2f, floor %.2f, without dialog %.2f)\n", name,
                         hostStart.seconds(), floorStart.seconds(), bareFloorStart.seconds());
            return false;
        }
        if (record) {
            hostSeconds.push_back(hostStart.seconds());
            floorSeconds.push_back(floorStart.seconds());
            bareFloorSeconds.push_back(bareFloorStart.seconds());
            steps.take(Side::Host, hostStart.lines, 0, 0);
            steps.take(Side::Floor, floorStart.lines, 0, 0);
            steps.take(Side::BareFloor, bareFloorStart.lines, 0, 0);
        }
        return true;
    }

    void print() const {
        const RunFigures hostFigures = figuresOf(hostSeconds);
        const RunFigures floorFigures = figuresOf(floorSeconds);
        const RunFigures bareFloorFigures = figuresOf(bareFloorSeconds);
        const double overhead = (hostFigures.median - floorFigures.median) / floorFigures.median;
        std::printf("%-28s %-24s %-24s %+6.1f %%   %-42s %-24s\n", name, secondsText(hostFigures).c_str(),
                    secondsText(floorFigures).c_str(), overhead * 100,
                    goalText(overhead <= kGoalOverhead, "within 10 % of the floor").c_str(),
                    secondsText(bareFloorFigures).c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    int runs = kDefaultRuns;
    const OptionsRead options = readCountOption(argc, argv, kUsage, "--runs", kMostRuns, runs);
    if (!options.goOn)
        return options.exitCode;
    const ScopedUnmanagedWindows unmanaged({"quorvelmeet.exe", "startup_floor.exe"});
    Scenario scenarios[] = {
        {"update check skipped", "benchstartskip", false},
        {"update check (answered)", "benchstartcheck", true},
    };
    std::printf("start-up: process start to the product's qmStart, under the debugger harness; %d runs each "
                "after one warm-up round, median [lowest-highest]; windows unmanaged (no window manager here)\n", runs);
    for (int round = 0; round <= runs; ++round) {
        for (Scenario& scenario : scenarios) {
            if (!scenario.runRound(round > 0))
                return 1;
        }
    }
    std::printf("%-28s %-24s %-24s %-9s %-42s %s\n", "", "host", "floor (same loads)", "overhead", "goal",
                "floor without dialog");
    for (const Scenario& scenario : scenarios)
        scenario.print();
    std::printf("floor: the same libraries loaded as often as the host loads them, each load behind the least "
                "please-wait dialog (its own thread, up before the first library, a bar advanced once a library, its "
                "thread's end awaited), and the same calls into the product; overhead = (host - floor) / floor, from "
                "the medians; floor without dialog: the same with no dialog, what the loads cost alone\n");
    for (const Scenario& scenario : scenarios)
        scenario.steps.print(scenario.name);
    return 0;
}
