// The floor of the start-up benchmark: the least a program does to get as far
// as the host's product start. It creates a window, loads the preload table
// and the product library from its own folder the way the host does, each
// load behind the least please-wait dialog (none with --no-dialog; with
// --update-check first once for the product's update check, which it runs,
// the library released in between, as the host does),
// calls qmInit, shows the window and calls qmStart, whose first line ends the
// benchmark's timing.
// Like the host, it holds the engine's logging library (the host imports
// it) for the whole process.
//
//   startup_floor.exe [--update-check] [--no-dialog]
#include <windows.h>

#include <string>

#include "floor_program.h"
#include "startup_signal.h"

namespace {

constexpr char kWindowClass[] = "qm.StartupFloor";
constexpr char kUsage[] =
    "usage: startup_floor.exe [--update-check] [--no-dialog]\n"
    "       startup_floor.exe -h | --help\n"
    "The start-up benchmark's floor: loads the host's libraries and the test product\n"
    "beside it and starts the product, as startup_latency_bench.exe runs it.\n"
    "Exit codes: 0 started, 1 no window, 2 an unknown option, 3 a load failed.\n";

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const FloorOptions options = readFloorOptions(kUsage);
    if (!options.goOn)
        return options.exitCode;
    const std::string directory = programDirectory();
    // Where the host's process start loads its imports.
    const HostImports imports = holdHostImports(directory);
    markFloorStep(kFloorStarted);
    UniqueWindow window = createFloorWindow(instance, kWindowClass);
    if (!window)
        return kFloorNoWindow;
    qm::LaunchParameters parameters("startupfloor", "production", kTestProductClient);
    FloorProduct product;
    if (options.updateCheck && !checkForUpdates(directory, parameters, window.get(), options.withDialog))
        return kFloorLoadFailed;
    if (!loadForStart(product, directory, options.withDialog))
        return kFloorLoadFailed;
    FloorDelegate delegate;
    startLoadedProduct(product, parameters, window.get(), delegate);
    return kFloorDone;
}
