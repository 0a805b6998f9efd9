// The host's start-up against its installation's configuration, and the
// outcomes of the product library's update check.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host_fixture.h"
#include "host_version.h"
#include "planted_link.h"
#include "row_name.h"
#include "updater_log_file.h"

namespace {

const char* const kInvalidConfiguration = "Invalid library directory configuration (NULL).\nClosing application.";
const char* const kUnableToInitialize = "Unable to initialize application.\nProgram aborted.";

struct ExpectedBox {
    std::string text;
    const char* caption;
    BoxIcon icon;
    bool topmost;  // system-modal
};

// Every box of the run, in order, as the row expects it.
void expectBoxes(const std::vector<ExpectedBox>& expected, const DebugRun& run) {
    ASSERT_EQ(expected.size(), run.boxes.size()) << allLines(run);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        EXPECT_EQ(expected[i].text, run.boxes[i].text);
        EXPECT_EQ(expected[i].caption, run.boxes[i].caption);
        EXPECT_EQ(expected[i].icon, run.boxes[i].icon) << boxIconName(run.boxes[i].icon);
        EXPECT_EQ(expected[i].topmost, run.boxes[i].topmost);
    }
}

const ExpectedBox kInvalidConfigurationBox = {kInvalidConfiguration, "ERROR", BoxIcon::Warning, false};
const ExpectedBox kUnableToInitializeBox = {kUnableToInitialize, "Error", BoxIcon::Error, false};

// An installation whose configuration cannot be used: the start fails with
// both boxes before any product is loaded.
struct BrokenInstallationCase {
    const char* name;
    bool keyExists;  // else only another product's key does
    const char* value;
    const char* text;  // written to the value; nullptr: the value is removed
};

// A failing row is named, not dumped.
void PrintTo(const BrokenInstallationCase& row, std::ostream* out) { *out << row.name; }

class HostBrokenInstallation : public testing::TestWithParam<BrokenInstallationCase> {};

TEST_P(HostBrokenInstallation, EndsTheStartWithBothBoxes) {
    const BrokenInstallationCase& c = GetParam();
    const std::string productName = std::string("e2ebroken") + c.name;
    std::unique_ptr<HostFixture> host;
    std::unique_ptr<TestInstallation> unrelated;
    if (c.keyExists) {
        host.reset(new HostFixture(productName));
        if (c.text)
            host->installation.setText(c.value, c.text);
        else
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, host->installation.keyPath().c_str(), c.value);
    } else {
        unrelated.reset(new TestInstallation(productName + "other"));
    }
    const DebugRun run = runUnderDebugger("\"" + testBinaryDirectory() + "quorvelmeet.exe\" -product " +
                                          productName + " -client testproduct");
    expectBoxes({kInvalidConfigurationBox, kUnableToInitializeBox}, run);
    EXPECT_EQ(kExitFailure, run.exitCode);
    EXPECT_TRUE(productLines(run).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HostBrokenInstallation,
    testing::Values(BrokenInstallationCase{"NoKey", false, nullptr, nullptr},
                    BrokenInstallationCase{"NoUpdateFilePath", true, "updateFilePath", nullptr},
                    BrokenInstallationCase{"EmptyUpdateFilePath", true, "updateFilePath", ""},
                    BrokenInstallationCase{"EmptyLibFilePath", true, "libFilePath", ""}),
    RowName());

// The update check and the product start, seen from the product: closed
// by the product itself once it runs.
TEST(HostStartup, RunsTheProductAndEndsWithExitCodeZero) {
    HostFixture host("e2erun");
    ScopedEnvironment product({{"QMTP_ON_START", "ready;quit"}});
    const DebugRun run = host.run("-log_flags DIWE -resolution 800x600");
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(run.boxes.empty());
    const auto lines = productLines(run);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(0u, lines[0].find("qmUpdateSystem product=e2erun window=1 application=1"));
    EXPECT_EQ("qmUpdateSystemGetData flags=0", lines[1]);
    EXPECT_EQ("qmUpdateSystemRelease", lines[2]);
    EXPECT_EQ(0u, lines[3].find(std::string("qmInit version=") + QM_VERSION_TEXT +
                                " product=e2erun state=production language=en client=testproduct"))
        << lines[3];
    // Showing the window resizes the product before it starts.
    EXPECT_TRUE(productSaid(run, "qmStart size=800x600 client=800x600 visible=1 same=1 reserved=0"));
    EXPECT_TRUE(productSaid(run, "qmStop"));
    // Crash reporting is on unless a switch turns it off.
    EXPECT_FALSE(run.linesStartingWith("crash reporter: installed").empty());
    EXPECT_FALSE(run.linesStartingWith("crash reporter: uninstalled").empty());
}

