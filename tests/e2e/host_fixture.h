#pragma once
// Runs the real quorvelmeet.exe under the debugger harness with the test
// product, an installation key of the test's own and a staging folder.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "debug_harness.h"
#include "line_watch.h"
#include "test_installation.h"
#include "test_files.h"

// Environment variables for the test product, set for the host's run and
// removed afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> variables);
    ~ScopedEnvironment();

private:
    std::vector<std::string> names_;
};

class HostFixture {
public:
    // How long a host started on another thread may run before it is killed.
    static constexpr DWORD kStartedRunTimeoutMs = 90000;

    // `product` names the installation key and the window class; each test
    // uses a product name of its own.
    explicit HostFixture(const std::string& product);

    // "-product <product> -client testproduct <arguments>"
    std::string commandLine(const std::string& arguments, const std::string& client = "testproduct") const;
    DebugRun run(const std::string& arguments, const std::string& client = "testproduct",
                 DebugRunOptions options = {}) const;
    // Starts the host on another thread; the result comes when it has ended.
    std::future<DebugRun> start(const std::string& arguments, const std::string& client = "testproduct",
                                DWORD timeoutMs = kStartedRunTimeoutMs) const;
    std::future<DebugRun> start(const std::string& arguments, const std::string& client,
                                DebugRunOptions options) const;
    // The host's main window once it exists.
    HWND waitForWindow(DWORD timeoutMs = 60000) const;
    // The host's main window once it shows: the product runs from then on.
    // nullptr when it did not show in time (or never existed).
    HWND waitForRunningProduct(DWORD timeoutMs = 60000) const;

    TestInstallation installation;
    TemporaryFolder staging;
    std::string product;
};

// The product's own lines ("T|..."), without the prefix and the line feed.
std::vector<std::string> productLines(const DebugRun& run);
// Whether any product line starts with `prefix`.
bool productSaid(const DebugRun& run, const std::string& prefix);
size_t productSaidCount(const DebugRun& run, const std::string& prefix);
// The product lines that start with `prefix`, in order.
std::vector<std::string> productSaidLines(const DebugRun& run, const std::string& prefix);

// How many product lines are exactly `line`.
size_t productSaidExactly(const DebugRun& run, const std::string& line);
// The scene in a text: the last "scene=N" or "scene N" (a record's line, a
// reset text); -1 without one.
int sceneOf(const std::string& text);
// Whether the product started (its qmStart) after a qmInit with `scene`.
bool startedWithScene(const std::vector<std::string>& lines, int scene);
// The run's lines as one text, for failure messages.
std::string allLines(const DebugRun& run);
// A run that ended by itself with exit code 0, without a fault, and whose
// product was never called outside its run (nor ran on after its stop).
void expectCleanEnd(const DebugRun& run);

// Waits until `settled` says yes to the lines `watch` saw, or the host ended
// (a crashed host settles nothing), for at most `seconds`; whether either came.
bool waitUntilSettledOrEnded(const LineWatch& watch, std::future<DebugRun>& running,
                             const std::function<bool(const std::vector<std::string>&)>& settled, int seconds);

// Starts the host with `watch` seeing its lines.
std::future<DebugRun> startWatched(const HostFixture& host, const std::string& arguments, LineWatch& watch,
                                   DWORD timeoutMs = HostFixture::kStartedRunTimeoutMs);

// Posts WM_CLOSE to `window` every `everyMs` until the host has ended (a host
// refuses a close while it resets), at most `attempts` times; its run.
DebugRun closeUntilEnded(std::future<DebugRun>& running, HWND window, DWORD everyMs, int attempts = 600);

constexpr DWORD kExitFailure = static_cast<DWORD>(-1);

class OwnerWindow;

// What the host says of its reports to the owner, from its lines
// ("I|Owner report delivered: WHAT", "W|Owner report not delivered: WHAT
// (err N)", written with -log_flags IWE), each as WHAT ("state N" or
// "product record"), in the order the sends ended. The verdict on the host
// comes from these, not from what a slow owner window managed to take.
struct OwnerReports {
    std::vector<std::string> sent;       // every report, taken or not
    std::vector<std::string> delivered;  // those the owner's window took
};
OwnerReports ownerReportsOf(const std::vector<std::string>& lines);
// The state codes among `reports`, in order.
std::vector<int32_t> statesIn(const std::vector<std::string>& reports);
// What the owner window recorded, in the same form.
std::vector<std::string> reportsRecordedBy(const OwnerWindow& owner);
// Empty when `recorded` holds every report the host says was delivered and
// nothing the host did not send (one the host gave up on may still have
// reached the window later); otherwise what is wrong.
std::string ownerRecordMismatch(const OwnerReports& host, const std::vector<std::string>& recorded);
// Waits until the host's lines that `watch` saw say `report` was sent
// `times` times, delivered or not.
bool waitForOwnerReport(const LineWatch& watch, const std::string& report, size_t times, DWORD timeoutMs);
