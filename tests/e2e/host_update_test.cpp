// The update round trip with the real host, installed with build 1 of the
// test product in the library folder; build 1 answers its update check with
// the updater, build 2 waits in a signed update folder in the staging
// folder. The host hands over, starts its relauncher and ends; the stand-in
// updater checks build 2 and puts it in the library folder, and the
// relauncher starts the host again, which runs build 2. The restarted host
// is no child of the test: its window is found by class, and its product
// writes its records to a journal that the host's command line names (the
// one thing that reaches it through the relauncher).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "host_fixture.h"
#include "owner_window.h"
#include "running_processes.h"
#include "test_files.h"
#include "text_lines.h"
#include "unique_handle.h"
#include "update_fixtures.h"
#include "updater_log_file.h"
#include "wait_until.h"

namespace {

// Two host starts and an updater, each a few seconds under the emulator.
constexpr DWORD kRoundTripTimeoutMs = 180000;
constexpr DWORD kCloseTimeoutMs = 60000;
constexpr char kClient[] = "rtproduct";
constexpr char kProductName[] = "Round Trip";
// A user's credential on the host's command line.
constexpr char kToken[] = "qmtestSecret7431";

enum class UpdaterWay { ElevatedExecutable, Service };

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The ids of the processes running `image`, the test's children or not.
std::vector<DWORD> processIdsRunning(const std::string& image) {
    std::vector<DWORD> ids;
    for (const UniqueKernelHandle& process : processesRunning(image, 0))
        ids.push_back(GetProcessId(process.get()));
    return ids;
}

// The exit code of a process that is not the test's child, once it ends;
// nothing when it still runs after `timeoutMs`.
bool waitForExit(DWORD processId, DWORD timeoutMs, DWORD& exitCode) {
    UniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return false;
    return WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process.get(), &exitCode);
}

