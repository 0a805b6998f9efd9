// Resets of the running host: in a burst from several threads, against a
// close, and failing.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "host_fixture.h"
#include "line_watch.h"
#include "owner_window.h"
#include "row_name.h"
#include "text_lines.h"
#include "unique_handle.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One reset sent by the owner, as a real owner does it, and what the
// product's second start reads. Every start checks for updates unless the
// key it reads skips the check.
struct OwnerResetCase {
    const char* name;
    const char* product;
    const char* startArguments;
    const char* resetText;
    const char* onReset;  // what the product does with qmReset's text
    // An installation the reset text names (its product and state), which
    // skips the check: that tells which key the second start read.
    const char* otherProduct;  // nullptr: none
    const char* otherState;
    std::vector<std::string> secondInitHas;
    std::vector<std::string> secondInitLacks;
    std::vector<std::string> productSays;  // the starts of product lines
    std::vector<std::string> hostSays;     // whole lines
    bool sameRecordAgain;                  // the reset describes the record it replaces
    const char* title;                     // the window's text throughout; nullptr: any
    size_t updateChecks;
};

// A failing row is named, not dumped.
void PrintTo(const OwnerResetCase& row, std::ostream* out) { *out << row.name; }

// The second start has the first's record but for the extras, which the new
// text prunes; the reset's description says so.
void expectTheSameRecordAgain(const DebugRun& run, const std::vector<std::string>& inits) {
    EXPECT_EQ(inits[0].substr(0, inits[0].find(" extras=")), inits[1].substr(0, inits[1].find(" extras=")));
    const auto said = run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters: current:");
    ASSERT_EQ(1u, said.size());
    const std::string& line = said[0];
    const size_t current = line.find("current:") + 8;
    const size_t fresh = line.find(" new:");
    ASSERT_NE(std::string::npos, fresh);
    EXPECT_EQ(line.substr(current, fresh - current), line.substr(fresh + 5, line.size() - fresh - 6)) << line;
}

const OwnerResetCase kOwnerResets[] = {
    {"UniversalUrl", "e2eownerresetUniversalUrl", "-scene 3", "quorvelmeet://launch?scene=7&language=es", "echo",
     nullptr, nullptr, {" scene=7 ", " language=es "}, {}, {}, {}, false, nullptr, 2},
    // Stopped and started again all the same, and said so.
    {"SameParameters", "e2eownerresetSameParameters", "-scene 3 -log_flags IWE", "-scene 3 -log_flags IWE", "echo",
     nullptr, nullptr, {}, {}, {}, {}, true, nullptr, 2},
    // A null text counts as empty: the per-run fields start over.
    {"NullTextFromTheProduct", "e2eownerresetNullTextFromTheProduct", "-scene 3 -title Kept", "-scene 9", "null",
     nullptr, nullptr, {}, {" scene=3 ", " scene=9 ", "Kept"}, {"qmReset -scene 9"}, {}, false, "Kept", 2},
    // Written after the new parameters took over, so at their mask.
    {"LogMaskOfThePreviousRunStays", "e2eownerresetLogMaskOfThePreviousRunStays", "-scene 3 -log_flags D",
     "-scene 4", "echo", nullptr, nullptr, {" scene=4 "}, {}, {}, {"D|Reset: -scene 4\n"}, false, nullptr, 2},
    {"AnotherProductFromItsOwnKey", "e2eresetfrom", "-title Same", "-product e2eresetto -title Other", "echo",
     "e2eresetto", "production", {" product=e2eresetto "}, {}, {},
     {"E|Unsupported runtime product change: e2eresetfrom -> e2eresetto\n"}, false, "Same", 1},
    {"AnotherStateFromItsOwnKey", "e2eresetstate", "-title Same", "-state beta", "echo", "e2eresetstate", "beta",
     {" state=beta "}, {}, {}, {}, false, "Same", 1},
};

class HostOwnerReset : public ::testing::TestWithParam<OwnerResetCase> {};

struct OwnerReset {
    DebugRun run;
    bool sameWindow = false;  // the host's window after the reset is the one before
    std::string windowClass;  // of the main window once the product is back
    std::string textBefore;
    std::string textAfter;
};

