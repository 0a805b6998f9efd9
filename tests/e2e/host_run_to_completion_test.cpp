// A product that pumps messages inside a call: a message box, a wait that
// dispatches its thread's messages, a SendMessage to a window of its own
// thread. Whatever arrives meanwhile (a close, an owner's doReset, forged
// private messages, the product's own requests) is taken once the call has
// returned: nothing stops the product or ends the run under its call.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

#include "host_fixture.h"
#include "line_watch.h"
#include "message_box_watcher.h"
#include "owner_window.h"
#include "row_name.h"
#include "unique_handle.h"

namespace {

// How the test makes the host call into the product.
enum class Trigger { Start, Key, Char, Resize, Close, DoReset };
// What arrives while the call pumps.
enum class Arrival { Close, DoReset, Forged, CloseAndDoReset, Nothing };

struct PumpingCallCase {
    const char* name;
    const char* variable;  // the test product's setting for what it does inside the call
    const char* steps;     // GATE stands for the row's gate
    Trigger trigger;
    Arrival arrival;
    const char* checkGateVariable;  // the update check waits for a second gate (QMTP_CHECK), or nullptr
    const char* returns;            // the product's line once the call has returned
    // Product lines that must come in this order (prefixes), each after the one before.
    std::vector<std::string> inOrder;
    std::vector<std::string> productSays;  // prefixes the product must say
    std::vector<std::string> hostSays;     // whole host lines
    std::pair<const char*, size_t> settled;  // before the test closes the host: a product line's count
    size_t qmStarts;
    LRESULT doResetAnswer;  // of the arriving doReset
};

// A failing row is named, not dumped.
void PrintTo(const PumpingCallCase& row, std::ostream* out) { *out << row.name; }

constexpr Trigger kStart = Trigger::Start;
constexpr Trigger kKey = Trigger::Key;

const PumpingCallCase kPumpingCalls[] = {
    // A close, by the user or another process, while the product's call
    // pumps: the product is stopped once the call returned.
    {"WinEventPumpsWhileAClose", "QMTP_ON_KEY", "hold=GATE;ready", kKey, Arrival::Close, nullptr,
     "qmWinEvent returns", {"qmWinEvent returns", "canClose", "qmStop"}, {}, {}, {nullptr, 0}, 1, 1},
    {"WinEventShowsABoxWhileAClose", "QMTP_ON_KEY", "box=Hello;ready", kKey, Arrival::Close, nullptr,
     "qmWinEvent returns", {"box Hello answered", "qmWinEvent returns", "canClose", "qmStop"}, {}, {}, {nullptr, 0},
     1, 1},
    {"WinEventCrossSendsWhileAClose", "QMTP_ON_KEY", "crosssend=GATE;ready", kKey, Arrival::Close, nullptr,
     "qmWinEvent returns", {"crosssend", "qmWinEvent returns", "canClose", "qmStop"}, {}, {}, {nullptr, 0}, 1, 1},
    {"ResizePumpsWhileAClose", "QMTP_DURING_qmResize", "hold=GATE;ready", Trigger::Resize, Arrival::Close, nullptr,
     "qmResize returns", {"qmResize returns", "canClose", "qmStop"}, {}, {}, {nullptr, 0}, 1, 1},
    {"TextInputPumpsWhileAClose", "QMTP_DURING_qmTextInput", "hold=GATE;ready", Trigger::Char, Arrival::Close,
     nullptr, "qmTextInput returns", {"qmTextInput returns", "canClose", "qmStop"}, {}, {}, {nullptr, 0}, 1, 1},
    {"StartPumpsWhileAClose", "QMTP_ON_START", "ready;hold=GATE;ready", kStart, Arrival::Close, nullptr,
     "hold GATE ends", {"hold GATE ends", "canClose", "qmStop"}, {}, {}, {nullptr, 0}, 1, 1},
    // The loop's canClose pumps: a second close changes nothing, and a
    // doReset that came meanwhile is dropped (and said so) once the close
    // went ahead.
    {"CanClosePumpsWhileACloseAndADoReset", "QMTP_DURING_canClose", "hold=GATE;ready", Trigger::Close,
     Arrival::CloseAndDoReset, nullptr, "canClose returns", {"canClose returns", "qmStop"}, {},
     {"W|doReset dropped: the host is closing: -scene 8\n"}, {nullptr, 0}, 1, 1},
    // A doReset while the call pumps reaches qmReset once it returned.
    {"WinEventPumpsWhileADoReset", "QMTP_ON_KEY", "hold=GATE;ready", kKey, Arrival::DoReset, nullptr,
     "qmWinEvent returns", {"qmWinEvent returns", "qmReset -scene 8", "qmStop", "qmInit"}, {}, {}, {"qmStart", 2}, 2,
     1},
    // The product asks for a reset and pumps: its stop begins once the call returned.
    {"WinEventAsksForAResetAndPumps", "QMTP_ON_KEY", "reset=-scene 5;hold=GATE;ready", kKey, Arrival::Nothing,
     nullptr, "qmWinEvent returns", {"qmWinEvent returns", "qmStop", "qmInit"}, {}, {}, {"qmStart", 2}, 2, 1},
    // qmReset pumps while a second doReset comes: the text it was handed
    // stays, and the second reaches it only once it returned.
    {"ResetPumpsWhileASecondDoReset", "QMTP_DURING_qmReset", "hold=GATE", Trigger::DoReset, Arrival::DoReset,
     nullptr, "qmReset returns", {"qmReset -scene 5", "qmReset returns", "qmReset -scene 8"},
     {"qmReset still -scene 5"}, {}, {"qmReset -scene 8", 1}, 1, 1},
    // Private messages of the host, forged with every likely value while a
    // call pumps, do nothing.
    {"WinEventPumpsWhileForgedMessages", "QMTP_ON_KEY", "hold=GATE;ready", kKey, Arrival::Forged, nullptr,
     "qmWinEvent returns", {"qmWinEvent returns", "canClose", "qmStop"}, {}, {}, {nullptr, 0}, 1, 1},
    // The same inside qmUpdateSystem, before the check's own completion:
    // the outcome is read once, after that completion, and only once
    // qmUpdateSystem has returned.
    {"UpdateSystemPumpsWhileForgedMessages", "QMTP_DURING_qmUpdateSystem", "hold=GATE", kStart, Arrival::Forged,
     "QMTP_CHECK", "qmUpdateSystem returns",
     {"qmUpdateSystem returns", "checkDone", "qmUpdateSystemGetData", "qmUpdateSystemRelease", "qmStart"}, {}, {},
     {"qmStart", 1}, 1, 1},
    // A close while qmUpdateSystem pumps, after the product completed its
    // check there: taken in the order they came, once the call returned.
    {"UpdateSystemPumpsWhileAClose", "QMTP_DURING_qmUpdateSystem", "hold=GATE", kStart, Arrival::Close, nullptr,
     "qmUpdateSystem returns",
     {"qmUpdateSystem returns", "qmUpdateSystemGetData", "qmUpdateSystemRelease", "qmStart", "canClose", "qmStop"},
     {}, {}, {nullptr, 0}, 1, 1},
};

std::string withGate(std::string text, const std::string& gate) {
    for (size_t at = text.find("GATE"); at != std::string::npos; at = text.find("GATE", at + gate.size()))
        text.replace(at, 4, gate);
    return text;
}

// The product lines' positions: each of `prefixes` after the one before.
std::string orderMismatch(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
    size_t from = 0;
    for (const std::string& prefix : prefixes) {
        const auto found = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        if (found == lines.end())
            return "no \"" + prefix + "\" after line " + std::to_string(from);
        from = static_cast<size_t>(found - lines.begin()) + 1;
    }
    return {};
}

void forgePrivateMessages(HWND window) {
    for (WPARAM code : {WPARAM{0x1234}, WPARAM{0x4321}, WPARAM{0x4322}, WPARAM{0x4323}, WPARAM{0x4324},
                        WPARAM{0x4325}})
        for (LPARAM value : {LPARAM{0}, LPARAM{1}, LPARAM{2}, LPARAM{3}, LPARAM{0x10}, LPARAM{0x1234}})
            SendMessageW(window, WM_USER, code, value);
    SendMessageW(window, WM_TIMER, 1, 0);
}

class HostPumpingCall : public testing::TestWithParam<PumpingCallCase> {};

TEST_P(HostPumpingCall, NothingStopsTheProductUnderItsCall) {
    const PumpingCallCase& c = GetParam();
    HostFixture host(std::string("e2epump") + c.name);
    OwnerWindow owner;
    const std::string gateName = std::string("qmtp-pump-") + c.name + "-" + std::to_string(GetCurrentProcessId());
    const std::string checkGateName = gateName + "-check";
    UniqueKernelHandle gate(CreateEventA(nullptr, TRUE, FALSE, gateName.c_str()));
    UniqueKernelHandle checkGate(CreateEventA(nullptr, TRUE, FALSE, checkGateName.c_str()));
    ASSERT_TRUE(gate && checkGate);
    const std::string steps = withGate(c.steps, gateName);
    ScopedEnvironment product({{c.variable, steps},
                               {"QMTP_ON_START", std::string(c.variable) == "QMTP_ON_START" ? steps : "ready"},
                               {"QMTP_CHECK", c.checkGateVariable ? "gate=" + checkGateName : "sync"},
                               {"QMTP_ON_RESET", c.trigger == Trigger::DoReset ? "ignore" : "echo"}});
    LineWatch watch;
    DebugRunOptions options;
    options.timeoutMs = HostFixture::kStartedRunTimeoutMs;
    options.onLine = watch.hook();
    options.answerBoxes = false;  // the test answers the box once it has sent what arrives
    auto running = host.start("-owner " + owner.handleText() + " -log_flags IWE", "testproduct", options);

    HWND window = host.waitForWindow();
    ASSERT_NE(nullptr, window);
    std::future<LRESULT> trigger;
    if (c.trigger != kStart) {
        ASSERT_TRUE(watch.waitForLines("T|delegate ready", 1, 60000));
        switch (c.trigger) {
        case Trigger::Key: PostMessageW(window, WM_KEYDOWN, 'K', 0); break;
        case Trigger::Char: PostMessageW(window, WM_CHAR, 'x', 0); break;
        case Trigger::Resize: PostMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240)); break;
        case Trigger::Close: PostMessageW(window, WM_CLOSE, 0, 0); break;
        case Trigger::DoReset:
            trigger = std::async(std::launch::async, [&] { return owner.send(window, 4, "-scene 5", 9); });
            break;
        case Trigger::Start: break;
        }
    }
    // The call pumps now, until the test opens the gate (or answers the box).
    const bool box = std::string(c.steps).find("box=") != std::string::npos;
    ASSERT_TRUE(watch.waitUntil(
        [&](const std::vector<std::string>& lines) {
            for (const std::string& line : lines)
                if (line == "T|box Hello shows\n" || line == "T|hold " + gateName + " begins\n" ||
                    line == "T|crosssend " + gateName + " begins\n")
                    return true;
            return false;
        },
        60000));

    LRESULT answer = -1;
    if (c.arrival == Arrival::Close || c.arrival == Arrival::CloseAndDoReset) {
        EXPECT_EQ(0, SendMessageW(window, WM_CLOSE, 0, 0));
    }
    if (c.arrival == Arrival::DoReset || c.arrival == Arrival::CloseAndDoReset)
        answer = owner.send(window, 4, "-scene 8", 9);
    if (c.arrival == Arrival::Forged)
        forgePrivateMessages(window);

    std::unique_ptr<MessageBoxWatcher> boxes;
    if (box) {
        DWORD hostProcess = 0;
        GetWindowThreadProcessId(window, &hostProcess);
        boxes = std::make_unique<MessageBoxWatcher>(hostProcess);
    }
    SetEvent(gate.get());
    if (c.checkGateVariable) {
        ASSERT_TRUE(watch.waitForLines("T|" + std::string(c.returns), 1, 60000));
        SetEvent(checkGate.get());
    }
    if (c.settled.first)
        waitUntilSettledOrEnded(
            watch, running,
            [&](const std::vector<std::string>& lines) {
                size_t count = 0;
                for (const std::string& line : lines)
                    count += line.rfind("T|" + std::string(c.settled.first), 0) == 0;
                return count >= c.settled.second;
            },
            120);
    const DebugRun run = closeUntilEnded(running, window, 3000, 60);
    if (trigger.valid()) {
        EXPECT_EQ(1, trigger.get());
    }

    const std::string log = allLines(run);
    expectCleanEnd(run);
    const std::vector<std::string> lines = productLines(run);
    std::vector<std::string> order;
    for (const std::string& prefix : c.inOrder)
        order.push_back(withGate(prefix, gateName));
    EXPECT_EQ("", orderMismatch(lines, order)) << log;
    for (const std::string& said : c.productSays)
        EXPECT_TRUE(productSaid(run, said)) << said << "\n" << log;
    for (const std::string& said : c.hostSays)
        EXPECT_TRUE(run.hasLine(said)) << said << log;
    EXPECT_EQ(c.qmStarts, productSaidCount(run, "qmStart"));
    // Each check's outcome read once: one check a start, or the one a close released.
    EXPECT_EQ(std::max<size_t>(c.qmStarts, 1), productSaidCount(run, "qmUpdateSystemGetData")) << log;
    if (c.arrival == Arrival::DoReset || c.arrival == Arrival::CloseAndDoReset) {
        EXPECT_EQ(c.doResetAnswer, answer);
    }
    // Every start's stop told the owner, and the run's end came last.
    const std::vector<int32_t> states = statesIn(ownerReportsOf(run.lines).sent);
    ASSERT_GE(states.size(), 2u) << log;
    EXPECT_EQ(0, states.back());
    if (c.qmStarts > 0) {
        EXPECT_EQ(9, states[states.size() - 2]);
    }
    EXPECT_EQ(c.qmStarts, static_cast<size_t>(std::count(states.begin(), states.end(), 9)));
}

