// A product library for the host's end-to-end tests. Each test chooses its
// behaviour through environment variables (the host passes its environment
// on), and every call the library receives is written to the debugger
// output as one "T|" line, which the debugger harness collects in order
// with the host's own lines.
//
//   QMTP_CHECK       how qmUpdateSystem answers: "sync" (done at once, the
//                    default), "pump" (done at once, then the messages of
//                    the calling thread are dispatched before it returns, as
//                    a dialog or a COM wait does), "thread" (done 200 ms
//                    later from a thread of its own, which keeps the library
//                    loaded until it ends), "gate=NAME" (as "thread", but
//                    done once the test sets the named event NAME instead of
//                    200 ms later), "refuse" (returns false), "never" (never
//                    done)
//   QMTP_FLAGS       UpdateData flags (decimal), QMTP_URL, QMTP_SRC, QMTP_NAME
//   QMTP_NEWEST_BUILD  the newest build there is: a library of that build
//                    (TEST_PRODUCT_BUILD, 1 unless built otherwise) or a
//                    later one finds no update and answers flags 0
//   QMTP_FULLSCREEN  what qmIsFullScreen answers (default 0)
//   QMTP_CANCLOSE    "0": the loop refuses to close; "throw": it throws
//                    (only the variant built with TEST_PRODUCT_THROWS)
//   QMTP_ON_START    delegate calls after qmStart, separated by ';':
//                    ready, hide, show, fullscreen, framed, quit, stopped,
//                    reset=TEXT
//                    chain=N (while the scene is below N, reset to the next
//                    scene; at N, quit), burst=N (on the first start only,
//                    N threads each ask for a reset at once; the last to
//                    have its request taken records "burst asked N"; qmStop
//                    joins them),
//                    first (the rest only on a start without a scene),
//                    pump (dispatches the calling thread's messages, as a
//                    dialog does), sleep=MS, gate=NAME (waits until the test sets the
//                    named event NAME, at most two minutes: a stop as slow
//                    as the test wants), params (records the scene of the record
//                    that qmInit received, read through its address now),
//                    close (sends WM_CLOSE to the window and waits for the
//                    answer), look (handles the waiting messages, then
//                    records "look visible= caption= sizing= cursor=
//                    place=L,T,R,B" of the window and the cursor), throw (qmStart throws "qmStart failed"; only
//                    the variant built with TEST_PRODUCT_THROWS), crash (an
//                    access violation), heapcrash (the process heap overrun,
//                    then an access violation; both only the variant built
//                    with TEST_PRODUCT_CRASHES),
//                    hold=NAME (dispatches the calling thread's messages until
//                    the test sets the named event NAME: a product call that
//                    pumps for as long as the test wants; records "hold NAME
//                    begins" and "hold NAME ends"), box=TEXT (a message box
//                    owned by the window, until somebody answers it; records
//                    "box TEXT shows" before and "box TEXT answered" after),
//                    crosssend=NAME (sends a message to a window of a thread
//                    of the product's own, which answers once the test sets
//                    NAME: meanwhile the calling thread runs only what other
//                    threads send it; "crosssend NAME begins" and "... ends")
//   QMTP_ON_STOP     the same calls, made in qmStop before productStopped
//   QMTP_ON_KEY      the same calls, made in qmWinEvent for a WM_KEYDOWN while
//                    the product runs; then it records "qmWinEvent returns"
//   QMTP_ON_RESET    "echo" (default): qmReset passes its text to the
//                    delegate's reset; "null": it asks for a reset with a
//                    null text; "ignore": it does not
//   QMTP_DURING_NAME the same calls, made inside the entry point or loop
//                    operation NAME (qmUpdateSystem, qmReset, qmResize,
//                    qmTextInput, canClose, onFocusGained, ...) when the host
//                    calls it, not again inside itself; then "NAME returns".
//                    qmReset then records "qmReset still TEXT", the text it
//                    was handed, read again; qmUpdateSystem runs them after
//                    its check started (or completed)
//
// A call the host makes outside the product's run (before qmStart returned,
// or after qmStop began) records "outside run NAME": the tests look for it.
//
// The launch parameter -qmtp_journal FILE appends every record to FILE as
// well: a host that the updater started again runs under no debugger, and
// its command line, unlike its environment, reaches it through either
// updater. Without that parameter, QMTP_JOURNAL names the file: a link that
// the shell hands to the host carries no test parameter, but the host
// inherits the environment of the program that opened the link.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "qm/loop_delegate.h"
#include "qm/product_library.h"

