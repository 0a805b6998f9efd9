// The product library validator against libraries that keep the contract
// (the test product and the demo) and libraries that each break one rule:
// qmcheck must pass the first and name exactly the broken rule of each
// other, and leave none of its private folders and key behind. Each case is
// one qmcheck run, which starts the real host three times (the floor and
// two scenarios). The runs share nothing (each has a folder, a staging
// folder and a product key named after its process) and mostly wait for the
// host, so they run side by side, a few at a time.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captured_run.h"
#include "debug_harness.h"
#include "test_files.h"
#include "text_lines.h"

namespace {

// The emulated Windows of this machine runs the host about ten times slower
// than a real one, and slower again while other work shares its two cores:
// a library's calls take that much longer here. So the libraries are judged
// at the most lenient strictness and with budgets ten times qmcheck's own
// (--slowdown 10: 2 s for a main-thread call, 20 s for qmStop), which the
// test product and the demo keep with room to spare on the slowest machine
// here. Only the library that is slow in qmStop runs with --slowdown 2: its
// 6 s qmStop must outlast the budget but not qmcheck's 10 s of close
// requests.
struct LibraryCase {
    const char* library;
    int slowdown;
    const char* failedRules;  // the summary's list
    const char* evidence;     // a part of the failing rule's line
};

const LibraryCase kCases[] = {
    {"testproduct.dll", 10, " none", ""},
    {"qo.dll", 10, " none", ""},
    {"broken_missing_export.dll", 10, " exports", "missing: qmResize; qmKeyEvent (optional) is present"},
    {"broken_loop_late.dll", 10, " loop-set", "returned with the delegate's loop unset"},
    {"broken_throws.dll", 10, " no-exception", "exit code 3 (std::terminate) inside qmWinEvent"},
    {"broken_crashes_at_start.dll", 10, " no-exception", "inside qmStart"},
    {"broken_slow_event.dll", 10, " main-thread-budget", "qmWinEvent"},
    {"broken_slow_stop.dll", 2, " stop-budget", "qmStop calls"},
    {"broken_thread_after_stop.dll", 10, " no-thread-after-stop", "waits in a call from library+"},
    {"broken_leaks.dll", 10, " no-growth", "handles, committed memory grow beyond the floor"},
    {"broken_no_stopped.dll", 10, " state-order", "productStopped called 0 times"},
    {"broken_call_after_stopped.dll", 10, " no-call-after-stopped", "called hideCursor on its delegate after"},
    {"broken_never_closes.dll", 10, " host-ends", "did not end after the close requests and was killed"},
};

std::string lineStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const std::vector<std::string> found = linesStartingWith(lines, prefix);
    return found.empty() ? std::string() : found.front();
}

bool registryKeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// "installed in FOLDER, staging in FOLDER, key HKEY_LOCAL_MACHINE\KEY": the
// three places qmcheck made for the run.
struct PrivatePlaces {
    std::string folder, staging, key;
};

PrivatePlaces privatePlaces(const std::string& output) {
    const std::string line = lineStartingWith(output, "installed in ");
    const size_t staging = line.find(", staging in ");
    const std::string keyMark = ", key HKEY_LOCAL_MACHINE\\";
    const size_t key = line.find(keyMark);
    if (staging == std::string::npos || key == std::string::npos)
        return {};
    std::string keyPath = line.substr(key + keyMark.size());
    while (!keyPath.empty() && (keyPath.back() == '\r' || keyPath.back() == '\n'))
        keyPath.pop_back();
    return {line.substr(13, staging - 13), line.substr(staging + 13, key - staging - 13), keyPath};
}

// qmcheck runs at a time: enough to overlap their waits, few enough that
// the machine's two cores keep every library's calls well inside the
// budgets above.
constexpr size_t kSideBySide = 4;

// Every case's qmcheck run, kSideBySide at a time; in the order of kCases.
std::vector<Captured> runAllCases() {
    const size_t count = sizeof kCases / sizeof *kCases;
    std::vector<Captured> runs(count);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t worker = 0; worker < kSideBySide; ++worker) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) {
                runs[i] = runCapturing("\"" + testBinaryDirectory() + "qmcheck.exe\" \"" + testBinaryDirectory() +
                                       kCases[i].library + "\" --strictness 1 --slowdown " +
                                       std::to_string(kCases[i].slowdown));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return runs;
}

TEST(QmCheck, NamesExactlyTheRuleEachLibraryBreaksAndLeavesNothingBehind) {
    const std::vector<Captured> runs = runAllCases();
    for (size_t i = 0; i < runs.size(); ++i) {
        const LibraryCase& library = kCases[i];
        const Captured& run = runs[i];
        SCOPED_TRACE(library.library);
        const std::string summary = lineStartingWith(run.output, "summary: ");
        ASSERT_FALSE(summary.empty()) << run.output;
        EXPECT_EQ(std::string(library.failedRules), summary.substr(summary.find("failed rules:") + 13))
            << run.output;
        const bool passes = std::string(library.failedRules) == " none";
        EXPECT_EQ(passes ? 0u : 1u, run.exitCode) << run.output;
        if (!passes) {
            EXPECT_NE(std::string::npos, run.output.find(library.evidence)) << run.output;
        }

        // Its installation, staging folder and key were there while it ran.
        const PrivatePlaces places = privatePlaces(run.output);
        ASSERT_NE(std::string::npos, places.folder.find("qmcheck")) << run.output;
        EXPECT_NE(std::string::npos, places.key.find("qmcheck")) << run.output;
        EXPECT_FALSE(fileExists(places.folder)) << places.folder;
        EXPECT_FALSE(fileExists(places.staging)) << places.staging;
        EXPECT_FALSE(registryKeyExists(places.key)) << places.key;
    }
}

TEST(QmCheck, RefusesWhatItCannotCheck) {
    const std::string qmcheck = "\"" + testBinaryDirectory() + "qmcheck.exe\"";
    EXPECT_EQ(2u, runCapturing(qmcheck).exitCode);
    EXPECT_EQ(2u, runCapturing(qmcheck + " testproduct.dll --strictness 0").exitCode);
    EXPECT_EQ(2u, runCapturing(qmcheck + " testproduct.dll --slowdown 0").exitCode);
    EXPECT_EQ(2u, runCapturing(qmcheck + " testproduct.dll --slowdown 101").exitCode);
    EXPECT_EQ(2u, runCapturing(qmcheck + " testproduct.dll --slowdown x").exitCode);
    const Captured missing = runCapturing(qmcheck + " no-such-library.dll");
    EXPECT_EQ(2u, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.output.find("no library at no-such-library.dll")) << missing.output;
}

}  // namespace
