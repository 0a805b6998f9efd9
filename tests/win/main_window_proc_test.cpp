#include "main_window_proc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "dpi_change.h"
#include "full_screen.h"
#include "log_capture.h"
#include "message_pump.h"
#include "private_messages.h"
#include "product_double.h"
#include "host_state.h"
#include "loop_delegate_host.h"
#include "qm_standalone.h"
#include "run_lifecycle.h"
#include "update_check.h"
#include "window_dpi.h"

namespace {

using Calls = std::vector<std::string>;

class MainWindowProc : public testing::Test {
protected:
    void SetUp() override {
        window = createMainWindowForTest();
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override {
        if (IsWindow(window))
            DestroyWindow(window);
        pumpMessagesFor(20);  // the quit message of WM_DESTROY
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(window, message, wParam, lParam);
    }
    LogCapture log{kDefaultLogMask};
    HWND window = nullptr;
};

TEST_F(MainWindowProc, DraggingTheFrameResizesTheProductOnceAtTheEnd) {
    BoundProduct product;
    send(WM_ENTERSIZEMOVE);
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100));
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 150));
    EXPECT_EQ(Calls{}, productCalls.calls());
    SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);  // sends WM_SIZE too
    productCalls.clear();
    send(WM_EXITSIZEMOVE);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ((Calls{"qmResize " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " 0"}),
              productCalls.calls());
    // Outside a drag every size change goes to the product.
    productCalls.clear();
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
    EXPECT_EQ(Calls{"qmResize 320x240 0"}, productCalls.calls());
}

TEST_F(MainWindowProc, ResizeCarriesTheFullScreenAnswerAndNeedsIt) {
    {
        BoundProduct product(nullptr, 5);
        send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(30, 20));
        EXPECT_EQ(Calls{"qmResize 30x20 1"}, productCalls.calls());
    }
    BoundProduct product;
    entryPoints.qmIsFullScreen.store(nullptr);
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(30, 20));
    EXPECT_EQ(Calls{}, productCalls.calls());
}

TEST_F(MainWindowProc, MinimiseAndRestoreReachTheLoop) {
    FakeLoop loop;
    BoundProduct product(&loop);
    send(WM_SIZE, SIZE_MINIMIZED, 0);
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600));
    EXPECT_EQ((Calls{"onMinimized", "onRestored", "qmResize 300x200 0", "qmResize 800x600 0"}), productCalls.calls());
}

TEST_F(MainWindowProc, AClickGivesTheFocusWhenTheProductHasNone) {
    FakeLoop loop;
    loop.focused = false;
    BoundProduct product(&loop);
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    const Calls calls = productCalls.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("onFocusGained", calls[calls.size() - 2]);
    EXPECT_EQ("qmWinEvent 0201 handled=0", calls.back());
    EXPECT_EQ(window, GetFocus());

    loop.focused = true;
    productCalls.clear();
    send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(Calls{"qmWinEvent 0204 handled=0"}, productCalls.calls());
}

// Every mouse message of the window reaches the product: both presses of a
// double click, the side buttons and the horizontal wheel among them.
TEST_F(MainWindowProc, EveryMouseMessageReachesTheProduct) {
    FakeLoop loop;
    BoundProduct product(&loop);
    const UINT messages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                             WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_XBUTTONDOWN, WM_XBUTTONUP,
                             WM_XBUTTONDBLCLK, WM_MOUSEHWHEEL, WM_MOUSEWHEEL};
    Calls expected;
    for (UINT message : messages) {
        send(message, 0, 0);
        char line[64];
        std::snprintf(line, sizeof line, "qmWinEvent %04x handled=0", message);
        expected.push_back(line);
    }
    EXPECT_EQ(expected, productCalls.calls());
}

