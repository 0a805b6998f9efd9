// The updater hand-off end to end: a driver program, installed as the host of
// a test installation, calls spawnUpdater as the host does; the stand-in
// updaters really update its "library" from a signed update folder and the
// relauncher starts it again, and the test reads the journal of the driver's
// runs, the library directory and the product's updater log. Then what the
// updaters refuse: update folders that are not signed as they were made,
// requests that leave the installation, and what another user of the machine
// may try: files held open, older signed updates replayed, links planted.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "debug_harness.h"
#include "message_box_watcher.h"
#include "planted_link.h"
#include "running_processes.h"
#include "started_process.h"
#include "test_files.h"
#include "test_installation.h"
#include "unique_handle.h"
#include "update_fixtures.h"
#include "updater_log_file.h"
#include "wait_until.h"

namespace {

constexpr DWORD kRoundTripTimeoutMs = 120000;
// A host that ends by itself does so at once; longer, it is left over.
constexpr DWORD kLeftoverHostMs = 15000;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The updaters' lines and the host's before the relauncher starts: the
// host's line about its relauncher may come among the updater's first ones.
std::vector<UpdaterLogEntry> withoutRelauncherLines(std::vector<UpdaterLogEntry> entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const UpdaterLogEntry& entry) {
                                     return entry.text.rfind("startRelauncher: ", 0) == 0;
                                 }),
                  entries.end());
    return entries;
}

// An installation of the driver: its configuration names the library folder
// dst, where the driver lies as the host with the updater beside it, and the
// staging folder, where the signed update waits in next\.
class UpdaterHandoff : public testing::Test {
protected:
    void SetUp() override {
        DeleteFileA(temporaryUpdaterCopy().c_str());
        removeProductLogFolder(product);
        installation.setText("libFilePath", dst());
        installation.setText("updateFilePath", staging());
        // As the installer records the release it installed.
        installation.setText("releaseVersion", "1.4");
        ASSERT_TRUE(installBuiltFiles(
            dst(), {"update_driver.exe", "rbase.dll", "rmain.dll", "qmUpdater.exe", "qmRelauncher.exe"},
            "quorvelmeet.exe"));
        work.writeFile("dst\\library.txt", "1\n");
        ASSERT_TRUE(stageUpdateFixture("library-2", src()));
    }
    void TearDown() override {
        // A host an updater started again may still be ending, or be left
        // over by a failure: the next test installs over it.
        for (const UniqueKernelHandle& running : processesRunning(host(), SYNCHRONIZE | PROCESS_TERMINATE)) {
            if (WaitForSingleObject(running.get(), kLeftoverHostMs) != WAIT_OBJECT_0)
                TerminateProcess(running.get(), 1);
        }
        removeProductLogFolder(product);
        DeleteFileA(temporaryUpdaterCopy().c_str());
    }

    std::string staging() const { return work.path() + "\\staging"; }
    std::string src() const { return staging() + "\\next"; }
    std::string dst() const { return work.path() + "\\dst"; }
    std::string host() const { return dst() + "\\quorvelmeet.exe"; }
    std::string journal() const { return work.path() + "\\journal.txt"; }
    std::string logPath() const { return productUpdaterLogPath(product); }

    // The driver updates until its library has `version`.
    std::string driverCommand(const std::string& productName, const char* version = "2") const {
        return quoted(host()) + " " + quoted(journal()) + " " + quoted(product) + " " + quoted(productName) + " " +
               quoted(src()) + " " + quoted(dst()) + " " + version;
    }

    // Runs qmUpdater.exe as the host would, on the update in `folder`;
    // returns its exit code once it ends.
    DWORD runUpdaterOn(const std::string& folder) const;

    // Waits until the updater's last line and the restarted driver's report.
    void waitForTheRoundTrip(const std::string& updater) {
        EXPECT_TRUE(waitUntil([&] { return hasEntry(readUpdaterLog(logPath()),
                                                  {"WARN", updater + ": done (updated)"}); },
                            kRoundTripTimeoutMs))
            << readWholeFile(logPath());
        EXPECT_TRUE(waitUntil([&] { return readFileLines(journal()).size() >= 2; }, kRoundTripTimeoutMs));
        EXPECT_EQ((std::vector<std::string>{"updating 1", "running 2"}), readFileLines(journal()));
        EXPECT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));
    }

    // The staged updates are signed for this product.
    const std::string product = QM_HANDOFF_PRODUCT;
    TemporaryFolder work{"updater-handoff"};
    TestInstallation installation{product};
};

class ElevatedUpdater : public UpdaterHandoff,
                        public testing::WithParamInterface<const char*> {};

