// Resets in a row with the test product: the latency of each, from the
// product's reset request to its next qmStart, against a floor program that
// does only what a reset must (qmStop, release, load again with the update
// check behind the least please-wait dialog, qmInit, qmStart) in the same
// run, with the same floor without the dialog beside it, and where the
// difference goes, step by step; and for the host and the floors side by
// side, the private memory and the handle slots before the first reset,
// after it and after the last, with the growth per reset. Prints figures,
// asserts nothing.
//
//   reset_soak_bench.exe [--resets N]     (default 100)
//
// The test product drives the chain itself: at each start it asks the host's
// loop delegate to reset to the next scene, until the last, where it quits.
// The installation runs the update check, which the test product answers at
// once, so each reset loads the libraries twice, as at a normal start; the
// floor loads them twice a reset as well and makes the same calls into the
// product. The host logs at every level (-log_flags diwe), so that its Debug
// lines mark its steps; the floor marks its own.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_options.h"
#include "floor_steps.h"
#include "host_fixture.h"
#include "process_memory.h"
#include "run_figures.h"
#include "startup_signal.h"
#include "step_breakdown.h"
#include "unmanaged_windows.h"

namespace {

constexpr int kDefaultResets = 100;
constexpr int kMostResets = 10000;  // keeps the whole run's time-out in range
constexpr char kUsage[] =
    "usage: reset_soak_bench.exe [--resets N]\n"
    "       reset_soak_bench.exe -h | --help\n"
    "Has the test product reset the host N times in a row (1 to 10000, default 100),\n"
    "then runs the same chain through its floor program (reset_floor.exe); prints\n"
    "the latencies, steps and memory and asserts nothing. Exit codes: 0 printed,\n"
    "1 a run failed, 2 an unknown option.\n";
constexpr DWORD kTimeoutPerResetMs = 60000;
constexpr double kGoalRatio = 1.1;
constexpr double kGoalGrowthKb = 4;  // a reset's growth above the floor's
constexpr char kChainRequestLine[] = "T|delegate chain=";  // written just before the product asks for the reset
// The test product's own look at its process: the lowest free handle slot
// (where the handle count is not to be had) and the thread count.
constexpr char kResourcesLine[] = "T|resources ";

// The process's own counts; 0 where the system gives none.
struct ObjectCounts {
    DWORD handles = 0;
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
};

ObjectCounts objectCountsOf(HANDLE process) {
    ObjectCounts counts;
    if (!GetProcessHandleCount(process, &counts.handles))
        counts.handles = 0;
    counts.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    counts.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    return counts;
}

struct ProductStart {
    double seconds;
    PrivateMemory memory;
    ObjectCounts objects;
};

struct ChainTimeline {
    std::vector<ProductStart> starts;
    std::vector<double> requests;
    std::vector<size_t> requestLines;    // where each request is in `lines`
    std::vector<std::string> resources;  // the product's resources lines, one a start
    std::vector<TimedLine> lines;        // every line, for the breakdown
};

DebugRunOptions chainOptions(ChainTimeline& timeline, int resets) {
    DebugRunOptions options;
    options.timeoutMs = kTimeoutPerResetMs * static_cast<DWORD>(resets + 1);
    options.onLine = [&timeline](const ArrivingLine& line) {
        timeline.lines.push_back({line.seconds, line.text});
        if (lineStartsWith(line.text, kProductStartedLine)) {
            timeline.starts.push_back({line.seconds, privateMemoryOf(line.process), objectCountsOf(line.process)});
        } else if (lineStartsWith(line.text, kChainRequestLine)) {
            timeline.requests.push_back(line.seconds);
            timeline.requestLines.push_back(timeline.lines.size() - 1);
        } else if (lineStartsWith(line.text, kResourcesLine)) {
            timeline.resources.push_back(line.text.substr(sizeof kResourcesLine - 1));
        }
    };
    return options;
}

// Each reset's steps, from its request on.
void takeSteps(StepBreakdown& steps, Side side, const ChainTimeline& timeline) {
    for (size_t reset = 0; reset + 1 < timeline.requestLines.size(); ++reset) {
        const size_t request = timeline.requestLines[reset];
        steps.take(side, timeline.lines, request + 1, timeline.lines[request].seconds);
    }
}

// False, with the reason on the error output, when the chain did not run to
// its end: each start but the last asks for a reset; the last quits.
bool chainCompleted(const char* who, const DebugRun& run, const ChainTimeline& timeline, int resets) {
    const size_t expectedStarts = static_cast<size_t>(resets) + 1;
    if (!run.timedOut && run.exitCode == 0 && timeline.starts.size() == expectedStarts &&
        timeline.requests.size() == expectedStarts)
        return true;
    std::fprintf(stderr, "the %s's chain did not complete: exit code %ld%s, %zu starts and %zu requests of %zu\n", who,
                 static_cast<long>(run.exitCode), run.timedOut ? " (timed out)" : "", timeline.starts.size(),
                 timeline.requests.size(), expectedStarts);
    return false;
}

// From each reset request to the product's next start.
RunFigures latencies(const ChainTimeline& timeline) {
    std::vector<double> seconds;
    for (size_t i = 0; i + 1 < timeline.starts.size(); ++i)
        seconds.push_back(timeline.starts[i + 1].seconds - timeline.requests[i]);
    return figuresOf(seconds);
}

double megabytes(SIZE_T bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double kilobytes(SIZE_T bytes) {
    return static_cast<double>(bytes) / 1024.0;
}

void printMemory(const char* who, const char* when, const PrivateMemory& memory) {
    std::printf("  %-6s %-24s PrivateUsage %7.2f MB  PagefileUsage %7.2f MB  committed private regions %7.2f MB\n",
                who, when, megabytes(memory.privateUsage), megabytes(memory.pagefileUsage),
                megabytes(memory.committedPrivate));
}

// The growth a reset, over the resets after the first (the first one also
// makes what a process makes once).
double growthPerReset(double afterFirst, double afterLast, size_t resets) {
    return resets > 1 ? (afterLast - afterFirst) / static_cast<double>(resets - 1) : 0;
}

double committedGrowthKb(const ChainTimeline& timeline) {
    return growthPerReset(kilobytes(timeline.starts[1].memory.committedPrivate),
                          kilobytes(timeline.starts.back().memory.committedPrivate), timeline.starts.size() - 1);
}

// The lowest free handle slot the product saw at a start; -1 when unknown.
double handleSlot(const std::string& resources) {
    const size_t at = resources.find("handles=");
    return at == std::string::npos ? -1 : std::atof(resources.c_str() + at + 8);
}

double handleSlotGrowth(const ChainTimeline& timeline) {
    if (timeline.resources.size() < 2)
        return 0;
    return growthPerReset(handleSlot(timeline.resources[1]), handleSlot(timeline.resources.back()),
                          timeline.resources.size() - 1);
}

void printGrowth(const ChainTimeline& host, const ChainTimeline& floor, const ChainTimeline& bareFloor) {
    const double hostKb = committedGrowthKb(host);
    const double floorKb = committedGrowthKb(floor);
    std::printf("  growth a reset after the first:    %-10s %-10s host-floor   %-40s no dialog\n", "host", "floor", "");
    std::printf("    committed private regions      %7.1f KB %7.1f KB %+7.1f KB   %-40s %7.1f KB\n", hostKb, floorKb,
                hostKb - floorKb, goalText(hostKb - floorKb <= kGoalGrowthKb, "within 4 KB of the floor").c_str(),
                committedGrowthKb(bareFloor));
    std::printf("    lowest free handle slot        %7.2f    %7.2f    %+7.2f      %-40s %7.2f\n",
                handleSlotGrowth(host), handleSlotGrowth(floor), handleSlotGrowth(host) - handleSlotGrowth(floor), "",
                handleSlotGrowth(bareFloor));
}

// A floor's chain, with its please-wait dialog or without; false when it did
// not complete.
bool runFloorChain(ChainTimeline& timeline, int resets, bool withDialog) {
    std::string commandLine = "\"" + testBinaryDirectory() + "reset_floor.exe\" " + kFloorCheckOption;
    if (!withDialog)
        commandLine += std::string(" ") + kFloorNoDialogOption;
    const DebugRun run = runUnderDebugger(commandLine, chainOptions(timeline, resets));
    return chainCompleted(withDialog ? "floor" : "floor without dialog", run, timeline, resets);
}

std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// A count the system gave, or a note that it gave none.
std::string countText(DWORD before, DWORD after) {
    if (before == 0 && after == 0)
        return "none reported by this system (Wine answers 0)";
    return std::to_string(before) + " -> " + std::to_string(after) + " (" +
           (after >= before ? "+" : "-") + std::to_string(after >= before ? after - before : before - after) + ")";
}

void printObjectCounts(const ChainTimeline& timeline) {
    const ObjectCounts& before = timeline.starts.front().objects;
    const ObjectCounts& after = timeline.starts.back().objects;
    std::printf("  host's objects, before the first reset -> after the last:\n");
    std::printf("    handles (GetProcessHandleCount)       %s\n", countText(before.handles, after.handles).c_str());
    std::printf("    GDI objects (GetGuiResources)         %s\n",
                countText(before.gdiObjects, after.gdiObjects).c_str());
    std::printf("    USER objects (GetGuiResources)        %s\n",
                countText(before.userObjects, after.userObjects).c_str());
}

// The test product's own look at its process, at the first start and the
// last: where the system gives no handle count, the lowest free handle slot
// still rises as handles pile up below it.
void printProductLook(const char* who, const ChainTimeline& timeline) {
    // Where the system gives no handle count, the lowest free slot stands in.
    if (timeline.resources.empty())
        return;
    std::printf("  the product's look in the %s (lowest free handle slot, threads): %s -> %s\n", who,
                trimmed(timeline.resources.front()).c_str(), trimmed(timeline.resources.back()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int resets = kDefaultResets;
    const OptionsRead options = readCountOption(argc, argv, kUsage, "--resets", kMostResets, resets);
    if (!options.goOn)
        return options.exitCode;
    const ScopedUnmanagedWindows unmanaged({"quorvelmeet.exe", "reset_floor.exe"});
    HostFixture host("benchresetsoak");
    ScopedEnvironment product({{"QMTP_ON_START", "chain=" + std::to_string(resets)}});

    ChainTimeline hostTimeline;
    const DebugRun hostRun =
        host.run("-scene 0 -log_flags diwe", kTestProductClient, chainOptions(hostTimeline, resets));
    if (!chainCompleted("host", hostRun, hostTimeline, resets))
        return 1;
    ChainTimeline floorTimeline;
    ChainTimeline bareFloorTimeline;
    if (!runFloorChain(floorTimeline, resets, true) || !runFloorChain(bareFloorTimeline, resets, false))
        return 1;
    StepBreakdown steps(wholeSequence(resetSteps(), true));
    takeSteps(steps, Side::Host, hostTimeline);
    takeSteps(steps, Side::Floor, floorTimeline);
    takeSteps(steps, Side::BareFloor, bareFloorTimeline);
    const RunFigures hostFigures = latencies(hostTimeline);
    const RunFigures floorFigures = latencies(floorTimeline);
    const RunFigures bareFloorFigures = latencies(bareFloorTimeline);
    std::printf("%d resets in a row with the test product (update check answered at once), under the debugger "
                "harness, windows unmanaged, %.0f s in all\n", resets,
                hostTimeline.starts.back().seconds - hostTimeline.starts.front().seconds);
    std::printf("  reset request to the next qmStart: median %.3f s, worst %.3f s (best %.3f s)\n",
                hostFigures.median, hostFigures.highest, hostFigures.lowest);
    std::printf("  floor (qmStop, release, 2 loads behind the least please-wait dialog and the update check, qmInit, "
                "qmStart): median %.3f s, worst %.3f s (best %.3f s)\n", floorFigures.median, floorFigures.highest,
                floorFigures.lowest);
    std::printf("  floor without dialog (the same, no dialog): median %.3f s, worst %.3f s (best %.3f s)\n",
                bareFloorFigures.median, bareFloorFigures.highest, bareFloorFigures.lowest);
    const double ratio = hostFigures.median / floorFigures.median;
    std::printf("  host / floor, from the medians: %.2f   %s\n", ratio,
                goalText(ratio <= kGoalRatio, "within 1.1x the floor").c_str());
    steps.print("a reset, request to the next qmStart");
    printObjectCounts(hostTimeline);
    printProductLook("host", hostTimeline);
    printProductLook("floor", floorTimeline);
    printProductLook("floor without dialog", bareFloorTimeline);
    const ChainTimeline* sides[] = {&hostTimeline, &floorTimeline, &bareFloorTimeline};
    const char* names[] = {"host", "floor", "bare"};
    for (int side = 0; side < 3; ++side) {
        printMemory(names[side], "before the first reset:", sides[side]->starts.front().memory);
        printMemory(names[side], "after the first reset:", sides[side]->starts[1].memory);
        printMemory(names[side], "after the last reset:", sides[side]->starts.back().memory);
    }
    printGrowth(hostTimeline, floorTimeline, bareFloorTimeline);
    if (hostTimeline.starts.front().memory.privateUsage == 0)
        std::printf("  PrivateUsage reads 0 here (Wine leaves it unset). PagefileUsage, the same commit charge on "
                    "Windows, is under Wine the hosting Linux process's anonymous memory, the emulator's code cache "
                    "included; the committed private regions are the Windows view.\n");
    return 0;
}
