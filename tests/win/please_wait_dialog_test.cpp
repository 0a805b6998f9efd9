// The please-wait dialog on its own thread: its windows as the user sees
// them, the bar's painting, and the stop hand-shake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "gdi_scope.h"
#include "log_capture.h"
#include "please_wait_session.h"
#include "preload_table.h"
#include "window_dpi.h"

namespace {

struct LanguageTexts {
    const char* language;
    const char* title;
    const char* text;
};

const LanguageTexts kTexts[] = {
    {"en", "Loading...",
     "Please wait; the application is now launching.\nYour anti-virus software is analyzing the files..."},
    {"es", "Cargando...",
     "Por favor, espera mientras arranca la aplicacion.\nTu anti-virus esta verificando los archivos..."},
};

// The language the test run was started for (the Spanish run sets it).
std::string expectedLanguage() {
    const char* value = std::getenv("QM_EXPECT_LANGUAGE");
    return value && *value ? value : "en";
}

std::string windowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string className(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// A child's rectangle in its parent's client coordinates.
RECT placeInParent(HWND child) {
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

SIZE systemInformationIconSize() {
    ICONINFO info = {};
    if (!GetIconInfo(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_INFORMATION)), &info))
        return {0, 0};
    UniqueGdiObject colour(info.hbmColor);
    UniqueGdiObject mask(info.hbmMask);
    BITMAP bitmap = {};
    if (!colour || !GetObjectA(colour.get(), sizeof bitmap, &bitmap))
        return {0, 0};
    return {bitmap.bmWidth, bitmap.bmHeight};
}

// The host declares itself DPI-aware before it makes any window; so does
// this test program, or the system would hand its windows 100 %.
const bool dpiAwareAsTheHost = SetProcessDPIAware() != FALSE;

class PleaseWaitDialogTest : public ::testing::Test {
protected:
    PleaseWaitDialog& dialog() { return *activeWaitDialog.load(); }
    void SetUp() override { ASSERT_NE(nullptr, activeWaitDialog.load()) << "no dialog up"; }

    PleaseWaitSession session;
};

TEST_F(PleaseWaitDialogTest, ShowsTheTextsOfTheUserLocale) {
    char locale[16] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, locale, sizeof locale);
    ASSERT_EQ(expectedLanguage(), locale) << "the test environment is not in the expected locale";
    const auto texts = std::find_if(std::begin(kTexts), std::end(kTexts),
                                    [&](const LanguageTexts& t) { return expectedLanguage() == t.language; });
    ASSERT_NE(std::end(kTexts), texts);

    HWND window = dialog().window.get();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(kPleaseWaitClassName, className(window));
    EXPECT_EQ(texts->title, windowText(window));
    EXPECT_EQ(texts->text, windowText(dialog().textLabel));
    EXPECT_EQ(window, FindWindowA(kPleaseWaitClassName, texts->title));
}

TEST_F(PleaseWaitDialogTest, IsAVisibleFrameCentredOnThePrimaryScreen) {
    HWND window = dialog().window.get();
    EXPECT_TRUE(IsWindowVisible(window));
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(WS_DLGFRAME, style & WS_DLGFRAME);
    EXPECT_EQ(0, style & WS_CHILD);
    EXPECT_EQ(nullptr, GetParent(window));

    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2, r.left);
    EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, r.top);
}

TEST_F(PleaseWaitDialogTest, ShowsTheSystemsInformationIconBesideItsTextAndBar) {
    PleaseWaitDialog& d = dialog();
    for (HWND child : {d.iconLabel, d.textLabel, d.progressBar}) {
        EXPECT_EQ(0, lstrcmpiA("STATIC", className(child).c_str())) << className(child);
        EXPECT_EQ(d.window.get(), GetParent(child));
        EXPECT_TRUE(IsWindowVisible(child));
    }
    EXPECT_EQ(SS_ICON, GetWindowLongA(d.iconLabel, GWL_STYLE) & SS_TYPEMASK);
    EXPECT_NE(0, SendMessageA(d.iconLabel, STM_GETICON, 0, 0));
    const SIZE systemIcon = systemInformationIconSize();
    ASSERT_GT(systemIcon.cx, 0) << "the system has no information icon to show";
    EXPECT_EQ(systemIcon.cx, d.iconWidth);
    EXPECT_EQ(systemIcon.cy, d.iconHeight);
    const RECT icon = placeInParent(d.iconLabel);
    EXPECT_EQ(d.iconWidth, icon.right - icon.left);
    EXPECT_EQ(d.iconHeight, icon.bottom - icon.top);
}