// The temporary folder is its user's: any program of the user may have put
// a qmUpdater.exe there, waiting to be run elevated.
TEST_P(ElevatedUpdater, RunsTheInstalledUpdaterWithTheValuesAndUpdates) {
    const std::string productName = GetParam();
    const std::string command = driverCommand(productName);
    writeWholeFile(temporaryUpdaterCopy(), "planted");
    const DebugRun run = runUnderDebugger(command);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode);
    waitForTheRoundTrip("qmUpdater");

    EXPECT_EQ("planted", readWholeFile(temporaryUpdaterCopy()));
    const std::string parameters = "-product " + product + " -product-name " + quoted(productName) +
                                   " -src " + quoted(src()) + " -dst " + quoted(dst()) +
                                   " -cmd '" + command + "'";
    const std::vector<UpdaterLogEntry> all = readUpdaterLog(logPath());
    const std::vector<UpdaterLogEntry> entries = withoutRelauncherLines(all);
    ASSERT_GE(entries.size(), 4u);
    const std::vector<UpdaterLogEntry> handoff = {
        {"ERROR", "updateService: unable to open service QM Updater Service - " + product + " (1060)"},
        {"WARN", "updateEXE: launching: " + parameters},
        {"WARN", "qmUpdater: running " + dst() + "\\qmUpdater.exe"},
        {"WARN", "qmUpdater: parameters: " + parameters}};
    EXPECT_EQ(handoff, std::vector<UpdaterLogEntry>(entries.begin(), entries.begin() + 4));
    EXPECT_TRUE(hasEntry(entries, {"WARN", "qmUpdater: signed update 2 of 1 files"}));
    // The installation keeps the manifest of what it now runs.
    EXPECT_EQ(readWholeFile(updateFixture("library-2") + "\\update-manifest.txt"),
              readWholeFile(dst() + "\\update-manifest.txt"));
    EXPECT_TRUE(hasEntry(entries, {"WARN", "qmUpdater: copied " + dst() + "\\library.txt"}));
    EXPECT_TRUE(hasEntry(entries, {"WARN", "qmUpdater: done (updated)"}));
    // The host itself started its relauncher, handing it the updater's process.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const UpdaterLogEntry& entry) {
        return entry.level == "WARN" &&
               std::regex_match(entry.text, std::regex("startRelauncher: launching: -process \\d+ -cmd '.*'")) &&
               entry.text.find(" -cmd '" + command + "'") != std::string::npos;
    })) << readWholeFile(logPath());
    EXPECT_EQ("2", installation.text("appliedUpdateVersion"));
}

INSTANTIATE_TEST_SUITE_P(ProductNames, ElevatedUpdater, testing::Values("Quorvel Meet Test", ""));

// An update that was not applied starts nothing again: the relauncher the
// host started ends once the updater has, without a host (the round trip
// above shows it starting one after an applied update).
TEST_F(UpdaterHandoff, ARefusedUpdateRestartsNothing) {
    ASSERT_TRUE(DeleteFileA((src() + "\\update-manifest.sig").c_str()));
    const DebugRun run = runUnderDebugger(driverCommand("N"));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(waitUntil([&] { return hasEntry(readUpdaterLog(logPath()), {"WARN", "qmUpdater: done (failed)"}); },
                          kRoundTripTimeoutMs))
        << readWholeFile(logPath());
    for (const UniqueKernelHandle& relauncher : processesRunning(dst() + "\\qmRelauncher.exe", SYNCHRONIZE))
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(relauncher.get(), kRoundTripTimeoutMs));
    EXPECT_TRUE(hasEntryStartingWith(readUpdaterLog(logPath()), {"WARN", "startRelauncher: launching: -process "}));
    EXPECT_TRUE(processesRunning(host(), SYNCHRONIZE).empty());
    EXPECT_EQ((std::vector<std::string>{"updating 1"}), readFileLines(journal()));
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));
}

// The stand-in updater on its own, with a host that is still running: a probe
// program that waits for its message box to be answered. A -pid proves
// nothing about who asked: one that names no host of the installation is
// not waited for, the installed host is.
enum class WaitingWay { ByExecutable, ByProcessId, ByForeignProcessId };

std::string wayName(WaitingWay way) {
    switch (way) {
    case WaitingWay::ByExecutable:
        return "ByExecutable";
    case WaitingWay::ByProcessId:
        return "ByProcessId";
    case WaitingWay::ByForeignProcessId:
        break;
    }
    return "ByForeignProcessId";
}

class StandInUpdaterWait : public UpdaterHandoff, public testing::WithParamInterface<WaitingWay> {};

