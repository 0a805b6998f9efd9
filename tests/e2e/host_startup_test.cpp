// The host's start-up against its installation's configuration, and the
// outcomes of the product library's update check.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "host_version.h"
#include "planted_link.h"
#include "updater_log_file.h"

namespace {

const char* const kInvalidConfiguration = "Invalid library directory configuration (NULL).\nClosing application.";
const char* const kUnableToInitialize = "Unable to initialize application.\nProgram aborted.";

void expectBox(const RecordedBox& box, const std::string& caption, const std::string& text, BoxIcon icon) {
    EXPECT_EQ(caption, box.caption);
    EXPECT_EQ(text, box.text);
    EXPECT_EQ(icon, box.icon) << boxIconName(box.icon);
}

TEST(HostStartup, WithoutConfigurationTheStartFailsWithBothBoxes) {
    TestInstallation unrelated("e2enoconfigother");
    const std::string line = "\"" + testBinaryDirectory() + "quorvelmeet.exe\" -product e2enoconfig -client testproduct";
    const DebugRun run = runUnderDebugger(line);
    ASSERT_EQ(2u, run.boxes.size());
    expectBox(run.boxes[0], "ERROR", kInvalidConfiguration, BoxIcon::Warning);
    expectBox(run.boxes[1], "Error", kUnableToInitialize, BoxIcon::Error);
    EXPECT_EQ(kExitFailure, run.exitCode);
    EXPECT_TRUE(productLines(run).empty());
}

TEST(HostStartup, WithoutUpdateFilePathTheStartFails) {
    HostFixture host("e2enoupdatepath");
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, host.installation.keyPath().c_str(), "updateFilePath");
    const DebugRun run = host.run("");
    ASSERT_EQ(2u, run.boxes.size());
    EXPECT_EQ(kInvalidConfiguration, run.boxes[0].text);
    EXPECT_EQ(kExitFailure, run.exitCode);
}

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
                         [](const testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST(HostStartup, RemovesTheStagedLibraryFolderOfTheClientOnly) {
    HostFixture host("e2estaging");
    host.staging.writeFile("testproduct\\lib\\old.dll", "old");
    host.staging.writeFile("testproduct\\lib\\deeper\\older.dll", "older");
    host.staging.writeFile("testproduct\\keep.txt", "kept");
    host.staging.writeFile("other\\lib\\other.dll", "kept");
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("");
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_FALSE(host.staging.exists("testproduct\\lib"));
    EXPECT_TRUE(host.staging.exists("testproduct\\keep.txt"));
    EXPECT_TRUE(host.staging.exists("other\\lib\\other.dll"));
}

// The staging folder is shared by every user of the machine: one of them
// plants links there to a folder of someone else's, and the host, started
// by another user (or elevated), must not remove anything through them.
struct PlantedStagingCase {
    const char* name;
    const char* link;        // below the staging folder
    const char* target;      // below the victim's folder
    bool toFolder;
    bool stagedFileGoes;     // a real staged file beside the link is removed
};

TEST(HostStartup, RemovesNothingThroughALinkPlantedInTheStagingFolder) {
    const PlantedStagingCase cases[] = {
        {"ClientFolderIsALink", "testproduct", "", true, false},
        {"LibFolderIsALink", "testproduct\\lib", "lib", true, false},
        {"FolderLinkInsideLib", "testproduct\\lib\\plugins", "lib", true, true},
        {"FileLinkInsideLib", "testproduct\\lib\\qo.dll", "lib\\precious.dll", false, true},
    };
    HostFixture host("e2estaginglinks");
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});
    for (const PlantedStagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder victim("e2estaginglinks-victim");
        victim.writeFile("lib\\precious.dll", "precious");
        victim.writeFile("lib\\deeper\\precious.txt", "precious too");
        if (c.stagedFileGoes)
            host.staging.writeFile("testproduct\\lib\\old.dll", "old");
        const std::string link = host.staging.path() + "\\" + c.link;
        CreateDirectoryA(link.substr(0, link.find_last_of('\\')).c_str(), nullptr);
        const std::string target = victim.path() + (*c.target ? "\\" : "") + c.target;
        PlantedLink planted(link, target, c.toFolder);
        ASSERT_TRUE(planted.planted());

        const DebugRun run = host.run("");
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ("precious", readWholeFile(victim.path() + "\\lib\\precious.dll"));
        EXPECT_EQ("precious too", readWholeFile(victim.path() + "\\lib\\deeper\\precious.txt"));
        if (c.stagedFileGoes) {
            EXPECT_FALSE(host.staging.exists("testproduct\\lib\\old.dll"));
        }
        // A link left in place (Wine cannot delete one itself) is said.
        EXPECT_EQ(planted.planted() ? 1u : 0u, run.linesStartingWith("W|Staged library folder").size());
    }
}

