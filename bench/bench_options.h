#pragma once
// The command lines of the benchmark programs: -h or --help alone prints the
// usage (exit 0); anything a program does not take is refused with its usage
// on the error output (exit 2), before the program changes anything.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// What reading the options says: go on, or end with this exit code.
struct OptionsRead {
    bool goOn = true;
    int exitCode = 0;
};

inline bool isHelpOption(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// `NAME N` (N a whole number from 1 to `most`, any number of times, the last
// one counts) sets `count`.
inline OptionsRead readCountOption(int argc, char** argv, const char* usage, const char* name, int most, int& count) {
    if (argc == 2 && isHelpOption(argv[1])) {
        std::fputs(usage, stdout);
        return {false, 0};
    }
    for (int i = 1; i < argc; i += 2) {
        char* end = nullptr;
        const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc || end == argv[i + 1] || *end || value < 1 ||
            value > most) {
            std::fprintf(stderr, "unknown option or count out of range: %s\n%s", argv[i], usage);
            return {false, 2};
        }
        count = static_cast<int>(value);
    }
    return {};
}