std::string windowText(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Sends the reset text from the owner window once the product is ready,
// waits until the product is ready again and closes the host. The waits are
// on the product's own lines, not on the owner's records, which a slow owner
// window may miss.
OwnerReset resetOnceFromTheOwner(const HostFixture& host, const std::string& startArguments,
                                 const std::string& text) {
    OwnerReset result;
    OwnerWindow owner;
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() + " " + startArguments, watch);
    HWND window = host.waitForRunningProduct();
    EXPECT_NE(nullptr, window);
    EXPECT_TRUE(watch.waitForLines("T|delegate ready", 1, 60000));
    result.textBefore = windowText(window);
    EXPECT_EQ(1, owner.send(window, 4, text.c_str(), static_cast<DWORD>(text.size() + 1)));
    EXPECT_TRUE(watch.waitForLines("T|delegate ready", 2, 120000));
    result.sameWindow = host.waitForWindow() == window;
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    result.windowClass = name;
    result.textAfter = windowText(window);
    result.run = closeUntilEnded(running, window, 3000, 60);
    return result;
}

std::string upperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The product is stopped and started again in the window it ran in, which
// keeps its class and text.
TEST_P(HostOwnerReset, RestartsTheProductInTheSameWindow) {
    const OwnerResetCase& c = GetParam();
    HostFixture host(c.product);
    std::unique_ptr<TestInstallation> other;
    if (c.otherProduct) {
        other.reset(new TestInstallation(c.otherProduct, c.otherState));
        other->setText("libFilePath", testBinaryDirectory().substr(0, testBinaryDirectory().size() - 1));
        other->setText("updateFilePath", host.staging.path());
        other->setBinaryByte("skipUpdates", 1);
    }
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}, {"QMTP_ON_RESET", c.onReset}});
    const OwnerReset reset = resetOnceFromTheOwner(host, c.startArguments, c.resetText);
    const DebugRun& run = reset.run;
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    EXPECT_TRUE(reset.sameWindow);
    EXPECT_EQ("STAGEENGINE." + upperCase(c.product), reset.windowClass);
    EXPECT_EQ(reset.textBefore, reset.textAfter);
    if (c.title) {
        EXPECT_EQ(c.title, reset.textAfter);
    }
    EXPECT_EQ(2u, productSaidCount(run, "qmStart")) << log;
    EXPECT_EQ(2u, productSaidCount(run, "qmStop")) << log;
    EXPECT_EQ(c.updateChecks, productSaidCount(run, "qmUpdateSystem ")) << log;
    EXPECT_TRUE(productSaidLines(run, "outside run").empty()) << log;
    for (const std::string& said : c.productSays)
        EXPECT_TRUE(productSaid(run, said)) << said;
    for (const std::string& line : c.hostSays)
        EXPECT_TRUE(run.hasLine(line)) << line << log;
    const std::vector<std::string> inits = productSaidLines(run, "qmInit ");
    ASSERT_EQ(2u, inits.size()) << log;
    for (const std::string& part : c.secondInitHas)
        EXPECT_TRUE(contains(inits[1], part)) << part << " in " << inits[1];
    for (const std::string& part : c.secondInitLacks)
        EXPECT_FALSE(contains(inits[1], part)) << part << " in " << inits[1];
    if (c.sameRecordAgain)
        expectTheSameRecordAgain(run, inits);
}

INSTANTIATE_TEST_SUITE_P(Texts, HostOwnerReset, ::testing::ValuesIn(kOwnerResets),
                         RowName());

TEST(HostReset, ABurstFromSeveralThreadsRunsOneResetAtATime) {
    const size_t burst = 8;
    const std::string ran = "I|QMStandAlone::_reset:incompatible parameters:";
    const std::string waits = "I|Reset waits for the next start: ";
    const std::string passedBy = "W|Ignored a reset asked for by a product that no longer runs";
    HostFixture host("e2eresetburst");
    ScopedEnvironment product({{"QMTP_ON_START", "burst=" + std::to_string(burst)}});
    LineWatch watch;
    // A few resets, each loading 36 libraries under the emulator.
    auto running = startWatched(host, "-log_flags IWE", watch, 300000);
    HWND window = host.waitForWindow();
    ASSERT_NE(nullptr, window);
    // Every request is taken once: the first starts the reset, those taken
    // with it wait (the latest wins) for the next start, and those taken
    // after the product's stop began are passed by. The burst has settled
    // once every one is accounted for and the product runs after the last
    // reset: one more when a request waited.
    const auto settled = [&](const std::vector<std::string>& lines) {
        const size_t waited = linesStartingWith(lines, waits).size();
        const size_t resets = linesStartingWith(lines, ran).size();
        size_t lastReset = 0, lastStart = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(ran, 0) == 0)
                lastReset = i;
            else if (lines[i].rfind("T|qmStart", 0) == 0)
                lastStart = i;
        }
        return resets == 1 + (waited > 0 ? 1 : 0) && lastStart > lastReset &&
               1 + waited + linesStartingWith(lines, passedBy).size() == burst;
    };
    EXPECT_TRUE(waitUntilSettledOrEnded(watch, running, settled, 240));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    EXPECT_FALSE(run.timedOut);
    for (const DebugFault& fault : run.faults)
        ADD_FAILURE() << fault.describe();
    EXPECT_TRUE(settled(run.lines)) << log;
    EXPECT_TRUE(productSaidLines(run, "outside run").empty()) << log;
    // The product ran once per start, and lastly with the latest request
    // that waited, or else with the one that started the only reset.
    const std::vector<std::string> inits = productSaidLines(run, "qmInit");
    const std::vector<std::string> resets = run.linesStartingWith(ran);
    const std::vector<std::string> waited = run.linesStartingWith(waits);
    ASSERT_EQ(resets.size() + 1, inits.size()) << log;
    EXPECT_EQ(inits.size(), productSaidCount(run, "qmStart"));
    EXPECT_EQ(inits.size(), productSaidCount(run, "qmStop"));
    const int last = sceneOf(inits.back());
    EXPECT_GE(last, 100);
    EXPECT_LT(last, 100 + static_cast<int>(burst));
    EXPECT_EQ(sceneOf(resets.back()), last);
    if (!waited.empty()) {
        EXPECT_EQ(sceneOf(waited.back()), last);
    }
}

