// An update finishes or is undone, never half, and no user of the machine
// can hold an updater still. An installation of release a (version 2,
// installed as the updaters leave a release) is updated to release b
// (version 3: one file dropped, one added, the others changed), both signed
// for this suite's product:
//   - the crash-consistency table stops the updater after each step of the
//     apply in turn (update_stepper, which runs the updaters' own job and
//     ends its process at the step) and lets the next run settle what it
//     left: the installation is then exactly a or exactly b, every file's
//     bytes compared, with the recorded version of that release;
//   - each way another user could change an installation or stall an
//     updater, tried for real against the real qmUpdater.exe and service.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "debug_harness.h"
#include "log_append_lock.h"
#include "message_box_watcher.h"
#include "running_processes.h"
#include "started_process.h"
#include "test_files.h"
#include "test_installation.h"
#include "unique_handle.h"
#include "update_fixtures.h"
#include "updater_lock.h"
#include "updater_log_file.h"
#include "wait_until.h"

namespace {

constexpr DWORD kUpdaterTimeoutMs = 180000;
// An updater waits 60 s for a host that still runs, under the emulator.
constexpr DWORD kWaitingUpdaterTimeoutMs = 300000;
constexpr DWORD kStoppedAtAStep = 99;
constexpr char kCommittedStep[] = "version recorded";

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A file or folder held open by another user, without sharing its deletion
// (or anything, with `shareNothing`).
UniqueFileHandle hold(const std::string& path, bool shareNothing) {
    return UniqueFileHandle(CreateFileA(path.c_str(), GENERIC_READ,
                                        shareNothing ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// An installation of the suite's product: its library folder dst, its
// staging folder with release b staged in it, and no update applied since
// the installer's release, until installReleaseA.
class UpdateConsistency : public testing::Test {
protected:
    void SetUp() override {
        removeProductLogFolder(product);
        installation.setText("libFilePath", dst());
        installation.setText("updateFilePath", staging());
        // As the installer records the release it installed.
        installation.setText("releaseVersion", "1.4");
        ASSERT_TRUE(stageUpdateFixture("release-a", releaseFolder("a")));
        ASSERT_TRUE(stageUpdateFixture("release-b", releaseFolder("b")));
    }
    void TearDown() override { removeProductLogFolder(product); }

    std::string staging() const { return work.path() + "\\staging"; }
    std::string releaseFolder(const char* name) const { return staging() + "\\" + name; }
    // A request that names no update: the run only settles what was left.
    std::string noUpdate() const { return staging() + "\\none"; }
    std::string dst() const { return work.path() + "\\dst"; }
    std::string host() const { return dst() + "\\quorvelmeet.exe"; }
    std::string logPath() const { return productUpdaterLogPath(product); }
    std::string appliedVersion() const { return installation.text("appliedUpdateVersion"); }

    std::string parameters(const std::string& source) const {
        return "-product " + product + " -product-name \"N\" -src " + quoted(source) + " -dst " + quoted(dst()) +
               " -cmd '" + quoted(host()) + "'";
    }
    StartedProcess startUpdater(const std::string& source) const {
        return startProcess(quoted(testBinaryDirectory() + "qmUpdater.exe") + " " + parameters(source));
    }
    DWORD runUpdater(const std::string& source) const { return exitCodeOnceEnded(startUpdater(source), kUpdaterTimeoutMs); }
    DWORD runStepper(const std::string& stopAt, const std::string& source) const {
        return exitCodeOnceEnded(
            startProcess(quoted(testBinaryDirectory() + "update_stepper.exe") + " " + stopAt + " " + parameters(source)),
            kUpdaterTimeoutMs);
    }

    // What the updaters leave of release `name`: its files and its manifest.
    static std::map<std::string, std::string> release(const char* name) {
        std::map<std::string, std::string> files = filesBelow(updateFixture(name));
        files.erase("update-manifest.sig");
        return files;
    }
    // The host a test may put there is neither release's, nor is what an
    // updater keeps in its work folder.
    std::map<std::string, std::string> installed() const {
        std::map<std::string, std::string> files = filesBelow(dst());
        files.erase("quorvelmeet.exe");
        for (auto file = files.begin(); file != files.end();)
            file = file->first.rfind("qmUpdate.work\\", 0) == 0 ? files.erase(file) : std::next(file);
        return files;
    }

    // Exactly release a, with its version recorded, as the updaters leave it.
    void installReleaseA() {
        removeTree(dst());
        ASSERT_TRUE(stageUpdateFixture("release-a", dst()));
        ASSERT_TRUE(DeleteFileA((dst() + "\\update-manifest.sig").c_str()));
        installation.setText("appliedUpdateVersion", "2");
    }

    // "a" or "b" when the installation is exactly that release; what it is otherwise.
    std::string installedRelease() const {
        const std::map<std::string, std::string> files = installed();
        if (files == release("release-a") && appliedVersion() == "2")
            return "a";
        if (files == release("release-b") && appliedVersion() == "3")
            return "b";
        std::string mix = "version " + appliedVersion() + ":";
        for (const auto& file : files)
            mix += " " + file.first + "=" + file.second.substr(0, 12);
        return mix;
    }

    // The releases are signed for this product.
    const std::string product = QM_CONSISTENCY_PRODUCT;
    TemporaryFolder work{"update-consistency"};
    TestInstallation installation{product};
};

// One pass of the table: nothing held (the updater swaps the files itself),
// or an installed file held open by another user (the swaps wait for the
// next boot, which each row then makes before the next run).
struct ConsistencyPass {
    const char* name;
    const char* held;  // below dst; "" none
};

void PrintTo(const ConsistencyPass& pass, std::ostream* out) { *out << pass.name; }

class StoppedUpdate : public UpdateConsistency, public testing::WithParamInterface<ConsistencyPass> {};

TEST_P(StoppedUpdate, LeavesExactlyOneReleaseAtEveryStep) {
    const ConsistencyPass& pass = GetParam();
    std::vector<std::string> outcomes;
    DWORD lastExit = kStoppedAtAStep;
    for (int step = 1; lastExit == kStoppedAtAStep; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        installReleaseA();
        {
            const UniqueFileHandle held = *pass.held ? hold(dst() + "\\" + pass.held, true) : UniqueFileHandle();
            lastExit = runStepper(std::to_string(step), releaseFolder("b"));
        }
        ASSERT_NE(STILL_ACTIVE, lastExit) << readWholeFile(logPath());
        if (*pass.held) {
            ASSERT_TRUE(restartTheSystem());
        }
        // The next run, asked for no update, settles what this one left.
        EXPECT_EQ(1u, runUpdater(noUpdate()));
        outcomes.push_back(installedRelease());
        EXPECT_FALSE(fileExists(dst() + "\\qmUpdate.work")) << readWholeFile(logPath());
    }
    // The run that went through every step placed release b.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ("b", outcomes.back()) << readWholeFile(logPath());
    outcomes.pop_back();
    // Before the commit each stop leaves a, after it b, and nothing else.
    ASSERT_GE(outcomes.size(), 8u);
    EXPECT_EQ("a", outcomes.front());
    EXPECT_EQ("b", outcomes.back());
    const auto firstB = std::find(outcomes.begin(), outcomes.end(), "b");
    EXPECT_TRUE(std::all_of(outcomes.begin(), firstB, [](const std::string& o) { return o == "a"; }));
    EXPECT_TRUE(std::all_of(firstB, outcomes.end(), [](const std::string& o) { return o == "b"; }));
}

INSTANTIATE_TEST_SUITE_P(Passes, StoppedUpdate,
                         testing::Values(ConsistencyPass{"SwappedNow", ""},
                                         ConsistencyPass{"HeldFileSwappedAtBoot", "library.txt"}),
                         [](const testing::TestParamInfo<ConsistencyPass>& info) { return info.param.name; });

// A file dropped from a release goes with the next one; a release's own
// files are all there.
TEST_F(UpdateConsistency, AFileDroppedFromTheReleaseGoes) {
    installReleaseA();
    EXPECT_EQ(0u, runUpdater(releaseFolder("b"))) << readWholeFile(logPath());
    EXPECT_EQ("b", installedRelease());
    EXPECT_FALSE(fileExists(dst() + "\\dropped.txt"));
}

// Applying the same version again would bring back a file an administrator
// removed since: it is not applied, whether or not its files are as it left
// them.
TEST_F(UpdateConsistency, TheSameVersionIsNotAppliedAgain) {
    installReleaseA();
    EXPECT_EQ(1u, runUpdater(releaseFolder("a")));
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                         {"WARN", "qmUpdater: update not applied: version 2 is already installed"}))
        << readWholeFile(logPath());
    ASSERT_TRUE(DeleteFileA((dst() + "\\sub\\both.txt").c_str()));
    EXPECT_EQ(1u, runUpdater(releaseFolder("a")));
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                         {"ERROR", "qmUpdater: update refused, nothing copied: version 2 is already installed "
                                   "(changed since: not applied again)"}))
        << readWholeFile(logPath());
    EXPECT_FALSE(fileExists(dst() + "\\sub\\both.txt"));
    EXPECT_EQ("2", appliedVersion());
}

