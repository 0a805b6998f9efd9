#pragma once
// What the benchmarks' floor programs share: the least a program does to
// show a window, load the libraries the way the host does and make the
// product's own calls that the host makes for a start (the update check's
// three, qmInit, qmStart). Each step it gets through is a debugger-output
// line, so that the benchmarks can set the host's steps beside the floor's.
#include <windows.h>

#include <string>

#include "floor_steps.h"
#include "qm/loop_delegate.h"
#include "qm/product_library.h"
#include "unique_handle.h"

// The floors' exit codes.
constexpr int kFloorDone = 0;
constexpr int kFloorNoWindow = 1;
constexpr int kFloorWrongArguments = 2;
constexpr int kFloorLoadFailed = 3;

// A floor's command line: --update-check and --no-dialog (kFloorCheckOption,
// kFloorNoDialogOption). -h or --help alone shows `usage` on the console the
// floor was started from, and anything else is refused there with it, before
// the floor does anything else: `goOn` is then false and `exitCode` says how
// the floor ends.
struct FloorOptions {
    bool updateCheck = false;
    bool withDialog = true;
    bool goOn = true;
    int exitCode = kFloorDone;
};
FloorOptions readFloorOptions(const char* usage);

// Writes the step's line to the debugger output.
void markFloorStep(const char* step);

// The folder of the running program: the libraries lie next to it, as the
// host's lie in its installation's library folder.
std::string programDirectory();

// The preload table's libraries that the host imports at load time (the
// engine's logging library, rows 1 and 2): held for the whole process, so
// that a preload only counts them again, as in the host, instead of loading
// and releasing them every time. Empty where one did not load.
struct HostImports {
    UniqueModule base;
    UniqueModule main;
};
HostImports holdHostImports(const std::string& directory);

// A plain 1280 x 720 top-level window of a class of its own, not yet shown;
// empty when it cannot be made.
UniqueWindow createFloorWindow(HINSTANCE instance, const char* className);

// Takes the product's requests, to be carried out once qmStart has returned.
class FloorDelegate : public qm::QMLoopDelegate {
public:
    void reset(const char* parameters) override;
    void setFullScreen(bool) override {}

    bool resetAsked = false;
    std::string requested;
};

// The test product's library with the entry points a floor calls.
struct FloorProduct {
    UniqueModule library;
    qmInitFn init = nullptr;
    qmStartFn start = nullptr;
    qmStopFn stop = nullptr;
};

// The product's update check the way the host runs it: the product library
// loaded for it, the check, the library released. False when a load or an
// entry point failed. Each load shows the please-wait dialog `withDialog`.
bool checkForUpdates(const std::string& directory, qm::LaunchParameters& parameters, HWND window,
                     bool withDialog);

// Loads the product for its start and binds it. False when the load or an
// entry point failed.
bool loadForStart(FloorProduct& product, const std::string& directory, bool withDialog);

// qmInit with `parameters`, the window shown, qmStart with `delegate`.
void startLoadedProduct(FloorProduct& product, qm::LaunchParameters& parameters, HWND window,
                        FloorDelegate& delegate);

// Handles the messages waiting for the floor's thread, as any program with a
// window must now and then.
void pumpMessages();

// The product's library released, once its qmStop has returned.
void releaseStoppedProduct(FloorProduct& product);
