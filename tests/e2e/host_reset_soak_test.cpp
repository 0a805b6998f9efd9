// A long chain of resets: every one restarts the product, and nothing but the
// loop delegates (never freed, by design) piles up in the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <thread>

#include "host_fixture.h"
#include "line_watch.h"
#include "owner_window.h"

namespace {

struct Resources {
    int scene;
    unsigned long handles;
    unsigned long threads;
};

std::vector<Resources> resourcesOf(const DebugRun& run) {
    std::vector<Resources> all;
    for (const std::string& line : productLines(run)) {
        Resources r = {};
        if (std::sscanf(line.c_str(), "resources scene=%d handles=%lu threads=%lu", &r.scene, &r.handles,
                        &r.threads) == 3)
            all.push_back(r);
    }
    return all;
}

TEST(HostResetSoak, AHundredResetsInARowRestartTheProductEachTimeAndPileNothingUp) {
    const int resets = 100;
    HostFixture host("e2eresetsoak");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready;chain=" + std::to_string(resets)}});
    DebugRunOptions options;
    options.timeoutMs = 45 * 60 * 1000;  // each reset loads 36 libraries under an emulated CPU
    const DebugRun run = host.run("-owner " + owner.handleText() + " -log_flags IWE", "testproduct", options);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_FALSE(run.timedOut);
    const std::vector<Resources> resources = resourcesOf(run);
    ASSERT_EQ(static_cast<size_t>(resets + 1), resources.size());
    for (size_t i = 1; i < resources.size(); ++i)  // each reset's own parameters
        EXPECT_EQ(static_cast<int>(i), resources[i].scene) << "reset " << i;
    EXPECT_EQ(static_cast<size_t>(resets + 1), productSaidCount(run, "qmStop"));  // and once at the end
    EXPECT_EQ(static_cast<size_t>(resets),
              run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters: current:").size());
    // Handles and threads must come back to where they were after the first
    // reset: a leak of one a reset would show a hundred times over.
    const Resources& first = resources[1];
    const Resources& last = resources.back();
    std::printf("after the first reset: %lu handles, %lu threads; after %d: %lu handles, %lu threads\n",
                first.handles, first.threads, resets, last.handles, last.threads);
    EXPECT_LE(last.handles, first.handles + 10);
    EXPECT_LE(last.threads, first.threads + 3);
    // Every start reported ready to the owner: so the host says, and the
    // owner window took what the host says it delivered.
    const OwnerReports reports = ownerReportsOf(run.lines);
    const std::vector<int32_t> states = statesIn(reports.sent);
    EXPECT_EQ(static_cast<size_t>(resets + 1), static_cast<size_t>(std::count(states.begin(), states.end(), 1)));
    EXPECT_EQ("", ownerRecordMismatch(reports, reportsRecordedBy(owner)));
}

// Rounds of owner doResets in bursts against a product that stops slowly
// (each stop waits for the test's gate, opened once the round's burst and
// forged messages are in), then a doReset with a close right behind it. No
// call reaches the product outside its run, no request is passed on twice
// or dropped unsaid, and each round ends with its latest request.
TEST(HostResetSoak, OwnerBurstsClosesAndForgedMessagesAgainstSlowStops) {
    const int rounds = 4;
    HostFixture host("e2eresetsoakowner");
    OwnerWindow owner;
    const std::string gateName = "qmtp-soak-gate-" + std::to_string(GetCurrentProcessId());
    HANDLE gate = CreateEventA(nullptr, TRUE, TRUE, gateName.c_str());
    ASSERT_NE(nullptr, gate);
    ScopedEnvironment product({{"QMTP_ON_START", "ready"}, {"QMTP_ON_STOP", "gate=" + gateName}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() + " -log_flags IWE", watch, 30 * 60 * 1000);
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    std::vector<std::string> sent;
    for (int round = 0; round < rounds; ++round) {
        ResetEvent(gate);
        const int latest = 20 * round + 3;
        for (int scene = latest - 2; scene <= latest; ++scene) {
            sent.push_back("-scene " + std::to_string(scene));
            EXPECT_EQ(1, owner.send(window, 4, sent.back().c_str(), static_cast<DWORD>(sent.back().size() + 1)));
        }
        // What any process can post: a reset's and a close's report, a
        // product's quit and a check's completion that are not ours.
        PostMessageW(window, WM_USER, 0x4323, 0);
        PostMessageW(window, WM_USER, 0x4321, 0x10);
        PostMessageW(window, WM_USER, 0x4324, 0x1234);
        PostMessageW(window, WM_USER, 0x1234, 77777);
        SetEvent(gate);
        if (!waitUntilSettledOrEnded(
                watch, running,
                [latest](const std::vector<std::string>& lines) { return startedWithScene(lines, latest); }, 600)) {
            ADD_FAILURE() << "round " << round << " did not settle";
            break;
        }
    }
    // A close right behind a doReset: it follows the reset, which ends
    // with the window.
    sent.push_back("-scene 999");
    EXPECT_EQ(1, owner.send(window, 4, sent.back().c_str(), static_cast<DWORD>(sent.back().size() + 1)));
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DebugRun run = running.get();
    CloseHandle(gate);
    expectCleanEnd(run);
    EXPECT_EQ(productSaidCount(run, "qmStart"), productSaidCount(run, "qmStop"));
    for (const std::string& text : sent) {
        const size_t passed = productSaidExactly(run, "qmReset " + text);
        EXPECT_LE(passed, 1u) << text;
        if (passed == 0) {
            EXPECT_TRUE(run.hasLine("I|doReset held for the next product: " + text + "\n")) << text;
        }
    }
    // Each round's latest request ran; the close followed the last reset.
    for (int round = 0; round < rounds; ++round)
        EXPECT_EQ(1u, productSaidExactly(run, "qmReset -scene " + std::to_string(20 * round + 3))) << round;
    EXPECT_EQ(1u, productSaidExactly(run, "qmReset -scene 999"));
    EXPECT_EQ(run.linesStartingWith("I|QMStandAlone::_reset:incompatible parameters:").size() + 1,
              productSaidCount(run, "qmUpdateSystem "));
}

// Products that pump their thread's messages inside their calls (qmWinEvent,
// qmReset, qmResize), as one with a dialog or a COM wait does, against owner
// doResets sent from another thread, key presses, size changes, closes that
// the product refuses and forged private messages, round after round. No
// call reaches the product outside its run, none of its code runs on after
// its stop began, and each round ends with its latest request.
TEST(HostResetSoak, ProductsThatPumpInsideTheirCalls) {
    const int rounds = 6;
    HostFixture host("e2eresetsoakpump");
    OwnerWindow owner;
    ScopedEnvironment product({{"QMTP_ON_START", "ready;pump"},
                               {"QMTP_ON_KEY", "pump"},
                               {"QMTP_DURING_qmReset", "pump"},
                               {"QMTP_DURING_qmResize", "pump"},
                               {"QMTP_CANCLOSE", "0"}});
    LineWatch watch;
    auto running = startWatched(host, "-owner " + owner.handleText() + " -log_flags IWE", watch, 30 * 60 * 1000);
    HWND window = host.waitForRunningProduct();
    ASSERT_NE(nullptr, window);
    std::vector<std::string> sent;
    for (int round = 0; round < rounds; ++round) {
        const int latest = 10 * round + 2;
        std::vector<std::string> texts = {"-scene " + std::to_string(latest - 1), "-scene " + std::to_string(latest)};
        sent.insert(sent.end(), texts.begin(), texts.end());
        // The doResets come from another thread while the window is kept busy.
        std::thread sender([&] {
            for (const std::string& text : texts)
                owner.send(window, 4, text.c_str(), static_cast<DWORD>(text.size() + 1));
        });
        for (int i = 0; i < 5; ++i) {
            PostMessageW(window, WM_KEYDOWN, 'A' + i, 0);
            PostMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300 + i, 200));
            PostMessageW(window, WM_CLOSE, 0, 0);
            PostMessageW(window, WM_USER, 0x1234, i);
            PostMessageW(window, WM_USER, 0x4321, 0x10);
        }
        sender.join();
        if (!waitUntilSettledOrEnded(
                watch, running,
                [latest](const std::vector<std::string>& lines) { return startedWithScene(lines, latest); }, 600)) {
            ADD_FAILURE() << "round " << round << " did not settle";
            break;
        }
    }
    const DebugRun run = [&] {
        // The product refuses closes; the owner's last doReset ends the
        // chain, and the host is then ended from outside.
        std::string stopText = "-scene 999";
        owner.send(window, 4, stopText.c_str(), static_cast<DWORD>(stopText.size() + 1));
        waitUntilSettledOrEnded(
            watch, running, [](const std::vector<std::string>& lines) { return startedWithScene(lines, 999); }, 600);
        SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        return running.get();
    }();
    expectCleanEnd(run);
    EXPECT_EQ(productSaidCount(run, "qmStart"), productSaidCount(run, "qmStop"));
    for (const std::string& text : sent)
        EXPECT_LE(productSaidExactly(run, "qmReset " + text), 1u) << text;
    for (int round = 0; round < rounds; ++round)
        EXPECT_TRUE(startedWithScene(run.lines, 10 * round + 2)) << round;
}

}  // namespace
