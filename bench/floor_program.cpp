/*
 * Carries out the floor programs' shared steps and marks each one as an "F|" line on the debugger
 * output. Both checkForUpdates and loadForStart load through loadTestProduct: an optional
 * please-wait dialog, the preload table row by row, the product library, the preload released, the
 * dialog gone. checkForUpdates then calls the update check's three exports and unloads the
 * library. loadForStart binds qmInit, qmStart and qmStop into a FloorProduct for
 * startLoadedProduct; releaseStoppedProduct drops it after qmStop.
 */
#include "floor_program.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console_usage.h"
#include "floor_dialog.h"
#include "library_path.h"
#include "library_preload.h"
#include "preload_table.h"
#include "startup_signal.h"

namespace {

template <typename Function>
Function entryPoint(HMODULE library, const char* name) {
    // Through a plain function type: the export's own type is not FARPROC's.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The preload table's libraries one by one, each one shown on the dialog
// if there is one.
void preload(const std::string& directory, FloorDialog* dialog) {
    // The table ends at the first row with no file name; each row keeps its module, empty when the
    // load failed.
    for (PreloadRow* row = preloadTable; row->fileName; ++row) {
        row->module = loadLibraryFile(joinLibraryPath(directory, row->fileName));
        // Only rows that loaded advance the bar, so a failed load leaves it short of full.
        if (row->module && dialog)
            dialog->advance(row->fileName);
    }
}

// The preload table, then the test product's library, with the host's
// loader, behind the least please-wait dialog or none; the preloaded
// libraries are released again, then the dialog goes.
UniqueModule loadTestProduct(const std::string& directory, bool withDialog) {
    // The dialog's constructor returns only once it is up, and reset waits for its thread to end,
    // so both marks bracket the whole showing.
    std::optional<FloorDialog> dialog;
    if (withDialog)
        dialog.emplace(preloadRowCount());
    markFloorStep(kFloorDialogUp);
    preload(directory, dialog ? &*dialog : nullptr);
    markFloorStep(kFloorPreloaded);
    UniqueModule product = loadLibraryFile(joinLibraryPath(directory, std::string(kTestProductClient) + ".dll"));
    markFloorStep(kFloorLoaded);
    releasePreloadedLibraries();
    markFloorStep(kFloorReleased);
    dialog.reset();
    markFloorStep(kFloorDialogGone);
    return product;
}

// Passed as qmUpdateSystem's third argument; it answers true on every call.
bool __cdecl checkDone() {
    return true;
}

// The update check on the library loaded for it; the test product answers
// at once, so the outcome is collected straight away.
bool runUpdateCheck(HMODULE library, qm::LaunchParameters& parameters, HWND window) {
    const auto updateSystem = entryPoint<qmUpdateSystemFn>(library, "qmUpdateSystem");
    const auto getData = entryPoint<qmUpdateSystemGetDataFn>(library, "qmUpdateSystemGetData");
    const auto release = entryPoint<qmUpdateSystemReleaseFn>(library, "qmUpdateSystemRelease");
    // With any export missing none of them is called.
    if (!updateSystem || !getData || !release)
        return false;
    // The call's result is not read; the data is fetched straight after.
    updateSystem(&parameters, window, &checkDone, nullptr);
    qm::UpdateData data;
    getData(&data);
    release();
    return true;
}

}  // namespace

void markFloorStep(const char* step) {
    OutputDebugStringA((std::string(kFloorStepPrefix) + step + "\n").c_str());
}

FloorOptions readFloorOptions(const char* usage) {
    FloorOptions options;
    // WinMain receives no argc or argv, so the C runtime's __argc and __argv are read instead.
    if (__argc == 2 && (std::strcmp(__argv[1], "-h") == 0 || std::strcmp(__argv[1], "--help") == 0)) {
        showUsageOnParentConsole(usage);
        options.goOn = false;
        return options;
    }
    // Known options may repeat; the first unknown one ends the reading with exit code 2.
    for (int i = 1; i < __argc; ++i) {
        if (std::strcmp(__argv[i], kFloorCheckOption) == 0) {
            options.updateCheck = true;
        } else if (std::strcmp(__argv[i], kFloorNoDialogOption) == 0) {
            options.withDialog = false;
        } else {
            showUsageOnParentConsole((std::string("unknown option: ") + __argv[i] + "\n" + usage).c_str(),
                                     STD_ERROR_HANDLE);
            options.goOn = false;
            options.exitCode = kFloorWrongArguments;
            return options;
        }
    }
    return options;
}

std::string programDirectory() {
    char path[MAX_PATH] = {};
    // The call returns MAX_PATH when the path was cut short and 0 on failure; either gives an
    // empty name, hence an empty directory.
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string name(path, length < MAX_PATH ? length : 0);
    const size_t cut = name.find_last_of('\\');
    // A name with no backslash also gives an empty directory.
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

HostImports holdHostImports(const std::string& directory) {
    HostImports imports;
    // Rows 0 and 1 of the preload table; a member stays empty when its load fails.
    imports.base = loadLibraryFile(joinLibraryPath(directory, preloadTable[0].fileName));
    imports.main = loadLibraryFile(joinLibraryPath(directory, preloadTable[1].fileName));
    return imports;
}

UniqueWindow createFloorWindow(HINSTANCE instance, const char* className) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour index plus one is the form a class background accepts in place of a brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    // Fails when the class name is already registered, among other causes; the caller then ends
    // with kFloorNoWindow.
    if (!RegisterClassExA(&windowClass))
        return {};
    UniqueWindow window(CreateWindowExA(0, className, "floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                        1280, 720, nullptr, nullptr, instance, nullptr));
    markFloorStep(kFloorWindow);
    return window;
}

void FloorDelegate::reset(const char* parameters) {
    resetAsked = true;
    // A null request is kept as an empty string.
    requested = parameters ? parameters : "";
}

bool checkForUpdates(const std::string& directory, qm::LaunchParameters& parameters, HWND window,
                     bool withDialog) {
    UniqueModule checked = loadTestProduct(directory, withDialog);
    if (!checked || !runUpdateCheck(checked.get(), parameters, window))
        return false;
    // Released here so that the unload comes before its mark.
    checked.reset();
    markFloorStep(kFloorUnloaded);
    return true;
}

bool loadForStart(FloorProduct& product, const std::string& directory, bool withDialog) {
    // The caller releases the previous library beforehand, through releaseStoppedProduct.
    product.library = loadTestProduct(directory, withDialog);
    if (!product.library)
        return false;
    product.init = entryPoint<qmInitFn>(product.library.get(), "qmInit");
    product.start = entryPoint<qmStartFn>(product.library.get(), "qmStart");
    product.stop = entryPoint<qmStopFn>(product.library.get(), "qmStop");
    // On false the library stays held in `product`.
    return product.init && product.start && product.stop;
}

void startLoadedProduct(FloorProduct& product, qm::LaunchParameters& parameters, HWND window,
                        FloorDelegate& delegate) {
    const qm::HostVersion version;
    product.init(&parameters, &version);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    RECT client = {};
    GetClientRect(window, &client);
    // Cleared before qmStart, so that only a request made during this start counts; reset_floor
    // loops while it is set.
    delegate.resetAsked = false;
    // A client rectangle's left and top are 0, so right and bottom are its width and height.
    product.start(&delegate, client.right, client.bottom, window, window, 0);
}

void pumpMessages() {
    MSG message;
    // PeekMessageA does not wait: the loop ends as soon as the queue is empty.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void releaseStoppedProduct(FloorProduct& product) {
    // Assigning a default FloorProduct drops the library and nulls all three entry points.
    product = FloorProduct();
    markFloorStep(kFloorUnloaded);
}
