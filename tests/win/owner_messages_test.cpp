#include "owner_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host_state.h"
#include "log_capture.h"
#include "message_pump.h"
#include "owner_window.h"
#include "product_double.h"
#include "qm_standalone.h"
#include "row_name.h"

namespace {

// A main window and an owner window, both real, with the host's globals
// pointing at them.
class OwnerMessages : public testing::Test {
protected:
    void SetUp() override {
        main = createMainWindowForTest(reinterpret_cast<LONG_PTR>(&application));
        mainWindow.store(main);
        ownerWindow.store(owner.handle());
        // The owner's thread answers within the host's time-out only once
        // it is running: wait for its first answer (emulation is slow).
        SendMessageW(owner.handle(), WM_NULL, 0, 0);
    }
    void TearDown() override {
        ownerWindow.store(nullptr);
        mainWindow.store(nullptr);
        DestroyWindow(main);
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    QMStandAlone application{GetModuleHandleW(nullptr), L"test"};
    OwnerWindow owner;
    HWND main = nullptr;
    LogCapture log{kLogDebug | kLogWarning | kLogError};
};

TEST_F(OwnerMessages, StateReportGoesToTheOwnerWithTheMainWindow) {
    reportState(kStateCheckingUpdates);
    const auto received = owner.received();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(1u, received[0].command);
    EXPECT_EQ(main, received[0].sender);
    EXPECT_EQ(std::vector<int32_t>{6}, owner.states());
    EXPECT_EQ(std::vector<std::string>{"D|QMStandAlone:WM_COPYDATA SEND(1,4 bytes)\n"}, log.lines());
}

TEST_F(OwnerMessages, ProductRecordPassesThirtySixBytesUnchanged) {
    unsigned char block[36];
    for (int i = 0; i < 36; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    sendOwnerRecord(block);
    const auto received = owner.received();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(2u, received[0].command);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 36), received[0].payload);
}

TEST_F(OwnerMessages, NothingLeavesWithoutAnOwner) {
    ownerWindow.store(nullptr);
    reportState(kStateReady);
    EXPECT_TRUE(owner.received().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(OwnerMessages, SetOwnerMakesTheSenderTheOwner) {
    ownerWindow.store(nullptr);
    EXPECT_EQ(1, owner.send(main, kCommandSetOwner, nullptr, 0));
    EXPECT_EQ(owner.handle(), ownerWindow.load());
    reportState(kStateStopped);
    EXPECT_EQ(std::vector<int32_t>{9}, owner.states());
}

// Where the host is when an owner's doReset comes.
enum class ResetPhase {
    ProductRuns,
    BeforeTheProductStarted,  // the latest is held, and passed on once it started
    HostCloses,               // the product's stop for a close is under way
};

struct DoResetSend {
    const char* bytes;  // may lack a terminator: `size` bytes are sent
    DWORD size;
    LRESULT answer;
};

struct DoResetCase {
    const char* name;
    ResetPhase phase;
    std::vector<DoResetSend> sends;
    std::vector<std::string> log;            // what the sends logged, in order
    std::vector<std::string> callsMeanwhile;  // qmReset calls once the sends are answered
    std::vector<std::string> callsAfter;      // once the phase has ended
};

// A failing row is named, not dumped.
void PrintTo(const DoResetCase& row, std::ostream* out) { *out << row.name; }

class OwnerDoReset : public OwnerMessages, public testing::WithParamInterface<DoResetCase> {};

std::vector<std::string> resetCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : productCalls.calls())
        if (call.rfind("qmReset", 0) == 0)
            calls.push_back(call);
    return calls;
}

TEST_P(OwnerDoReset, IsAnsweredAndReachesTheProductOnlyWhileItRuns) {
    const DoResetCase& c = GetParam();
    productCalls.clear();
    FakeLoop loop;
    std::unique_ptr<BoundProduct> product;
    std::unique_ptr<GatedStop> stop;
    if (c.phase == ResetPhase::ProductRuns)
        product.reset(new BoundProduct);
    if (c.phase == ResetPhase::HostCloses) {
        product.reset(new BoundProduct(&loop));
        stop.reset(new GatedStop);
        SendMessageW(main, WM_CLOSE, 0, 0);
        log.clear();
    }
    for (const DoResetSend& send : c.sends)
        EXPECT_EQ(send.answer, owner.send(main, kCommandDoReset, send.bytes, send.size))
            << std::string(send.bytes ? send.bytes : "", send.size);
    EXPECT_EQ(c.log, log.lines());
    EXPECT_EQ(c.callsMeanwhile, resetCalls());

    if (c.phase == ResetPhase::BeforeTheProductStarted)
        product.reset(new BoundProduct);
    if (c.phase == ResetPhase::HostCloses) {
        stop->release();
        EXPECT_TRUE(pumpMessagesUntil([&] { return !IsWindow(main); }, 5000));
    }
    EXPECT_EQ(c.callsAfter, resetCalls());
}

const char kReceivedTen[] = "D|QMStandAlone:WM_COPYDATA RECEIVED(4,10 bytes)\n";
const char kReceivedNine[] = "D|QMStandAlone:WM_COPYDATA RECEIVED(4,9 bytes)\n";

INSTANTIATE_TEST_SUITE_P(
    Phases, OwnerDoReset,
    testing::Values(
        DoResetCase{"ReachesQmResetWithTheText",
                    ResetPhase::ProductRuns,
                    {{"-scene 12", 10, 1}},
                    {kReceivedTen, "D|QMStandAlone:doReset: -scene 12\n"},
                    {"qmReset -scene 12"},
                    {"qmReset -scene 12"}},
        // No terminator inside cbData: the text ends where the data ends.
        DoResetCase{"NeverReadsPastTheData",
                    ResetPhase::ProductRuns,
                    {{"-sceneXYZ", 6, 1}, {nullptr, 0, 1}},
                    {"D|QMStandAlone:WM_COPYDATA RECEIVED(4,6 bytes)\n", "D|QMStandAlone:doReset: -scene\n",
                     "D|QMStandAlone:WM_COPYDATA RECEIVED(4,0 bytes)\n", "D|QMStandAlone:doReset: \n"},
                    {"qmReset -scene", "qmReset "},
                    {"qmReset -scene", "qmReset "}},
        // Before the product runs (here: during the update check) a doReset
        // is answered and held; the latest goes to the product once it started.
        DoResetCase{"BeforeTheProductStartedIsHeldForIt",
                    ResetPhase::BeforeTheProductStarted,
                    {{"-scene 1", 9, 1}, {"-scene 2", 9, 1}},
                    {kReceivedNine, "D|QMStandAlone:doReset: -scene 1\n", kReceivedNine,
                     "D|QMStandAlone:doReset: -scene 2\n"},
                    {},
                    {"qmReset -scene 2"}},
        // Once the product's stop for a close began, a doReset is answered 0.
        DoResetCase{"WhileTheHostClosesIsRefused",
                    ResetPhase::HostCloses,
                    {{"-scene 3", 9, 0}},
                    {kReceivedNine, "D|QMStandAlone:doReset: -scene 3\n", "W|doReset refused: the host is closing\n"},
                    {},
                    {}}),
    RowName());

TEST_F(OwnerMessages, OtherCommandsAreRefused) {
    EXPECT_EQ(1, owner.send(main, kCommandNone, nullptr, 0));
    log.clear();
    EXPECT_EQ(0, owner.send(main, 7, nullptr, 0));
    EXPECT_EQ(0, owner.send(main, kCommandStateReport, "abcd", 4));
    EXPECT_EQ((std::vector<std::string>{"D|QMStandAlone:WM_COPYDATA RECEIVED(7,0 bytes)\n",
                                        "W|Unsupported InterProcessCommand: 7\n",
                                        "D|QMStandAlone:WM_COPYDATA RECEIVED(1,4 bytes)\n",
                                        "W|Unsupported InterProcessCommand: 1\n"}),
              log.lines());
}

// The owner hangs in the report until the test lets it go: the report
// returns all the same, before the owner has answered it.
TEST_F(OwnerMessages, AHungOwnerDoesNotHoldUpAReport) {
    owner.holdAnswers();
    reportState(kStateReady);
    EXPECT_TRUE(owner.received().empty());
    // It was sent: the owner hangs in it, and records it once let go.
    EXPECT_TRUE(owner.waitUntilHanging(60000));
    owner.releaseAnswers();
    EXPECT_TRUE(owner.waitForState(kStateReady, 60000));
}

}  // namespace
