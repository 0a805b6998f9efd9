// The product library validator against libraries that keep the contract
// (the test product and the demo) and libraries that each break one rule:
// qmcheck must pass the first and name exactly the broken rule of each
// other. Each case is one qmcheck run, which starts the real host twice.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "captured_run.h"
#include "debug_harness.h"
#include "text_lines.h"

namespace {

struct LibraryCase {
    const char* library;
    const char* failedRules;  // the summary's list
    const char* evidence;     // a part of the failing rule's line
};

const LibraryCase kCases[] = {
    {"testproduct.dll", " none", ""},
    {"qo.dll", " none", ""},
    {"broken_missing_export.dll", " exports", "missing: qmResize; qmKeyEvent (optional) is present"},
    {"broken_loop_late.dll", " loop-set", "returned with the delegate's loop unset"},
    {"broken_throws.dll", " no-exception", "exit code 3 (std::terminate) inside qmWinEvent"},
    {"broken_slow_event.dll", " main-thread-budget", "qmWinEvent"},
    {"broken_slow_stop.dll", " stop-budget", "qmStop calls"},
    {"broken_thread_after_stop.dll", " no-thread-after-stop", "waits in a call from library+"},
    {"broken_leaks.dll", " no-growth", "handles, committed memory grow beyond the floor"},
    {"broken_no_stopped.dll", " state-order", "productStopped called 0 times"},
    {"broken_call_after_stopped.dll", " no-call-after-stopped", "called hideCursor on its delegate after"},
};

std::string lineStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const std::vector<std::string> found = linesStartingWith(lines, prefix);
    return found.empty() ? std::string() : found.front();
}

TEST(QmCheck, NamesExactlyTheRuleEachLibraryBreaks) {
    for (const LibraryCase& library : kCases) {
        SCOPED_TRACE(library.library);
        const Captured run = runCapturing("\"" + testBinaryDirectory() + "qmcheck.exe\" \"" + testBinaryDirectory() +
                                          library.library + "\" --strictness 1");
        const std::string summary = lineStartingWith(run.output, "summary: ");
        ASSERT_FALSE(summary.empty()) << run.output;
        EXPECT_EQ(std::string(library.failedRules), summary.substr(summary.find("failed rules:") + 13))
            << run.output;
        const bool passes = std::string(library.failedRules) == " none";
        EXPECT_EQ(passes ? 0u : 1u, run.exitCode) << run.output;
        if (!passes) {
            EXPECT_NE(std::string::npos, run.output.find(library.evidence)) << run.output;
        }
    }
}

TEST(QmCheck, RefusesWhatItCannotCheck) {
    const std::string qmcheck = "\"" + testBinaryDirectory() + "qmcheck.exe\"";
    EXPECT_EQ(2u, runCapturing(qmcheck).exitCode);
    EXPECT_EQ(2u, runCapturing(qmcheck + " testproduct.dll --strictness 0").exitCode);
    const Captured missing = runCapturing(qmcheck + " no-such-library.dll");
    EXPECT_EQ(2u, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.output.find("no library at no-such-library.dll")) << missing.output;
}

}  // namespace
