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

#include <cstring>
#include <string>

#include "floor_program.h"
#include "startup_signal.h"

namespace {

constexpr char kWindowClass[] = "qm.StartupFloor";

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const std::string directory = programDirectory();
    // Where the host's process start loads its imports.
    const HostImports imports = holdHostImports(directory);
    markFloorStep(kFloorStarted);
    const bool updateCheck = std::strstr(commandLine, kFloorCheckOption) != nullptr;
    const bool withDialog = std::strstr(commandLine, kFloorNoDialogOption) == nullptr;
    UniqueWindow window = createFloorWindow(instance, kWindowClass);
    if (!window)
        return 1;
    qm::LaunchParameters parameters("startupfloor", "production", kTestProductClient);
    FloorProduct product;
    if (updateCheck && !checkForUpdates(directory, parameters, window.get(), withDialog))
        return 2;
    if (!loadForStart(product, directory, withDialog))
        return 2;
    FloorDelegate delegate;
    startLoadedProduct(product, parameters, window.get(), delegate);
    return 0;
}