INSTANTIATE_TEST_SUITE_P(Calls, HostPumpingCall, testing::ValuesIn(kPumpingCalls), RowName());

size_t countStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// The host started with `owner` as its owner and `watch` on its lines, and
// its window once it exists.
struct OwnedRun {
    std::future<DebugRun> running;
    HWND window;
};
OwnedRun startOwned(const HostFixture& host, const OwnerWindow& owner, LineWatch& watch) {
    OwnedRun run{startWatched(host, "-owner " + owner.handleText() + " -log_flags IWE", watch), nullptr};
    run.window = host.waitForWindow();
    return run;
}

// A product that asks for a reset and then quits, both in qmStart: each
// counts, in the order asked. The reset's stop comes first; the quit then
// ends the run once the product has stopped, and nothing starts again.
TEST(HostRequests, AQuitAfterAResetEndsTheRun) {
    HostFixture host("e2equitafterreset");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready;first;reset=-scene 2;quit"}});
    LineWatch watch;
    auto [running, window] = startOwned(host, owner, watch);
    ASSERT_NE(nullptr, window);
    // A host that lost the quit runs the second start on: it is closed then.
    waitUntilSettledOrEnded(
        watch, running,
        [](const std::vector<std::string>& lines) { return countStartingWith(lines, "T|qmStart") >= 2; }, 60);
    const DebugRun run = closeUntilEnded(running, window, 3000, 60);
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    EXPECT_EQ(1u, productSaidCount(run, "qmStart")) << log;
    EXPECT_EQ((std::vector<int32_t>{6, 1, 8, 9, 0}), statesIn(ownerReportsOf(run.lines).sent)) << log;
}