// The second press of a double click gives the focus as the first does.
TEST_F(MainWindowProc, ADoubleClickPressGivesTheFocusWhenTheProductHasNone) {
    for (UINT press : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK}) {
        FakeLoop loop;
        loop.focused = false;
        BoundProduct product(&loop);
        SetFocus(nullptr);
        send(press, 0, MAKELPARAM(5, 5));
        const Calls calls = productCalls.calls();
        ASSERT_GE(calls.size(), 2u) << press;
        EXPECT_EQ("onFocusGained", calls[calls.size() - 2]) << press;
        char line[64];
        std::snprintf(line, sizeof line, "qmWinEvent %04x handled=0", press);
        EXPECT_EQ(line, calls.back());
        EXPECT_EQ(window, GetFocus()) << press;
    }
}

// The same through the system's own input: the pointer over the window and
// the buttons pressed as a user would.
TEST_F(MainWindowProc, RealMouseInputReachesTheProduct) {
    FakeLoop loop;
    BoundProduct product(&loop);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    RECT client = {};
    GetClientRect(window, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(window, &centre);
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    ASSERT_TRUE(pumpMessagesUntil([&] { return WindowFromPoint(centre) == window; }, 10000));

    auto mouse = [](DWORD flags, DWORD data) {
        INPUT input = {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        input.mi.mouseData = data;
        return input;
    };
    INPUT inputs[] = {mouse(MOUSEEVENTF_HWHEEL, static_cast<DWORD>(WHEEL_DELTA)),
                      mouse(MOUSEEVENTF_XDOWN, XBUTTON1),
                      mouse(MOUSEEVENTF_XUP, XBUTTON1),
                      mouse(MOUSEEVENTF_LEFTDOWN, 0),
                      mouse(MOUSEEVENTF_LEFTUP, 0),
                      mouse(MOUSEEVENTF_LEFTDOWN, 0),
                      mouse(MOUSEEVENTF_LEFTUP, 0)};
    productCalls.clear();
    ASSERT_EQ(UINT{sizeof inputs / sizeof inputs[0]}, SendInput(sizeof inputs / sizeof inputs[0], inputs, sizeof(INPUT)));
    const Calls expected = {"qmWinEvent 020e handled=0", "qmWinEvent 020b handled=0", "qmWinEvent 020c handled=0",
                            "qmWinEvent 0201 handled=0", "qmWinEvent 0202 handled=0", "qmWinEvent 0203 handled=0",
                            "qmWinEvent 0202 handled=0"};
    auto buttonsAndWheels = [] {
        Calls seen;
        for (const std::string& call : productCalls.calls()) {
            if (call.rfind("qmWinEvent 02", 0) == 0 && call != "qmWinEvent 0200 handled=0")
                seen.push_back(call);
        }
        return seen;
    };
    pumpMessagesUntil([&] { return buttonsAndWheels().size() >= expected.size(); }, 10000);
    EXPECT_EQ(expected, buttonsAndWheels());
}

// --- another monitor's DPI -----------------------------------------------------

std::string describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

RECT windowRect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// The product's qmResize calls; the window's own position change goes to
// qmWinEvent as ever.
Calls resizes() {
    Calls found;
    for (const std::string& call : productCalls.calls()) {
        if (call.rfind("qmResize ", 0) == 0)
            found.push_back(call);
    }
    return found;
}

std::string resizeToClientOf(HWND window, int fullScreen) {
    RECT client = {};
    GetClientRect(window, &client);
    return "qmResize " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " " +
           std::to_string(fullScreen);
}

TEST_F(MainWindowProc, ADpiChangeTakesTheSuggestedPlaceAndResizesTheProductOnce) {
    BoundProduct product;
    const RECT before = windowRect(window);
    RECT suggested = {before.left + 30, before.top + 20, before.left + 30 + 612, before.top + 20 + 465};
    EXPECT_EQ(0, send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)));
    EXPECT_EQ(describe(suggested), describe(windowRect(window)));
    EXPECT_EQ(Calls{resizeToClientOf(window, 0)}, resizes());
}

