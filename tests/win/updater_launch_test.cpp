// The updater hand-off in process, on its failing ways: nothing may start, so
// spawnUpdater returns and the test can look at what it left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "logging/logger.h"
#include "recording_appender.h"
#include "row_name.h"
#include "spawn_updater.h"
#include "test_files.h"
#include "update_exe.h"
#include "update_service.h"
#include "updater_log.h"
#include "updater_log_file.h"

namespace {

// Sources that do not exist: should an updater start by mistake, it finds no
// update and starts nothing.
constexpr char kNoSource[] = "C:\\qmtest-no-such-source";
constexpr char kNoDestination[] = "C:\\qmtest-no-such-destination";

// spawnUpdater ends the process when an updater started; here that is a fault.
bool exitIsAFault = false;
// Registered with atexit; while a test runs, a process exit counts as a started updater.
// std::_Exit skips remaining handlers and stream flushing, hence the explicit fflush.
void failOnExit() {
    if (exitIsAFault) {
        std::fputs("spawnUpdater started an updater and ended the test process\n", stderr);
        std::fflush(stderr);
        std::_Exit(86);
    }
}

// The process id keeps concurrent test processes apart: stem "plain" in process 1234 gives
// "qmtestplain1234".
std::string uniqueProduct(const char* stem) {
    return std::string("qmtest") + stem + std::to_string(GetCurrentProcessId());
}

class UpdaterLaunch : public testing::Test {
protected:
    // Runs once per fixture suite, so the handler may be registered several times; every copy
    // checks the same flag.
    static void SetUpTestSuite() { std::atexit(failOnExit); }
    void SetUp() override {
        // Tests compare absolute appender counts, so each must start with none attached.
        ASSERT_EQ(0u, logger->getAppenderCount());
        // Removes a leftover copy, so the fileExists checks reflect only this test.
        DeleteFileA(temporaryUpdaterCopy().c_str());
        // The flag is set only during a test, so the ordinary exit after the run is not reported.
        exitIsAFault = true;
    }
    void TearDown() override {
        exitIsAFault = false;
        // Removes the log folder of every name handed out by product(), including those
        // spawnUpdater created.
        logger->clearAppenders();
        for (const std::string& product : products)
            removeProductLogFolder(product);
    }

    std::string product(const char* stem) {
        products.push_back(uniqueProduct(stem));
        return products.back();
    }
    // The appender reports into lines and freed; tests check freed to see whether it was released.
    void record() { logger->attach(new RecordingAppender(&lines, &freed)); }

