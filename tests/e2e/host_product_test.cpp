// The running host with the test product: entry points, the owner window,
// the loop delegate, messages from other processes and resets.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_fixture.h"
#include "host_version.h"
#include "line_watch.h"
#include "owner_window.h"
#include "text_lines.h"
#include "unique_handle.h"

namespace {

std::string missing(const char* name) {
    return std::string("Application can't be initialized.\n\n(") + name + " entry point not found)";
}

const char* const kCannotInitialize =
    "The 3D viewer has not been correctly installed.\nTCould not initialize the application.";

struct VariantCase {
    const char* client;
    std::vector<std::string> boxes;  // texts, in order
    bool starts;
};

class HostEntryPoints : public testing::TestWithParam<VariantCase> {};

// A product that cannot start ends the run by itself after its boxes, with
// the state report 0 and exit code -1, as any other failed start-up; none
// of its entry points is called.
TEST_P(HostEntryPoints, MissingExportsAreToldOneByOne) {
    const VariantCase& c = GetParam();
    HostFixture host(std::string("e2e") + c.client);
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("-owner " + owner.handleText() + " -log_flags IWE", c.client);
    std::vector<std::string> texts;
    for (const RecordedBox& box : run.boxes)
        texts.push_back(box.text);
    std::string log;
    for (const std::string& line : run.lines)
        log += line;
    EXPECT_EQ(c.boxes, texts) << log << "exit code " << run.exitCode;
    EXPECT_EQ(c.starts, productSaid(run, "qmStart"));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(c.starts ? 0u : kExitFailure, run.exitCode);
    if (!c.starts) {
        EXPECT_FALSE(productSaid(run, "qmInit"));
        EXPECT_FALSE(productSaid(run, "qmStop"));
    }
    const OwnerReports reports = ownerReportsOf(run.lines);
    const std::vector<int32_t> states = statesIn(reports.sent);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(0, states.back());
    EXPECT_EQ("", ownerRecordMismatch(reports, reportsRecordedBy(owner)));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, HostEntryPoints,
    testing::Values(VariantCase{"testproduct_nokey", {}, true},
                    VariantCase{"testproduct_noreset", {kCannotInitialize}, false},
                    VariantCase{"testproduct_noevents", {missing("qmResize"), missing("qmWinEvent"), kCannotInitialize},
                                false},
                    // Missing after the check as well as in the binding of the product start.
                    VariantCase{"testproduct_nodata",
                                {missing("qmUpdateSystemGetData"), missing("qmUpdateSystemRelease"),
                                 missing("qmUpdateSystemGetData"), missing("qmUpdateSystemRelease"), kCannotInitialize},
                                false},
                    VariantCase{"testproduct_noupdate",
                                {missing("qmUpdateSystem"), kCannotInitialize,
                                 "Unable to initialize application.\nProgram aborted."},
                                false}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.client); });

std::string lookLine(bool framed, bool cursor, const std::string& place) {
    const std::string frame = framed ? "1" : "0";
    return "T|look visible=1 caption=" + frame + " sizing=" + frame + " cursor=" + (cursor ? "1" : "0") +
           " place=" + place + "\n";
}

// Each delegate call is followed by a look at the host's window and the
// cursor: hidden, shown, the whole monitor without a frame, and back in the
// framed place it left.
TEST(HostProduct, OwnerSeesTheStatesAndTheDelegateWorks) {
    HostFixture host("e2eowner");
    OwnerWindow owner;
    ScopedEnvironment product(
        {{"QMTP_ON_START", "ready;look;hide;look;show;look;fullscreen;look;framed;look;quit"}});
    const DebugRun run = host.run("-owner " + owner.handleText() + " -resolution 640x400|10x20 -log_flags IWE");
    EXPECT_EQ(0u, run.exitCode);
    // 6 before the check, 1 ready, 8 quitting, 9 stopped, 0 at the end: what
    // the host sent, taken in time or not; the owner has what it took.
    const OwnerReports reports = ownerReportsOf(run.lines);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 8, 9, 0}), statesIn(reports.sent));
    EXPECT_EQ("", ownerRecordMismatch(reports, reportsRecordedBy(owner)));
    for (const ReceivedCopyData& data : owner.received())
        EXPECT_NE(nullptr, data.sender);
    EXPECT_TRUE(productSaid(run, std::string("qmInit version=") + QM_VERSION_TEXT + " "));

    const std::vector<std::string> looks = run.linesStartingWith("T|look ");
    ASSERT_EQ(5u, looks.size());
    const size_t placeStart = looks[0].find(" place=") + 7;
    const std::string framedPlace = looks[0].substr(placeStart, looks[0].size() - 1 - placeStart);
    EXPECT_EQ(0u, framedPlace.find("10,20,")) << looks[0];
    const std::string monitor =
        "0,0," + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," + std::to_string(GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(lookLine(true, true, framedPlace), looks[0]);
    EXPECT_EQ(lookLine(true, false, framedPlace), looks[1]);
    EXPECT_EQ(lookLine(true, true, framedPlace), looks[2]);
    EXPECT_EQ(lookLine(false, true, monitor), looks[3]);
    EXPECT_EQ(lookLine(true, true, framedPlace), looks[4]);
}

