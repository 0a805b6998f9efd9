// The main of the native benchmark programs that register their benchmarks
// statically.
#include "benchmark_command_line.h"

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