// Measures `text` as the control draws it: with the control's font, every
// line break a new line.
SIZE measuredWithFontOf(HWND control, const std::string& text) {
    WindowDeviceContext dc(control);
    SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT r = {};
    DrawTextA(dc.get(), text.c_str(), -1, &r, DT_CALCRECT);
    return {r.right - r.left, r.bottom - r.top};
}

// Whatever the scale and wherever the sizes came from: every child inside
// the client area, none over another, the text whole in its label and the
// longest library name whole in the bar (drawn with the label's font).
void expectLaidOutWhole(const PleaseWaitDialog& d) {
    RECT client = {};
    GetClientRect(d.window.get(), &client);
    const HWND children[] = {d.iconLabel, d.textLabel, d.progressBar};
    for (HWND child : children) {
        const RECT place = placeInParent(child);
        RECT inside = {};
        IntersectRect(&inside, &place, &client);
        EXPECT_TRUE(EqualRect(&inside, &place)) << describe(place) << " in " << describe(client);
        for (HWND other : children) {
            const RECT otherPlace = placeInParent(other);
            RECT overlap = {};
            EXPECT_TRUE(other == child || !IntersectRect(&overlap, &place, &otherPlace))
                << describe(place) << " and " << describe(otherPlace);
        }
    }

    const SIZE text = measuredWithFontOf(d.textLabel, windowText(d.textLabel));
    const RECT label = placeInParent(d.textLabel);
    EXPECT_GE(label.right - label.left, text.cx) << describe(label);
    EXPECT_GE(label.bottom - label.top, text.cy) << describe(label);

    SIZE widestName = {};
    for (const PreloadRow* row = preloadTable; row->fileName; ++row) {
        const SIZE name = measuredWithFontOf(d.textLabel, row->fileName);
        widestName.cx = std::max(widestName.cx, name.cx);
        widestName.cy = std::max(widestName.cy, name.cy);
    }
    const RECT bar = placeInParent(d.progressBar);
    EXPECT_GT(bar.right - bar.left - 2, widestName.cx) << describe(bar);
    EXPECT_GT(bar.bottom - bar.top - 2, widestName.cy) << describe(bar);
}

// At any scale (the run at 150 and 200 % sets the system DPI it expects in
// QM_EXPECT_DPI): an 8-point text, an icon of the system's size, a bar of
// the same physical height, nothing overlapping and everything inside.
TEST_F(PleaseWaitDialogTest, IsLaidOutForItsMonitorsDpi) {
    ASSERT_TRUE(dpiAwareAsTheHost);
    PleaseWaitDialog& d = dialog();
    const UINT dpi = dpiForWindow(d.window.get());
    if (const char* expected = std::getenv("QM_EXPECT_DPI")) {
        ASSERT_EQ(static_cast<UINT>(std::atoi(expected)), dpi) << "the prefix is not at the expected DPI";
    }

    WindowDeviceContext dc(d.textLabel);
    SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageA(d.textLabel, WM_GETFONT, 0, 0)));
    ASSERT_TRUE(font);
    TEXTMETRICA metrics = {};
    ASSERT_TRUE(GetTextMetricsA(dc.get(), &metrics));
    const int emHeight = metrics.tmHeight - metrics.tmInternalLeading;
    EXPECT_NEAR(MulDiv(8, static_cast<int>(dpi), 72), emHeight, 1) << "tmHeight " << metrics.tmHeight;

    EXPECT_EQ(GetSystemMetrics(SM_CXICON), d.iconWidth);
    EXPECT_GE(d.iconWidth, MulDiv(32, static_cast<int>(dpi), 96));

    const RECT bar = placeInParent(d.progressBar);
    EXPECT_NEAR(35, MulDiv(bar.bottom - bar.top, 96, static_cast<int>(dpi)), 1) << describe(bar);
    expectLaidOutWhole(d);
}