TEST_P(StandInUpdaterWait, CopiesOnlyOnceTheHostHasEndedAndStartsNothing) {
    const WaitingWay way = GetParam();
    ASSERT_TRUE(installBuiltFiles(dst(), {"log_probe.exe"}, "quorvelmeet.exe"));
    const std::string hostCommand = quoted(host()) + " e 0";
    const StartedProcess running = startProcess(hostCommand);
    ASSERT_TRUE(running.handle);
    std::string parameters = "-product " + product + " -product-name \"N\" -src " + quoted(src()) +
                             " -dst " + quoted(dst());
    const DWORD named = way == WaitingWay::ByProcessId ? running.id : GetCurrentProcessId();
    if (way != WaitingWay::ByExecutable)
        parameters += " -pid " + std::to_string(named);
    parameters += " -cmd '" + hostCommand + "'";
    const StartedProcess updater =
        startProcess(quoted(testBinaryDirectory() + "qmUpdater.exe") + " " + parameters);
    ASSERT_TRUE(updater.handle);

    const std::string waiting = way == WaitingWay::ByProcessId
        ? "qmUpdater: waiting for process " + std::to_string(running.id) + " to end"
        : "qmUpdater: waiting for " + host() + " to end";
    EXPECT_TRUE(waitUntil([&] { return hasEntry(readUpdaterLog(logPath()), {"WARN", waiting}); },
                        kRoundTripTimeoutMs))
        << readWholeFile(logPath());
    EXPECT_EQ(way == WaitingWay::ByForeignProcessId,
              hasEntry(readUpdaterLog(logPath()),
                       {"WARN", "qmUpdater: process " + std::to_string(named) +
                                    " is no running host of this installation: not waited for"}));
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));

    // The probe host ends once its box is answered: the updater waits for that.
    EXPECT_TRUE(MessageBoxWatcher(running.id).waitForBoxes(1, kRoundTripTimeoutMs));
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(updater.handle.get(), kRoundTripTimeoutMs));
    DWORD exitCode = 1;
    GetExitCodeProcess(updater.handle.get(), &exitCode);
    EXPECT_EQ(0u, exitCode) << readWholeFile(logPath());
    EXPECT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));
    // Starting the host again is its relauncher's, which nobody started here.
    EXPECT_TRUE(processesRunning(host(), SYNCHRONIZE).empty());
    EXPECT_FALSE(hasEntryStartingWith(readUpdaterLog(logPath()), {"WARN", "qmUpdater: started"}));
}

INSTANTIATE_TEST_SUITE_P(WaitingWays, StandInUpdaterWait,
                         testing::Values(WaitingWay::ByExecutable, WaitingWay::ByProcessId,
                                         WaitingWay::ByForeignProcessId),
                         [](const testing::TestParamInfo<WaitingWay>& info) { return wayName(info.param); });

class UpdaterService : public UpdaterHandoff {
protected:
    void SetUp() override {
        UpdaterHandoff::SetUp();
        // One left over by a run that ended half-way would stay registered.
        runUnderDebugger(service + " -uninstall " + product);
        const DebugRun install = runUnderDebugger(service + " -install " + product);
        ASSERT_EQ(0u, install.exitCode);
    }
    void TearDown() override {
        runUnderDebugger(service + " -uninstall " + product);
        UpdaterHandoff::TearDown();
    }
    // Starts the service as any interactive user may, with the ten
    // arguments of these values; true once it has stopped again.
    bool runServiceWith(const std::string& requestedProduct, const std::string& source,
                        const std::string& destination, const std::string& command) const {
        const std::string quotedCommand = "'" + command + "'";
        const char* arguments[] = {"-product", requestedProduct.c_str(), "-product-name", "N", "-src",
                                   source.c_str(), "-dst", destination.c_str(), "-cmd", quotedCommand.c_str()};
        UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        UniqueServiceHandle started(manager ? OpenServiceA(manager.get(), ("QM Updater Service - " + product).c_str(),
                                                           SERVICE_START | SERVICE_QUERY_STATUS)
                                            : nullptr);
        if (!started || !StartServiceA(started.get(), 10, arguments)) {
            ADD_FAILURE() << "the service did not start (" << GetLastError() << ")";
            return false;
        }
        return waitUntil([&] {
            SERVICE_STATUS status = {};
            return QueryServiceStatus(started.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
        }, kRoundTripTimeoutMs);
    }

    const std::string service = quoted(testBinaryDirectory() + "qmUpdaterService.exe");
};

// The log is every user's to read: the user's token in the command that
// restarts the host is logged hidden.
TEST_F(UpdaterService, LogsNoTokenInClear) {
    const std::string command =
        quoted(host()) + " -scene 1 -token s3cret-value -title \"quorvelmeet://open?token=s3cret-too\"";
    ASSERT_TRUE(runServiceWith(product, work.path() + "\\elsewhere", dst(), command));
    const std::string log = readWholeFile(logPath());
    EXPECT_NE(std::string::npos, log.find(" -cmd '" + quoted(host()) +
                                          " -scene 1 -token (hidden) -title \"quorvelmeet://open?token=(hidden)\"'\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("s3cret")) << log;
}

// Any user may start the service with arguments of any length, again and
// again: each is logged up to 1024 bytes, so the log's cap is not reached
// by a few starts, and what was logged before stays.
TEST_F(UpdaterService, LogsLongArgumentsCapped) {
    const std::string command = quoted(host()) + " " + std::string(5000, 'x');
    ASSERT_TRUE(runServiceWith(product, work.path() + "\\elsewhere", dst(), command));
    const std::string log = readWholeFile(logPath());
    const std::string logged = " -cmd '" + quoted(host()) + " " + std::string(1024 - quoted(host()).size() - 2, 'x') +
                               "... (" + std::to_string(command.size() + 2) + " bytes)\n";
    EXPECT_NE(std::string::npos, log.find(logged)) << log.substr(0, 2000);
    EXPECT_EQ(std::string::npos, log.find(std::string(1100, 'x')));
}

// The service runs as SYSTEM and any interactive user may start it with
// arguments of their choice, after making folders of the common application
// data folder (where every user may create folders) links to wherever they
// want SYSTEM to write: its log goes nowhere they chose, and a product that
// is not its own is refused.
TEST_F(UpdaterService, WritesNothingWhereAUserPointsIt) {
    TemporaryFolder victim("updater-service-victim");
    const std::string vendor = commonAppDataFolder() + "\\Quorvel";
    CreateDirectoryA(vendor.c_str(), nullptr);
    const std::string command = quoted(host()) + " -scene 1";
    const std::string other = "qmtest-planted-" + std::to_string(GetCurrentProcessId());
    {
        PlantedLink otherProduct(vendor + "\\" + other, victim.path(), true);
        ASSERT_TRUE(otherProduct.planted());
        ASSERT_TRUE(runServiceWith(other, src(), dst(), command));
        EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                             {"ERROR", "updater service: request refused: product " + other +
                                           " is not the service's own (" + product + ")"}))
            << readWholeFile(logPath());
    }
    EXPECT_TRUE(subfolders(victim.path()).empty());
    EXPECT_FALSE(victim.exists("qmUpdater.log"));

    removeProductLogFolder(product);
    {
        PlantedLink ownProduct(vendor + "\\" + product, victim.path(), true);
        ASSERT_TRUE(ownProduct.planted());
        ASSERT_TRUE(runServiceWith(product, work.path() + "\\elsewhere", dst(), command));
    }
    EXPECT_FALSE(victim.exists("qmUpdater.log"));
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));
}