// Another user holds the host open without sharing anything: the floor is
// read from the installation's key, so the update goes in.
TEST_F(UpdateConsistency, AHeldHostHoldsNothingUp) {
    installReleaseA();
    ASSERT_TRUE(installBuiltFiles(dst(), {"log_probe.exe"}, "quorvelmeet.exe"));
    {
        const UniqueFileHandle held = hold(host(), true);
        ASSERT_TRUE(held);
        EXPECT_EQ(0u, runUpdater(releaseFolder("b"))) << readWholeFile(logPath());
    }
    ASSERT_TRUE(DeleteFileA(host().c_str()));
    EXPECT_EQ("b", installedRelease());
}

// Another user's host still runs when the updater has waited for it: the
// update is not refused but waits for the next boot, and goes in then.
TEST_F(UpdateConsistency, AnotherUsersRunningHostDefersTheUpdateToTheNextBoot) {
    installReleaseA();
    ASSERT_TRUE(installBuiltFiles(dst(), {"log_probe.exe"}, "quorvelmeet.exe"));
    const StartedProcess running = startProcess(quoted(host()) + " e 0");
    ASSERT_TRUE(running.handle);
    EXPECT_EQ(1u, exitCodeOnceEnded(startUpdater(releaseFolder("b")), kWaitingUpdaterTimeoutMs));
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                         {"WARN", "qmUpdater: update not applied: update 3 waits for the next start of the system: "
                                  "a program of the installation still runs"}))
        << readWholeFile(logPath());
    EXPECT_EQ("a", installedRelease());
    // The other user's host ends once its box is answered.
    EXPECT_TRUE(MessageBoxWatcher(running.id).waitForBoxes(1, kUpdaterTimeoutMs));
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(running.handle.get(), kUpdaterTimeoutMs));
    ASSERT_TRUE(restartTheSystem());
    EXPECT_EQ(1u, runUpdater(noUpdate()));
    EXPECT_EQ("b", installedRelease()) << readWholeFile(logPath());
}