// The owner sends doResets back to back: the product gets each at most once,
// none is dropped unsaid, and the product runs at the end with the latest.
TEST(HostReset, AnOwnersBurstEndsWithTheLatest) {
    HostFixture host("e2eresetownerburst");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() + " -log_flags IWE", watch, 300000);
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(owner.waitForState(1, 60000));
    const std::vector<std::string> texts = {"-scene 11", "-scene 12", "-scene 13", "-scene 14"};
    for (const std::string& text : texts)
        EXPECT_EQ(1, owner.send(window, 4, text.c_str(), static_cast<DWORD>(text.size() + 1)));
    // Settled once the product started with the latest.
    EXPECT_TRUE(waitUntilSettledOrEnded(
        watch, running, [](const std::vector<std::string>& lines) { return startedWithScene(lines, 14); }, 240));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    EXPECT_TRUE(productSaidLines(run, "outside run").empty()) << log;
    const std::vector<std::string> inits = productSaidLines(run, "qmInit ");
    ASSERT_GE(inits.size(), 2u) << log;
    EXPECT_EQ(14, sceneOf(inits.back())) << log;
    EXPECT_EQ(inits.size(), productSaidCount(run, "qmStop"));
    for (const std::string& text : texts) {
        // Passed to the product at most once; one that never was is said to
        // be held, and only an earlier than the latest may be replaced.
        const size_t passed = productSaidExactly(run, "qmReset " + text);
        EXPECT_LE(passed, 1u) << text << log;
        if (passed == 0) {
            EXPECT_TRUE(run.hasLine("I|doReset held for the next product: " + text + "\n")) << text << log;
        }
    }
    EXPECT_EQ(1u, productSaidExactly(run, "qmReset -scene 14")) << log;
}

TEST(HostReset, ACloseDuringResetsEndsTheProcessCleanly) {
    HostFixture host("e2eresetclose");
    // A short chain that quits at its end: closes keep arriving meanwhile.
    ScopedEnvironment product({{"QMTP_ON_START", "chain=6"}});
    auto running = host.start("", "testproduct", 300000);
    // The first start asks for a reset before any posted close can arrive.
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    // A close that arrives while a reset runs is remembered and follows it;
    // asking again changes nothing, so keep asking until the host ends.
    const DebugRun run = closeUntilEnded(running, window, 300, 1000);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_FALSE(run.timedOut);
    // A close that lands while a reset runs, or during the restarted
    // product's check, waits for that check and closes the window without
    // a new start; either way every start was stopped.
    EXPECT_GE(productSaidCount(run, "qmStart"), 1u);
    EXPECT_EQ(productSaidCount(run, "qmStart"), productSaidCount(run, "qmStop"));
}

// The product asks for a reset to a product without an installation: its
// start-up fails, which ends the run with exit code 0 after the boxes.
struct FailedResetCase {
    const char* name;
    const char* product;
    const char* arguments;
    const char* onStart;
    std::vector<std::string> boxes;  // text, then caption, of each
    std::vector<std::string> waited;  // the "Reset waits" lines
};

void PrintTo(const FailedResetCase& row, std::ostream* out) { *out << row.name; }

const char* const kInvalidConfiguration = "Invalid library directory configuration (NULL).\nClosing application.";
const char* const kResetWentWrong = "Something has gone wrong restarting the application.";