// A product that calls productStopped on its own is called no more: no
// window event, no doReset (answered 0), no canClose; its qmStop comes at
// the close, and the owner hears state 9 once.
TEST(HostRequests, AProductThatStoppedItselfIsCalledNoMoreButForItsStop) {
    HostFixture host("e2estoppeditself");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready;stopped"}});
    LineWatch watch;
    auto [running, window] = startOwned(host, owner, watch);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(watch.waitForLines("I|The product stopped on its own", 1, 60000));
    SendMessageW(window, WM_KEYDOWN, 'K', 0);
    EXPECT_EQ(0, owner.send(window, 4, "-scene 2", 9));
    const DebugRun run = closeUntilEnded(running, window, 3000, 60);
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    EXPECT_TRUE(run.hasLine("W|doReset refused: the product has stopped\n")) << log;
    EXPECT_FALSE(productSaid(run, "qmWinEvent")) << log;
    EXPECT_FALSE(productSaid(run, "qmReset")) << log;
    EXPECT_FALSE(productSaid(run, "canClose")) << log;
    EXPECT_EQ(1u, productSaidCount(run, "qmStop")) << log;
    EXPECT_EQ((std::vector<int32_t>{6, 1, 9, 0}), statesIn(ownerReportsOf(run.lines).sent)) << log;
}