// The look a showing laid out is kept: the next one at the same DPI takes
// it, and shows the same as one that measured everything itself.
TEST_F(PleaseWaitDialogTest, ALaterShowingIsLaidOutAsTheFirst) {
    session.end();
    keepPleaseWaitLook(nullptr);
    std::vector<std::string> places[2];
    std::shared_ptr<const PleaseWaitLook> keptAfterFirst;
    for (auto& place : places) {
        PleaseWaitSession showing;
        PleaseWaitDialog* d = activeWaitDialog.load();
        ASSERT_NE(nullptr, d);
        expectLaidOutWhole(*d);
        RECT window = {};
        GetWindowRect(d->window.get(), &window);
        place = {describe(window), describe(placeInParent(d->iconLabel)), describe(placeInParent(d->textLabel)),
                 describe(placeInParent(d->progressBar))};
        if (!keptAfterFirst)
            keptAfterFirst = keptPleaseWaitLook();
    }
    ASSERT_NE(nullptr, keptAfterFirst) << "the first showing kept no look";
    EXPECT_EQ(keptAfterFirst, keptPleaseWaitLook()) << "the later showing laid out anew";
    EXPECT_EQ(places[0], places[1]);
}

TEST_F(PleaseWaitDialogTest, EndingTearsTheDialogDownAndEndsItsThread) {
    HWND window = dialog().window.get();
    LogCapture log;
    session.end();
    EXPECT_EQ(nullptr, activeWaitDialog.load());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(log.linesStartingWith("W|PleaseWaitDialog").empty());

    // The next showing reuses the registered class.
    PleaseWaitSession next;
    ASSERT_NE(nullptr, activeWaitDialog.load());
    EXPECT_TRUE(IsWindow(activeWaitDialog.load()->window.get()));
    next.end();
    EXPECT_EQ(nullptr, activeWaitDialog.load());
}

// --- the bar -----------------------------------------------------------------

struct BarCase {
    const char* name;
    int32_t rows;     // range set before loading; 0 leaves the range empty
    int reports;      // libraries reported as loaded
    int32_t value;    // expected value afterwards
};

class PleaseWaitBar : public PleaseWaitDialogTest, public ::testing::WithParamInterface<BarCase> {};

// Repaints the bar on its own thread and returns once it is painted: the
// paint is sent, not left to come when that thread next looks.
void repaint(HWND bar) {
    InvalidateRect(bar, nullptr, FALSE);
    SendMessageA(bar, WM_PAINT, 0, 0);
}

// The bar's width inside its frame.
int insideWidth(HWND bar) {
    RECT r = {};
    GetClientRect(bar, &r);
    return r.right - 2;
}

// How far the filled colour runs from the left inside the frame, along a row
// near the top, clear of the centred text; the bar repainted first.
int filledLength(HWND bar) {
    repaint(bar);
    const COLORREF filledColour = GetSysColor(COLOR_MENUHILIGHT);
    EXPECT_NE(filledColour, GetSysColor(COLOR_BTNFACE));
    WindowDeviceContext dc(bar);
    const int inside = insideWidth(bar);
    int length = 0;
    while (length < inside && GetPixel(dc.get(), 1 + length, 3) == filledColour)
        ++length;
    return length;
}

TEST_P(PleaseWaitBar, FillsItsShareOfTheWidthAndCountsLoadedLibraries) {
    const BarCase& c = GetParam();
    PleaseWaitDialog& d = dialog();
    d.setProgressRange(c.rows);
    for (int i = 0; i < c.reports; ++i)
        d.reportLoaded(("lib" + std::to_string(i) + ".dll").c_str());

    const PleaseWaitProgress state = d.progress();
    EXPECT_EQ(0, state.progressMin);
    EXPECT_EQ(c.rows, state.progressMax);
    EXPECT_EQ(c.value, state.progressValue);
    EXPECT_EQ(c.reports ? "lib" + std::to_string(c.reports - 1) + ".dll" : "", state.progressText);

    const int inside = insideWidth(d.progressBar);
    const int filled = filledLength(d.progressBar);
    if (c.value == 0)
        EXPECT_EQ(0, filled);
    else if (c.value == c.rows)
        EXPECT_EQ(inside, filled);
    else
        EXPECT_NEAR(static_cast<double>(inside) * c.value / c.rows, filled, 1) << "of " << inside;
}