// The same installation with its updater service registered, which any
// interactive user may start with arguments of their choice.
class UpdateConsistencyService : public UpdateConsistency {
protected:
    void SetUp() override {
        UpdateConsistency::SetUp();
        runUnderDebugger(service + " -uninstall " + product);
        ASSERT_EQ(0u, runUnderDebugger(service + " -install " + product).exitCode);
    }
    void TearDown() override {
        runUnderDebugger(service + " -uninstall " + product);
        UpdateConsistency::TearDown();
    }

    UniqueServiceHandle openService(DWORD access) const {
        const UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        return UniqueServiceHandle(
            manager ? OpenServiceA(manager.get(), ("QM Updater Service - " + product).c_str(), access) : nullptr);
    }
    // Starts the service with `arguments`, as any interactive user may.
    bool startService(const std::vector<std::string>& arguments) const {
        std::vector<const char*> texts;
        for (const std::string& argument : arguments)
            texts.push_back(argument.c_str());
        const UniqueServiceHandle started = openService(SERVICE_START);
        return started && StartServiceA(started.get(), static_cast<DWORD>(texts.size()), texts.data());
    }
    std::vector<std::string> request(const std::string& source) const {
        return {"-product", product, "-product-name", "N", "-src", source, "-dst", dst(), "-cmd",
                "'" + quoted(host()) + "'"};
    }
    // True once the service has stopped; its exit code goes to `exitCode`.
    bool waitForServiceToStop(DWORD& exitCode) const {
        const UniqueServiceHandle queried = openService(SERVICE_QUERY_STATUS);
        SERVICE_STATUS status = {};
        const bool stopped = queried && waitUntil([&] {
            return QueryServiceStatus(queried.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
        }, kUpdaterTimeoutMs);
        exitCode = status.dwWin32ExitCode;
        return stopped;
    }
    bool runService(const std::vector<std::string>& arguments) const {
        DWORD exitCode = 0;
        return startService(arguments) && waitForServiceToStop(exitCode);
    }

    const std::string service = quoted(testBinaryDirectory() + "qmUpdaterService.exe");
};

// The update was committed, then stopped before its replaced files were
// removed; another user holds the folder of those files (and one of them)
// open. A start of the service that names no update undoes nothing, nor
// does the same update asked for again; once the hold ends, the next run
// finishes the update.
TEST_F(UpdateConsistencyService, AHoldOnTheReplacedFilesUndoesNothing) {
    installReleaseA();
    ASSERT_EQ(kStoppedAtAStep, runStepper(quoted(kCommittedStep), releaseFolder("b")));
    {
        const UniqueFileHandle folder = hold(dst() + "\\qmUpdate.work\\old", false);
        const UniqueFileHandle file = hold(dst() + "\\qmUpdate.work\\old\\library.txt", true);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(file);
        ASSERT_TRUE(runService(request(noUpdate())));
        EXPECT_EQ("b", installedRelease()) << readWholeFile(logPath());
        EXPECT_EQ(1u, runUpdater(releaseFolder("b")));
        EXPECT_EQ("b", installedRelease()) << readWholeFile(logPath());
        EXPECT_TRUE(hasEntryStartingWith(readUpdaterLog(logPath()),
                                         {"WARN", "updater service: update not applied: the files the update "
                                                  "applied before replaced are still in use"}))
            << readWholeFile(logPath());
    }
    EXPECT_EQ(1u, runUpdater(noUpdate()));
    EXPECT_EQ("b", installedRelease());
    EXPECT_FALSE(fileExists(dst() + "\\qmUpdate.work")) << readWholeFile(logPath());
}

// The service and the elevated updater started together take turns: the
// installation is exactly the new release, each file swapped once.
TEST_F(UpdateConsistencyService, TheServiceAndTheElevatedUpdaterStartedTogetherTakeTurns) {
    installReleaseA();
    ASSERT_TRUE(startService(request(releaseFolder("b"))));
    const StartedProcess updater = startUpdater(releaseFolder("b"));
    DWORD serviceExit = 0;
    EXPECT_TRUE(waitForServiceToStop(serviceExit));
    const DWORD updaterExit = exitCodeOnceEnded(updater, kUpdaterTimeoutMs);
    EXPECT_EQ("b", installedRelease()) << readWholeFile(logPath());
    // One applied it; the other found it applied.
    EXPECT_EQ(1, (serviceExit == NO_ERROR) + (updaterExit == 0)) << readWholeFile(logPath());
    const std::string log = readWholeFile(logPath());
    EXPECT_EQ(std::string::npos, log.find("cannot clear")) << log;
    EXPECT_EQ(std::string::npos, log.find("cannot replace")) << log;
    EXPECT_TRUE(hasEntryStartingWith(readUpdaterLog(logPath()), {"WARN", "updater service: update not applied: "}) ||
                hasEntryStartingWith(readUpdaterLog(logPath()), {"WARN", "qmUpdater: update not applied: "}))
        << log;
}

// While another updater holds the installation's lock, an updater waits
// (and says so), the service answers a stop request, and once the lock is
// free the waiting updater applies the update.
TEST_F(UpdateConsistencyService, AnUpdaterWaitsForTheLockAndTheServiceStopsWhenAsked) {
    installReleaseA();
    LockOutcome outcome = LockOutcome::Busy;
    HeldUpdaterLock lock = takeUpdaterLock(product, 0, [] {}, outcome);
    ASSERT_EQ(LockOutcome::Taken, outcome);
    const StartedProcess updater = startUpdater(releaseFolder("b"));
    const UpdaterLogEntry updaterWaits = {"WARN", "qmUpdater: waiting for another updater of this installation to end"};
    EXPECT_TRUE(waitUntil([&] { return hasEntry(readUpdaterLog(logPath()), updaterWaits); }, kUpdaterTimeoutMs))
        << readWholeFile(logPath());
    ASSERT_TRUE(startService(request(releaseFolder("b"))));
    const UpdaterLogEntry serviceWaits = {"WARN",
                                          "updater service: waiting for another updater of this installation to end"};
    EXPECT_TRUE(waitUntil([&] { return hasEntry(readUpdaterLog(logPath()), serviceWaits); }, kUpdaterTimeoutMs))
        << readWholeFile(logPath());
    {
        const UniqueServiceHandle stoppable = openService(SERVICE_STOP);
        SERVICE_STATUS status = {};
        ASSERT_TRUE(stoppable && ControlService(stoppable.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
    }
    DWORD serviceExit = 0;
    EXPECT_TRUE(waitForServiceToStop(serviceExit));
    EXPECT_NE(static_cast<DWORD>(NO_ERROR), serviceExit);
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()),
                         {"WARN", "updater service: update not applied: a stop was asked for"}))
        << readWholeFile(logPath());
    EXPECT_EQ("a", installedRelease());
    lock = HeldUpdaterLock();
    EXPECT_EQ(0u, exitCodeOnceEnded(updater, kUpdaterTimeoutMs)) << readWholeFile(logPath());
    EXPECT_EQ("b", installedRelease());
}

