/*
 * Runs the product's view. The constructor builds the scene and places the camera from the launch
 * parameters, and start stores the delegate and window and launches renderLoop on its own thread
 * before reporting productReady. Input arrives through windowEvent, textInput, setFocus, resize
 * and dropCaches on the caller's thread. These change camera_, overlay_, the size and the pick and
 * drop requests under mutex_. Each frame the render thread copies them under the same lock and
 * draws from the copies. stop, or else the destructor, sets stopping_ and joins the thread, and
 * stop reports productStopped only after the thread has ended.
 */
#include "viewer.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/window_dpi.h"
#include "frame_target.h"
#include "rasteriser.h"
#include "render_scale.h"
#include "text_encoding.h"

namespace qo {
namespace {

// The visitMode value that starts the camera walking rather than orbiting.
constexpr int kWalkVisitMode = 2;
constexpr DWORD kPausedPollMs = 100;
// Even a frame that used its whole budget leaves the processor a moment to
// the window's own thread.
constexpr DWORD kMinRestMs = 5;
constexpr int kDragThreshold = 3;  // pixels before a press counts as a drag, at 100 %
constexpr float kSideWheelTurn = 20;  // a notch of the side wheel turns as a drag of this many pixels
constexpr LPARAM kKeyWasDown = 1 << 30;  // auto-repeat: one reset per press
constexpr float kSpinPerSecond = 0.8f;
constexpr uint32_t kSkyColour = 0x6080B0;

// Goes through UTF-16: widened from the ANSI code page, then narrowed to UTF-8.
std::string ansiToUtf8(const std::string& text) {
    return narrow(widen(text, CP_ACP), CP_UTF8);
}

// One debug line each time the drawing size changes: what a slow machine
// settled on shows in any debug output viewer.
void logRenderSize(int width, int height, const BackBufferSize& back) {
    // For a 1280x720 client drawn into a 640x360 buffer with 2 samples per axis, this writes
    // "qo|render client=1280x720 back=640x360 samples=2x2".
    const std::string line = "qo|render client=" + std::to_string(width) + "x" + std::to_string(height) +
                             " back=" + std::to_string(back.width) + "x" + std::to_string(back.height) +
                             " samples=" + std::to_string(back.samplesPerAxis) + "x" +
                             std::to_string(back.samplesPerAxis) + "\n";
    OutputDebugStringA(line.c_str());
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The camera comes from the first case that holds. With the position tool present, it gets the
// tool's position, its yaw and pitch and the overview distance, in walk or orbit mode. With walk
// mode alone, it starts at the scene's walk start. Otherwise it gets the overview camera for the
// scene's radius. scale_ is set only when the tool is present.
Viewer::Viewer(const qm::LaunchParameters& p) : scene_(buildScene(p.scene)) {
    const qm::PositionTool& tool = p.positionTool;
    const bool walk = p.visitMode == kWalkVisitMode;
    ownerNotify_ = tool.ownerNotify;
    const std::string* scale = p.findExtra("qo_scale");
    // The extra parameter qo_scale=full fixes the back buffer at full scale and turns off the
    // adaptive scale controller for the whole run.
    fullScaleOnly_ = scale && *scale == "full";
    if (tool.present) {
        scale_ = {tool.scale[0], tool.scale[1], tool.scale[2]};
        camera_.place({tool.position[0], tool.position[1], tool.position[2]}, tool.rotation[1], tool.rotation[0],
                      overviewDistance(scene_.radius), walk);
    } else if (walk) {
        camera_.place(scene_.walkStart, 0, -10, 1, true);
    } else {
        camera_ = overviewCamera(scene_.radius);
    }
    overlay_.language = p.language;
    // Launch parameters arrive in the ANSI code page; the overlay holds UTF-8.
    overlay_.title = ansiToUtf8(p.title);
    overlay_.token = ansiToUtf8(p.token);
    overlay_.sceneName = scene_.name;
    overlay_.walking = walk;
}

// Joins the render thread when stop was never called, so the thread never outlives the members it
// reads.
Viewer::~Viewer() {
    stopping_ = true;
    if (renderThread_.joinable())
        renderThread_.join();
}

// The size is stored under the lock because the render thread reads it. delegate_ and window_ are
// set before the thread starts, so the thread sees them, and the thread runs before the host hears
// productReady.
void Viewer::start(qm::QMLoopDelegate* delegate, HWND window, int width, int height) {
    delegate_ = delegate;
    window_ = window;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        width_ = width;
        height_ = height;
    }
    renderThread_ = std::thread([this] { renderLoop(); });
    delegate_->productReady();
}

// The join comes first, so no frame is drawn after productStopped. A cursor hidden by a drag in
// progress is shown again before the product reports stopped.
void Viewer::stop() {
    stopping_ = true;
    if (renderThread_.joinable())
        renderThread_.join();
    if (dragging_ && delegate_)
        delegate_->showCursor();
    if (delegate_)
        delegate_->productStopped();
}

void Viewer::resize(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = width;
    height_ = height;
}

// Losing focus pauses the overlay, and renderLoop then draws one paused frame and polls. The flag
// is written outside the lock.
void Viewer::setFocus(bool focused) {
    focused_ = focused;
    std::lock_guard<std::mutex> lock(mutex_);
    overlay_.paused = !focused;
}

// The release of the buffers is left to the render thread, which owns the target and rasteriser;
// the request is taken at its next frame.
void Viewer::dropCaches() {
    std::lock_guard<std::mutex> lock(mutex_);
    dropRequested_ = true;
}

// The input is read for at most 8 bytes.
void Viewer::textInput(const char* utf8) {
    if (!utf8)
        return;
    const size_t length = strnlen(utf8, 8);
    std::lock_guard<std::mutex> lock(mutex_);
    if (length == 1 && utf8[0] == '\b') {
        // Back over one character, continuation bytes included.
        while (!overlay_.typed.empty() && (static_cast<unsigned char>(overlay_.typed.back()) & 0xC0) == 0x80)
            overlay_.typed.pop_back();
        // The loop above drops continuation bytes; this removes the lead byte, so a two-byte "é"
        // goes in one backspace.
        if (!overlay_.typed.empty())
            overlay_.typed.pop_back();
        return;
    }
    // Empty input and control characters other than backspace leave the text unchanged.
    if (length == 0 || static_cast<unsigned char>(utf8[0]) < ' ')
        return;
    overlay_.typed.append(utf8, length);
    constexpr size_t kMaxTyped = 60;
    // The oldest bytes are dropped to keep 60. Example: 59 ASCII bytes plus "é" make 61, so cut
    // starts at 1; a multi-byte character there moves it past its continuation bytes, removing
    // that character whole.
    if (overlay_.typed.size() > kMaxTyped) {
        // Cut at a character boundary, not inside a UTF-8 sequence.
        size_t cut = overlay_.typed.size() - kMaxTyped;
        while (cut < overlay_.typed.size() && (static_cast<unsigned char>(overlay_.typed[cut]) & 0xC0) == 0x80)
            ++cut;
        overlay_.typed.erase(0, cut);
    }
}

void Viewer::windowEvent(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    // Input before start, while there is no delegate, is dropped.
    if (!delegate_)
        return;
    switch (message) {
    case WM_KEYDOWN: onKey(wParam, (lParam & kKeyWasDown) != 0); break;
    case WM_LBUTTONDOWN: onButton(true, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); break;
    case WM_LBUTTONUP: onButton(false, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); break;
    case WM_MOUSEMOVE: onMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); break;
    case WM_MOUSEWHEEL: {
        std::lock_guard<std::mutex> lock(mutex_);
        // One notch is 120 units, so a notch forward zooms by 1 and a notch back by -1.
        camera_.zoom(static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA);
        break;
    }
    case WM_MOUSEHWHEEL: {
        // A tilt to the right turns the view to the right, as a drag would.
        std::lock_guard<std::mutex> lock(mutex_);
        // One notch to the right turns the camera as a 20-pixel drag to the right would.
        camera_.turn(kSideWheelTurn * static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA, 0);
        break;
    }
    default: break;
    }
}

void Viewer::resetTo(const char* text) {
    if (delegate_)
        delegate_->reset(text);
}

// A held key's auto-repeats are ignored. Digit keys reset the product to that scene: the 3 key
// sends "-scene 3".
void Viewer::onKey(WPARAM key, bool repeated) {
    if (repeated)
        return;
    // Delegate calls may come straight back (a resize, a stop): no lock here.
    if (key == VK_ESCAPE) {
        delegate_->quit(0, 0);
    } else if (key == VK_F11) {
        fullScreen_ = !fullScreen_;
        delegate_->setFullScreen(fullScreen_);
    } else if (key >= '0' && key <= '9') {
        const std::string text = "-scene " + std::to_string(static_cast<int>(key - '0'));
        delegate_->reset(text.c_str());
    }
}

// Capture keeps mouse moves and the release coming while the button is down outside the window. A
// release that ends a drag only shows the cursor again; a release without a drag queues a pick at
// that point for the render thread.
void Viewer::onButton(bool down, int x, int y) {
    if (down) {
        buttonDown_ = true;
        dragging_ = false;
        lastMouse_ = {x, y};
        SetCapture(window_);
        return;
    }
    if (!buttonDown_)
        return;
    buttonDown_ = false;
    ReleaseCapture();
    if (dragging_) {
        dragging_ = false;
        delegate_->showCursor();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pickPending_ = true;
    pickAt_ = {x, y};
}

void Viewer::onMove(int x, int y) {
    if (!buttonDown_)
        return;
    const int dx = x - lastMouse_.x, dy = y - lastMouse_.y;
    // A press becomes a drag only once either axis has moved by the threshold, 3 pixels at 100 %
    // and scaled for the window's DPI. The cursor is hidden when the drag begins.
    if (!dragging_) {
        const int threshold = scaledForDpi(kDragThreshold, dpiForWindow(window_));
        if (std::abs(dx) < threshold && std::abs(dy) < threshold)
            return;
        dragging_ = true;
        delegate_->hideCursor();
    }
    lastMouse_ = {x, y};
    std::lock_guard<std::mutex> lock(mutex_);
    // Screen y grows downward, so dy is negated: moving up gives a positive pitch turn.
    camera_.turn(static_cast<float>(dx), static_cast<float>(-dy));
}

// Any exception ends the loop, and with it all drawing.
void Viewer::renderLoop() {
    try {
        FrameTarget target;
        Rasteriser rasteriser;
        OverlayPainter overlayPainter;
        ScaleController scaleController;
        BackBufferSize logged;
        int loggedWidth = 0, loggedHeight = 0;
        float spin = 0;
        DWORD lastTick = GetTickCount();
        bool pausedFrameShown = false;
        while (!stopping_) {
            const DWORD now = GetTickCount();
            const float seconds = static_cast<float>(now - lastTick) / 1000.0f;
            lastTick = now;
            // When unfocused, one frame is drawn with the paused overlay, then the loop only
            // sleeps and polls until focus returns.
            if (!focused_ && pausedFrameShown) {
                Sleep(kPausedPollMs);
                continue;
            }
            Camera camera;
            OverlayState overlay;
            int width, height;
            bool pick, drop;
            POINT pickAt;
            {
                // Everything the frame needs is copied under the lock, so drawing runs without
                // holding it. The exchanges consume each pick and drop request exactly once.
                std::lock_guard<std::mutex> lock(mutex_);
                camera = camera_;
                overlay = overlay_;
                width = width_;
                height = height_;
                pick = std::exchange(pickPending_, false);
                pickAt = pickAt_;
                drop = std::exchange(dropRequested_, false);
            }
            const auto frameStart = std::chrono::steady_clock::now();
            if (drop) {
                target.release();
                rasteriser.dropBuffers();
            }
            scaleController.fitClient(width, height);
            const BackBufferSize back =
                fullScaleOnly_ ? backBufferSize(width, height, kFullScale) : scaleController.backBuffer();
            // A target that cannot be fitted, such as for a zero-size client, skips the frame and
            // retries after the poll delay.
            if (!target.fit(window_, width, height, back.width, back.height)) {
                Sleep(kPausedPollMs);
                continue;
            }
            // The size is logged only when the back buffer or client size differs from the last
            // one logged.
            if (back != logged || width != loggedWidth || height != loggedHeight) {
                logRenderSize(width, height, back);
                logged = back;
                loggedWidth = width;
                loggedHeight = height;
            }
            rasteriser.bind(target.pixels(), target.backWidth(), target.backHeight(), back.samplesPerAxis);
            // Spin advances by elapsed seconds only while focused, so a paused scene holds still.
            if (scene_.spins && focused_)
                spin += kSpinPerSecond * seconds;
            rasteriser.clear(kSkyColour);
            // The click in the back buffer's pixels.
            const Pixel pickPixel = {pickAt.x * target.backWidth() / target.width(),
                                     pickAt.y * target.backHeight() / target.height()};
            // The pick pixel maps client coordinates into the back buffer. With an 800-pixel-wide
            // client and a 400-pixel buffer, a click at x 600 tests x 300.
            const int object = rasteriser.draw(scene_, camera, scale_, spin, pick ? &pickPixel : nullptr);
            rasteriser.resolve();
            const double drawMs = millisecondsSince(frameStart);
            // The name goes into the shared overlay and into this frame's copy, so it shows in
            // this very frame.
            if (pick && object != kNoObject) {
                const std::string& name = scene_.objectNames[static_cast<size_t>(object)];
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    overlay_.picked = overlay.picked = name;
                }
                // The record is value-initialised, and strncpy copies at most size minus one
                // bytes, so the name keeps a zero last byte.
                PickRecord record = {{'Q', 'O', 'P', 'K'}, scene_.number, object, pickAt.x, pickAt.y, {}};
                std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
                if (ownerNotify_)
                    ownerNotify_(&record);
            }
            // The overlay is drawn after scaling up, at window size, so its text stays sharp
            // whatever the back buffer's size.
            target.scaleUp();
            const RECT area = {0, 0, target.width(), target.height()};
            // The monitor's DPI, read each frame: the window may have moved.
            overlayPainter.draw(target.composeDC(), area, overlay, dpiForWindow(window_));
            target.present(window_);
            pausedFrameShown = !focused_;
            const double frameMs = millisecondsSince(frameStart);
            // The scale controller learns the draw time and the rest of the frame separately. The
            // sleep fills out the budget: a frame 8 ms under it sleeps 8 ms, and one over it
            // sleeps only kMinRestMs.
            if (!fullScaleOnly_)
                scaleController.addFrame({drawMs, frameMs - drawMs});
            // Frames come at the budget's pace; a slower one is followed at once.
            Sleep(std::max(kMinRestMs, static_cast<DWORD>(std::max(0.0, kFrameBudgetMs - frameMs))));
        }
        // Only reached on a normal stop; the exception path skips this release.
        target.release();
    } catch (...) {
        // Nothing more is drawn; the host still stops the product normally.
    }
}

}  // namespace qo