TEST_F(MainWindowProc, ADpiChangeInFullScreenCoversTheMonitorUnderTheSuggestedPlace) {
    BoundProduct product(nullptr, 1);
    FramedPlace place;
    unsigned int width = 0, height = 0;
    switchFullScreen(place, window, true, width, height);
    ASSERT_TRUE(isFullScreen(window));
    const RECT monitor = windowRect(window);
    productCalls.clear();

    RECT suggested = {monitor.left + 100, monitor.top + 100, monitor.left + 500, monitor.top + 400};
    send(WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(isFullScreen(window));
    EXPECT_EQ(describe(wholeMonitorAt(suggested)), describe(windowRect(window)));
    EXPECT_EQ(describe(monitor), describe(windowRect(window)));
    EXPECT_EQ(Calls{resizeToClientOf(window, 1)}, resizes());
}

// The window's new place lies on a monitor of yet another DPI, which sends a
// change of its own while the first is applied: it is left alone.
HWND windowOfTheNestedChange = nullptr;
RECT nestedSuggestion = {};
std::atomic<int> nestedChangesSent{0};

void __cdecl sendANestedDpiChange(HWND, UINT message, WPARAM, LPARAM, int*) {
    if (message != WM_WINDOWPOSCHANGED || nestedChangesSent.load() > 0)
        return;
    ++nestedChangesSent;
    SendMessageW(windowOfTheNestedChange, WM_DPICHANGED, MAKEWPARAM(96, 96),
                 reinterpret_cast<LPARAM>(&nestedSuggestion));
}

TEST_F(MainWindowProc, ADpiChangeDuringADpiChangeIsLeftAlone) {
    BoundProduct product;
    entryPoints.qmWinEvent.store(&sendANestedDpiChange);
    windowOfTheNestedChange = window;
    nestedChangesSent = 0;
    const RECT before = windowRect(window);
    nestedSuggestion = {before.left, before.top, before.left + 300, before.top + 200};
    RECT suggested = {before.left + 40, before.top + 40, before.left + 640, before.top + 500};
    send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(1, nestedChangesSent.load());
    EXPECT_EQ(describe(suggested), describe(windowRect(window)));
    EXPECT_EQ(Calls{resizeToClientOf(window, 0)}, resizes());

    // Once done, the next change is taken again.
    productCalls.clear();
    send(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&nestedSuggestion));
    EXPECT_EQ(describe(nestedSuggestion), describe(windowRect(window)));
    EXPECT_EQ(Calls{resizeToClientOf(window, 0)}, resizes());
}

// During a drag onto another monitor the product is resized once, when the
// drag ends.
TEST_F(MainWindowProc, ADpiChangeDuringADragResizesTheProductAtTheEnd) {
    BoundProduct product;
    const RECT before = windowRect(window);
    RECT suggested = {before.left, before.top, before.left + 700, before.top + 520};
    send(WM_ENTERSIZEMOVE);
    send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(Calls{}, resizes());
    send(WM_EXITSIZEMOVE);
    EXPECT_EQ(Calls{resizeToClientOf(window, 0)}, resizes());
}

// The client keeps its size in pixels: only the frame changes with the DPI.
TEST_F(MainWindowProc, TheScaledSizeForANewDpiKeepsTheClientSize) {
    const UINT dpi = dpiForWindow(window);
    SIZE same = {500, 400};
    ASSERT_EQ(TRUE, send(kGetDpiScaledSizeMessage, dpi, reinterpret_cast<LPARAM>(&same)));
    EXPECT_EQ(500, same.cx);
    EXPECT_EQ(400, same.cy);
    SIZE larger = {500, 400};
    ASSERT_EQ(TRUE, send(kGetDpiScaledSizeMessage, 2 * dpi, reinterpret_cast<LPARAM>(&larger)));
    EXPECT_GT(larger.cy, 400);  // at least the caption grows
    EXPECT_GE(larger.cx, 500);
    EXPECT_LT(larger.cy, 2 * 400);  // the client does not
}