#define EXPORT extern "C" __declspec(dllexport)

#ifndef TEST_PRODUCT_BUILD
#define TEST_PRODUCT_BUILD 1
#endif

namespace {

std::string journalPath;  // from -qmtp_journal or QMTP_JOURNAL, empty: none

qm::QMLoopDelegate* delegate = nullptr;
std::atomic<bool> running{false};  // from qmStart's return to qmStop's beginning
HWND productWindow = nullptr;
const qm::LaunchParameters* initParameters = nullptr;  // as qmInit received it
int currentScene = -1;

void record(const char* format, ...) {
    char line[2048] = "T|";
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + 2, sizeof line - 3, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
    if (!journalPath.empty()) {
        if (FILE* journal = std::fopen(journalPath.c_str(), "ab")) {
            std::fputs(line + 2, journal);
            std::fclose(journal);
        }
    }
}

std::string setting(const char* name, const char* otherwise = "") {
    char value[1024];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string(otherwise);
}

void takeJournal(const qm::LaunchParameters& parameters) {
    const std::string* path = parameters.findExtra("qmtp_journal");
    journalPath = path ? *path : setting("QMTP_JOURNAL");
}

void during(const char* name);

// Records a call the host may make only while the product runs.
void expectRunning(const char* name) {
    if (!running)
        record("outside run %s", name);
}

class TestLoop : public qm::ProductLoop {
public:
    void onFocusLost() override { expectRunning("onFocusLost"); record("onFocusLost"); }
    void onFocusGained() override {
        expectRunning("onFocusGained");
        record("onFocusGained");
        during("onFocusGained");
    }
    void onRestored() override { expectRunning("onRestored"); record("onRestored"); }
    void onMinimized() override { expectRunning("onMinimized"); record("onMinimized"); }
    void onLowMemory() override { expectRunning("onLowMemory"); record("onLowMemory"); }
    bool canClose() override {
        expectRunning("canClose");
        record("canClose");
        during("canClose");
        const std::string answer = setting("QMTP_CANCLOSE", "1");
#ifdef TEST_PRODUCT_THROWS
        if (answer == "throw")
            throw "canClose failed";
#endif
        return answer != "0";
    }
    bool hasFocus() override { return focused; }
    int onText(const char*, int) override { return 0; }
    int onRecord(const void*) override { return 0; }
    bool focused = false;
};

TestLoop productLoop;

void chain(int last) {
    if (currentScene >= last) {
        delegate->quit(0, 0);
        return;
    }
    const std::string next = "-scene " + std::to_string(currentScene < 0 ? 1 : currentScene + 1);
    delegate->reset(next.c_str());
}

// The threads this library started and has not joined yet. A library built
// with this toolchain must join its std::threads: with the statically linked
// winpthreads, a thread that ends before its creator detaches it can see its
// record handed to a new thread while it still runs, and both threads then
// run (and delete) one std::thread state.
std::mutex threadsMutex;
std::vector<std::thread> productThreads;

void startProductThread(std::thread thread) {
    std::lock_guard<std::mutex> lock(threadsMutex);
    productThreads.push_back(std::move(thread));
}

// In qmStop: nothing of this library runs on after it.
void joinProductThreads() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.swap(productThreads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void burst(int threads) {
    if (currentScene >= 0)
        return;  // only the first start bursts
    qm::QMLoopDelegate* target = delegate;
    static std::atomic<int> asked{0};
    for (int i = 0; i < threads; ++i) {
        startProductThread(std::thread([target, i, threads] {
            const std::string text = "-scene " + std::to_string(100 + i);
            target->reset(text.c_str());
            if (++asked == threads)
                record("burst asked %d", threads);
        }));
    }
}

// Handles and threads of this process, to see that nothing piles up.
void recordResources() {
    DWORD handles = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) {
        // Without a count (Wine), the lowest free handle slot rises as
        // handles pile up.
        HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        handles = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(probe) / 4);
        CloseHandle(probe);
    }
    DWORD threads = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    record("resources scene=%d handles=%lu threads=%lu", currentScene, handles, threads);
}

void waitForGate(const std::string& name) {
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (!gate)
        return;
    WaitForSingleObject(gate, 120000);
    CloseHandle(gate);
}

void dispatchWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// Dispatches the calling thread's messages until the test sets the named
// event, at most two minutes: a dialog or a COM wait inside a call.
void holdPumping(const std::string& name) {
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (!gate)
        return;
    record("hold %s begins", name.c_str());
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (GetTickCount64() < deadline &&
           MsgWaitForMultipleObjects(1, &gate, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0)
        dispatchWaitingMessages();
    CloseHandle(gate);
    record("hold %s ends", name.c_str());
}

void showBox(const std::string& text) {
    record("box %s shows", text.c_str());
    MessageBoxA(productWindow, text.c_str(), "Test product", MB_OK);
    record("box %s answered", text.c_str());
}

// A window of a thread of the product's own, which answers a message once
// the gate named in it is set.
LRESULT CALLBACK gatedAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER)
        waitForGate(reinterpret_cast<const char*>(lParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

void crossSend(const std::string& name) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND answering = nullptr;
    std::thread thread([&] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = gatedAnswer;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QMTestProductAnswer";
        RegisterClassA(&windowClass);
        answering = CreateWindowA("QMTestProductAnswer", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetEvent(ready);
        MSG message;
        while (answering && GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
    });
    WaitForSingleObject(ready, INFINITE);
    record("crosssend %s begins", name.c_str());
    SendMessageA(answering, WM_USER, 0, reinterpret_cast<LPARAM>(name.c_str()));
    record("crosssend %s ends", name.c_str());
    if (answering)
        PostMessageA(answering, WM_QUIT, 0, 0);
    thread.join();
    CloseHandle(ready);
}

// What the delegate's calls did, as this thread sees it once the messages
// they posted are handled: the window's visibility, frame and place, and
// whether the cursor shows (ShowCursor's count, read and put back).
void lookAtTheWindow() {
    dispatchWaitingMessages();
    const int cursorCount = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    const LONG style = GetWindowLongA(productWindow, GWL_STYLE);
    RECT place = {};
    GetWindowRect(productWindow, &place);
    record("look visible=%d caption=%d sizing=%d cursor=%d place=%ld,%ld,%ld,%ld", IsWindowVisible(productWindow) != 0,
           (style & WS_CAPTION) == WS_CAPTION, (style & WS_THICKFRAME) != 0, cursorCount >= 0, place.left, place.top,
           place.right, place.bottom);
}

#ifdef TEST_PRODUCT_CRASHES
// A write to a page that allows no access (under the emulator here page 0
// can be writable, so a null write need not fault).
void writeToNoAccessPage() {
    int* volatile page = static_cast<int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    *page = 1;
}

// Overruns a block of the process heap into the free block after it, over
// that block's header and free-list links, as a buffer overflow does, then
// faults: the next allocation of that size in this process would follow
// the broken links. (An overrun of a block whose neighbour is not the
// test's own can break the system's exception handler list instead, and
// then no handler of the process runs at all.)
void crashWithACorruptHeap() {
    const HANDLE heap = GetProcessHeap();
    constexpr SIZE_T kBlock = 64;
    constexpr SIZE_T kOverrun = 32;
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, kBlock));
    void* neighbour = HeapAlloc(heap, 0, kBlock);
    HeapFree(heap, 0, neighbour);
    std::memset(block, 0xFD, kBlock + kOverrun);
    writeToNoAccessPage();
}
#endif

void runDelegateCalls(const std::string& script) {
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find(';', start);
        if (end == std::string::npos)
            end = script.size();
        const std::string step = script.substr(start, end - start);
        start = end + 1;
        if (step == "first") {
            if (currentScene >= 0)
                return;
            continue;
        }
        record("delegate %s", step.c_str());
        if (step == "ready") delegate->productReady();
        else if (step == "hide") delegate->hideCursor();
        else if (step == "show") delegate->showCursor();
        else if (step == "fullscreen") delegate->setFullScreen(true);
        else if (step == "framed") delegate->setFullScreen(false);
        else if (step == "quit") delegate->quit(0, 0);
        else if (step == "stopped") delegate->productStopped();
        else if (step.compare(0, 6, "reset=") == 0) delegate->reset(step.c_str() + 6);
        else if (step.compare(0, 6, "chain=") == 0) chain(std::atoi(step.c_str() + 6));
        else if (step.compare(0, 6, "burst=") == 0) burst(std::atoi(step.c_str() + 6));
        else if (step.compare(0, 6, "sleep=") == 0) Sleep(static_cast<DWORD>(std::atoi(step.c_str() + 6)));
        else if (step.compare(0, 5, "gate=") == 0) waitForGate(step.substr(5));
        else if (step == "pump") dispatchWaitingMessages();
        else if (step == "look") lookAtTheWindow();
        else if (step == "params") record("params scene=%d", initParameters->scene);
        else if (step == "close") SendMessageA(productWindow, WM_CLOSE, 0, 0);
        else if (step.compare(0, 5, "hold=") == 0) holdPumping(step.substr(5));
        else if (step.compare(0, 4, "box=") == 0) showBox(step.substr(4));
        else if (step.compare(0, 10, "crosssend=") == 0) crossSend(step.substr(10));
#ifdef TEST_PRODUCT_THROWS
        else if (step == "throw") throw "qmStart failed";
#endif
#ifdef TEST_PRODUCT_CRASHES
        else if (step == "crash") writeToNoAccessPage();
        else if (step == "heapcrash") crashWithACorruptHeap();
#endif
    }
}