// -state names the installation key the host reads; a key without
// libFilePath leaves the host its own folder (which holds the test
// product). The production key names a folder without the library, so a
// host that read it could not start the product.
TEST(HostStartup, TheStateChoosesTheKeyAndAKeyWithoutLibFilePathTheHostsFolder) {
    struct StateCase {
        const char* name;
        const char* arguments;
        bool betaNamesTheEmptyFolder;  // else beta has no libFilePath
        const char* key;
        bool starts;
    };
    const StateCase cases[] = {
        {"WithoutAStateProductionIsRead", "", false, "SOFTWARE\\Quorvel\\e2estate\\production", false},
        {"BetaWithoutLibFilePath", "-state beta", false, "SOFTWARE\\Quorvel\\e2estate\\beta", true},
        {"BetaWithLibFilePath", "-state beta", true, "SOFTWARE\\Quorvel\\e2estate\\beta", false},
    };
    HostFixture host("e2estate");
    TemporaryFolder empty("e2estate-nolibrary");
    host.installation.setText("libFilePath", empty.path());
    TestInstallation beta("e2estate", "beta");
    beta.setText("updateFilePath", host.staging.path());
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.betaNamesTheEmptyFolder)
            beta.setText("libFilePath", empty.path());
        const DebugRun run = host.run(std::string("-log_flags DIWE ") + c.arguments);
        EXPECT_TRUE(run.hasLine(std::string("D|QMStandAlone::initialize:configuration ") + c.key + "\n"))
            << allLines(run);
        EXPECT_EQ(c.starts, productSaid(run, "qmStart"));
        EXPECT_EQ(c.starts, run.exitCode == 0u) << run.exitCode;
    }
}

struct SkipCase {
    const char* name;
    bool binary;  // a one-byte binary 1, else a REG_DWORD 1
    bool skips;
};

class HostSkipUpdates : public testing::TestWithParam<SkipCase> {};

TEST_P(HostSkipUpdates, OnlyAOneByteValueSkipsTheCheck) {
    HostFixture host(std::string("e2eskip") + GetParam().name);
    if (GetParam().binary)
        host.installation.setBinaryByte("skipUpdates", 1);
    else
        host.installation.setDword("skipUpdates", 1);
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("");
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(!GetParam().skips, productSaid(run, "qmUpdateSystem "));
    EXPECT_TRUE(productSaid(run, "qmStart"));
}

INSTANTIATE_TEST_SUITE_P(Values, HostSkipUpdates,
                         testing::Values(SkipCase{"binary", true, true}, SkipCase{"dword", false, false}),
                         RowName());

// The staged library folder of the client goes, and nothing else: the
// staging folder is shared by every user of the machine, and one of them
// plants links there to a folder of someone else's (the victim, beside the
// staging folder); the host, started by another user (or elevated), must not
// remove anything through them, nor outside the staging folder for a client
// that is no plain name.
struct StagingCase {
    const char* name;
    const char* arguments;
    std::vector<const char*> staged;  // real files
    const char* link;                 // below the staging folder; nullptr: none
    const char* target;               // below the victim's folder
    bool toFolder;
    std::vector<const char*> gone;
    std::vector<const char*> kept;
    std::vector<std::string> boxes;  // their texts
};

void PrintTo(const StagingCase& row, std::ostream* out) { *out << row.name; }

class HostStagedLibrary : public testing::TestWithParam<StagingCase> {};