// Any interactive user may start the service with a command of their
// choice, here a valid request with a token of theirs: the update applies,
// and nothing is started, in no session (the round trips show the host's
// own relauncher starting it instead).
TEST_F(UpdaterService, AChosenCommandStartsNothingEvenWhenTheUpdateApplies) {
    const std::string command = driverCommand("N") + " -token chosen-by-another-user";
    ASSERT_TRUE(runServiceWith(product, src(), dst(), command));
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()), {"WARN", "updater service: done (updated)"}))
        << readWholeFile(logPath());
    EXPECT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));
    EXPECT_TRUE(processesRunning(host(), SYNCHRONIZE).empty());
    EXPECT_FALSE(fileExists(journal()));
}

TEST_F(UpdaterService, ReceivesTheTenTextsAndUpdatesWhileTheElevatedWayStaysUnused) {
    const std::string command = driverCommand("");
    const DebugRun run = runUnderDebugger(command);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode);
    waitForTheRoundTrip("updater service");
    EXPECT_FALSE(fileExists(temporaryUpdaterCopy()));

    const std::vector<std::string> ten = {"-product", product, "-product-name", "{}",
                                          "-src", src(), "-dst", dst(), "-cmd", "'" + command + "'"};
    const std::string serviceName = "QM Updater Service - " + product;
    std::vector<UpdaterLogEntry> expected = {{"WARN", "updateService: launching: " + serviceName}};
    std::string started = "updater service: started as " + serviceName + ":";
    for (const std::string& text : ten) {
        expected.push_back({"WARN", text});
        started += " " + text;
    }
    // The service logs one line of them.
    expected.push_back({"WARN", started});

    const std::vector<UpdaterLogEntry> entries = withoutRelauncherLines(readUpdaterLog(logPath()));
    ASSERT_GE(entries.size(), expected.size());
    EXPECT_EQ(expected, std::vector<UpdaterLogEntry>(entries.begin(), entries.begin() + expected.size()));
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                         {"WARN", "startRelauncher: launching: -service " + product + " -cmd '" + command + "'"}));
    for (const UpdaterLogEntry& entry : entries) {
        EXPECT_EQ(std::string::npos, entry.text.find("updateEXE")) << entry.text;
        EXPECT_NE(0u, entry.text.rfind("qmUpdater:", 0)) << entry.text;
    }
}