// The calls the test chose for inside the host's call `name`, once: a pump
// there may bring the same call again, which then runs plainly.
void during(const char* name) {
    static std::vector<std::string> inside;
    const std::string steps = setting((std::string("QMTP_DURING_") + name).c_str());
    if (steps.empty() || std::find(inside.begin(), inside.end(), name) != inside.end())
        return;
    inside.push_back(name);
    const bool wasRunning = running;
    runDelegateCalls(steps);
    inside.erase(std::find(inside.begin(), inside.end(), name));
    // The host stopped the product while this call still ran.
    if (wasRunning && !running)
        record("outside run %s returns", name);
    record("%s returns", name);
}

}  // namespace

#ifndef TEST_PRODUCT_WITHOUT_UPDATE_SYSTEM
namespace {

// Completes an update check from a thread of its own, as a product whose
// check runs in the background; the thread holds the library until it ends.
struct LateCheck {
    QMUpdateCheckDoneFn done;
    int scene;
    std::string gate;  // empty: done 200 ms later
};

DWORD WINAPI completeCheckLater(void* parameter) {
    const LateCheck check = *static_cast<LateCheck*>(parameter);
    delete static_cast<LateCheck*>(parameter);
    if (check.gate.empty())
        Sleep(200);
    else
        waitForGate(check.gate);
    record("checkDone scene=%d", check.scene);
    check.done();
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&completeCheckLater), &self);
    FreeLibraryAndExitThread(self, 0);
}

void startLateCheck(QMUpdateCheckDoneFn done, int scene, const std::string& gate) {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&completeCheckLater), &self);
    HANDLE thread = CreateThread(nullptr, 0, completeCheckLater, new LateCheck{done, scene, gate}, 0, nullptr);
    if (thread)
        CloseHandle(thread);
}

}  // namespace

EXPORT bool __cdecl qmUpdateSystem(qm::LaunchParameters* parameters, HWND window, QMUpdateCheckDoneFn done,
                                   void* application) {
    takeJournal(*parameters);
    record("qmUpdateSystem product=%s window=%d application=%d build=%d", parameters->product.c_str(),
           window != nullptr, application != nullptr, TEST_PRODUCT_BUILD);
    const std::string check = setting("QMTP_CHECK", "sync");
    if (check == "refuse")
        return false;
    if (check == "thread")
        startLateCheck(done, parameters->scene, "");
    else if (check.compare(0, 5, "gate=") == 0)
        startLateCheck(done, parameters->scene, check.substr(5));
    else if (check == "sync" || check == "pump")
        done();
    if (check == "pump")
        dispatchWaitingMessages();
    during("qmUpdateSystem");
    return true;
}
#endif

#ifndef TEST_PRODUCT_WITHOUT_UPDATE_DATA
EXPORT bool __cdecl qmUpdateSystemGetData(qm::UpdateData* data) {
    const unsigned long newest = std::strtoul(setting("QMTP_NEWEST_BUILD", "0").c_str(), nullptr, 0);
    const bool upToDate = newest != 0 && static_cast<unsigned long>(TEST_PRODUCT_BUILD) >= newest;
    data->flags = static_cast<unsigned>(std::strtoul(setting("QMTP_FLAGS", "0").c_str(), nullptr, 0));
    if (upToDate)
        data->flags = 0;
    data->url = setting("QMTP_URL");
    data->src = setting("QMTP_SRC");
    data->productName = setting("QMTP_NAME");
    record("qmUpdateSystemGetData flags=%u", data->flags);
    return true;
}