TEST_P(HostStagedLibrary, GoesAndNothingOutsideIt) {
    const StagingCase& c = GetParam();
    HostFixture host(std::string("e2estaging") + c.name);
    TemporaryFolder victim(host.product + "-victim");
    victim.writeFile("lib\\precious.dll", "precious");
    victim.writeFile("lib\\deeper\\precious.txt", "precious too");
    for (const char* file : c.staged)
        host.staging.writeFile(file, file);
    std::unique_ptr<PlantedLink> planted;
    if (c.link) {
        const std::string link = host.staging.path() + "\\" + c.link;
        CreateDirectoryA(link.substr(0, link.find_last_of('\\')).c_str(), nullptr);
        planted.reset(new PlantedLink(link, victim.path() + (*c.target ? "\\" : "") + c.target, c.toFolder));
        ASSERT_TRUE(planted->planted());
    }
    const std::map<std::string, std::string> before = filesBelow(victim.path());
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});

    const DebugRun run = host.run(c.arguments);
    EXPECT_EQ(before, filesBelow(victim.path()));
    for (const char* file : c.gone)
        EXPECT_FALSE(host.staging.exists(file)) << file;
    for (const char* file : c.kept)
        EXPECT_TRUE(host.staging.exists(file)) << file;
    std::vector<std::string> boxes;
    for (const RecordedBox& box : run.boxes)
        boxes.push_back(box.text);
    EXPECT_EQ(c.boxes, boxes);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode) << allLines(run);
    // A link left in place (Wine cannot delete one itself) is said.
    EXPECT_EQ(planted && planted->planted() ? 1u : 0u, run.linesStartingWith("W|Staged library folder").size())
        << allLines(run);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HostStagedLibrary,
    testing::Values(
        StagingCase{"OfTheClientOnly",
                    "",
                    {"testproduct\\lib\\old.dll", "testproduct\\lib\\deeper\\older.dll", "testproduct\\keep.txt",
                     "other\\lib\\other.dll"},
                    nullptr,
                    nullptr,
                    false,
                    {"testproduct\\lib"},
                    {"testproduct\\keep.txt", "other\\lib\\other.dll"},
                    {}},
        StagingCase{"ClientFolderIsALink", "", {}, "testproduct", "", true, {}, {}, {}},
        StagingCase{"LibFolderIsALink", "", {}, "testproduct\\lib", "lib", true, {}, {}, {}},
        StagingCase{"FolderLinkInsideLib",
                    "",
                    {"testproduct\\lib\\old.dll"},
                    "testproduct\\lib\\plugins",
                    "lib",
                    true,
                    {"testproduct\\lib\\old.dll"},
                    {},
                    {}},
        StagingCase{"FileLinkInsideLib",
                    "",
                    {"testproduct\\lib\\old.dll"},
                    "testproduct\\lib\\qo.dll",
                    "lib\\precious.dll",
                    false,
                    {"testproduct\\lib\\old.dll"},
                    {},
                    {}},
        // The victim lies beside the staging folder: ..\qmtest-<product>-victim.
        // The client is refused (with a warning) and stays the one before.
        StagingCase{"ClientIsNoPlainName",
                    "-client ..\\qmtest-e2estagingClientIsNoPlainName-victim",
                    {"testproduct\\lib\\old.dll"},
                    nullptr,
                    nullptr,
                    false,
                    {"testproduct\\lib"},
                    {},
                    {"Invalid parameter: client"}}),
    RowName());

const char* const kNewVersion = "New version available.\nClick Ok to launch the update page.";
const char* const kUpdateFailed = "The update process reported errors.\nApplication launch aborted.";

const ExpectedBox kNewVersionBox = {kNewVersion, "Information", BoxIcon::Information, true};
const ExpectedBox kAbortedBox = {kUpdateFailed, "Warning", BoxIcon::Error, true};
const ExpectedBox kUpdateFailedBox = {kUpdateFailed, "Warning", BoxIcon::Warning, true};

// The product's update check and what the host makes of it: the run ends,
// or the product starts (once). A cloud instance leaves out the catalogue
// boxes; the fixed English ones of a broken installation stay.
struct OutcomeCase {
    const char* name;
    const char* arguments;
    const char* client;
    const char* check;  // how the test product checks (QMTP_CHECK)
    const char* flags;
    const char* url;
    std::vector<ExpectedBox> boxes;
    DWORD exitCode;  // 0: the product starts
    bool crashReporting;
    const char* line;  // a line the host must write; nullptr: none asked
    // The host runs from a folder of its own with the product library and
    // without qmUpdater.exe, and no updater service is installed for the
    // product: neither updater can start.
    bool withoutUpdater;
};

void PrintTo(const OutcomeCase& row, std::ostream* out) { *out << row.name; }

class HostUpdateOutcome : public testing::TestWithParam<OutcomeCase> {};

// Runs the host from a folder of its own that holds no updater.
std::string commandLineWithoutUpdater(HostFixture& host, const TemporaryFolder& folder) {
    for (const char* file :
         {"quorvelmeet.exe", "CrashRpt1403.dll", "qmCrashSender.exe", "rbase.dll", "rmain.dll", "testproduct.dll"}) {
        EXPECT_TRUE(
            CopyFileA((testBinaryDirectory() + file).c_str(), (folder.path() + "\\" + file).c_str(), FALSE))
            << file;
    }
    host.installation.setText("libFilePath", folder.path());
    return "\"" + folder.path() + "\\quorvelmeet.exe\" -product " + host.product + " -client testproduct";
}

