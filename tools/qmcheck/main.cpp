// qmcheck: tells a product library's author whether the library keeps the
// host's contract.
//
//   qmcheck LIBRARY.dll [--strictness N] [--slowdown F]
//
// Installs the library beside the real quorvelmeet.exe in a private folder
// with an installation key of its own, runs the host with it under
// qmcheck's debugger and owner window through a fixed set of scenarios, and
// prints one line per rule and scenario (pass, fail with the evidence, or
// not applicable), then a summary. Exit code 0: every rule held; 1: a rule
// failed; 2: the check could not run. N (1 to 10, default 2) sets how
// many resets run in a row (4 N) and in the burst (2 N + 1), and the time
// budgets: 200 ms / N for a call on the main thread, 2000 ms / N for qmStop.
// F (1 to 100, default 1) says the machine runs F times slower than the one
// the budgets are for (an emulated Windows, say): the budgets grow F times.
// The private folders and key are gone when qmcheck ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "library_exports.h"
#include "preload_table.h"
#include "rules.h"
#include "scenarios.h"
#include "test_files.h"
#include "test_installation.h"

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCannotRun = 2;
constexpr int kDefaultStrictness = 2;
constexpr int kMaxStrictness = 10;
constexpr int kMaxSlowdown = 100;
constexpr double kMainThreadBudgetTimesStrictnessMs = 200;
constexpr double kStopBudgetTimesStrictnessMs = 2000;
constexpr const char* kHostFile = "quorvelmeet.exe";
constexpr const char* kCrashReporterFile = "CrashRpt1403.dll";
constexpr const char* kFloorClient = "qmcheck_floor";

struct Tally {
    int passed = 0;
    int failed = 0;
    int notApplicable = 0;
    std::set<std::string> failedRules;
};

void print(const RuleResult& result, Tally& tally) {
    const char* word = "n/a ";
    if (result.verdict == Verdict::Pass) {
        word = "pass";
        ++tally.passed;
    } else if (result.verdict == Verdict::Fail) {
        word = "FAIL";
        ++tally.failed;
        tally.failedRules.insert(result.rule);
    } else {
        ++tally.notApplicable;
    }
    std::printf("  %s  %-22s %s\n", word, result.rule.c_str(), result.evidence.c_str());
    std::fflush(stdout);
}

std::string ownDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

// The host and the libraries it loads from qmcheck's own folder, and the
// product library as <client>.dll.
bool install(const std::string& library, const std::string& client, const std::string& folder) {
    const std::string from = ownDirectory();
    bool copied = CopyFileA((from + kHostFile).c_str(), (folder + "\\" + kHostFile).c_str(), FALSE) &&
                  CopyFileA((from + kCrashReporterFile).c_str(), (folder + "\\" + kCrashReporterFile).c_str(), FALSE);
    for (int row = 0; copied && row < preloadRowCount(); ++row) {
        const std::string name = preloadTable[row].fileName;
        if (name != kDefaultProductLibraryFile)
            copied = CopyFileA((from + name).c_str(), (folder + "\\" + name).c_str(), FALSE);
    }
    const std::string floor = std::string(kFloorClient) + ".dll";
    return copied && CopyFileA((from + floor).c_str(), (folder + "\\" + floor).c_str(), FALSE) &&
           CopyFileA(library.c_str(), (folder + "\\" + client + ".dll").c_str(), FALSE);
}

void printUsage(FILE* to) {
    std::fprintf(to,
                 "usage: qmcheck LIBRARY.dll [--strictness N] [--slowdown F]\n"
                 "       qmcheck -h | --help\n"
                 "Runs LIBRARY.dll as the product library of the real host (quorvelmeet.exe, the\n"
                 "crash reporter, the engine libraries and qmcheck_floor.dll must lie beside\n"
                 "qmcheck.exe) through two scenarios and prints one line per rule, then a summary.\n"
                 "The library is installed as <its file name>.dll: that name is the host's -client.\n"
                 "  --strictness N   1 to %d (default %d): 4 N resets in a row, bursts of 2 N + 1,\n"
                 "                   budgets 200 ms / N a main-thread call and 2000 ms / N for qmStop\n"
                 "  --slowdown F     1 to %d (default 1): both budgets multiplied by F, for a machine\n"
                 "                   F times slower than the one they were set for (an emulated run)\n"
                 "Exit codes: 0 every rule held, 1 a rule failed, 2 the check could not run\n"
                 "(wrong arguments included).\n",
                 kMaxStrictness, kDefaultStrictness, kMaxSlowdown);
}

int usage() {
    printUsage(stderr);
    return kExitCannotRun;
}