const FailedResetCase kFailedResets[] = {
    {"ShowsItsBoxes", "e2eresetfail", "-log_flags IWE", "reset=-product e2eresetmissing",
     {kInvalidConfiguration, "ERROR", kResetWentWrong, "Error"}, {}},
    // Both requests come while the product starts: the first (which fails)
    // runs once qmStart returned, the second waits behind it and is dropped.
    {"DropsTheRequestThatWaitedBehindIt", "e2eresetfailwait", "-log_flags IWE",
     "reset=-product e2eresetmissing;reset=-scene 5", {kInvalidConfiguration, "ERROR", kResetWentWrong, "Error"},
     {"I|Reset waits for the next start: -scene 5\n"}},
    // The fixed English box stays; the catalogue's is left out.
    {"InACloudInstanceShowsOnlyTheFixedBox", "e2eresetfailcloud", "-log_flags IWE -cloud_instance",
     "reset=-product e2eresetmissing", {kInvalidConfiguration, "ERROR"}, {}},
};

class HostFailedReset : public ::testing::TestWithParam<FailedResetCase> {};

TEST_P(HostFailedReset, EndsTheRunWithExitCodeZero) {
    const FailedResetCase& c = GetParam();
    HostFixture host(c.product);
    ScopedEnvironment product({{"QMTP_ON_START", c.onStart}});
    const DebugRun run = host.run(c.arguments);
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    std::vector<std::string> boxes;
    for (const RecordedBox& box : run.boxes) {
        boxes.push_back(box.text);
        boxes.push_back(box.caption);
    }
    EXPECT_EQ(c.boxes, boxes);
    EXPECT_EQ(1u, run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters:").size()) << log;
    EXPECT_EQ(std::vector<std::string>{"E|Unsupported runtime product change: " + host.product +
                                       " -> e2eresetmissing\n"},
              run.linesStartingWith("E|Unsupported runtime product change"));
    EXPECT_EQ(std::vector<std::string>{"E|Reset failed!\n"}, run.linesStartingWith("E|Reset failed!"));
    EXPECT_EQ(c.waited, run.linesStartingWith("I|Reset waits"));
    EXPECT_EQ(1u, productSaidCount(run, "qmStart")) << log;
    EXPECT_EQ(1u, productSaidCount(run, "qmStop")) << log;
}

INSTANTIATE_TEST_SUITE_P(Requests, HostFailedReset, ::testing::ValuesIn(kFailedResets),
                         RowName());

TEST(HostReset, ACloseDuringAResetEndsTheRunOnceTheProductStopped) {
    HostFixture host("e2eresetremember");
    OwnerWindow owner;
    // The first start asks for a reset, and one close arrives while the
    // product stops for it, as a user's click or an owner's only request.
    ScopedEnvironment product({{"QMTP_ON_START", "ready;first;reset=-scene 1"}, {"QMTP_ON_STOP", "first;close"}});
    const DebugRun run = host.run("-owner " + owner.handleText() + " -log_flags IWE");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(run.hasLine("I|Close accepted: it follows when the product has stopped\n"));
    // Nothing is loaded again: the window goes once qmStop has returned.
    EXPECT_TRUE(run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters:").empty());
    EXPECT_EQ(1u, productSaidCount(run, "qmStart"));
    EXPECT_EQ(1u, productSaidCount(run, "qmStop"));
    EXPECT_EQ(1u, productSaidCount(run, "qmUpdateSystem "));
    // Ready, stopped for the reset, and the end.
    const OwnerReports reports = ownerReportsOf(run.lines);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 9, 0}), statesIn(reports.sent));
    EXPECT_EQ("", ownerRecordMismatch(reports, reportsRecordedBy(owner)));
}

TEST(HostReset, AResetAskedForByAStoppingProductIsPassedBy) {
    HostFixture host("e2eresetclosing");
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}, {"QMTP_ON_STOP", "reset=-scene 5"}});
    auto running = host.start("-log_flags IWE");
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    // Its stop began: the stopping product asks for nothing any more (the
    // request is told as passed by, or as refused when the window went first).
    EXPECT_EQ(1u, run.linesStartingWith("W|Ignored a reset asked for by a product that no longer runs").size() +
                      run.linesStartingWith("W|Reset refused: the host is closing").size());
    EXPECT_TRUE(run.linesStartingWith("I|QMStandAlone::_reset:").empty());
    EXPECT_EQ(1u, productSaidCount(run, "qmStop"));
    EXPECT_TRUE(run.boxes.empty());
}

