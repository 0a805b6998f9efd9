// Product libraries that each break one rule of the host's contract, for
// qmcheck's tests; built once per rule with one BROKEN_* definition. Apart
// from that rule each is a correct, minimal product: it answers the update
// check at once, stores its loop in qmStart, resets when the owner asks and
// reports stopped from qmStop. Like most products it uses the C++ thread
// library on the host's threads (a lock in the update check, a short-lived
// thread in qmStart and qmStop). Built without a definition it is
// qmcheck_floor.dll, qmcheck's measure of what the host and this run-time
// add over resets by themselves.
//
//   BROKEN_MISSING_EXPORT       exports no qmResize
//   BROKEN_LOOP_LATE            stores its loop from a thread after qmStart returned
//   BROKEN_THROWS               lets an exception out of qmWinEvent on a key press
//   BROKEN_SLOW_EVENT           blocks the main thread 300 ms in qmWinEvent on a key press
//   BROKEN_SLOW_STOP            takes 3 s in qmStop
//   BROKEN_THREAD_AFTER_STOP    its thread ends only 100 ms after qmStop returned
//   BROKEN_LEAKS                keeps eight event handles and 4 MB per start
//   BROKEN_NO_STOPPED           never calls productStopped
//   BROKEN_CALL_AFTER_STOPPED   calls hideCursor after productStopped
#include <windows.h>

#include <atomic>
#include <thread>

#include "qm/loop_delegate.h"
#include "qm/product_library.h"

#define EXPORT extern "C" __declspec(dllexport)

namespace {

class Loop : public qm::ProductLoop {
public:
    void onFocusLost() override {}
    void onFocusGained() override {}
    void onRestored() override {}
    void onMinimized() override {}
    void onLowMemory() override {}
    bool canClose() override { return true; }
    bool hasFocus() override { return false; }
    int onText(const char*, int) override { return 0; }
    int onRecord(const void*) override { return 0; }
};

Loop loop;
qm::QMLoopDelegate* delegate = nullptr;
std::thread worker;
std::atomic<bool> stopping{false};

void runShortThread() {
    std::thread([] {}).join();
}

#ifdef BROKEN_THREAD_AFTER_STOP
// The thread outlives qmStop, so the library may not go while it runs.
void pinLibrary() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&pinLibrary), &self);
}
#endif

}  // namespace

EXPORT bool __cdecl qmUpdateSystem(qm::LaunchParameters*, HWND, QMUpdateCheckDoneFn done, void*) {
    done();
    return true;
}

EXPORT bool __cdecl qmUpdateSystemGetData(qm::UpdateData* data) {
    data->flags = 0;
    return true;
}

EXPORT void __cdecl qmUpdateSystemRelease() {}
EXPORT void __cdecl qmPreInit() {}
EXPORT int __cdecl qmInit(qm::LaunchParameters*, const qm::HostVersion*) { return 0; }
EXPORT int __cdecl qmIsFullScreen() { return 0; }

EXPORT int __cdecl qmStart(qm::QMLoopDelegate* hostDelegate, int, int, HWND, HWND, int) {
    delegate = hostDelegate;
    stopping = false;
    runShortThread();
#if defined(BROKEN_LOOP_LATE)
    worker = std::thread([hostDelegate] {
        Sleep(20);
        hostDelegate->loop = &loop;
    });
#else
    delegate->loop = &loop;
#endif
#if defined(BROKEN_THREAD_AFTER_STOP)
    pinLibrary();
    std::thread([] {
        while (!stopping)
            Sleep(10);
        Sleep(100);  // "finishing up" after qmStop has returned
    }).detach();
#endif
#if defined(BROKEN_LEAKS)
    for (int i = 0; i < 8; ++i)
        CreateEventA(nullptr, FALSE, FALSE, nullptr);
    VirtualAlloc(nullptr, 4 * 1024 * 1024, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#endif
    delegate->productReady();
    return 0;
}

EXPORT void __cdecl qmStop() {
    stopping = true;
    runShortThread();
    if (worker.joinable())
        worker.join();
#if defined(BROKEN_SLOW_STOP)
    Sleep(3000);
#endif
    // The host calls nothing of a product whose stop began.
    qm::QMLoopDelegate* stopped = delegate;
    delegate = nullptr;
#if defined(BROKEN_NO_STOPPED)
    (void)stopped;  // never told
#else
    stopped->productStopped();
#endif
#if defined(BROKEN_CALL_AFTER_STOPPED)
    stopped->hideCursor();
#endif
}

#if !defined(BROKEN_MISSING_EXPORT)
EXPORT void __cdecl qmResize(int, int, int) {}
#endif

EXPORT void __cdecl qmTextInput(const char*) {}

EXPORT void __cdecl qmWinEvent(HWND, UINT message, WPARAM, LPARAM, int*) {
    if (message != WM_KEYDOWN)
        return;
#if defined(BROKEN_THROWS)
    throw "key press not handled";
#elif defined(BROKEN_SLOW_EVENT)
    Sleep(300);
#endif
}

EXPORT void __cdecl qmKeyEvent() {}

EXPORT void __cdecl qmReset(const char* text) {
    if (delegate)
        delegate->reset(text);
}