TEST(HostProduct, FullScreenProductStartsWithTheMonitorsSize) {
    HostFixture host("e2efullscreen");
    ScopedEnvironment product({{"QMTP_FULLSCREEN", "1"}, {"QMTP_ON_START", "quit"}});
    const DebugRun run = host.run("");
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_TRUE(productSaid(run, "qmStart size=" + std::to_string(width) + "x" + std::to_string(height)));
}

TEST(HostProduct, WindowIsNamedAfterTheProductAndTitled) {
    HostFixture host("e2ewindow");
    auto running = host.start("-title \"A title\" -resolution 640x400|10x20");
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ("A title", text);
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(10, rect.left);
    EXPECT_EQ(20, rect.top);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(productSaid(run, "qmStart size=640x400"));
}

// The product completes its check inside qmUpdateSystem and pumps messages
// before it returns (a dialog, a COM wait): the completion is taken once
// the call returned, and the product starts. The host's private message,
// sent by another process with a check's number, carries nothing the host
// acts on: it changes nothing and is not even told.
TEST(HostProduct, ACheckCompletedInsideQmUpdateSystemStartsTheProduct) {
    HostFixture host("e2echeckpump");
    ScopedEnvironment product({{"QMTP_CHECK", "pump"}});
    LineWatch watch;
    auto running = startWatched(host, "-log_flags IWE", watch);
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    SendMessageW(window, WM_USER, 0x1234, 1);
    SendMessageW(window, WM_USER, 0x1234, 2);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(1u, productSaidCount(run, "qmStart"));
    EXPECT_EQ(1u, productSaidCount(run, "qmUpdateSystemGetData"));
    EXPECT_EQ(1u, productSaidCount(run, "qmStop"));
    EXPECT_EQ(std::vector<std::string>{}, run.linesStartingWith("W|"));
}