// A whole number from `minimum` to `maximum`, the whole text.
bool readBounded(const char* text, int minimum, int maximum, int& value) {
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (end == text || *end || read < minimum || read > maximum)
        return false;
    value = static_cast<int>(read);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library;
    int strictness = kDefaultStrictness;
    int slowdown = 1;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        printUsage(stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--strictness") == 0 && i + 1 < argc) {
            if (!readBounded(argv[++i], 1, kMaxStrictness, strictness))
                return usage();
        } else if (std::strcmp(argv[i], "--slowdown") == 0 && i + 1 < argc) {
            if (!readBounded(argv[++i], 1, kMaxSlowdown, slowdown))
                return usage();
        } else if (library.empty() && argv[i][0] != '-') {
            library = argv[i];
        } else {
            return usage();
        }
    }
    if (library.empty())
        return usage();
    char full[MAX_PATH] = {};
    if (!GetFullPathNameA(library.c_str(), MAX_PATH, full, nullptr) ||
        GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "qmcheck: no library at %s\n", library.c_str());
        return kExitCannotRun;
    }
    library = full;
    std::string client = library.substr(library.find_last_of("\\/") + 1);
    const size_t dot = client.find_last_of('.');
    if (dot != std::string::npos)
        client.resize(dot);

    const std::string product = "qmcheck" + std::to_string(GetCurrentProcessId());
    TemporaryFolder folder(product);
    TemporaryFolder staging(product + "-staging");
    if (!install(library, client, folder.path())) {
        std::fprintf(stderr, "qmcheck: cannot install the host and the library in %s (error %lu)\n",
                     folder.path().c_str(), GetLastError());
        return kExitCannotRun;
    }
    TestInstallation installation(product);
    installation.setText("libFilePath", folder.path());
    installation.setText("updateFilePath", staging.path());

    const LibraryExports exports = readLibraryExports(library);
    CheckSetup setup;
    setup.hostPath = folder.path() + "\\" + kHostFile;
    setup.product = product;
    setup.client = client;
    setup.libraryFile = folder.path() + "\\" + client + ".dll";
    setup.exports = &exports;
    setup.resetsInRow = 4 * strictness;
    setup.burst = 2 * strictness + 1;
    CheckLimits limits;
    limits.mainThreadBudgetMs = kMainThreadBudgetTimesStrictnessMs * slowdown / strictness;
    limits.stopBudgetMs = kStopBudgetTimesStrictnessMs * slowdown / strictness;

    std::printf("qmcheck %s (strictness %d: %d resets in a row, bursts of %d; budgets %.0f ms a main-thread call, "
                "%.0f ms for qmStop)\n",
                library.c_str(), strictness, setup.resetsInRow, setup.burst, limits.mainThreadBudgetMs,
                limits.stopBudgetMs);
    std::printf("installed in %s, staging in %s, key HKEY_LOCAL_MACHINE\\%s\n", folder.path().c_str(),
                staging.path().c_str(), installation.productKeyPath().c_str());
    Tally tally;
    std::printf("library\n");
    print(checkExports(exports), tally);
    size_t count = 0;
    const Scenario* list = scenarios(count);
    // The host does not start a library that misses an entry point it
    // requires: it shows its boxes and ends with -1.
    const bool runs = exports.readable && exports.missingRequired.empty();
    if (!runs) {
        std::printf("scenarios: not run, the host would not start this library\n");
    } else {
        // What the host adds over resets with a library that adds nothing.
        const LibraryExports floorExports = readLibraryExports(ownDirectory() + kFloorClient + ".dll");
        CheckSetup floorSetup = setup;
        floorSetup.client = kFloorClient;
        floorSetup.libraryFile = folder.path() + "\\" + kFloorClient + ".dll";
        floorSetup.exports = &floorExports;
        std::printf("floor (%s.dll): ", kFloorClient);
        std::fflush(stdout);
        limits.floor = growthOverRow(runOwnerResets(floorSetup));
        if (!limits.floor.measured) {
            std::fprintf(stderr, "qmcheck: the floor library %s.dll did not run through its resets\n", kFloorClient);
            return kExitCannotRun;
        }
        std::printf("a reset adds %+.1f threads, %+.1f handles, %+.0f KB of committed memory\n",
                    limits.floor.threads, limits.floor.handles, limits.floor.committedBytes / 1024);
    }
    for (size_t i = 0; i < count && runs; ++i) {
        std::printf("scenario %zu, %s: %s\n", i + 1, list[i].name, list[i].covers);
        std::fflush(stdout);
        const ScenarioRun run = list[i].run(setup);
        std::printf("  (%zu product starts, %zu calls into the library, host exit code 0x%lx)\n",
                    run.trace.starts.size(), run.trace.calls.size(), static_cast<unsigned long>(run.trace.exitCode));
        for (const RuleResult& result : checkRun(run, limits))
            print(result, tally);
    }
    std::string failed;
    for (const std::string& rule : tally.failedRules)
        failed += " " + rule;
    std::printf("summary: %d pass, %d fail, %d not applicable; failed rules:%s\n", tally.passed, tally.failed,
                tally.notApplicable, failed.empty() ? " none" : failed.c_str());
    return tally.failed ? kExitFailed : kExitPassed;
}
