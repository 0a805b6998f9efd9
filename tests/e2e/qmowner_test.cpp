// The owner tool against the real host and the test product.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>

#include "captured_run.h"
#include "host_fixture.h"
#include "line_watch.h"
#include "owner_window.h"
#include "test_files.h"
#include "text_lines.h"
#include "unique_handle.h"

namespace {

std::string qmowner(const std::string& arguments) {
    return "\"" + testBinaryDirectory() + "qmowner.exe\" " + arguments;
}

// What qmowner printed of the reports, in the form ownerReportsOf gives
// ("SECONDS state S" as "state S", the 36 bytes of a product record as
// "product record"), and its last line.
struct PrintedReports {
    std::vector<std::string> reports;
    std::string last;
};

PrintedReports printedReports(const std::vector<std::string>& printed) {
    PrintedReports result;
    for (std::string line : printed) {
        line = line.substr(0, line.find('\r'));
        const size_t state = line.find(" state ");
        const size_t record = line.find(" command 2 36 bytes:");
        if (state != std::string::npos)
            result.reports.push_back(line.substr(state + 1));
        else if (record != std::string::npos)
            result.reports.push_back("product record");
        result.last = line;
    }
    return result;
}

// qmowner runs under the debugger harness, which sees the lines of the host
// it starts too: the host says which reports it sent and which qmowner's
// window took, and qmowner must print exactly those it took.
TEST(QmOwner, RunPrintsTheStateReportsAndTheExitCode) {
    HostFixture host("e2eqmownerrun");
    TemporaryFolder work("qmowner run");
    ScopedEnvironment product({{"QMTP_ON_START", "ready;quit"}});
    DebugRunOptions options;
    options.timeoutMs = 150000;
    options.followChildProcesses = true;
    options.outputFile = work.path() + "\\printed.txt";
    const DebugRun run = runUnderDebugger(
        qmowner("run --timeout 120 -- -product e2eqmownerrun -client testproduct -log_flags IWE"), options);
    const PrintedReports printed = printedReports(readFileLines(options.outputFile));
    EXPECT_EQ(0u, run.exitCode) << allLines(run);
    EXPECT_EQ("exit 0", printed.last);
    // 6 before the update check, 1 ready, 8 quitting, 9 stopped, 0 at the end.
    const OwnerReports reports = ownerReportsOf(run.lines);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 8, 9, 0}), statesIn(reports.sent)) << allLines(run);
    EXPECT_EQ("", ownerRecordMismatch(reports, printed.reports));
}

// Each argument after "--" reaches the host whole: a title with a space, and
// a journal path with one (the product writes there, the host being no child
// of a debugger here).
TEST(QmOwner, RunPassesEachArgumentToTheHostWhole) {
    HostFixture host("e2eqmownerargs");
    TemporaryFolder work("qmowner arguments");
    const std::string journal = work.path() + "\\journal.txt";
    ScopedEnvironment product({{"QMTP_ON_START", "ready;quit"}});
    const Captured run = runCapturing(qmowner("run --timeout 120 -- -product e2eqmownerargs -client testproduct "
                                              "-title \"Two words\" -qmtp_journal \"" + journal + "\""));
    EXPECT_EQ(0u, run.exitCode) << run.output;
    const std::vector<std::string> inits = linesStartingWith(readFileLines(journal), "qmInit ");
    ASSERT_EQ(1u, inits.size()) << run.output;
    EXPECT_NE(std::string::npos, inits[0].find(" title=Two words token= ")) << inits[0];
}

// The host's own exit code is printed, never returned: a host that ends with
// -1 (here the update check aborts the run, with no box on a cloud instance)
// must not read as one of qmowner's own codes.
TEST(QmOwner, RunReportsAFailedHostWithItsOwnCodeAndPrintsTheHosts) {
    HostFixture host("e2eqmownerfail");
    ScopedEnvironment product({{"QMTP_FLAGS", "0x800"}});
    const Captured run = runCapturing(
        qmowner("run --timeout 120 -- -product e2eqmownerfail -client testproduct -cloud_instance"));
    EXPECT_EQ(11u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("exit -1\n")) << run.output;
}

// A host that outlives --timeout is ended with a code of qmowner's own
// (0xDEAD), never one the host ends with (3 is its std::terminate), and
// qmowner says so.
TEST(QmOwner, RunEndsAHostThatOutlivesItsTimeoutWithACodeOfItsOwn) {
    HostFixture host("e2eqmownerkill");
    TemporaryFolder work("qmowner kill");
    std::mutex mutex;
    std::vector<DWORD> hosts;                    // process ids of the hosts started
    std::vector<std::pair<DWORD, DWORD>> ended;  // process id, exit code
    DebugRunOptions options;
    options.timeoutMs = 150000;
    options.followChildProcesses = true;
    options.outputFile = work.path() + "\\printed.txt";
    options.onEvent = [&](const DEBUG_EVENT& event, HANDLE) {
        std::lock_guard<std::mutex> lock(mutex);
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            // Among qmowner's descendants only the host, not its crash sender.
            char image[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            if (QueryFullProcessImageNameA(event.u.CreateProcessInfo.hProcess, 0, image, &size) &&
                std::string(image).find("quorvelmeet.exe") != std::string::npos)
                hosts.push_back(event.dwProcessId);
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            ended.emplace_back(event.dwProcessId, event.u.ExitProcess.dwExitCode);
        }
        return false;
    };
    const DebugRun run =
        runUnderDebugger(qmowner("run --timeout 5 -- -product e2eqmownerkill -client testproduct"), options);
    EXPECT_EQ(12u, run.exitCode) << allLines(run);
    EXPECT_EQ("exit killed", printedReports(readFileLines(options.outputFile)).last);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(1u, hosts.size());
    std::vector<DWORD> hostCodes;
    for (const auto& [process, code] : ended)
        if (std::find(hosts.begin(), hosts.end(), process) != hosts.end())
            hostCodes.push_back(code);
    EXPECT_EQ(std::vector<DWORD>{0xDEAD}, hostCodes);
}

