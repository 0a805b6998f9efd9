// The host's worker threads: the job runs on a thread of its own, and what
// it throws ends at the thread's entry, told to the owner.
#include "worker_thread.h"

#include <gtest/gtest.h>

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

TEST(WorkerThread, AStartWaitsForThePreviousJobsEnd) {
    WorkerThread worker;
    std::vector<int> order;
    ASSERT_TRUE(worker.start([&] { Sleep(100); order.push_back(1); }, &collect));
    ASSERT_TRUE(worker.start([&] { order.push_back(2); }, &collect));
    worker.join();
    EXPECT_EQ((std::vector<int>{1, 2}), order);
}

}  // namespace
