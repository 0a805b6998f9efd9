// Every Windows tool and benchmark program answers -h and --help with its
// usage on its standard output (exit 0, and nothing else done: the tools that
// act need arguments first), and refuses an option it does not know with
// exit 2.
#include <gtest/gtest.h>

#include <string>

#include "captured_run.h"
#include "debug_harness.h"

namespace {

struct ToolCase {
    const char* program;
    const char* usageStart;  // how the usage text begins
};

class ToolHelp : public testing::TestWithParam<ToolCase> {
protected:
    Captured run(const std::string& arguments) const {
        return runCapturing("\"" + testBinaryDirectory() + GetParam().program + "\" " + arguments);
    }
};

TEST_P(ToolHelp, PrintsItsUsageForHelp) {
    for (const char* option : {"-h", "--help"}) {
        const Captured help = run(option);
        EXPECT_EQ(0u, help.exitCode) << option << "\n" << help.output;
        EXPECT_EQ(0u, help.output.find(GetParam().usageStart)) << option << "\n" << help.output;
    }
}

TEST_P(ToolHelp, RefusesAnUnknownOption) {
    const Captured refused = run("--no-such-option");
    EXPECT_EQ(2u, refused.exitCode) << refused.output;
    EXPECT_NE(std::string::npos, refused.output.find("usage:")) << refused.output;
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolHelp, testing::Values(
    ToolCase{"qmparams.exe", "usage: qmparams "}, ToolCase{"qmowner.exe", "usage: qmowner "},
    ToolCase{"qmcheck.exe", "usage: qmcheck "}, ToolCase{"qo_close_host.exe", "usage: qo_close_host "},
    ToolCase{"startup_latency_bench.exe", "usage: startup_latency_bench.exe "},
    ToolCase{"reset_soak_bench.exe", "usage: reset_soak_bench.exe "},
    ToolCase{"startup_floor.exe", "usage: startup_floor.exe "}, ToolCase{"reset_floor.exe", "usage: reset_floor.exe "},
    ToolCase{"qmCrashSender.exe", "usage: qmCrashSender "}),
    [](const testing::TestParamInfo<ToolCase>& info) {
        const std::string program = info.param.program;
        std::string name = program.substr(0, program.find('.'));
        for (char& c : name)
            if (c == '_')
                c = 'X';
        return name;
    });

}  // namespace
