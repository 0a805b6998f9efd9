#pragma once
// The rules of the product library's contract, judged from what a host run
// recorded.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "call_tracer.h"
#include "library_exports.h"

enum class Verdict { Pass, Fail, NotApplicable };

struct RuleResult {
    std::string rule;  // its short name, as printed
    Verdict verdict;
    std::string evidence;
};

// Growth a reset over the resets in a row.
struct Growth {
    bool measured = false;
    double threads = 0;
    double handles = 0;
    double committedBytes = 0;
};

struct CheckLimits {
    double mainThreadBudgetMs = 0;
    double stopBudgetMs = 0;
    // Growth per reset above which a count fails: threads, handles, bytes.
    double threadsPerReset = 0.5;
    double handlesPerReset = 2.0;
    double committedBytesPerReset = 512.0 * 1024;
    // What the host and the C++ run-time add by themselves (qmcheck_floor.dll);
    // the library is judged on what it adds beyond that.
    Growth floor;
};

// What one scenario's host run left behind.
struct ScenarioRun {
    TraceRecord trace;
    std::vector<int32_t> states;  // the owner's state reports, in order
    bool killed = false;          // it did not end by itself
    // The product starts between which the resets in a row ran (from, to).
    int rowFrom = 0;
    int rowTo = 0;
};

Growth growthOverRow(const ScenarioRun& run);
RuleResult checkExports(const LibraryExports& exports);
// Every rule but the exports, in the order they are printed.
std::vector<RuleResult> checkRun(const ScenarioRun& run, const CheckLimits& limits);