void terminateIfRunning(DWORD processId, const std::string& image) {
    UniqueKernelHandle process(
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // The id may have been reused by then: only the program we mean is ended.
    if (process && lstrcmpiA(processImagePath(process.get()).c_str(), image.c_str()) == 0)
        TerminateProcess(process.get(), 1);
}

// The hosts the updaters started, as their lines name them.
bool sameFileContents(const std::string& a, const std::string& b) {
    const std::string contents = readWholeFile(a);
    return !contents.empty() && contents == readWholeFile(b);
}

class HostUpdateRoundTrip : public testing::TestWithParam<UpdaterWay> {
protected:
    void SetUp() override {
        removeProductLogFolder(host.product);
        DeleteFileA(temporaryUpdaterCopy().c_str());
        // The library folder of this installation alone, with the host in
        // it: the update replaces its product.
        host.installation.setText("libFilePath", library.path());
        // As the installer records the release it installed.
        host.installation.setText("releaseVersion", "1.4");
        ASSERT_TRUE(installBuiltFiles(library.path(), {"quorvelmeet.exe", "CrashRpt1403.dll", "qmCrashSender.exe",
                                                       "rbase.dll", "rmain.dll", "qmUpdater.exe", "qmRelauncher.exe"}));
        ASSERT_TRUE(CopyFileA(built("testproduct.dll").c_str(), installedProduct().c_str(), FALSE));
        ASSERT_TRUE(stageUpdateFixture(("roundtrip-" + host.product).c_str(), staged()));
        if (GetParam() == UpdaterWay::Service) {
            ASSERT_EQ(0u, runUnderDebugger(serviceProgram() + " -install " + host.product).exitCode);
        }
    }

    void TearDown() override {
        endWhatIsLeft();
        if (GetParam() == UpdaterWay::Service)
            runUnderDebugger(serviceProgram() + " -uninstall " + host.product);
        removeProductLogFolder(host.product);
        DeleteFileA(temporaryUpdaterCopy().c_str());
    }

    static std::string built(const char* file) { return testBinaryDirectory() + file; }
    static std::string serviceProgram() { return quoted(built("qmUpdaterService.exe")); }
    std::string updaterImage() const {
        return fullPathOf(GetParam() == UpdaterWay::Service ? built("qmUpdaterService.exe")
                                                            : library.path() + "\\qmUpdater.exe");
    }
    std::string installedProduct() const { return library.path() + "\\" + kClient + ".dll"; }
    std::string installedHost() const { return library.path() + "\\quorvelmeet.exe"; }
    std::string relauncher() const { return fullPathOf(library.path() + "\\qmRelauncher.exe"); }
    std::string installedCommandLine() const {
        return quoted(installedHost()) + " -product " + host.product + " -client " + kClient + " " + arguments();
    }
    // Not the host's own staged library folder, which each start removes.
    std::string staged() const { return host.staging.path() + "\\next"; }
    std::string journal() const { return work.path() + "\\journal.txt"; }
    std::string logPath() const { return commonAppDataFolder() + "\\Quorvel\\" + host.product + "\\qmUpdater.log"; }
    // The user's token goes with the host's command line to the updaters.
    std::string arguments(const char* token = kToken) const {
        return std::string("-token ") + token + " -qmtp_journal " + quoted(journal());
    }

    // The host's own lines, which open the log, with their levels.
    std::vector<UpdaterLogEntry> handOffLines() const {
        const std::string service = "QM Updater Service - " + host.product;
        // Every user may read the log: the token is hidden there.
        const std::string command = quoted(installedHost()) + " -product " + host.product + " -client " + kClient +
                                    " " + arguments("(hidden)");
        if (GetParam() == UpdaterWay::ElevatedExecutable) {
            const std::string parameters = "-product " + host.product + " -product-name " + quoted(kProductName) +
                                           " -src " + quoted(staged()) + " -dst " + quoted(library.path()) +
                                           " -cmd '" + command + "'";
            return {{"ERROR", "updateService: unable to open service " + service + " (1060)"},
                    {"WARN", "updateEXE: launching: " + parameters}};
        }
        std::vector<UpdaterLogEntry> lines = {{"WARN", "updateService: launching: " + service}};
        for (const std::string& text : {std::string("-product"), host.product, std::string("-product-name"),
                                        std::string(kProductName), std::string("-src"), staged(),
                                        std::string("-dst"), library.path(), std::string("-cmd"),
                                        "'" + command + "'"})
            lines.push_back({"WARN", text});
        return lines;
    }
    std::string updaterName() const {
        return GetParam() == UpdaterWay::Service ? "updater service" : "qmUpdater";
    }

    // Only after a failure is anything still running: a product that was
    // not replaced asks for the update again, so the updaters go first.
    void endWhatIsLeft() const {
        for (DWORD id : processIdsRunning(updaterImage()))
            terminateIfRunning(id, updaterImage());
        if (HWND window = waitForHostWindow(host.product, 0)) {
            DWORD id = 0;
            GetWindowThreadProcessId(window, &id);
            PostMessageW(window, WM_CLOSE, 0, 0);
            DWORD exitCode = 0;
            if (!waitForExit(id, kCloseTimeoutMs, exitCode))
                terminateIfRunning(id, installedHost());
        }
        for (DWORD id : processIdsRunning(relauncher()))
            terminateIfRunning(id, relauncher());
        for (DWORD id : processIdsRunning(fullPathOf(installedHost())))
            terminateIfRunning(id, installedHost());
    }

    // The staged update is signed for this product.
    HostFixture host{GetParam() == UpdaterWay::Service ? QM_ROUNDTRIP_SERVICE_PRODUCT : QM_ROUNDTRIP_EXE_PRODUCT};
    TemporaryFolder library{host.product + "-library"};
    TemporaryFolder work{host.product + "-work"};
};

TEST_P(HostUpdateRoundTrip, TheRestartedHostRunsTheStagedBuild) {
    ScopedEnvironment product({{"QMTP_FLAGS", "4"},
                               {"QMTP_SRC", staged()},
                               {"QMTP_NAME", kProductName},
                               {"QMTP_NEWEST_BUILD", "2"}});
    const DebugRun first = runUnderDebugger(installedCommandLine());
    ASSERT_TRUE(first.started);
    EXPECT_EQ(0u, first.exitCode);
    EXPECT_TRUE(first.boxes.empty());
    EXPECT_TRUE(productSaid(first, "qmUpdateSystemGetData flags=4"));
    EXPECT_FALSE(productSaid(first, "qmInit"));

    // Build 2 runs once the journal tells its start.
    EXPECT_TRUE(waitUntil([&] { return !linesStartingWith(readFileLines(journal()), "qmStart").empty(); },
                        kRoundTripTimeoutMs))
        << readWholeFile(logPath());
    const std::vector<std::string> journalLines = readFileLines(journal());
    const std::vector<std::string> checks = linesStartingWith(journalLines, "qmUpdateSystem ");
    ASSERT_EQ(2u, checks.size()) << readWholeFile(journal());
    EXPECT_NE(std::string::npos, checks[0].find(" build=1")) << checks[0];
    EXPECT_NE(std::string::npos, checks[1].find(" build=2")) << checks[1];
    EXPECT_EQ((std::vector<std::string>{"qmUpdateSystemGetData flags=4", "qmUpdateSystemGetData flags=0"}),
              linesStartingWith(journalLines, "qmUpdateSystemGetData"));
    EXPECT_EQ(1u, linesStartingWith(journalLines, "qmInit").size());
    EXPECT_TRUE(sameFileContents(built("testproduct_newer.dll"), installedProduct()));

    // The relauncher the host started, as its user, started the installed
    // host again: the one host running, whose window shows.
    const std::vector<UpdaterLogEntry> entries = readUpdaterLog(logPath());
    const HWND window = host.waitForRunningProduct(kCloseTimeoutMs);
    ASSERT_NE(nullptr, window);
    DWORD windowProcess = 0;
    GetWindowThreadProcessId(window, &windowProcess);
    EXPECT_EQ(std::vector<DWORD>{windowProcess}, processIdsRunning(fullPathOf(installedHost())));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const UpdaterLogEntry& entry) {
        return entry.level == "WARN" && entry.text.rfind("startRelauncher: launching: ", 0) == 0;
    })) << readWholeFile(logPath());

    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(waitForExit(windowProcess, kCloseTimeoutMs, exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ(1u, linesStartingWith(readFileLines(journal()), "qmStop").size());
    // The updater and the relauncher end by themselves once the host runs again.
    EXPECT_TRUE(waitUntil([&] { return processIdsRunning(updaterImage()).empty(); }, kCloseTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return processIdsRunning(relauncher()).empty(); }, kCloseTimeoutMs));

    const std::vector<UpdaterLogEntry> expected = handOffLines();
    ASSERT_GE(entries.size(), expected.size()) << readWholeFile(logPath());
    EXPECT_EQ(expected, std::vector<UpdaterLogEntry>(entries.begin(), entries.begin() + expected.size()));
    const UpdaterLogEntry done = {"WARN", updaterName() + ": done (updated)"};
    EXPECT_EQ(1, std::count(entries.begin(), entries.end(), done)) << readWholeFile(logPath());
    EXPECT_EQ(std::string::npos, readWholeFile(logPath()).find(kToken)) << readWholeFile(logPath());
    // The elevated updater runs where it is installed, never from a copy.
    EXPECT_FALSE(fileExists(temporaryUpdaterCopy()));
}

INSTANTIATE_TEST_SUITE_P(Ways, HostUpdateRoundTrip,
                         testing::Values(UpdaterWay::ElevatedExecutable, UpdaterWay::Service),
                         [](const testing::TestParamInfo<UpdaterWay>& info) {
                             return info.param == UpdaterWay::Service ? "Service" : "ElevatedExecutable";
                         });

}  // namespace
