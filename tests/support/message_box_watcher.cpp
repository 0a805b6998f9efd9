/*
 * A background thread polls every 20 ms for visible dialog-class windows of one process. For each
 * box it reads the caption, text, icon, buttons, owner and topmost style, records them under a
 * mutex, and presses OK or the first button by posting WM_COMMAND. A box is read only on the round
 * after it was first seen, and while its icon control shows an icon that matches none of the
 * standard ones, it can be put off for up to kIconReadRounds rounds. Each round the watcher drops
 * the handles of destroyed windows from its answered, seen and icon-count lists.
 */
#include "message_box_watcher.h"

#include <algorithm>
#include <iterator>

#include "screen_pixels.h"

namespace {

// GetDlgItemTextA reads the box's message text from the control with this id.
constexpr int kMessageTextId = 0xFFFF;
constexpr DWORD kPollMs = 20;
// Rounds a box whose icon does not show yet is read again (some 10 s):
// under load it may be painted long after it was made. After them the box
// is recorded with no icon, which fails the test that expects one.
constexpr int kIconReadRounds = 500;

std::string windowText(HWND window) {
    char buffer[4096] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

bool hasClass(HWND window, const char* className) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, className) == 0;
}

struct KnownIcon {
    BoxIcon kind;
    LPCSTR resource;
};

const KnownIcon knownIcons[] = {
    {BoxIcon::Error, IDI_HAND},
    {BoxIcon::Warning, IDI_EXCLAMATION},
    {BoxIcon::Information, IDI_ASTERISK},
    {BoxIcon::Question, IDI_QUESTION},
};

// The icon is drawn at its default size at the top-left over the filled background. The bitmap is
// taken out of the drawing DC before it goes into the DC it is captured from, because a bitmap can
// be selected into only one DC at a time.
std::vector<uint32_t> renderIcon(HICON icon, int width, int height, COLORREF background) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    SelectObject(memory, old);
    DeleteDC(memory);
    HDC drawn = CreateCompatibleDC(screen);
    old = SelectObject(drawn, bitmap);
    std::vector<uint32_t> pixels = capturePixels(drawn, 0, 0, width, height);
    SelectObject(drawn, old);
    DeleteDC(drawn);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Icons of another process are not ours to compare by handle: compare what
// the box shows on the screen with each standard icon drawn here.
BoxIcon iconByPixels(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return BoxIcon::None;
    HDC screen = GetDC(nullptr);
    const std::vector<uint32_t> shown = capturePixels(screen, rect.left, rect.top, width, height);
    ReleaseDC(nullptr, screen);
    const COLORREF background = GetSysColor(COLOR_3DFACE);

    BoxIcon best = BoxIcon::None;
    // For example, a 32x32 control has 1024 pixels, so the best standard icon must differ in fewer
    // than 256 of them. Because the test is strictly less, a tie keeps the icon found earlier.
    size_t bestDifferences = shown.size() / 4;  // more than a quarter off: no match
    for (const KnownIcon& known : knownIcons) {
        const std::vector<uint32_t> drawn = renderIcon(LoadIcon(nullptr, known.resource), width, height, background);
        size_t differences = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            differences += shown[i] != drawn[i];
        if (differences < bestDifferences) {
            bestDifferences = differences;
            best = known.kind;
        }
    }
    return best;
}

// A null control counts as holding no icon.
bool holdsIcon(HWND control) {
    return control && SendMessageA(control, STM_GETICON, 0, 0) != 0;
}

// A handle equal to a standard icon decides at once. Any other handle falls back to comparing
// pixels.
BoxIcon iconOf(HWND control) {
    const HICON icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    if (!icon)
        return BoxIcon::None;
    for (const KnownIcon& known : knownIcons) {
        if (icon == LoadIcon(nullptr, known.resource))
            return known.kind;
    }
    return iconByPixels(control);
}

struct Children {
    HWND iconControl = nullptr;
    std::vector<std::string> buttons;
    std::vector<HWND> buttonWindows;
};

// Buttons are kept in enumeration order. If there are several icon statics, the last one
// enumerated is used.
BOOL CALLBACK collectChild(HWND child, LPARAM param) {
    auto* children = reinterpret_cast<Children*>(param);
    if (hasClass(child, "Button")) {
        children->buttons.push_back(windowText(child));
        children->buttonWindows.push_back(child);
    } else if (hasClass(child, "Static") && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        children->iconControl = child;
    }
    return TRUE;
}