void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PleaseWaitBar,
    ::testing::Values(BarCase{"NoRange", 0, 3, 0}, BarCase{"Empty", 4, 0, 0}, BarCase{"Quarter", 4, 1, 1},
                      BarCase{"ClampedAtTheEnd", 4, 6, 4}, BarCase{"WholeTable", 35, 35, 35},
                      BarCase{"PartOfTable", 35, 12, 12}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// As the loader reports the preload table's libraries one by one, the bar
// grows with each of them and is full after the last.
TEST_F(PleaseWaitDialogTest, TheBarGrowsWithEachLibraryAndEndsFull) {
    PleaseWaitDialog& d = dialog();
    d.setProgressRange(preloadRowCount());
    int before = filledLength(d.progressBar);
    EXPECT_EQ(0, before);
    for (const PreloadRow* row = preloadTable; row->fileName; ++row) {
        d.reportLoaded(row->fileName);
        const int now = filledLength(d.progressBar);
        EXPECT_GT(now, before) << "after " << row->fileName;
        before = now;
    }
    EXPECT_EQ(insideWidth(d.progressBar), before);
}

// Counts the pixels of the bar's middle band that are not the face colour.
int textPixels(HWND bar) {
    RECT r = {};
    GetClientRect(bar, &r);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    WindowDeviceContext dc(bar);
    int count = 0;
    for (int x = r.right / 3; x < r.right * 2 / 3; ++x) {
        for (int y = 2; y < r.bottom - 2; ++y) {
            if (GetPixel(dc.get(), x, y) != face)
                ++count;
        }
    }
    return count;
}

TEST_F(PleaseWaitDialogTest, DrawsTheLastFileNameInTheMiddleOfTheBar) {
    PleaseWaitDialog& d = dialog();
    repaint(d.progressBar);
    EXPECT_EQ(0, textPixels(d.progressBar));
    d.reportLoaded("stageengine.dll");
    repaint(d.progressBar);
    EXPECT_GT(textPixels(d.progressBar), 20);
}

// --- the stop hand-shake -----------------------------------------------------

HANDLE heldEvent = nullptr;
HANDLE releaseEvent = nullptr;

// Runs on the dialog thread when it takes a message: holds it there.
LRESULT CALLBACK holdTheDialogThread(int code, WPARAM wParam, LPARAM lParam) {
    SetEvent(heldEvent);
    WaitForSingleObject(releaseEvent, 10000);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(PleaseWaitSessionTest, ABusyDialogThreadIsLeftToEndOnItsOwn) {
    UniqueKernelHandle held(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueKernelHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    heldEvent = held.get();
    releaseEvent = release.get();
    LogCapture log;
    HWND window = nullptr;
    {
        PleaseWaitSession session;
        PleaseWaitDialog* dialog = activeWaitDialog.load();
        ASSERT_NE(nullptr, dialog);
        window = dialog->window.get();
        const DWORD dialogThread = GetWindowThreadProcessId(window, nullptr);
        HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &holdTheDialogThread, nullptr, dialogThread);
        ASSERT_NE(nullptr, hook);
        PostMessageA(window, WM_NULL, 0, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held.get(), 10000));
        session.end();
        EXPECT_EQ(std::vector<std::string>{"W|PleaseWaitDialog still running (r=258)\n"},
                  log.linesStartingWith("W|PleaseWaitDialog"));
        UnhookWindowsHookEx(hook);
    }
    // The session and its share of the hand-shake are gone; the thread still
    // reads its own share when it is let go.
    SetEvent(release.get());
    for (int i = 0; i < 100 && activeWaitDialog.load(); ++i)
        Sleep(50);
    EXPECT_EQ(nullptr, activeWaitDialog.load());
    for (int i = 0; i < 100 && IsWindow(window); ++i)
        Sleep(50);
    EXPECT_FALSE(IsWindow(window));
}

// --- waking on the other side's signal -----------------------------------------

constexpr DWORD kSafetyNetMs = 10000;

// What the two sides of a scripted showing did, in the order they did it.
class EventOrder {
public:
    void note(const char* event) {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(event);
    }
    void clear() {
        std::lock_guard<std::mutex> hold(lock_);
        events_.clear();
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

EventOrder order;
HANDLE loaderWentOn = nullptr;

// A dialog thread that reports its start and then holds on until the loader
// has gone on: a loader that waited for more than the start would wait here
// until the safety net, and the order would show it.
DWORD WINAPI startThenWatchTheLoader(void* argument) {
    std::unique_ptr<std::shared_ptr<PleaseWaitHandshake>> share(
        static_cast<std::shared_ptr<PleaseWaitHandshake>*>(argument));
    PleaseWaitHandshake& handshake = **share;
    order.note("dialog reports its start");
    handshake.markStarted();
    if (WaitForSingleObject(loaderWentOn, kSafetyNetMs) == WAIT_OBJECT_0)
        order.note("dialog thread saw the loader go on");
    if (WaitForSingleObject(handshake.stopEvent(), kSafetyNetMs) == WAIT_OBJECT_0 && handshake.pleaseWaitStop.load())
        order.note("dialog thread woke for the stop");
    return 0;
}

// Ends without ever reporting a start, as a thread that failed early would.
DWORD WINAPI endWithoutStarting(void*) {
    order.note("dialog thread ended");
    return 0;
}

template <LPTHREAD_START_ROUTINE Entry>
UniqueKernelHandle startScripted(std::shared_ptr<PleaseWaitHandshake> handshake) {
    auto* share = new std::shared_ptr<PleaseWaitHandshake>(std::move(handshake));
    return UniqueKernelHandle(CreateThread(nullptr, 0, Entry, share, 0, nullptr));
}

TEST(PleaseWaitSessionTest, TheLoaderGoesOnTheMomentTheDialogIsUpAndTheDialogGoesOnTheStop) {
    order.clear();
    UniqueKernelHandle wentOn(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    loaderWentOn = wentOn.get();
    LogCapture log;
    PleaseWaitSession session(&startScripted<startThenWatchTheLoader>);
    order.note("loader went on");
    SetEvent(wentOn.get());
    session.end();
    order.note("loader ended the dialog");
    EXPECT_EQ((std::vector<std::string>{"dialog reports its start", "loader went on", "dialog thread saw the loader go on",
                                        "dialog thread woke for the stop", "loader ended the dialog"}),
              order.events());
    EXPECT_TRUE(log.linesStartingWith("W|PleaseWaitDialog").empty());
}

// Runs on a thread of its own, so that a loader that never goes on is seen
// as a missing event rather than a hung test.
DWORD WINAPI loadBehindADialogThatNeverStarts(void*) {
    PleaseWaitSession session(&startScripted<endWithoutStarting>);
    order.note(activeWaitDialog.load() ? "loader went on with a dialog" : "loader went on without a dialog");
    session.end();
    return 0;
}

TEST(PleaseWaitSessionTest, ADialogThreadThatEndsWithoutStartingDoesNotHoldTheLoader) {
    order.clear();
    LogCapture log;
    UniqueKernelHandle loader(CreateThread(nullptr, 0, &loadBehindADialogThatNeverStarts, nullptr, 0, nullptr));
    ASSERT_TRUE(loader);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(loader.get(), kSafetyNetMs)) << "the loader still waits for the start";
    EXPECT_EQ((std::vector<std::string>{"dialog thread ended", "loader went on without a dialog"}), order.events());
    EXPECT_TRUE(log.linesStartingWith("W|PleaseWaitDialog").empty());
}

UniqueKernelHandle noThread(std::shared_ptr<PleaseWaitHandshake>) {
    return UniqueKernelHandle();
}

TEST(PleaseWaitSessionTest, WithoutAThreadThereIsNoDialogAndNoWait) {
    LogCapture log;
    PleaseWaitSession session(&noThread);
    EXPECT_FALSE(session.threadStarted());
    EXPECT_EQ(nullptr, activeWaitDialog.load());
    session.end();
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