// An owner's doReset held during the check, when the check's outcome ends
// the run: dropped, and said so.
TEST(HostRequests, ADoResetHeldWhenTheOutcomeEndsTheRunIsSaidDropped) {
    HostFixture host("e2edropheld");
    OwnerWindow owner;
    const std::string gateName = "qmtp-dropheld-" + std::to_string(GetCurrentProcessId());
    UniqueKernelHandle gate(CreateEventA(nullptr, TRUE, FALSE, gateName.c_str()));
    ASSERT_TRUE(gate);
    ScopedEnvironment product({{"QMTP_CHECK", "gate=" + gateName}, {"QMTP_FLAGS", "2048"}});
    LineWatch watch;
    auto [running, window] = startOwned(host, owner, watch);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(watch.waitForLines("T|qmUpdateSystem", 1, 60000));
    EXPECT_EQ(1, owner.send(window, 4, "-scene 3", 9));
    SetEvent(gate.get());
    const DebugRun run = running.get();
    const std::string log = allLines(run);
    EXPECT_EQ(kExitFailure, run.exitCode) << log;
    EXPECT_TRUE(run.hasLine("I|doReset held for the next product: -scene 3\n")) << log;
    EXPECT_TRUE(run.hasLine("W|doReset dropped: the run does not start the product again: -scene 3\n")) << log;
}

