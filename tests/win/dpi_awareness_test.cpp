// The process's DPI awareness: the chain from the newest call to the
// oldest, with each call's answer chosen by the case, and the real one.
#include "dpi_awareness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"

namespace {

// What each call answers in a case: succeeds, refuses as already set,
// fails otherwise; or the system lacks it.
enum class Answer { Sets, AlreadySet, Fails, Missing };

struct ChainCase {
    const char* name;
    Answer context, processAwareness, dpiAware;
    std::vector<std::string> calls;  // in the order they were made
    DpiAwareness result;
    bool logged;  // "Unable to set DPI Aware"
};

const ChainCase* current = nullptr;
std::vector<std::string> made;

BOOL WINAPI fakeSetContext(HANDLE context) {
    made.push_back(context == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)) ? "context v2" : "context other");
    SetLastError(current->context == Answer::AlreadySet ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return current->context == Answer::Sets;
}

HRESULT WINAPI fakeSetProcessAwareness(int awareness) {
    made.push_back("process awareness " + std::to_string(awareness));
    switch (current->processAwareness) {
    case Answer::Sets: return S_OK;
    case Answer::AlreadySet: return E_ACCESSDENIED;
    default: return E_INVALIDARG;
    }
}

BOOL WINAPI fakeSetDpiAware() {
    made.push_back("dpi aware");
    return current->dpiAware == Answer::Sets;
}

class DpiAwarenessChain : public testing::TestWithParam<ChainCase> {};

TEST_P(DpiAwarenessChain, StopsAtTheFirstCallThatSetsIt) {
    const ChainCase& c = GetParam();
    current = &c;
    made.clear();
    DpiAwarenessCalls calls;
    if (c.context != Answer::Missing)
        calls.setProcessDpiAwarenessContext = &fakeSetContext;
    if (c.processAwareness != Answer::Missing)
        calls.setProcessDpiAwareness = &fakeSetProcessAwareness;
    if (c.dpiAware != Answer::Missing)
        calls.setProcessDpiAware = &fakeSetDpiAware;
    LogCapture log;
    EXPECT_EQ(c.result, declareDpiAwareness(calls));
    EXPECT_EQ(c.calls, made);
    EXPECT_EQ(c.logged ? std::vector<std::string>{"E|Unable to set DPI Aware\n"} : std::vector<std::string>{},
              log.lines());
}

using A = Answer;
using D = DpiAwareness;
const std::string v2 = "context v2", perMonitor = "process awareness 2", aware = "dpi aware";

INSTANTIATE_TEST_SUITE_P(
    Cases, DpiAwarenessChain,
    testing::Values(
        ChainCase{"PerMonitorV2", A::Sets, A::Sets, A::Sets, {v2}, D::PerMonitorV2, false},
        ChainCase{"SetByTheManifest", A::AlreadySet, A::Sets, A::Sets, {v2}, D::PerMonitorV2, false},
        ChainCase{"V2RefusedPerMonitor", A::Fails, A::Sets, A::Sets, {v2, perMonitor}, D::PerMonitor, false},
        ChainCase{"Windows81", A::Missing, A::Sets, A::Sets, {perMonitor}, D::PerMonitor, false},
        ChainCase{"Windows81SetByTheManifest", A::Missing, A::AlreadySet, A::Sets, {perMonitor}, D::PerMonitor, false},
        ChainCase{"Windows7", A::Missing, A::Missing, A::Sets, {aware}, D::System, false},
        ChainCase{"EveryNewerCallFails", A::Fails, A::Fails, A::Sets, {v2, perMonitor, aware}, D::System, false},
        ChainCase{"EveryCallFails", A::Fails, A::Fails, A::Fails, {v2, perMonitor, aware}, D::None, true},
        ChainCase{"NoCallAtAll", A::Missing, A::Missing, A::Missing, {}, D::None, true}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// Wine has every call of the chain (and reads any awareness back as per
// monitor, so that only the answer of the chain says which step took it).
TEST(DpiAwareness, TheSystemsOwnCallsDeclareItPerMonitor) {
    LogCapture log;
    const DpiAwareness result = declareDpiAwareness();
    EXPECT_TRUE(result == DpiAwareness::PerMonitorV2 || result == DpiAwareness::PerMonitor)
        << static_cast<int>(result);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
