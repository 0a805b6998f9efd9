// The floor of the reset benchmark: the least a program does for the test
// product's chain of resets. It starts the product in a window, and for each
// reset the product asks for: the product's qmStop, its library released,
// the preload table and the product library loaded again the way the host
// loads them (with --update-check first once for the product's update check,
// which it runs, as the host does; no please-wait dialog), qmInit with the
// new scene and qmStart. Its delegate only takes the product's requests;
// nothing runs on another thread. Between two starts it handles the messages
// its window got, as the host's main thread does all along.
//
//   reset_floor.exe [--update-check]
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "floor_program.h"
#include "startup_signal.h"

namespace {

constexpr char kWindowClass[] = "qm.ResetFloor";
constexpr char kSceneKey[] = "-scene ";
constexpr int kFirstScene = 0;

// The scene of a "-scene N" request, the only parameter the chain sends.
int sceneOf(const std::string& request) {
    const size_t at = request.find(kSceneKey);
    return at == std::string::npos ? kFirstScene : std::atoi(request.c_str() + at + std::strlen(kSceneKey));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const bool updateCheck = std::strstr(commandLine, kFloorCheckOption) != nullptr;
    UniqueWindow window = createFloorWindow(instance, kWindowClass);
    if (!window)
        return 1;
    const std::string directory = programDirectory();
    qm::LaunchParameters parameters("resetfloor", "production", kTestProductClient);
    FloorDelegate delegate;
    FloorProduct product;
    parameters.scene = kFirstScene;
    if (!loadForStart(product, directory, updateCheck, parameters, window.get()))
        return 2;
    startLoadedProduct(product, parameters, window.get(), delegate);
    while (delegate.resetAsked) {
        pumpMessages();
        stopProduct(product);
        parameters.scene = sceneOf(delegate.requested);
        if (!loadForStart(product, directory, updateCheck, parameters, window.get()))
            return 2;
        startLoadedProduct(product, parameters, window.get(), delegate);
    }
    product.stop();
    return 0;
}
