#pragma once
// The command line of the native benchmark programs: Google Benchmark's own
// options (--benchmark_*), -h or --help alone for a usage that names the
// program (exit 0), and anything else refused with exit 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

// True when the benchmarks are to run; false with the exit code to end with.
inline bool readBenchmarkCommandLine(int& argc, char** argv, int& exitCode) {
    std::string program = argv[0];
    program = program.substr(program.find_last_of("/\\") + 1);
    const std::string usage = "usage: " + program + " [--benchmark_OPTION=VALUE ...]\n       " + program +
                              " -h | --help\nRuns the benchmarks and prints their figures; asserts nothing. The "
                              "options are Google Benchmark's\n(--benchmark_filter=REGEX, --benchmark_list_tests, "
                              "...). Exit codes: 0 run, 2 an unknown option.\n";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage.c_str(), stdout);
        exitCode = 0;
        return false;
    }
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "%s: unknown option: %s\n%s", program.c_str(), argv[1], usage.c_str());
        exitCode = 2;
        return false;
    }
    return true;
}

// Reads the command line, then runs the registered benchmarks; the exit code.
inline int runBenchmarks(int argc, char** argv) {
    int exitCode = 0;
    if (!readBenchmarkCommandLine(argc, argv, exitCode))
        return exitCode;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