// The installer secures the product's folders below the common application
// data folder through the service program; one that another user made a
// link beforehand is not taken (nothing is done to what it points to) and
// the installation fails.
TEST_F(UpdaterHandoff, TheServiceIsNotInstalledOverALinkedProductFolder) {
    TemporaryFolder victim("updater-install-victim");
    victim.writeFile("precious.txt", "precious");
    const std::string linked = product + "-linked";
    const std::string vendor = commonAppDataFolder() + "\\Quorvel";
    CreateDirectoryA(vendor.c_str(), nullptr);
    const std::string service = quoted(testBinaryDirectory() + "qmUpdaterService.exe");
    {
        PlantedLink planted(vendor + "\\" + linked, victim.path(), true);
        ASSERT_TRUE(planted.planted());
        const DebugRun install = runUnderDebugger(service + " -install " + linked);
        EXPECT_EQ(1u, install.exitCode);
    }
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    EXPECT_FALSE(UniqueServiceHandle(OpenServiceA(manager.get(), ("QM Updater Service - " + linked).c_str(),
                                                  SERVICE_QUERY_STATUS)));
    EXPECT_EQ((std::vector<std::string>{}), subfolders(victim.path()));
    EXPECT_EQ("precious", readWholeFile(victim.path() + "\\precious.txt"));
}

TEST_F(UpdaterHandoff, WithoutServiceAndUpdaterTheFailureIsLoggedAndTheRunEnds) {
    // A host installed without qmUpdater.exe beside it.
    ASSERT_TRUE(DeleteFileA((dst() + "\\qmUpdater.exe").c_str()));

    const DebugRun run = runUnderDebugger(driverCommand("Quorvel Meet Test"));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(static_cast<DWORD>(-1), run.exitCode);
    EXPECT_EQ((std::vector<std::string>{"updating 1", "not launched, appenders 0"}),
              readFileLines(journal()));
    EXPECT_FALSE(fileExists(temporaryUpdaterCopy()));
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));

    const std::vector<UpdaterLogEntry> entries = readUpdaterLog(logPath());
    ASSERT_EQ(3u, entries.size()) << readWholeFile(logPath());
    EXPECT_EQ((UpdaterLogEntry{"ERROR", "updateService: unable to open service QM Updater Service - " +
                                            product + " (1060)"}),
              entries[0]);
    EXPECT_EQ((UpdaterLogEntry{"ERROR", "updateEXE: no updater at " + dst() + "\\qmUpdater.exe (2)"}), entries[1]);
    EXPECT_EQ("ERROR", entries[2].level);
    EXPECT_TRUE(std::regex_match(entries[2].text, std::regex(R"(Unable to spawn updater \(err \d+\))")))
        << entries[2].text;
}

// Each program of the updaters shows its usage on request, doing nothing
// else, and refuses an option it does not know.
struct OptionCase {
    const char* program;
    const char* arguments;
    DWORD exitCode;
};

const OptionCase kOptionCases[] = {
    {"qmUpdater.exe", "--help", 0},
    {"qmUpdater.exe", "-h", 0},
    {"qmUpdater.exe", "-product qmtest-options --frobnicate x -src \"S\" -dst \"D\" -cmd 'C'", 2},
    {"qmUpdaterService.exe", "--help", 0},
    {"qmUpdaterService.exe", "-h", 0},
    {"qmUpdaterService.exe", "--frobnicate qmtest-options", 2},
    {"qmRelauncher.exe", "--help", 0},
    {"qmRelauncher.exe", "-h", 0},
    {"qmRelauncher.exe", "--frobnicate 1 -cmd 'C'", 2},
};

TEST(UpdaterPrograms, AnswerHelpAndRefuseUnknownOptions) {
    for (const OptionCase& c : kOptionCases) {
        const DebugRun run = runUnderDebugger(quoted(testBinaryDirectory() + c.program) + " " + c.arguments);
        ASSERT_TRUE(run.started) << c.program;
        EXPECT_EQ(c.exitCode, run.exitCode) << c.program << " " << c.arguments;
    }
    // Usage and refusal leave no service behind.
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    EXPECT_FALSE(UniqueServiceHandle(
        OpenServiceA(manager.get(), "QM Updater Service - qmtest-options", SERVICE_QUERY_STATUS)));
}

// A staged folder that is not the update its publisher signed: the updater
// writes nothing and says why.
struct BadFolder {
    const char* name;
    const char* fixture;
    void (*spoil)(const std::string& folder);
    const char* why;  // how the logged reason starts
};

