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
//   BROKEN_LOOP_LATE            stores its loop from a thread once the host calls it
//                               again after qmStart (so certainly after the return)
//   BROKEN_THROWS               lets an exception out of qmWinEvent on a key press
//   BROKEN_SLOW_EVENT           blocks the main thread 3 s in qmWinEvent on a key press
//   BROKEN_SLOW_STOP            takes 6 s in the first qmStop of a run
//   BROKEN_THREAD_AFTER_STOP    its thread ends only when the product starts again
//
// The two slow ones sleep longer than the budget their tests set (a sleep is
// never shorter than asked): 2 s for a main-thread call, 4 s for qmStop. A
// qmStop much longer would outlast qmcheck's close requests.
//   BROKEN_LEAKS                keeps eight event handles and 4 MB per start
//   BROKEN_NO_STOPPED           never calls productStopped
//   BROKEN_CALL_AFTER_STOPPED   calls hideCursor after productStopped
//   BROKEN_NEVER_CLOSES         answers no to every close request, so the host never ends
//   BROKEN_CRASHES_AT_START     makes an access violation in qmStart
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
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
#if defined(BROKEN_NEVER_CLOSES)
    bool canClose() override { return false; }
#else
    bool canClose() override { return true; }
#endif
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

#ifdef BROKEN_SLOW_STOP
constexpr char kStopWasSlow[] = "QM_BROKEN_STOP_WAS_SLOW";
#endif

#ifdef BROKEN_LOOP_LATE
// The host's first call after qmStart: the loop's thread waits for it.
std::mutex calledAgainLock;
std::condition_variable calledAgainChanged;
bool calledAgain = false;

void hostCalledAgain() {
    {
        std::lock_guard<std::mutex> lock(calledAgainLock);
        calledAgain = true;
    }
    calledAgainChanged.notify_all();
}

void storeLoopOnceCalledAgain(qm::QMLoopDelegate* hostDelegate) {
    std::unique_lock<std::mutex> lock(calledAgainLock);
    calledAgainChanged.wait(lock, [] { return calledAgain; });
    hostDelegate->loop = &loop;
}
#else
void hostCalledAgain() {}
#endif

#ifdef BROKEN_CRASHES_AT_START
// A write to a page that allows no access (under the emulator here page 0
// can be writable, so a null write need not fault).
void writeToNoAccessPage() {
    int* volatile page = static_cast<int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    *page = 1;
}
#endif

#ifdef BROKEN_THREAD_AFTER_STOP
// The product starts of this process: the library stays loaded, so its
// state outlives a reset.
std::mutex startsLock;
std::condition_variable startsChanged;
int starts = 0;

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
EXPORT int __cdecl qmIsFullScreen() {
    hostCalledAgain();
    return 0;
}

EXPORT int __cdecl qmStart(qm::QMLoopDelegate* hostDelegate, int, int, HWND, HWND, int) {
    delegate = hostDelegate;
    stopping = false;
    runShortThread();
#if defined(BROKEN_CRASHES_AT_START)
    writeToNoAccessPage();
#endif
#if defined(BROKEN_LOOP_LATE)
    {
        std::lock_guard<std::mutex> lock(calledAgainLock);
        calledAgain = false;
    }
    worker = std::thread(storeLoopOnceCalledAgain, hostDelegate);
#else
    delegate->loop = &loop;
#endif
#if defined(BROKEN_THREAD_AFTER_STOP)
    pinLibrary();
    int start;
    {
        std::lock_guard<std::mutex> lock(startsLock);
        start = ++starts;
    }
    startsChanged.notify_all();
    // "Finishing up" long after qmStop has returned: until the next start.
    std::thread([start] {
        std::unique_lock<std::mutex> lock(startsLock);
        startsChanged.wait(lock, [start] { return starts != start; });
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
    hostCalledAgain();
    stopping = true;
    runShortThread();
    if (worker.joinable())
        worker.join();
#if defined(BROKEN_SLOW_STOP)
    // Once a process, which outlives the library (a reset loads it again).
    if (!GetEnvironmentVariableA(kStopWasSlow, nullptr, 0)) {
        SetEnvironmentVariableA(kStopWasSlow, "1");
        Sleep(6000);
    }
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
EXPORT void __cdecl qmResize(int, int, int) {
    hostCalledAgain();
}
#endif

EXPORT void __cdecl qmTextInput(const char*) {
    hostCalledAgain();
}

EXPORT void __cdecl qmWinEvent(HWND, UINT message, WPARAM, LPARAM, int*) {
    hostCalledAgain();
    if (message != WM_KEYDOWN)
        return;
#if defined(BROKEN_THROWS)
    throw "key press not handled";
#elif defined(BROKEN_SLOW_EVENT)
    Sleep(3000);
#endif
}

EXPORT void __cdecl qmKeyEvent() {
    hostCalledAgain();
}

EXPORT void __cdecl qmReset(const char* text) {
    if (delegate)
        delegate->reset(text);
}
