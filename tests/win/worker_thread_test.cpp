// The host's worker threads: the job runs on a thread of its own, and what
// it throws ends at the thread's entry, told to the owner.
#include "worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> complaints;
void collect(const char* what) { complaints.push_back(what); }

struct ThrowCase {
    const char* name;
    void (*job)();
    const char* complaint;  // null: none
};

const ThrowCase kJobs[] = {
    {"Returns", [] {}, nullptr},
    {"StandardException", [] { throw std::runtime_error("worn out"); }, "worn out"},
    {"Text", [] { throw "qmStop not implemented"; }, "qmStop not implemented"},
    {"AnythingElse", [] { throw 42; }, "unknown exception"},
};

TEST(WorkerThread, RunsTheJobElsewhereAndCatchesWhatItThrows) {
    for (const ThrowCase& c : kJobs) {
        SCOPED_TRACE(c.name);
        complaints.clear();
        DWORD ranOn = 0;
        WorkerThread worker;
        ASSERT_TRUE(worker.start(
            [&] {
                ranOn = GetCurrentThreadId();
                c.job();
            },
            &collect));
        worker.join();
        EXPECT_FALSE(worker.running());
        EXPECT_NE(0u, ranOn);
        EXPECT_NE(GetCurrentThreadId(), ranOn);
        EXPECT_EQ(c.complaint ? std::vector<std::string>{c.complaint} : std::vector<std::string>{}, complaints);
    }
}

// Whether the job started first on `first` was still running when the one
// started next on `second` began: the first job waits for the second's
// beginning and gives up only after kOverlapWindowMs. The time decides
// nothing on its own: the same run shows with two workers that a second job
// that can begin is seen within it.
constexpr DWORD kOverlapWindowMs = 5000;

bool firstSawSecondBegin(WorkerThread& first, WorkerThread& second) {
    UniqueKernelHandle firstRunning(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueKernelHandle secondBegan(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    bool saw = false;
    bool secondSawFirstEnd = false;
    std::atomic<bool> firstEnded{false};
    EXPECT_TRUE(first.start(
        [&] {
            SetEvent(firstRunning.get());
            saw = WaitForSingleObject(secondBegan.get(), kOverlapWindowMs) == WAIT_OBJECT_0;
            firstEnded = true;
        },
        &collect));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(firstRunning.get(), INFINITE));
    EXPECT_TRUE(second.start(
        [&] {
            secondSawFirstEnd = firstEnded;
            SetEvent(secondBegan.get());
        },
        &collect));
    first.join();
    second.join();
    EXPECT_EQ(!saw, secondSawFirstEnd);
    return saw;
}

TEST(WorkerThread, AStartWaitsForThePreviousJobsEnd) {
    complaints.clear();
    WorkerThread one, other;
    ASSERT_TRUE(firstSawSecondBegin(one, other)) << "two workers run at once: the overlap must be seen";
    WorkerThread worker;
    EXPECT_FALSE(firstSawSecondBegin(worker, worker));
    EXPECT_TRUE(complaints.empty());
}

}  // namespace