void writeText(const std::string& path, const char* text) {
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

const BadFolder kBadFolders[] = {
    {"Unsigned", "library-2",
     [](const std::string& folder) { DeleteFileA((folder + "\\update-manifest.sig").c_str()); }, "no "},
    {"TamperedFile", "library-2",
     [](const std::string& folder) { writeText(folder + "\\library.txt", "3\n"); },
     "SHA-256 of library.txt differs from the manifest"},
    {"LongerFile", "library-2",
     [](const std::string& folder) { writeText(folder + "\\library.txt", "22\n"); },
     "size of "},
    {"ExtraFile", "library-2",
     [](const std::string& folder) { writeText(folder + "\\version.dll", "MZ"); },
     "file not in the manifest: version.dll"},
    {"TamperedManifest", "library-2",
     [](const std::string& folder) {
         const std::string manifest = readWholeFile(folder + "\\update-manifest.txt");
         writeText(folder + "\\update-manifest.txt", (manifest + "file 2 " + std::string(64, '0') + " x.dll\n").c_str());
     },
     "bad signature"},
    {"OtherKey", "other-key", [](const std::string&) {}, "bad signature"},
    {"DotDot", "dotdot", [](const std::string&) {}, "unsafe path ..\\library.txt"},
    {"OtherProduct", "other-product", [](const std::string&) {},
     "it is signed for product " QM_HANDOFF_PRODUCT "-other, not " QM_HANDOFF_PRODUCT},
    // A fresh installation has no update's manifest yet: its host's own
    // release (the driver carries the host's version) is the floor.
    {"OlderThanTheInstalledRelease", "library-1", [](const std::string&) {},
     "version 1.0 is older than the installed 1."},
};

DWORD UpdaterHandoff::runUpdaterOn(const std::string& folder) const {
    const std::string hostCommand = quoted(host()) + " " + quoted(journal()) + " " + quoted(product) + " N " +
                                    quoted(folder) + " " + quoted(dst()) + " 2";
    const std::string parameters = "-product " + product + " -product-name \"N\" -src " + quoted(folder) +
                                   " -dst " + quoted(dst()) + " -cmd '" + hostCommand + "'";
    return exitCodeOnceEnded(startProcess(quoted(testBinaryDirectory() + "qmUpdater.exe") + " " + parameters),
                             kRoundTripTimeoutMs);
}

class RefusedUpdateFolder : public UpdaterHandoff, public testing::WithParamInterface<BadFolder> {};

TEST_P(RefusedUpdateFolder, CopiesNothingAndSaysWhy) {
    const BadFolder& bad = GetParam();
    const std::string folder = staging() + "\\" + bad.name;
    ASSERT_TRUE(stageUpdateFixture(bad.fixture, folder));
    bad.spoil(folder);
    EXPECT_EQ(1u, runUpdaterOn(folder));

    const std::vector<UpdaterLogEntry> entries = readUpdaterLog(logPath());
    EXPECT_TRUE(hasEntryStartingWith(entries, {"ERROR", std::string("qmUpdater: update refused, nothing copied: ") +
                                                            bad.why}))
        << readWholeFile(logPath());
    EXPECT_FALSE(hasEntryStartingWith(entries, {"WARN", "qmUpdater: copied"}));
    EXPECT_TRUE(hasEntry(entries, {"WARN", "qmUpdater: done (failed)"}));
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));
    EXPECT_FALSE(fileExists(work.path() + "\\library.txt"));
    EXPECT_FALSE(fileExists(dst() + "\\version.dll"));
    EXPECT_FALSE(fileExists(dst() + "\\update-manifest.txt"));
    EXPECT_EQ("", installation.text("appliedUpdateVersion"));
}

INSTANTIATE_TEST_SUITE_P(Folders, RefusedUpdateFolder, testing::ValuesIn(kBadFolders),
                         [](const testing::TestParamInfo<BadFolder>& info) { return info.param.name; });

// A file another user holds open without sharing, as any user may who can
// read it.
UniqueFileHandle holdWithoutSharing(const std::string& path) {
    return UniqueFileHandle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

// What another user tries once signed update 2 is installed: hold the files
// the floor was read from, then replay the older signed 1.0, or spoil the
// recorded floor. The floor fails closed: nothing older is written.
struct Replay {
    const char* name;
    std::vector<const char*> held;  // installed files held open, relative to dst
    const char* recordedFloor;      // written over the recorded version; null: left
    const char* why;                // how the logged reason starts
};

const Replay kReplays[] = {
    {"ManifestHeld", {"update-manifest.txt"}, nullptr, "version 1.0 is older than the installed 2"},
    // The floor is read from the registry alone: a held host holds nothing up.
    {"ManifestAndHostHeld", {"update-manifest.txt", "quorvelmeet.exe"}, nullptr,
     "version 1.0 is older than the installed 2"},
    {"FloorNoVersion", {}, "not a version", "the version of the last update applied cannot be read"},
};

class ReplayedUpdate : public UpdaterHandoff, public testing::WithParamInterface<Replay> {};

TEST_P(ReplayedUpdate, WritesNothingOlder) {
    const Replay& replay = GetParam();
    ASSERT_EQ(0u, runUpdaterOn(src()));
    ASSERT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));
    EXPECT_EQ("2", installation.text("appliedUpdateVersion"));
    const std::string installedManifest = readWholeFile(dst() + "\\update-manifest.txt");

    if (replay.recordedFloor)
        installation.setText("appliedUpdateVersion", replay.recordedFloor);
    const std::string older = staging() + "\\older";
    ASSERT_TRUE(stageUpdateFixture("library-1", older));
    {
        std::vector<UniqueFileHandle> held;
        for (const char* name : replay.held) {
            held.push_back(holdWithoutSharing(dst() + "\\" + name));
            ASSERT_TRUE(held.back()) << name;
        }
        EXPECT_EQ(1u, runUpdaterOn(older));
    }
    EXPECT_TRUE(hasEntryStartingWith(readUpdaterLog(logPath()),
                                     {"ERROR", std::string("qmUpdater: update refused, nothing copied: ") +
                                                   replay.why}))
        << readWholeFile(logPath());
    EXPECT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));
    EXPECT_EQ(installedManifest, readWholeFile(dst() + "\\update-manifest.txt"));
}