TEST_F(MainWindowProc, FocusChangesAskTheLoop) {
    FakeLoop loop;
    BoundProduct product(&loop);
    send(WM_SETFOCUS);
    send(WM_KILLFOCUS);
    loop.focused = false;
    send(WM_KILLFOCUS);
    EXPECT_EQ((Calls{"onFocusGained", "onFocusLost"}), productCalls.calls());
}

// Posted WM_CHAR messages, dispatched as the main loop does: one text per
// character, the two halves of a surrogate pair joined into one, and a lone
// half as one replacement character.
TEST_F(MainWindowProc, TypedCharactersGoOutWholeAsUtf8) {
    BoundProduct product;
    const WPARAM units[] = {'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDE00, 0xD83D, 'b'};
    for (WPARAM unit : units)
        ASSERT_TRUE(PostMessageW(window, WM_CHAR, unit, 1));
    ASSERT_TRUE(pumpMessagesUntil([] { return productCalls.calls().size() >= 7; }, 10000));
    EXPECT_EQ((Calls{"qmTextInput 61", "qmTextInput c3a9", "qmTextInput e282ac",
                     "qmTextInput f09f9880",  // U+1F600, an emoji, in one call
                     "qmTextInput efbfbd",    // a low half with no high one before it
                     "qmTextInput efbfbd",    // a high half followed by no low one
                     "qmTextInput 62"}),
              productCalls.calls());
}

// An emoji typed through the system's own input (as an input method or the
// touch keyboard sends it: one UTF-16 unit per key press), translated by the
// message loop into two WM_CHAR messages, reaches the product once.
TEST_F(MainWindowProc, ATypedEmojiReachesTheProductAsOneCharacter) {
    BoundProduct product;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    ASSERT_TRUE(pumpMessagesUntil([&] { return GetFocus() == window; }, 10000));
    auto key = [](WCHAR unit, DWORD up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = unit;
        input.ki.dwFlags = KEYEVENTF_UNICODE | up;
        return input;
    };
    INPUT inputs[] = {key(0xD83D, 0), key(0xD83D, KEYEVENTF_KEYUP), key(0xDE00, 0), key(0xDE00, KEYEVENTF_KEYUP)};
    productCalls.clear();
    ASSERT_EQ(4u, SendInput(4, inputs, sizeof(INPUT)));
    auto texts = [] {
        Calls found;
        for (const std::string& call : productCalls.calls()) {
            if (call.rfind("qmTextInput ", 0) == 0)
                found.push_back(call);
        }
        return found;
    };
    pumpMessagesUntil([&] { return !texts().empty(); }, 10000);
    EXPECT_EQ(Calls{"qmTextInput f09f9880"}, texts());
}

TEST_F(MainWindowProc, ExceptionsOfTheProductAreContained) {
    BoundProduct product;
    entryPoints.qmWinEvent.store([](HWND, UINT, WPARAM, LPARAM, int*) { throw "qmWinEvent not implemented"; });
    entryPoints.qmTextInput.store([](const char*) { throw std::runtime_error("boom"); });
    send(WM_KEYDOWN, 'A', 0);
    send(WM_CHAR, 'A', 0);
    EXPECT_EQ((std::vector<std::string>{"E|Exception from the product library: qmWinEvent not implemented\n",
                                        "E|Exception from the product library: unknown exception\n"}),
              log.lines());
}

TEST_F(MainWindowProc, EraseFillsBlackUntilTheProductRuns) {
    QMStandAlone application(GetModuleHandleW(nullptr), L"test");
    application.backgroundBrush.reset(CreateSolidBrush(RGB(0, 0, 0)));
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&application));
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, 400, 300};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    EXPECT_EQ(0, send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory)));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(memory, 10, 10));

    FakeLoop loop;
    BoundProduct product(&loop);
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(0, send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory)));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(memory, 10, 10));

    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