// An owner that took over with setOwner keeps the run across a reset, and
// receives the stop of the product it took over; a reset whose parameters
// name an owner hands the run to that one after the stop.
struct OwnerAcrossResetCase {
    const char* name;
    bool resetNamesAnOwner;
};

void PrintTo(const OwnerAcrossResetCase& row, std::ostream* out) { *out << row.name; }

class HostOwnerAcrossReset : public testing::TestWithParam<OwnerAcrossResetCase> {};

TEST_P(HostOwnerAcrossReset, NoReportIsLostToAReplacedOwner) {
    const OwnerAcrossResetCase& c = GetParam();
    HostFixture host(std::string("e2eownerkeeps") + c.name);
    OwnerWindow first;
    OwnerWindow second;
    OwnerWindow third;
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + first.handleText() + " -log_flags IWE", watch);
    HWND window = host.waitForWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(watch.waitForLines("T|delegate ready", 1, 60000));
    EXPECT_EQ(1, second.send(window, 3, nullptr, 0));
    const std::string text = c.resetNamesAnOwner ? "-scene 2 -owner " + third.handleText() : "-scene 2";
    EXPECT_EQ(1, second.send(window, 4, text.c_str(), static_cast<DWORD>(text.size() + 1)));
    ASSERT_TRUE(watch.waitForLines("T|delegate ready", 2, 120000));
    const DebugRun run = closeUntilEnded(running, window, 3000, 60);
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    // Sends are synchronous: what each window has, it had when the host went on.
    EXPECT_EQ((std::vector<int32_t>{6, 1}), first.states()) << log;
    if (c.resetNamesAnOwner) {
        EXPECT_EQ((std::vector<int32_t>{9}), second.states()) << log;
        EXPECT_EQ((std::vector<int32_t>{6, 1, 9, 0}), third.states()) << log;
    } else {
        EXPECT_EQ((std::vector<int32_t>{9, 6, 1, 9, 0}), second.states()) << log;
        EXPECT_EQ((std::vector<int32_t>{}), third.states()) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Resets, HostOwnerAcrossReset,
                         testing::Values(OwnerAcrossResetCase{"KeptWhenTheResetNamesNone", false},
                                         OwnerAcrossResetCase{"HandedOnWhenTheResetNamesOne", true}),
                         RowName());

