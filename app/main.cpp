// The host's process entry and main loop.
#include <windows.h>

#include <cstring>
#include <memory>

#include "crash_reporting.h"
#include "debug_log.h"
#include "host_state.h"
#include "command_line.h"
#include "launch_platform.h"
#include "loop_delegate_win32.h"
#include "main_window_proc.h"
#include "product_library_loader.h"
#include "qm_standalone.h"
#include "run_lifecycle.h"

namespace {

bool registerMainWindowClass(const QMStandAlone& application) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = application.instance;
    windowClass.hIcon = LoadIconA(application.instance, MAKEINTRESOURCEA(application.iconId));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(application.menuId);
    windowClass.lpszClassName = application.windowClassName.c_str();
    windowClass.hIconSm = LoadIconA(application.instance, MAKEINTRESOURCEA(application.smallIconId));
    return RegisterClassExW(&windowClass) != 0;
}

void registerRawMouseInput(HWND window) {
    RAWINPUTDEVICE mouse = {};
    mouse.usUsagePage = 1;
    mouse.usUsage = 2;
    mouse.hwndTarget = window;
    RegisterRawInputDevices(&mouse, 1, sizeof mouse);
}

// Tells the running product when the system is low on memory, after every
// message the loop takes.
void passOnLowMemory(const QMStandAlone& application, BOOL& lowMemory) {
    if (!productMayBeCalled())
        return;
    if (QueryMemoryResourceNotification(application.lowMemoryNotification.get(), &lowMemory) && lowMemory)
        callProductLoop([](qm::ProductLoop& loop) { loop.onLowMemory(); });
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // Before any DLL is loaded by name: the application's and the system's
    // folders only, never the current directory or PATH (a link may start
    // the host in any directory).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Installed unless a switch of the command line or the administrator says no.
    const bool crashReporting = std::strstr(commandLine, "-no_crash_report") == nullptr &&
                                std::strstr(commandLine, "-cloud_instance") == nullptr &&
                                installCrashReporting(commandLine);

    auto application = std::make_unique<QMStandAlone>(instance, kWindowTitle);
    {
        qm::LaunchParameters startup(application->params.product, application->params.state,
                                     application->params.client);
        qm::parseLaunchText(startup, commandLine, qm::windowsLaunchPlatform());
        application->applyParameters(startup);
    }

    if (!registerMainWindowClass(*application) || !startRun(*application)) {
        MessageBoxA(nullptr, "Unable to initialize application.\nProgram aborted.", "Error", MB_ICONERROR);
        return -1;
    }

    application->backgroundBrush.reset(CreateSolidBrush(RGB(0, 0, 0)));
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(application->menuId));
    registerRawMouseInput(mainWindow.load());

    // The loop ends when the run has ended; a quit message only wakes it
    // (one from elsewhere would unload a running product under its threads).
    BOOL lowMemory = FALSE;
    MSG message;
    for (;;) {
        // Also what start-up's initialize left, and whatever a wake-up missed.
        takeRunEvents(mainWindow.load());
        if (runHasEnded())
            break;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            if (!runHasEnded())
                debugLog(kLogWarning, "Ignored a quit message: the run has not ended");
            continue;
        }
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        passOnLowMemory(*application, lowMemory);
    }

    endRun();
    application->library.reset();
    if (crashReporting)
        uninstallCrashReporting();
    application.reset();
    return runExitCode();
}