TEST_P(HostUpdateOutcome, EndsTheRunOrStartsTheProduct) {
    const OutcomeCase& c = GetParam();
    HostFixture host(std::string("e2eoutcome") + c.name);
    TemporaryFolder library(host.product + "-library");
    const std::string commandLine =
        c.withoutUpdater ? commandLineWithoutUpdater(host, library) : host.commandLine(c.arguments, c.client);
    removeProductLogFolder(host.product);
    ScopedEnvironment product(
        {{"QMTP_CHECK", c.check}, {"QMTP_FLAGS", c.flags}, {"QMTP_URL", c.url}, {"QMTP_ON_START", "quit"}});
    const DebugRun run = runUnderDebugger(commandLine);
    const std::string handOffText = readWholeFile(productUpdaterLogPath(host.product));
    const std::vector<UpdaterLogEntry> handOff = readUpdaterLog(productUpdaterLogPath(host.product));
    removeProductLogFolder(host.product);
    const std::string log = allLines(run);

    if (c.withoutUpdater) {
        // Both ways were tried, and neither started.
        const std::vector<UpdaterLogEntry> tried = {
            {"ERROR", "updateService: unable to open service QM Updater Service - " + host.product + " (1060)"},
            {"ERROR", "updateEXE: no updater at " + library.path() + "\\qmUpdater.exe (2)"}};
        ASSERT_LE(tried.size(), handOff.size()) << handOffText;
        EXPECT_TRUE(tried == std::vector<UpdaterLogEntry>(handOff.begin(), handOff.begin() + tried.size()))
            << handOffText;
    } else {
        EXPECT_TRUE(handOff.empty()) << handOffText;
    }
    expectBoxes(c.boxes, run);
    EXPECT_EQ(c.exitCode, run.exitCode) << log;
    EXPECT_EQ(c.exitCode == 0 ? 1u : 0u, productSaidCount(run, "qmStart")) << log;
    if (c.crashReporting) {
        EXPECT_FALSE(run.linesStartingWith("crash reporter: installed").empty()) << log;
    } else {
        EXPECT_TRUE(run.linesStartingWith("crash reporter:").empty()) << log;
    }
    if (c.line) {
        EXPECT_TRUE(run.hasLine(c.line)) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, HostUpdateOutcome,
    testing::Values(
        OutcomeCase{"downloadpage", "", "testproduct", "", "0x808", "", {kNewVersionBox}, kExitFailure, true,
                    nullptr, false},
        OutcomeCase{"abort", "", "testproduct", "", "0x800", "", {kAbortedBox}, kExitFailure, true, nullptr, false},
        OutcomeCase{"abortnotupdater", "", "testproduct", "", "0x804", "", {kAbortedBox}, kExitFailure, true,
                    nullptr, false},
        OutcomeCase{"pageonly", "", "testproduct", "", "0x8", "", {}, 0, true, nullptr, false},
        OutcomeCase{"otherbits", "", "testproduct", "", "0x3F3", "", {}, 0, true, nullptr, false},
        OutcomeCase{"noupdater", "", "testproduct", "", "0x4", "", {kUpdateFailedBox}, kExitFailure, true,
                    nullptr, true},
        // The product hands over any text as its download page, and the
        // shell would start a program or a file it names: only a plain web
        // address is opened, anything else is logged and left.
        OutcomeCase{"pagenowebaddress", "", "testproduct", "", "0x808", "C:\\windows\\system32\\winver.exe",
                    {kNewVersionBox}, kExitFailure, true,
                    "W|Ignored a download page that is no http or https address (30 bytes)\n", false},
        OutcomeCase{"refusedcheck", "-no_crash_report", "testproduct", "refuse", "", "", {kUpdateFailedBox}, 0,
                    false, nullptr, false},
        OutcomeCase{"threadedcheck", "", "testproduct", "thread", "", "", {}, 0, true, nullptr, false},
        // The switch also counts inside a longer token.
        OutcomeCase{"cloudabort", "-x-cloud_instance_y -cloud_instance", "testproduct", "", "0x800", "", {},
                    kExitFailure, false, nullptr, false},
        // Crash reporting goes by the switch anywhere in the command line;
        // the catalogue boxes only by the parameter.
        OutcomeCase{"switchinsideatoken", "-x-cloud_instance_y", "testproduct", "", "0x800", "", {kAbortedBox},
                    kExitFailure, false, nullptr, false},
        OutcomeCase{"cloudrefusedcheck", "-cloud_instance", "testproduct", "refuse", "", "", {}, 0, false, nullptr,
                    false},
        OutcomeCase{"cloudnoupdatesystem", "-cloud_instance", "testproduct_noupdate", "sync", "", "",
                    {{"Application can't be initialized.\n\n(qmUpdateSystem entry point not found)", "ERROR",
                      BoxIcon::Error, false},
                     kUnableToInitializeBox},
                    kExitFailure, false, nullptr, false}),
    RowName());

}  // namespace