// Any user who may read the log takes the byte-range lock the updaters once
// waited for, and holds the log's own lock too: the service still applies
// the update, and ends.
TEST_F(UpdateConsistencyService, AReaderOfTheLogHoldsNoUpdaterStill) {
    installReleaseA();
    ASSERT_TRUE(runService(request(noUpdate())));
    const UniqueFileHandle reader = takeAReadersLock(logPath());
    ASSERT_TRUE(reader);
    // Held from before the service starts to after it ends.
    const UniqueKernelHandle logLock(CreateMutexA(nullptr, TRUE, kLogAppendLockName));
    ASSERT_TRUE(logLock) << GetLastError();
    DWORD serviceExit = 1;
    EXPECT_TRUE(startService(request(releaseFolder("b"))) && waitForServiceToStop(serviceExit));
    EXPECT_EQ(static_cast<DWORD>(NO_ERROR), serviceExit);
    EXPECT_EQ("b", installedRelease());
    EXPECT_TRUE(hasEntry(readUpdaterLog(logPath()), {"WARN", "updater service: done (updated)"}))
        << readWholeFile(logPath());
    ReleaseMutex(logLock.get());
}

// A start with 2,200 arguments of 1 KiB each is refused before any of them
// is logged: what was logged before is still there.
TEST_F(UpdateConsistencyService, AFloodOfArgumentsIsRefusedBeforeItIsLogged) {
    ASSERT_TRUE(runService(request(noUpdate())));
    const std::string earlier = "updater service: started as QM Updater Service - " + product + ": -product " +
                                product;
    ASSERT_TRUE(hasEntryStartingWith(readUpdaterLog(logPath()), {"WARN", earlier})) << readWholeFile(logPath());
    ASSERT_TRUE(runService(std::vector<std::string>(2200, std::string(1024, 'x'))));
    const std::vector<UpdaterLogEntry> entries = readUpdaterLog(logPath());
    EXPECT_TRUE(hasEntryStartingWith(entries, {"WARN", earlier})) << readWholeFile(logPath());
    EXPECT_TRUE(hasEntry(entries, {"ERROR", "updater service: started as QM Updater Service - " + product +
                                                ": request refused: 2200 arguments, not at most 12"}))
        << readWholeFile(logPath());
    EXPECT_EQ(std::string::npos, readWholeFile(logPath()).find(std::string(64, 'x')));
}

}  // namespace