TEST(HostStartup, AClientThatIsNoPlainNameRemovesNothing) {
    HostFixture host("e2etraversal");
    TemporaryFolder outside("e2etraversal-outside");
    outside.writeFile("lib\\precious.dll", "precious");
    host.staging.writeFile("QUORVELMEET\\lib\\old.dll", "old");
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});
    // The staging folder's parent holds "outside": ..\qmtest-e2etraversal-outside
    const DebugRun run = host.run("-client ..\\qmtest-e2etraversal-outside");
    EXPECT_TRUE(outside.exists("lib\\precious.dll"));
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ("Invalid parameter: client", run.boxes[0].text);
}

struct OutcomeCase {
    const char* name;
    const char* flags;
    const char* url;
    std::vector<std::string> boxTexts;  // empty: the product starts
    const char* caption;
    BoxIcon icon;
    // The host runs from a folder of its own with the product library and
    // without qmUpdater.exe, and no updater service is installed for the
    // product: neither updater can start.
    bool withoutUpdater = false;
};

const char* const kNewVersion = "New version available.\nClick Ok to launch the update page.";
const char* const kUpdateFailed = "The update process reported errors.\nApplication launch aborted.";

class HostUpdateOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(HostUpdateOutcome, EndsTheRunOrStartsTheProduct) {
    const OutcomeCase& c = GetParam();
    HostFixture host(std::string("e2eoutcome") + c.name);
    TemporaryFolder library(host.product + "-library");
    std::string commandLine = host.commandLine("");
    if (c.withoutUpdater) {
        for (const char* file : {"quorvelmeet.exe", "CrashRpt1403.dll", "rbase.dll", "rmain.dll", "testproduct.dll"})
            ASSERT_TRUE(CopyFileA((testBinaryDirectory() + file).c_str(), (library.path() + "\\" + file).c_str(),
                                  FALSE))
                << file;
        host.installation.setText("libFilePath", library.path());
        commandLine = "\"" + library.path() + "\\quorvelmeet.exe\" -product " + host.product + " -client testproduct";
    }
    removeProductLogFolder(host.product);
    ScopedEnvironment product({{"QMTP_FLAGS", c.flags}, {"QMTP_URL", c.url}, {"QMTP_ON_START", "quit"}});
    const DebugRun run = runUnderDebugger(commandLine);
    const std::string handOffText = readWholeFile(productUpdaterLogPath(host.product));
    const std::vector<UpdaterLogEntry> handOff = readUpdaterLog(productUpdaterLogPath(host.product));
    removeProductLogFolder(host.product);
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
    if (c.boxTexts.empty()) {
        EXPECT_TRUE(run.boxes.empty());
        EXPECT_TRUE(productSaid(run, "qmStart"));
        EXPECT_EQ(0u, run.exitCode);
        return;
    }
    ASSERT_EQ(c.boxTexts.size(), run.boxes.size());
    EXPECT_EQ(c.boxTexts[0], run.boxes[0].text);
    EXPECT_EQ(c.caption, run.boxes[0].caption);
    EXPECT_EQ(c.icon, run.boxes[0].icon) << boxIconName(run.boxes[0].icon);
    EXPECT_TRUE(run.boxes[0].topmost);  // system-modal
    EXPECT_FALSE(productSaid(run, "qmStart"));
    EXPECT_EQ(kExitFailure, run.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, HostUpdateOutcome,
    testing::Values(OutcomeCase{"downloadpage", "0x808", "", {kNewVersion}, "Information", BoxIcon::Information},
                    OutcomeCase{"abort", "0x800", "", {kUpdateFailed}, "Warning", BoxIcon::Error},
                    OutcomeCase{"abortnotupdater", "0x804", "", {kUpdateFailed}, "Warning", BoxIcon::Error},
                    OutcomeCase{"pageonly", "0x8", "", {}, "", BoxIcon::None},
                    OutcomeCase{"otherbits", "0x3F3", "", {}, "", BoxIcon::None},
                    OutcomeCase{"noupdater", "0x4", "", {kUpdateFailed}, "Warning", BoxIcon::Warning, true}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// The product hands over any text as its download page, and the shell
// would start a program or a file it names: only a plain web address is
// opened, anything else is logged and left.
TEST(HostStartup, ADownloadPageThatIsNoWebAddressIsNotOpened) {
    HostFixture host("e2epagefile");
    ScopedEnvironment product({{"QMTP_FLAGS", "0x808"}, {"QMTP_URL", "C:\\windows\\system32\\winver.exe"}});
    const DebugRun run = host.run("");
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ(kNewVersion, run.boxes[0].text);
    EXPECT_EQ(kExitFailure, run.exitCode);
    EXPECT_TRUE(run.hasLine("W|Ignored a download page that is no http or https address (30 bytes)\n"))
        << (run.lines.empty() ? std::string() : run.lines.back());
}

TEST(HostStartup, ACloudInstanceShowsNoCatalogueBox) {
    HostFixture host("e2ecloud");
    ScopedEnvironment product({{"QMTP_FLAGS", "0x800"}});
    // The switch also counts inside a longer token.
    const DebugRun run = host.run("-x-cloud_instance_y -cloud_instance");
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(run.linesStartingWith("crash reporter:").empty());
    EXPECT_EQ(kExitFailure, run.exitCode);
}

// A cloud instance leaves out the catalogue boxes of the start-up too; the
// fixed English ones of a broken installation stay.
struct CloudCase {
    const char* name;
    const char* client;
    const char* check;
    std::vector<std::string> boxes;
    DWORD exitCode;
};

class HostCloudStartup : public testing::TestWithParam<CloudCase> {};

TEST_P(HostCloudStartup, ShowsOnlyTheFixedBoxes) {
    const CloudCase& c = GetParam();
    HostFixture host(std::string("e2ecloud") + c.name);
    ScopedEnvironment product({{"QMTP_CHECK", c.check}, {"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("-cloud_instance", c.client);
    std::vector<std::string> texts;
    for (const RecordedBox& box : run.boxes)
        texts.push_back(box.text);
    EXPECT_EQ(c.boxes, texts);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.exitCode == 0, productSaid(run, "qmStart"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HostCloudStartup,
    testing::Values(CloudCase{"refusedcheck", "testproduct", "refuse", {}, 0},
                    CloudCase{"noupdatesystem", "testproduct_noupdate", "sync",
                              {"Application can't be initialized.\n\n(qmUpdateSystem entry point not found)",
                               kUnableToInitialize},
                              kExitFailure}),
    [](const testing::TestParamInfo<CloudCase>& info) { return std::string(info.param.name); });

TEST(HostStartup, ARefusedCheckWarnsAndStartsTheProduct) {
    HostFixture host("e2erefused");
    ScopedEnvironment product({{"QMTP_CHECK", "refuse"}, {"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("-no_crash_report");
    EXPECT_TRUE(run.linesStartingWith("crash reporter:").empty());
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ(kUpdateFailed, run.boxes[0].text);
    EXPECT_EQ(BoxIcon::Warning, run.boxes[0].icon);
    EXPECT_TRUE(productSaid(run, "qmStart"));
    EXPECT_EQ(0u, run.exitCode);
}

TEST(HostStartup, ACheckFinishedOnAnotherThreadStartsTheProduct) {
    HostFixture host("e2ethreaded");
    ScopedEnvironment product({{"QMTP_CHECK", "thread"}, {"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("");
    EXPECT_EQ(1u, productSaidCount(run, "qmStart"));
    EXPECT_EQ(0u, run.exitCode);
}

}  // namespace