INSTANTIATE_TEST_SUITE_P(Attempts, ReplayedUpdate, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<Replay>& info) { return info.param.name; });

// Any user may read an installed file, and so hold it open without sharing:
// the update is neither applied half nor refused for ever. What was swapped
// goes back, the system is asked to make the swaps as it next starts, and
// until then the installation stays the previous release, whole. After the
// boot (Wine's restart of its prefix) the next run, which names no update,
// finds the new release in place and records its version.
TEST_F(UpdaterHandoff, AHeldFileIsReplacedAtTheNextBoot) {
    for (const char* name : {"update-manifest.txt", "library.txt"}) {
        SCOPED_TRACE(name);
        work.writeFile("dst\\library.txt", "1\n");
        work.writeFile("dst\\update-manifest.txt", "the previous release's\n");
        installation.setText("appliedUpdateVersion", "1.5");
        installation.setDword("updatesNotApplied", 0);
        {
            const UniqueFileHandle held = holdWithoutSharing(dst() + "\\" + name);
            ASSERT_TRUE(held);
            EXPECT_EQ(1u, runUpdaterOn(src()));
            // Until the boot, no update starts.
            EXPECT_EQ(1u, runUpdaterOn(src()));
        }
        const std::vector<UpdaterLogEntry> entries = readUpdaterLog(logPath());
        EXPECT_TRUE(hasEntryStartingWith(entries, {"WARN", "qmUpdater: update not applied: update 2 waits for the "
                                                           "next start of the system: " + dst() + "\\" + name}))
            << readWholeFile(logPath());
        EXPECT_TRUE(hasEntry(entries, {"WARN", "qmUpdater: update not applied: update version 2 waits for the next "
                                               "start of the system"}))
            << readWholeFile(logPath());
        EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));
        EXPECT_EQ("the previous release's\n", readWholeFile(dst() + "\\update-manifest.txt"));
        EXPECT_EQ("1.5", installation.text("appliedUpdateVersion"));
        EXPECT_EQ(2u, installation.number("updatesNotApplied"));

        ASSERT_TRUE(restartTheSystem());
        EXPECT_EQ(1u, runUpdaterOn(staging() + "\\none"));
        EXPECT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));
        EXPECT_EQ(readWholeFile(updateFixture("library-2") + "\\update-manifest.txt"),
                  readWholeFile(dst() + "\\update-manifest.txt"));
        EXPECT_EQ("2", installation.text("appliedUpdateVersion"));
        EXPECT_FALSE(fileExists(dst() + "\\qmUpdate.work"));
        EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()), {"WARN", "qmUpdater: the update applied before is finished"}))
            << readWholeFile(logPath());
    }
}

// A signed update older than the one installed would bring back what that
// one fixed: replaying it changes nothing.
TEST_F(UpdaterHandoff, AnOlderSignedUpdateIsRefused) {
    EXPECT_EQ(0u, runUpdaterOn(src()));
    EXPECT_EQ("2\n", readWholeFile(dst() + "\\library.txt"));

    installation.setText("appliedUpdateVersion", "2.0.1");
    writeText(dst() + "\\library.txt", "3\n");
    EXPECT_EQ(1u, runUpdaterOn(src()));
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                         {"ERROR", "qmUpdater: update refused, nothing copied: version 2 is older than the "
                                   "installed 2.0.1"}))
        << readWholeFile(logPath());
    EXPECT_EQ("3\n", readWholeFile(dst() + "\\library.txt"));
}

// Links another user plants in the staging folder, which every user may
// write to: the update is refused and nothing is read through them. Under
// Wine a link to a file is not seen as one, but it opens at another path.
struct PlantedInStaging {
    const char* name;
    const char* link;    // below the staged update folder; "" for the folder itself
    bool folder;
    const char* why;     // how the logged reason starts
};

const PlantedInStaging kPlantedLinks[] = {
    {"FolderInside", "sub", true, "link in the update folder: sub"},
    {"SignedFile", "library.txt", false, "link in the update folder: library.txt"},
    {"TheUpdateFolder", "", true, "the update folder is a link or no folder"},
};