    logging::Logger* logger = logging::Logger::getLogger();
    std::vector<std::string> products;
    std::vector<std::string> lines;
    bool freed = false;
};

// Both ways failing, told where the process's logger sends its lines: the
// product's updater log, set up for the hand-off and detached again, or an
// appender the caller attached, which stays.
struct FailedHandOffCase {
    const char* name;
    bool appenderAttached;
};

// A failing row is named, not dumped.
void PrintTo(const FailedHandOffCase& row, std::ostream* out) { *out << row.name; }

class UpdaterFailedHandOff : public UpdaterLaunch, public testing::WithParamInterface<FailedHandOffCase> {};

TEST_P(UpdaterFailedHandOff, LogsBothWaysAndLeavesTheLoggerAsItWas) {
    // With stem " ToTheProductsLog " the name becomes "qmtest ToTheProductsLog 1234", with blanks
    // on both sides of the case name.
    const FailedHandOffCase& c = GetParam();
    // A blank in the product keeps the elevated way shut; no such service exists.
    const std::string blank = product((std::string(" ") + c.name + " ").c_str());
    if (c.appenderAttached)
        record();
    EXPECT_FALSE(spawnUpdater(blank.c_str(), "Name", kNoSource, kNoDestination));
    // The hand-off's own log appender is detached again; only an appender the test attached
    // remains.
    EXPECT_EQ(c.appenderAttached ? 1u : 0u, logger->getAppenderCount());
    EXPECT_FALSE(freed);
    EXPECT_FALSE(fileExists(temporaryUpdaterCopy()));

    // One entry per way tried, in order: the service (1060 is ERROR_SERVICE_DOES_NOT_EXIST), then
    // the executable, then the overall failure with ERROR_INVALID_PARAMETER (87).
    const std::vector<UpdaterLogEntry> expected = {
        {"ERROR", "updateService: unable to open service QM Updater Service - " + blank + " (1060)"},
        {"ERROR", "updateEXE: not launching: the product holds a space, tab or line feed"},
        {"ERROR", "Unable to spawn updater (err 87)"}};
    const std::string path = productUpdaterLogPath(blank);
    EXPECT_EQ(commonAppDataFolder() + "\\Quorvel\\" + blank + "\\qmUpdater.log", path);
    std::vector<std::string> recorded;
    for (const UpdaterLogEntry& entry : expected)
        recorded.push_back(entry.level + "|" + entry.text);
    // Exactly one sink receives the lines: the attached appender or the product's log file, never
    // both.
    EXPECT_EQ(c.appenderAttached ? recorded : std::vector<std::string>(), lines);
    EXPECT_EQ(c.appenderAttached ? std::vector<UpdaterLogEntry>() : expected, readUpdaterLog(path));
    // The log file is created only when the hand-off sets up its own log.
    EXPECT_EQ(!c.appenderAttached, fileExists(path));
}

INSTANTIATE_TEST_SUITE_P(Loggers, UpdaterFailedHandOff,
                         testing::Values(FailedHandOffCase{"ToTheProductsLog", false},
                                         FailedHandOffCase{"ToTheAttachedAppender", true}),
                         RowName());

TEST_F(UpdaterLaunch, AMissingServiceIsLoggedWithItsError) {
    const std::string missing = product("missing");
    record();
    EXPECT_FALSE(updateService(missing.c_str(), "N", kNoSource, kNoDestination, "host.exe"));
    EXPECT_EQ(std::vector<std::string>{"ERROR|updateService: unable to open service "
                                       "QM Updater Service - " + missing + " (1060)"},
              lines);
}

// reason is the text expected after "updateEXE: not launching: " in the single logged line.
struct InjectionCase {
    const char* name;
    const char* product;
    const char* productName;
    const char* src;
    const char* dst;
    const char* reason;
};

void PrintTo(const InjectionCase& row, std::ostream* out) { *out << row.name; }

class UpdaterInjection : public UpdaterLaunch,
                         public testing::WithParamInterface<InjectionCase> {};

TEST_P(UpdaterInjection, ElevatedUpdaterIsNeitherCopiedNorStarted) {
    const InjectionCase& c = GetParam();
    record();
    // Cleared first, so the check below shows that updateEXE itself set ERROR_INVALID_PARAMETER.
    SetLastError(0);
    EXPECT_FALSE(updateEXE(c.product, c.productName, c.src, c.dst, "\"C:\\Q\\host.exe\" -a"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(std::vector<std::string>{std::string("ERROR|updateEXE: not launching: ") + c.reason},
              lines);
    // Each rejection happens before the updater is copied.
    EXPECT_FALSE(fileExists(temporaryUpdaterCopy()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UpdaterInjection,
    testing::Values(
        InjectionCase{"ProductWithASpace", "qmtest -dst C:\\Windows", "N", kNoSource, kNoDestination,
                      "the product holds a space, tab or line feed"},
        InjectionCase{"ProductWithATab", "qmtest\t-x", "N", kNoSource, kNoDestination,
                      "the product holds a space, tab or line feed"},
        InjectionCase{"ProductWithALineFeed", "qmtest\n-x", "N", kNoSource, kNoDestination,
                      "the product holds a space, tab or line feed"},
        InjectionCase{"ProductWithAQuote", "qmtest\"", "N", kNoSource, kNoDestination,
                      "the product holds a double quote"},
        InjectionCase{"EmptyProduct", "", "N", kNoSource, kNoDestination, "the product is empty"},
        InjectionCase{"ProductNameWithAQuote", "qmtest", "N\" -dst \"C:\\Windows", kNoSource, kNoDestination,
                      "the product name holds a double quote"},
        InjectionCase{"SourceWithAQuote", "qmtest", "N", "C:\\x\" -dst \"C:\\Windows", kNoDestination,
                      "the source holds a double quote"},
        InjectionCase{"DestinationWithAQuote", "qmtest", "N", kNoSource, "C:\\x\" -cmd 'evil.exe'",
                      "the destination holds a double quote"}),
    RowName());

TEST_F(UpdaterLaunch, LogIsSetUpOnlyForAProductThatNamesOneFolder) {
    // Parent references, separators, a drive-relative path, a quote, an empty name and a pipe each
    // leave the logger without an appender.
    for (const char* hostile : {"..", "..\\..\\Windows", "a/b", "C:evil", "a\"b", "", "x|y"}) {
        setupUpdaterLog(hostile);
        EXPECT_EQ(0u, logger->getAppenderCount()) << hostile;
    }
    setupUpdaterLog(nullptr);
    EXPECT_EQ(0u, logger->getAppenderCount());

    // A plain name attaches exactly one appender, and the line it writes is read back from the
    // product's log path.
    const std::string plain = product("plain");
    setupUpdaterLog(plain.c_str());
    EXPECT_EQ(1u, logger->getAppenderCount());
    logger->warn("written");
    logger->clearAppenders();
    EXPECT_EQ((std::vector<UpdaterLogEntry>{{"WARN", "written"}}),
              readUpdaterLog(productUpdaterLogPath(plain)));
}

}  // namespace
