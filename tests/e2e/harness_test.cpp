/*
 * Runs the log probe and the fault probe under runUnderDebugger and checks what the harness
 * gathers from each run: log lines, message boxes, exit code, faults and whether the program
 * started. Each test builds a command line and inspects the returned DebugRun. The watcher test
 * also acts on lines through DebugRunOptions::onLine while the run is going.
 */
#include "debug_harness.h"

#include <gtest/gtest.h>

namespace {

// testBinaryDirectory() ends with a separator, so the program name is appended directly; args
// follow after one space and may be empty.
std::string probe(const std::string& args) {
    return "\"" + testBinaryDirectory() + "log_probe.exe\" " + args;
}

// With no flags the probe's debug and info lines are filtered out, and the one message box arrives
// after the error line in the probe's run.
TEST(DebugHarness, DefaultMaskWritesWarningsAndErrorsInOrder) {
    const DebugRun run = runUnderDebugger(probe(""));
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    const std::vector<std::string> expected = {
        "W|probe warning three\n", "E|probe error abc\n", "W|after the box\n"};
    EXPECT_EQ(expected, run.lines);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ("probe caption", run.boxes[0].caption);
    EXPECT_EQ("probe text", run.boxes[0].text);
    EXPECT_EQ(BoxIcon::Warning, run.boxes[0].icon);
    EXPECT_EQ(0u, run.exitCode);
}

struct FlagsCase {
    const char* flags;
    std::vector<std::string> lines;
};

class HarnessLogFlags : public testing::TestWithParam<FlagsCase> {};

TEST_P(HarnessLogFlags, MaskChoosesTheLinesThatArrive) {
    const DebugRun run = runUnderDebugger(probe(GetParam().flags));
    EXPECT_EQ(GetParam().lines, run.lines);
}

// Each case pairs a mask with the exact lines expected; "0" yields no line at all, not even the
// error.
INSTANTIATE_TEST_SUITE_P(Masks, HarnessLogFlags, testing::Values(
    FlagsCase{"DIWE", {"D|probe debug 1\n", "I|probe info two\n", "W|probe warning three\n",
                       "E|probe error abc\n", "W|after the box\n"}},
    FlagsCase{"e", {"E|probe error abc\n"}},
    FlagsCase{"debug", {"D|probe debug 1\n", "E|probe error abc\n"}},
    FlagsCase{"0", {}}));

// "e 42" makes the probe exit with 42 after the same single box.
TEST(DebugHarness, ReportsTheExitCode) {
    const DebugRun run = runUnderDebugger(probe("e 42"));
    EXPECT_EQ(42u, run.exitCode);
    EXPECT_EQ(1u, run.boxes.size());
}

TEST(DebugHarness, AWatcherSeesEachLineAsItArrivesAndMayEndTheProgramThere) {
    std::vector<std::string> seen;
    std::vector<double> seconds;
    DebugRunOptions options;
    options.onLine = [&](const ArrivingLine& line) {
        seen.push_back(line.text);
        seconds.push_back(line.seconds);
        // The callback runs while the probe is held at this line, so ending it here means the box
        // and the last warning never arrive.
        if (line.text == "E|probe error abc\n")
            TerminateProcess(line.process, 7);  // held at this line: nothing after it runs
    };
    const DebugRun run = runUnderDebugger(probe(""), options);
    const std::vector<std::string> expected = {"W|probe warning three\n", "E|probe error abc\n"};
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(expected, run.lines);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(7u, run.exitCode);
    ASSERT_EQ(2u, seconds.size());
    // Line times are positive and never go backwards.
    EXPECT_GT(seconds[0], 0.0);
    EXPECT_LE(seconds[0], seconds[1]);
}

TEST(DebugHarness, ReportsWhereAnAccessViolationHappenedAndWhoCalled) {
    const DebugRun run = runUnderDebugger("\"" + testBinaryDirectory() + "fault_probe.exe\"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), run.exitCode);
    ASSERT_FALSE(run.faults.empty());
    const DebugFault& fault = run.faults.front();
    EXPECT_TRUE(fault.firstChance);
    EXPECT_EQ(0xA0u, fault.address);
    EXPECT_EQ(0xA0u, fault.accessed);
    // 8 is the execute-fault kind in the access violation's information, matching a call to 0xA0.
    EXPECT_EQ(8, fault.accessKind);
    EXPECT_EQ("0x000000a0", fault.where);
    // The call came from the probe's own code, and the stack says so.
    EXPECT_EQ(0u, fault.returnAddress.rfind("fault_probe.exe+0x", 0)) << fault.describe();
    EXPECT_FALSE(fault.stack.empty());
    EXPECT_NE(std::string::npos, fault.describe().find("executing 0x000000a0")) << fault.describe();
    // The program's handling of it: none, so the same fault comes back once more.
    EXPECT_FALSE(run.faults.back().firstChance);
}

// A missing program gives started false rather than an exit code.
TEST(DebugHarness, ReportsAProgramThatCannotStart) {
    const DebugRun run = runUnderDebugger("\"" + testBinaryDirectory() + "no_such_program.exe\"");
    EXPECT_FALSE(run.started);
}

}  // namespace
