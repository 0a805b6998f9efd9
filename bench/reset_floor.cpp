// The floor of the reset benchmark: the least a program does for the test
// product's chain of resets, on the threads the host uses for them. It
// starts the product in a window, and for each reset the product asks for:
// the product's qmStop on a worker thread of the stop's own; then on the
// window's thread its library released, with --update-check the preload
// table and the product library loaded for the product's update check,
// which it runs, and released again, then the preload table and the
// product library loaded for the start (the host's loader), each load
// behind the least please-wait dialog (none with --no-dialog), qmInit with
// the new scene and qmStart. Its delegate only takes the product's
// requests; between two starts it handles the messages its window got, as
// the host's main thread does all along.
// Like the host, it holds the engine's logging library (the host imports
// it) for the whole process.
//
//   reset_floor.exe [--update-check] [--no-dialog]
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "floor_program.h"
#include "startup_signal.h"

namespace {

constexpr char kWindowClass[] = "qm.ResetFloor";
constexpr char kUsage[] =
    "usage: reset_floor.exe [--update-check] [--no-dialog]\n"
    "       reset_floor.exe -h | --help\n"
    "The reset benchmark's floor: starts the test product beside it and runs the\n"
    "chain of resets it asks for, as reset_soak_bench.exe runs it.\n"
    "Exit codes: 0 done, 1 no window, 2 an unknown option, 3 a load failed.\n";
constexpr char kSceneKey[] = "-scene ";
constexpr int kFirstScene = 0;

// The scene of a "-scene N" request, the only parameter the chain sends.
int sceneOf(const std::string& request) {
    const size_t at = request.find(kSceneKey);
    return at == std::string::npos ? kFirstScene : std::atoi(request.c_str() + at + std::strlen(kSceneKey));
}

DWORD WINAPI stopWorker(void* argument) {
    static_cast<FloorProduct*>(argument)->stop();
    return 0;
}

// qmStop on a thread of its own, then the library released on this one.
// False when the thread could not run.
bool stopOnWorker(FloorProduct& product) {
    UniqueKernelHandle worker(CreateThread(nullptr, 0, stopWorker, &product, 0, nullptr));
    if (!worker)
        return false;
    // The floor's window thread has nothing else to do meanwhile.
    WaitForSingleObject(worker.get(), INFINITE);
    releaseStoppedProduct(product);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const FloorOptions options = readFloorOptions(kUsage);
    if (!options.goOn)
        return options.exitCode;
    const bool updateCheck = options.updateCheck;
    const bool withDialog = options.withDialog;
    const std::string directory = programDirectory();
    const HostImports imports = holdHostImports(directory);
    UniqueWindow window = createFloorWindow(instance, kWindowClass);
    if (!window)
        return kFloorNoWindow;
    qm::LaunchParameters parameters("resetfloor", "production", kTestProductClient);
    FloorDelegate delegate;
    FloorProduct product;
    parameters.scene = kFirstScene;
    if (updateCheck && !checkForUpdates(directory, parameters, window.get(), withDialog))
        return kFloorLoadFailed;
    if (!loadForStart(product, directory, withDialog))
        return kFloorLoadFailed;
    startLoadedProduct(product, parameters, window.get(), delegate);
    while (delegate.resetAsked) {
        pumpMessages();
        parameters.scene = sceneOf(delegate.requested);
        if (!stopOnWorker(product) ||
            (updateCheck && !checkForUpdates(directory, parameters, window.get(), withDialog)) ||
            !loadForStart(product, directory, withDialog))
            return kFloorLoadFailed;
        startLoadedProduct(product, parameters, window.get(), delegate);
    }
    product.stop();
    return kFloorDone;
}
