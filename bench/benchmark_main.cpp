// The main of the native benchmark programs that register their benchmarks
// statically.
#include "benchmark_command_line.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    if (!readBenchmarkCommandLine(argc, argv, exitCode))
        return exitCode;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