// The end of the session (log-off, shut-down): the host does not stand in
// its way, and before the end message returns the product has stopped and
// the owner has the run's last reports.
TEST(HostSession, TheEndOfTheSessionStopsTheProductAndTellsTheOwner) {
    HostFixture host("e2esessionend");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}});
    LineWatch watch;
    auto [running, window] = startOwned(host, owner, watch);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(watch.waitForLines("T|delegate ready", 1, 60000));
    EXPECT_EQ(TRUE, SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    EXPECT_EQ((std::vector<int32_t>{6, 1}), owner.states());
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 9, 0}), owner.states());
    EXPECT_TRUE(watch.waitForLines("T|qmStop", 1, 5000));
    // Here no session takes the process: the run has ended, and so does the host.
    const DebugRun run = running.get();
    const std::string log = allLines(run);
    EXPECT_EQ(0u, run.exitCode) << log;
    EXPECT_EQ(1u, productSaidCount(run, "qmStop")) << log;
    EXPECT_EQ((std::vector<int32_t>{6, 1, 9, 0}), owner.states()) << log;
}

// The session ends while a call of the product pumps: the product is not
// stopped under its call, the owner hears the run's end at once, and the
// stop follows the call (when the session leaves the process that long).
TEST(HostSession, TheEndOfTheSessionInsideAProductCallStopsItOnceTheCallReturned) {
    HostFixture host("e2esessionendcall");
    OwnerWindow owner;
    const std::string gateName = "qmtp-sessioncall-" + std::to_string(GetCurrentProcessId());
    UniqueKernelHandle gate(CreateEventA(nullptr, TRUE, FALSE, gateName.c_str()));
    ASSERT_TRUE(gate);
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}, {"QMTP_ON_KEY", "hold=" + gateName + ";ready"}});
    LineWatch watch;
    auto [running, window] = startOwned(host, owner, watch);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(watch.waitForLines("T|delegate ready", 1, 60000));
    PostMessageW(window, WM_KEYDOWN, 'K', 0);
    ASSERT_TRUE(watch.waitForLines("T|hold " + gateName + " begins", 1, 60000));
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 0}), owner.states());
    SetEvent(gate.get());
    const DebugRun run = running.get();
    const std::string log = allLines(run);
    expectCleanEnd(run);
    EXPECT_TRUE(run.hasLine("W|The session ends inside a call into the product: it cannot be stopped\n")) << log;
    EXPECT_EQ("", orderMismatch(productLines(run), {"qmWinEvent returns", "qmStop"})) << log;
    EXPECT_EQ((std::vector<int32_t>{6, 1, 0}), owner.states()) << log;
}

}  // namespace