// Arguments qmowner cannot pass on, and a setowner that would hand the host
// to a window that goes when qmowner ends: refused, as wrong arguments.
TEST(QmOwner, RefusesWhatItCannotDo) {
    const Captured quoted = runCapturing(qmowner("run -- -title \"say \\\"hi\\\" now\""));
    EXPECT_EQ(2u, quoted.exitCode) << quoted.output;
    EXPECT_EQ(0u, quoted.output.find("qmowner: an argument holds both a quote and a space")) << quoted.output;
    const Captured setOwner = runCapturing(qmowner("send someproduct setowner"));
    EXPECT_EQ(2u, setOwner.exitCode) << setOwner.output;
    EXPECT_NE(std::string::npos, setOwner.output.find("use qmowner watch TARGET")) << setOwner.output;
}

// watch takes a host started without an owner over and prints the reports
// the host says its window took, until the host ends.
TEST(QmOwner, WatchTakesTheHostOverAndPrintsItsReportsUntilItEnds) {
    HostFixture host("e2eqmownerwatch");
    TemporaryFolder work("qmowner watch");
    LineWatch watch;
    auto running = startWatched(host, "-log_flags DIWE", watch);
    const HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    const std::string printedFile = work.path() + "\\printed.txt";
    auto watching = std::async(std::launch::async, [&] {
        DebugRunOptions options;
        options.timeoutMs = 150000;
        options.outputFile = printedFile;
        return runUnderDebugger(qmowner("watch e2eqmownerwatch --timeout 120"), options);
    });
    ASSERT_TRUE(watch.waitForLines("D|QMStandAlone:WM_COPYDATA setOwner", 1, 60000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    const DebugRun watched = watching.get();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(0u, watched.exitCode);
    const std::vector<std::string> printed = readFileLines(printedFile);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(0u, printed.front().find("owner ")) << printed.front();
    EXPECT_EQ("exit 0", printedReports(printed).last);
    const OwnerReports reports = ownerReportsOf(run.lines);
    EXPECT_EQ((std::vector<int32_t>{9, 0}), statesIn(reports.sent)) << allLines(run);
    EXPECT_EQ("", ownerRecordMismatch(reports, printedReports(printed).reports));
}

TEST(QmOwner, SendResetReachesTheProduct) {
    HostFixture host("e2eqmownersend");
    // Set before the host starts, which takes its environment then: a product
    // that echoed the text would reset, and the close below could land while
    // that reset runs, be refused and leave the host running.
    ScopedEnvironment noEcho({{"QMTP_ON_RESET", "ignore"}});
    auto running = host.start("");
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    const Captured sent = runCapturing(qmowner("send e2eqmownersend reset \"-scene 4\""));
    EXPECT_EQ("answer 1\n", sent.output);
    const Captured refused = runCapturing(qmowner("send e2eqmownersend command 7"));
    EXPECT_EQ("answer 0\n", refused.output);
    EXPECT_EQ(0u, runCapturing(qmowner("send e2eqmownersend close")).exitCode);
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(productSaid(run, "qmReset -scene 4"));
    EXPECT_EQ(1u, productSaidCount(run, "qmStart")) << "the product was to take the text without a reset";
}

TEST(QmOwner, SendResetRestartsTheProductWithTheNewTextAndTheOwnerSeesItsStatesAgain) {
    HostFixture host("e2eqmownerreset");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() + " -scene 3 -log_flags IWE", watch);
    ASSERT_NE(nullptr, host.waitForRunningProduct());
    ASSERT_TRUE(waitForOwnerReport(watch, "state 1", 1, 60000));
    const Captured sent = runCapturing(qmowner("send e2eqmownerreset reset \"-scene 4 -title Again\""));
    EXPECT_EQ("answer 1\n", sent.output);
    // The host refuses to close while the reset runs: ask until it goes.
    for (int attempt = 0; attempt < 60 && running.wait_for(std::chrono::seconds(3)) != std::future_status::ready;
         ++attempt)
        runCapturing(qmowner("send e2eqmownerreset close"));
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    const std::vector<std::string> inits = productSaidLines(run, "qmInit ");
    ASSERT_EQ(2u, inits.size());
    EXPECT_NE(std::string::npos, inits[0].find(" scene=3"));
    EXPECT_NE(std::string::npos, inits[1].find(" scene=4"));
    EXPECT_NE(std::string::npos, inits[1].find(" title=Again "));
    const OwnerReports reports = ownerReportsOf(run.lines);
    const std::vector<int32_t> states = statesIn(reports.sent);
    EXPECT_EQ(2, std::count(states.begin(), states.end(), 1));
    EXPECT_EQ("", ownerRecordMismatch(reports, reportsRecordedBy(owner)));
}

}  // namespace