TEST(HostReset, TheLaunchRecordDoesNotChangeUnderAProductStart) {
    HostFixture host("e2eresetrecord");
    // qmStart asks for a reset, dispatches its thread's messages (as a dialog
    // does), and reads the record it was started with once the host has
    // held the reset until qmStart returns (or, a faulty host, begun it).
    const std::string gateName = "qmtp-record-gate-" + std::to_string(GetCurrentProcessId());
    UniqueKernelHandle gate(CreateEventA(nullptr, TRUE, FALSE, gateName.c_str()));
    ASSERT_TRUE(gate);
    ScopedEnvironment product({{"QMTP_ON_START", "ready;first;reset=-scene 5;pump;gate=" + gateName + ";params"}});
    LineWatch watch;
    auto running = startWatched(host, "-log_flags DIWE", watch);
    EXPECT_TRUE(watch.waitUntil(
        [](const std::vector<std::string>& lines) {
            for (const std::string& line : lines)
                if (line.rfind("D|Held until the product's call returns", 0) == 0 ||
                    line == "D|Reset: -scene 5\n")
                    return true;
            return false;
        },
        120000));
    SetEvent(gate.get());
    EXPECT_TRUE(watch.waitUntil([](const std::vector<std::string>& lines) { return startedWithScene(lines, 5); },
                                120000));
    const DebugRun run = closeUntilEnded(running, host.waitForWindow(), 200);
    EXPECT_EQ(0u, run.exitCode) << allLines(run);
    EXPECT_EQ(std::vector<std::string>{"params scene=-1"}, productSaidLines(run, "params "));
    const std::vector<std::string> inits = productSaidLines(run, "qmInit ");
    ASSERT_EQ(2u, inits.size());
    EXPECT_TRUE(contains(inits[1], " scene=5 ")) << inits[1];
}

// A reset runs only while the product runs: its check is done and its
// outcome read before the next reset's stop begins, and the outcome of the
// last check is read after that check said it was done.
TEST(HostReset, AnUpdateCheckCompletesOnlyItsOwnRun) {
    HostFixture host("e2eresetchecks");
    OwnerWindow owner;
    // Each check is done on a thread of the product once the test opens the
    // gate (an auto-reset event: one check each time); two resets in a row.
    const std::string gateName = "qmtp-checks-gate-" + std::to_string(GetCurrentProcessId());
    UniqueKernelHandle gate(CreateEventA(nullptr, FALSE, FALSE, gateName.c_str()));
    ASSERT_TRUE(gate);
    ScopedEnvironment product({{"QMTP_CHECK", "gate=" + gateName}, {"QMTP_ON_START", "ready;chain=2"}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() + " -log_flags DIWE", watch);
    // Each completion comes only once the host, back from the call that
    // started the check, has either said it awaits the completion or (a
    // faulty host) read the outcome without it.
    for (size_t check = 1; check <= 3; ++check) {
        const bool ready = waitUntilSettledOrEnded(
            watch, running,
            [check](const std::vector<std::string>& lines) {
                return linesStartingWith(lines, "D|Update check ").size() >= check ||
                       linesStartingWith(lines, "T|qmUpdateSystemGetData").size() >= check;
            },
            120);
        EXPECT_TRUE(ready) << "check " << check;
        SetEvent(gate.get());
    }
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(2u, run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters:").size());
    EXPECT_TRUE(run.linesStartingWith("W|Ignored an update-check message").empty());
    const std::vector<std::string> lines = productLines(run);
    // Each check: qmUpdateSystem, its completion, its outcome, its release,
    // in that order and before the next check starts.
    std::vector<std::string> checkLines;
    for (const std::string& line : lines) {
        if (line.rfind("qmUpdateSystem ", 0) == 0)
            checkLines.push_back("check");
        else if (line.rfind("checkDone", 0) == 0)
            checkLines.push_back("done");
        else if (line.rfind("qmUpdateSystemGetData", 0) == 0)
            checkLines.push_back("outcome");
        else if (line == "qmUpdateSystemRelease")
            checkLines.push_back("release");
    }
    const std::vector<std::string> one = {"check", "done", "outcome", "release"};
    std::vector<std::string> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), one.begin(), one.end());
    EXPECT_EQ(three, checkLines);
    const std::vector<std::string> inits = productSaidLines(run, "qmInit ");
    ASSERT_EQ(3u, inits.size());
    EXPECT_TRUE(contains(inits.back(), " scene=2 ")) << inits.back();
    EXPECT_EQ(productSaidCount(run, "qmStart"), productSaidCount(run, "qmStop"));
    EXPECT_TRUE(productSaidLines(run, "outside run").empty());
}

}  // namespace