// A quit message from elsewhere does not end the run under a running
// product: it is told, and the product runs until it is closed and stopped.
TEST(HostProduct, AQuitMessageFromElsewhereIsIgnored) {
    HostFixture host("e2eforeignquit");
    LineWatch watch;
    auto running = startWatched(host, "-log_flags IWE", watch);
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    PostThreadMessageW(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 5, 0);
    EXPECT_TRUE(watch.waitForLines("W|Ignored a quit message: the run has not ended", 1, 60000));
    EXPECT_TRUE(IsWindow(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(1u, productSaidCount(run, "qmStop"));
}

// Sent from another process, each is handled before the send returns.
TEST(HostProduct, ForgedPrivateMessagesFromAnotherProcessChangeNothing) {
    HostFixture host("e2eforged");
    LineWatch watch;
    auto running = startWatched(host, "-log_flags we", watch);
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    SendMessageW(window, WM_USER, 0x1234, 0);
    SendMessageW(window, WM_USER, 0x4321, 0x10);
    SendMessageW(window, WM_USER, 0x4321, reinterpret_cast<LPARAM>(window));
    SendMessageW(window, WM_TIMER, 1, 0);
    SendMessageW(window, WM_APP + 2, 0x20, 0);
    EXPECT_TRUE(IsWindow(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(1u, productSaidCount(run, "qmStart"));
    EXPECT_EQ(1u, productSaidCount(run, "qmStop"));
    // The cursor position alone is a pointer the host would have read: it says it did not.
    EXPECT_EQ(std::vector<std::string>{"W|Ignored a cursor position that this process did not save (00000020)\n"},
              run.linesStartingWith("W|"));
}

TEST(HostProduct, DoResetFromTheOwnerRestartsTheProductWithTheNewParameters) {
    HostFixture host("e2ereset");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() +
                                          " -language es -log_flags IWE -keepme 1 -cache_path C:\\x -scene 3",
                                watch);
    ASSERT_TRUE(waitForOwnerReport(watch, "state 1", 1, 60000));
    HWND window = host.waitForWindow();
    const char text[] = "-scene 12 -positionTool poi,7,1,2,3";
    EXPECT_EQ(1, owner.send(window, 4, text, sizeof text));
    // Ready again after the restart: the host reports the states once more.
    EXPECT_TRUE(waitForOwnerReport(watch, "state 1", 2, 120000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_EQ(0u, run.exitCode);
    const OwnerReports reports = ownerReportsOf(run.lines);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 9, 6, 1, 9, 0}), statesIn(reports.sent));
    EXPECT_EQ("", ownerRecordMismatch(reports, reportsRecordedBy(owner)));
    const std::vector<std::string> inits = productSaidLines(run, "qmInit");
    ASSERT_EQ(2u, inits.size());
    const std::string& second = inits[1];
    EXPECT_NE(std::string::npos, second.find("language=es")) << second;
    EXPECT_NE(std::string::npos, second.find("scene=12")) << second;
    EXPECT_NE(std::string::npos, second.find("owner=" + owner.handleText())) << second;
    EXPECT_NE(std::string::npos, second.find("pt=1,1,7")) << second;
    EXPECT_NE(std::string::npos, second.find("cache_path=C:\\x")) << second;
    EXPECT_EQ(std::string::npos, second.find("keepme")) << second;
    EXPECT_TRUE(productSaid(run, "qmReset -scene 12"));
    EXPECT_FALSE(run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters: current:").empty());
}

// An exception thrown inside the product library and let out of an export
// or a loop operation is not contained: host and library each link the GCC
// run-time statically, each with an unwinder of its own that does not see
// the other's frames, so the library's run-time finds no handler and ends
// the process (std::terminate, exit code 3 after abort). Only the host's own
// fallbacks' exceptions are contained (MainWindowProc tests).
struct ProductThrowCase {
    const char* name;
    const char* onStart;
    const char* canClose;
    bool closeWindow;  // the throw comes with the close
    const char* lastProductLine;
};

const ProductThrowCase kProductThrows[] = {
    {"FromQmStart", "ready;throw", "1", false, "delegate throw"},
    {"FromTheLoopsCanClose", "ready", "throw", true, "canClose"},
};

class HostProductThrows : public testing::TestWithParam<ProductThrowCase> {};

TEST_P(HostProductThrows, EndTheProcessThroughTheLibrarysRunTime) {
    const ProductThrowCase& c = GetParam();
    HostFixture host(std::string("e2ethrows") + c.name);
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", c.onStart}, {"QMTP_CANCLOSE", c.canClose}});
    LineWatch watch;
    DebugRunOptions options;
    options.timeoutMs = HostFixture::kStartedRunTimeoutMs;
    options.onLine = watch.hook();
    auto running = host.start("-owner " + owner.handleText() + " -no_crash_report -log_flags IWE",
                              "testproduct_throws", options);
    HWND window = host.waitForWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(waitForOwnerReport(watch, "state 1", 1, 60000));
    if (c.closeWindow)
        PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(3u, run.exitCode);
    EXPECT_TRUE(run.linesStartingWith("E|Exception from the product library").empty());
    const std::vector<std::string> lines = productLines(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.lastProductLine, lines.back());
    EXPECT_FALSE(productSaid(run, "qmStop"));
}

INSTANTIATE_TEST_SUITE_P(Throws, HostProductThrows, testing::ValuesIn(kProductThrows),
                         [](const testing::TestParamInfo<ProductThrowCase>& info) { return info.param.name; });

}  // namespace
