/*
 * Keeps a mutex-guarded list of strings, one per product call, in the global productCalls, and
 * binds recording functions into the host's entry points. BoundProduct clears that record, stores
 * the recording functions, makes its own delegate active when given a FakeLoop, and then calls
 * startRunForTest. Its destructor clears the active delegate, calls unbindEntryPoints and calls
 * beginRun(nullptr). GatedStop binds a qmStop that records its thread and blocks on a manual-reset
 * event until release() or destruction. createMainWindowForTest registers the host's window class
 * once and creates a window whose GWLP_USERDATA holds the given value.
 */
#include "product_double.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "main_window_proc.h"
#include "run_lifecycle.h"
#include "qm/owner_protocol.h"

CallRecord productCalls;

namespace {

// The value answerFullScreen returns; shared by all doubles and overwritten by each BoundProduct
// constructor.
int fullScreenAnswer = 0;

// Two lowercase hex digits per byte, so control and non-ASCII bytes stay on one readable line:
// "Ab" gives "4162".
std::string hexOf(const char* text) {
    std::string hex;
    for (const char* c = text; *c; ++c) {
        char byte[4];
        // The cast keeps bytes above 0x7f from printing sign-extended; byte holds two digits and
        // the terminator.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
        hex += byte;
    }
    return hex;
}

void __cdecl recordResize(int width, int height, int fullScreen) {
    productCalls.add("qmResize " + std::to_string(width) + "x" + std::to_string(height) + " " +
                     std::to_string(fullScreen));
}
int __cdecl answerFullScreen() { return fullScreenAnswer; }
void __cdecl recordText(const char* text) { productCalls.add("qmTextInput " + hexOf(text)); }
// The message is padded to four hex digits, so WM_SIZE gives "qmWinEvent 0005 handled=0"; handled
// is read as passed and must not be null.
void __cdecl recordEvent(HWND, UINT message, WPARAM, LPARAM, int* handled) {
    char line[64];
    std::snprintf(line, sizeof line, "qmWinEvent %04x handled=%d", message, *handled);
    productCalls.add(line);
}
void __cdecl recordReset(const char* text) { productCalls.add(std::string("qmReset ") + text); }

}  // namespace

// Every member takes the mutex, because qmStop and window messages may reach the record from
// threads other than the test's.
void CallRecord::add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
}

// Returns a copy taken under the lock, so the caller can inspect it while other threads keep
// adding.
std::vector<std::string> CallRecord::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void CallRecord::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Counts entries equal to the whole string, not prefixes.
size_t CallRecord::count(const std::string& call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
}

BoundProduct::BoundProduct(FakeLoop* loop, int fullScreen) {
    // Cleared first, so a test sees only the calls made after this object is built.
    productCalls.clear();
    fullScreenAnswer = fullScreen;
    entryPoints.qmResize.store(&recordResize);
    entryPoints.qmIsFullScreen.store(&answerFullScreen);
    entryPoints.qmTextInput.store(&recordText);
    entryPoints.qmWinEvent.store(&recordEvent);
    entryPoints.qmReset.store(&recordReset);
    if (loop) {
        // The active delegate points at the member delegate_, so it is valid only while this
        // object lives.
        delegate_.loop = loop;
        activeDelegate.store(&delegate_);
    }
    startRunForTest();
}

BoundProduct::~BoundProduct() {
    // Cleared before delegate_ is destroyed with this object.
    activeDelegate.store(nullptr);
    unbindEntryPoints();
    beginRun(nullptr);  // the next window's product has not started
}

namespace {
// Manual-reset and initially unset: once released it stays set, so any later qmStop returns at
// once.
HANDLE stopMayEnd = nullptr;
std::atomic<DWORD> gatedStopThread{0};
}  // namespace

GatedStop::GatedStop() {
    stopMayEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gatedStopThread = 0;
    // A capture-less lambda converts to a plain function pointer, which is why it reaches its
    // state through globals.
    entryPoints.qmStop.store([] {
        // Stored before waiting, so stopThread() is readable while the stop is still blocked.
        gatedStopThread = GetCurrentThreadId();
        productCalls.add("qmStop");
        WaitForSingleObject(stopMayEnd, INFINITE);
    });
}

GatedStop::~GatedStop() {
    // Released before unbinding and closing the handle, so a thread blocked in qmStop returns
    // before the event is closed.
    release();
    entryPoints.qmStop.store(nullptr);
    CloseHandle(stopMayEnd);
}

void GatedStop::release() {
    SetEvent(stopMayEnd);
}

DWORD GatedStop::stopThread() const {
    return gatedStopThread;
}

HWND createMainWindowForTest(LONG_PTR userData) {
    // Function-local statics register the class once per process; a second RegisterClassExW of the
    // same name would fail.
    static const std::wstring className = qm::windowClassNameFor("tests");
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS | CS_OWNDC;
        windowClass.lpfnWndProc = mainWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className.c_str();
        return RegisterClassExW(&windowClass);
    }();
    (void)registered;
    HWND window = CreateWindowExW(0, className.c_str(), L"test", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set after creation, so messages sent during CreateWindowExW see a user data of 0.
    SetWindowLongPtrA(window, GWLP_USERDATA, userData);
    return window;
}
