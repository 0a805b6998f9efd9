#pragma once
// The host runs that qmcheck drives: each starts the real host under the
// debugger with qmcheck's owner window, acts on it as a user and an owner
// would, and ends it.
#include <string>

#include "library_exports.h"
#include "rules.h"

struct CheckSetup {
    std::string hostPath;  // quorvelmeet.exe in the private installation
    std::string product;   // the installation's product name, qmcheck's own
    std::string client;    // the library's file name without ".dll"
    std::string libraryFile;
    const LibraryExports* exports = nullptr;
    int resetsInRow = 4;
    int burst = 5;
};

struct Scenario {
    const char* name;
    const char* covers;  // what it does, for the report
    ScenarioRun (*run)(const CheckSetup& setup);
};

// Start; resize, focus lost and gained, minimise and restore, text, key and
// mouse input; close (asked again while canClose answers no).
ScenarioRun runInputAndClose(const CheckSetup& setup);
// Start; owner doResets one after another, then a burst of them, then a
// close while a reset runs.
ScenarioRun runOwnerResets(const CheckSetup& setup);

const Scenario* scenarios(size_t& count);