struct Search {
    DWORD processId;
    std::vector<HWND> found;
};

// Hidden dialogs are left out, so a box counts only once it is visible.
BOOL CALLBACK collectBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && hasClass(window, "#32770"))
        search->found.push_back(window);
    return TRUE;
}

}  // namespace

const char* boxIconName(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error: return "error";
    case BoxIcon::Warning: return "warning";
    case BoxIcon::Information: return "information";
    case BoxIcon::Question: return "question";
    default: return "none";
    }
}

// A zero id watches the calling process itself.
MessageBoxWatcher::MessageBoxWatcher(DWORD processId)
    : processId_(processId ? processId : GetCurrentProcessId()),
      thread_([this] { watch(); }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
    stop();
}

// The thread sees the flag after its current round and sleep. A second call does nothing, because
// the joined thread is no longer joinable.
void MessageBoxWatcher::stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::vector<RecordedBox> MessageBoxWatcher::boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

// A count of 0 returns true at once. The lock is released before each sleep so the watcher can add
// records in the meantime.
bool MessageBoxWatcher::waitForBoxes(size_t count, DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (boxes_.size() >= count)
                return true;
        }
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

// This is a fresh enumeration, so a box already answered but still on screen counts as shown.
bool MessageBoxWatcher::anyBoxShown() const {
    Search search{processId_, {}};
    EnumWindows(collectBox, reinterpret_cast<LPARAM>(&search));
    return !search.found.empty();
}

void MessageBoxWatcher::watch() {
    while (!stopping_) {
        answerVisibleBoxes();
        Sleep(kPollMs);
    }
}

void MessageBoxWatcher::answerVisibleBoxes() {
    Search search{processId_, {}};
    EnumWindows(collectBox, reinterpret_cast<LPARAM>(&search));
    for (HWND box : search.found) {
        if (std::find(answered_.begin(), answered_.end(), box) != answered_.end())
            continue;  // already pressed; the box is on its way out
        Children children;
        EnumChildWindows(box, collectChild, reinterpret_cast<LPARAM>(&children));
        if (children.buttonWindows.empty())
            continue;  // still being built
        if (std::find(seen_.begin(), seen_.end(), box) == seen_.end()) {
            seen_.push_back(box);  // read it on the next round, once it is painted
            continue;
        }

        RecordedBox record;
        record.caption = windowText(box);
        char text[8192] = {};
        GetDlgItemTextA(box, kMessageTextId, text, sizeof text);
        record.text = text;
        record.icon = children.iconControl ? iconOf(children.iconControl) : BoxIcon::None;
        // For example, if a box's icon control holds an icon that still reads as none, the box is
        // skipped for 499 rounds. On round 500 it is recorded with no icon.
        if (record.icon == BoxIcon::None && holdsIcon(children.iconControl) &&
            ++iconReads_[box] < kIconReadRounds)
            continue;  // an icon not painted yet
        iconReads_.erase(box);
        record.owner = GetWindow(box, GW_OWNER);
        record.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        record.buttons = children.buttons;

        // A box without an OK button gets its first enumerated button pressed.
        int command = IDOK;
        if (!GetDlgItem(box, IDOK))
            command = GetDlgCtrlID(children.buttonWindows.front());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back(record);
        }
        // The box is marked as answered before the click is posted, so later rounds skip it while
        // it closes.
        answered_.push_back(box);
        // BN_CLICKED with the button's handle as lParam is the notification a real click on that
        // button sends to the box.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, command)));
    }
    // A handle value may be reused by a later box once the old one is gone.
    const auto gone = [](HWND w) { return !IsWindow(w); };
    // The answered and seen lists, and the icon-read counts, are cleared of destroyed windows
    // every round.
    answered_.erase(std::remove_if(answered_.begin(), answered_.end(), gone), answered_.end());
    seen_.erase(std::remove_if(seen_.begin(), seen_.end(), gone), seen_.end());
    for (auto reads = iconReads_.begin(); reads != iconReads_.end();)
        reads = gone(reads->first) ? iconReads_.erase(reads) : std::next(reads);
}