class LinkInStaging : public UpdaterHandoff, public testing::WithParamInterface<PlantedInStaging> {};

TEST_P(LinkInStaging, RefusesTheUpdate) {
    const PlantedInStaging& planted = GetParam();
    // The signed update itself lies elsewhere, where the link leads.
    TemporaryFolder elsewhere("updater-link-target");
    ASSERT_TRUE(stageUpdateFixture("library-2", elsewhere.path()));
    const std::string folder = staging() + "\\linked";
    if (*planted.link) {
        ASSERT_TRUE(stageUpdateFixture("library-2", folder));
        DeleteFileA((folder + "\\" + planted.link).c_str());
    }
    const std::string link = *planted.link ? folder + "\\" + planted.link : folder;
    const std::string target = planted.folder ? elsewhere.path() : elsewhere.path() + "\\library.txt";
    PlantedLink plantedLink(link, target, planted.folder);
    ASSERT_TRUE(plantedLink.planted());
    EXPECT_EQ(1u, runUpdaterOn(folder));
    EXPECT_TRUE(hasEntryStartingWith(readUpdaterLog(logPath()),
                                     {"ERROR", std::string("qmUpdater: update refused, nothing copied: ") +
                                                   planted.why}))
        << readWholeFile(logPath());
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkInStaging, testing::ValuesIn(kPlantedLinks),
                         [](const testing::TestParamInfo<PlantedInStaging>& info) { return info.param.name; });

// A request that leaves the installation: the service copies nothing and
// starts nothing, whatever the folder holds.
struct StrayRequest {
    const char* name;
    const char* src;  // relative to the test's work folder
    const char* dst;
    const char* program;
    const char* why;  // how the logged reason starts
};

constexpr char kNotTheFolders[] = "source or destination is not the installation's staging or library folder";
constexpr char kNotTheHost[] = "the command starts ";

const StrayRequest kStrayRequests[] = {
    {"SourceOutsideStaging", "elsewhere", "dst", "dst\\quorvelmeet.exe", kNotTheFolders},
    {"SourceClimbingOutOfStaging", "staging\\..\\elsewhere", "dst", "dst\\quorvelmeet.exe", kNotTheFolders},
    {"OtherDestination", "staging\\next", "elsewhere", "dst\\quorvelmeet.exe", kNotTheFolders},
    {"DestinationInsideTheLibrary", "staging\\next", "dst\\sub", "dst\\quorvelmeet.exe", kNotTheFolders},
    {"OtherProgram", "staging\\next", "dst", "dst\\qmUpdater.exe", kNotTheHost},
    {"ProgramOutsideTheLibrary", "staging\\next", "dst", "elsewhere\\quorvelmeet.exe", kNotTheHost},
};

// Beside the installation, "elsewhere" holds a signed update and a host too.
class UpdaterServiceRefusal : public UpdaterService, public testing::WithParamInterface<StrayRequest> {
protected:
    void SetUp() override {
        UpdaterService::SetUp();
        ASSERT_TRUE(stageUpdateFixture("library-2", work.path() + "\\elsewhere"));
        ASSERT_TRUE(installBuiltFiles(work.path() + "\\elsewhere", {"update_driver.exe"}, "quorvelmeet.exe"));
    }
};

TEST_P(UpdaterServiceRefusal, CopiesAndStartsNothing) {
    const StrayRequest& stray = GetParam();
    const std::string source = work.path() + "\\" + stray.src;
    const std::string destination = work.path() + "\\" + stray.dst;
    const std::string command = quoted(work.path() + "\\" + stray.program) + " " + quoted(journal()) + " " +
                                quoted(product) + " N " + quoted(source) + " " + quoted(destination) + " 2";
    ASSERT_TRUE(runServiceWith(product, source, destination, command));
    const std::vector<UpdaterLogEntry> entries = readUpdaterLog(logPath());
    EXPECT_TRUE(hasEntryStartingWith(entries, {"ERROR", std::string("updater service: request refused: ") + stray.why}))
        << readWholeFile(logPath());
    EXPECT_FALSE(hasEntryStartingWith(entries, {"WARN", "updater service: copied"}));
    EXPECT_FALSE(hasEntryStartingWith(entries, {"WARN", "updater service: started \""}));
    EXPECT_EQ("1\n", readWholeFile(dst() + "\\library.txt"));
    EXPECT_FALSE(fileExists(dst() + "\\sub\\library.txt"));
    EXPECT_EQ("2\n", readWholeFile(work.path() + "\\elsewhere\\library.txt"));
    EXPECT_FALSE(fileExists(journal()));
}

INSTANTIATE_TEST_SUITE_P(Requests, UpdaterServiceRefusal, testing::ValuesIn(kStrayRequests),
                         [](const testing::TestParamInfo<StrayRequest>& info) { return info.param.name; });

}  // namespace