EXPORT void __cdecl qmUpdateSystemRelease() {
    record("qmUpdateSystemRelease");
}
#endif

EXPORT void __cdecl qmPreInit() {
    record("qmPreInit");
}

EXPORT int __cdecl qmInit(qm::LaunchParameters* p, const qm::HostVersion* v) {
    takeJournal(*p);
    std::string extras;
    for (const auto& extra : p->extras)
        extras += extra.first + "=" + extra.second + ";";
    currentScene = p->scene;
    initParameters = p;
    const qm::PositionTool& t = p->positionTool;
    record("qmInit version=%d.%d.%d.%d product=%s state=%s language=%s client=%s title=%s token=%s scene=%d "
           "visitMode=%d owner=%u notify=%d pt=%d,%d,%d,%s,%.2f,%.2f,%.2f extras=%s",
           v->major, v->minor, v->build, v->revision, p->product.c_str(), p->state.c_str(), p->language.c_str(),
           p->client.c_str(), p->title.c_str(), p->token.c_str(), p->scene, p->visitMode,
           static_cast<unsigned>(reinterpret_cast<UINT_PTR>(p->owner)), t.ownerNotify != nullptr, t.present, t.type,
           t.id, t.path.c_str(), t.position[0], t.position[1], t.position[2], extras.c_str());
    return 0;
}

EXPORT int __cdecl qmIsFullScreen() {
    return std::atoi(setting("QMTP_FULLSCREEN", "0").c_str());
}

EXPORT int __cdecl qmStart(qm::QMLoopDelegate* hostDelegate, int width, int height, HWND window, HWND same,
                           int reserved) {
    delegate = hostDelegate;
    delegate->loop = &productLoop;
    productWindow = window;
    RECT client = {};
    GetClientRect(window, &client);
    record("qmStart size=%dx%d client=%dx%d visible=%d same=%d reserved=%d", width, height,
           static_cast<int>(client.right), static_cast<int>(client.bottom), IsWindowVisible(window) != 0,
           window == same, reserved);
    recordResources();
    runDelegateCalls(setting("QMTP_ON_START"));
    running = true;
    return 0;
}

EXPORT void __cdecl qmStop() {
    running = false;
    record("qmStop");
    joinProductThreads();
    if (!delegate)
        return;
    runDelegateCalls(setting("QMTP_ON_STOP"));
    // The host calls nothing of a product whose stop began: no lock here.
    qm::QMLoopDelegate* stopped = delegate;
    delegate = nullptr;
    stopped->productStopped();
}

#ifndef TEST_PRODUCT_WITHOUT_WINDOW_EVENTS
EXPORT void __cdecl qmResize(int width, int height, int fullScreen) {
    expectRunning("qmResize");
    record("qmResize %dx%d full=%d", width, height, fullScreen);
    during("qmResize");
}

EXPORT void __cdecl qmWinEvent(HWND, UINT message, WPARAM wParam, LPARAM, int* handled) {
    expectRunning("qmWinEvent");
    if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEWHEEL)
        record("qmWinEvent %04x %u handled=%d", message, static_cast<unsigned>(wParam), *handled);
    const std::string onKey = setting("QMTP_ON_KEY");
    if (message == WM_KEYDOWN && running && delegate && !onKey.empty()) {
        runDelegateCalls(onKey);
        if (!running)
            record("outside run qmWinEvent returns");
        record("qmWinEvent returns");
    }
}
#endif

EXPORT void __cdecl qmTextInput(const char* text) {
    expectRunning("qmTextInput");
    std::string hex;
    for (const char* c = text; *c; ++c) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
        hex += byte;
    }
    record("qmTextInput %s", hex.c_str());
    during("qmTextInput");
}

#ifndef TEST_PRODUCT_WITHOUT_KEY_EVENT
EXPORT void __cdecl qmKeyEvent() {
    expectRunning("qmKeyEvent");
    record("qmKeyEvent");
}
#endif

#ifndef TEST_PRODUCT_WITHOUT_RESET
EXPORT void __cdecl qmReset(const char* text) {
    expectRunning("qmReset");
    record("qmReset %s", text);
    if (!setting("QMTP_DURING_qmReset").empty()) {
        during("qmReset");
        record("qmReset still %s", text);
    }
    const std::string onReset = setting("QMTP_ON_RESET", "echo");
    if (onReset == "echo" && delegate)
        delegate->reset(text);
    else if (onReset == "null" && delegate)
        delegate->reset(nullptr);
}
#endif