TEST_F(MainWindowProc, CloseRefusedByTheProductKeepsTheWindow) {
    FakeLoop loop;
    loop.closable = false;
    BoundProduct product(&loop);
    entryPoints.qmStop.store([] { productCalls.add("qmStop"); });
    EXPECT_EQ(0, send(WM_CLOSE));
    pumpMessagesFor(100);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(Calls{"canClose"}, productCalls.calls());
}

// Before the product runs there is nothing to ask or stop, but the library
// loaded for the update check may still be in use: the close waits for the
// check's completion, releases it, and only then the window goes.
TEST_F(MainWindowProc, ACloseDuringTheUpdateCheckWaitsForItsCompletion) {
    QMStandAlone application(GetModuleHandleW(nullptr), L"test");
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&application));
    mainWindow.store(window);
    const QMUpdateCheckDoneFn checkDone = expectUpdateCheckDone();
    awaitUpdateCheck();
    LogCapture info(kLogInfo);
    send(WM_CLOSE);
    pumpMessagesFor(50);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(Calls{"I|Close accepted: it follows when the update check is done\n"}, info.lines());
    checkDone();
    EXPECT_TRUE(pumpMessagesUntil([&] { return !IsWindow(window); }, 5000));
    mainWindow.store(nullptr);
}

// Window events reach the product only after its qmStart returned and
// before its stop began, whatever else is bound.
TEST_F(MainWindowProc, NothingReachesTheProductBeforeItsStart) {
    FakeLoop loop;
    loop.focused = false;
    BoundProduct product(&loop);
    beginRun(window);  // back before the start: bound and active, but not started
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    SetWindowPos(window, nullptr, 0, 0, 420, 320, SWP_NOMOVE | SWP_NOZORDER);  // WM_WINDOWPOSCHANGED
    send(WM_SETFOCUS);
    send(WM_KILLFOCUS);
    send(WM_KEYDOWN, 'A', 0);
    send(WM_CHAR, 'a');
    send(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    send(WM_EXITSIZEMOVE);
    EXPECT_EQ(Calls{}, productCalls.calls());
    // The same event once the product has started.
    startRunForTest();
    send(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(Calls{"qmWinEvent 0100 handled=0"}, productCalls.calls());
}

TEST_F(MainWindowProc, NothingReachesAStoppingProduct) {
    FakeLoop loop;
    BoundProduct product(&loop);
    GatedStop stop;
    send(WM_KEYDOWN, 'A', 0);
    send(WM_CLOSE);
    EXPECT_TRUE(pumpMessagesUntil([] { return productCalls.count("qmStop") == 1; }, 5000));
    send(WM_KEYDOWN, 'B', 0);
    send(WM_CHAR, 'b');
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    send(WM_SETFOCUS);
    send(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    send(WM_CLOSE);
    stop.release();
    // The window's own end (WM_WINDOWPOSCHANGED and the rest) reaches nothing either.
    EXPECT_TRUE(pumpMessagesUntil([&] { return !IsWindow(window); }, 5000));
    EXPECT_EQ((Calls{"qmWinEvent 0100 handled=0", "canClose", "qmStop"}), productCalls.calls());
}

// Only the delegate of the running product counts: a late call of an
// earlier start's delegate neither resets, closes nor clears anything.
TEST_F(MainWindowProc, DelegatesOfEarlierStartsArePassedBy) {
    FakeLoop loop;
    BoundProduct product;
    mainWindow.store(window);
    QMLoopDelegateWin32* earlier = QMLoopDelegateWin32::create(loopDelegateHost());
    QMLoopDelegateWin32* running = QMLoopDelegateWin32::create(loopDelegateHost());
    running->loop = &loop;
    activeDelegate.store(running);
    earlier->reset("-scene 1");
    earlier->quit(0, 0);
    earlier->productStopped();
    pumpMessagesFor(100);
    EXPECT_EQ(running, activeDelegate.load());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ((Calls{"W|Ignored a reset asked for by a product that no longer runs\n",
                     "W|Ignored a quit asked for by a product that no longer runs\n"}),
              log.lines());
    EXPECT_EQ(Calls{}, productCalls.calls());
    // The running product's own quit is asked and carried out.
    running->quit(0, 0);
    EXPECT_TRUE(pumpMessagesUntil([&] { return !IsWindow(window); }, 5000));
    EXPECT_EQ(Calls{"canClose"}, productCalls.calls());
    mainWindow.store(nullptr);
}

TEST_F(MainWindowProc, CloseStopsTheProductOnAWorkerBeforeTheWindowGoes) {
    FakeLoop loop;
    BoundProduct product(&loop);
    GatedStop stop;
    EXPECT_EQ(0, send(WM_CLOSE));
    // A second request while the first is under way starts nothing.
    EXPECT_EQ(0, send(WM_CLOSE));
    ASSERT_TRUE(pumpMessagesUntil([] { return productCalls.count("qmStop") == 1; }, 5000));
    // The stop cannot end until released: the window outlives everything the
    // main thread has to do meanwhile.
    pumpPendingMessages();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(GetCurrentThreadId(), stop.stopThread());
    stop.release();
    EXPECT_TRUE(pumpMessagesUntil([&] { return !IsWindow(window); }, 5000));
    EXPECT_EQ(1u, productCalls.count("qmStop"));
}

// The delegate is active before qmStart, which sets its loop: until then
// the window's events and a close reach no loop.
TEST_F(MainWindowProc, ADelegateWhoseLoopIsNotSetYetIsPassedBy) {
    BoundProduct product;
    FakeDelegate starting;
    starting.loop = nullptr;
    activeDelegate.store(&starting);
    send(WM_SETFOCUS);
    send(WM_KILLFOCUS);
    send(WM_SIZE, SIZE_MINIMIZED, 0);
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
    send(WM_LBUTTONDOWN, 0, 0);
    send(WM_CLOSE);  // nothing to ask, and no qmStop: the window goes
    EXPECT_TRUE(pumpMessagesUntil([&] { return !IsWindow(window); }, 5000));
    activeDelegate.store(nullptr);
    EXPECT_EQ((Calls{"qmResize 400x300 0", "qmWinEvent 0201 handled=0"}), productCalls.calls());
}

// Any process may post the window's private messages and timers, with any
// values: none of them carries what the run acts on, so none changes it.
TEST_F(MainWindowProc, ForgedPrivateMessagesAreIgnored) {
    FakeLoop loop;
    BoundProduct product(&loop);
    GatedStop stop;
    POINT notOurs = {1, 2};
    for (WPARAM code : {WPARAM{0x1234}, WPARAM{0x4321}, WPARAM{0x4322}, WPARAM{0x4323}, WPARAM{0x4324},
                        WPARAM{0x4325}}) {
        for (LPARAM value : {LPARAM{0}, LPARAM{1}, LPARAM{2}, reinterpret_cast<LPARAM>(&notOurs),
                             reinterpret_cast<LPARAM>(&loop), LPARAM{0x12345678}})
            send(kPrivateMessage, code, value);
    }
    send(WM_TIMER, kCheckWaitTimer, 0);
    send(kShowCursorMessage, reinterpret_cast<WPARAM>(&notOurs));
    send(kShowCursorMessage, 0x12345678);
    pumpMessagesFor(50);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(productMayBeCalled());
    EXPECT_TRUE(productCalls.calls().empty());
    EXPECT_EQ(2u, log.lines().size());
    for (const std::string& line : log.lines())
        EXPECT_EQ("W|Ignored a cursor position that this process did not save", line.substr(0, 58)) << line;
}

}  // namespace
