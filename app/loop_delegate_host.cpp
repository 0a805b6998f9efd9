/*
 * Implements the product's loop-delegate interface for the main window as one function-local
 * static, created on first call. Cursor changes are posted to the main window rather than done on
 * the caller's thread, and quit, reset and stopped pass the calling delegate's identity on to
 * productRequest.
 */
#include "loop_delegate_host.h"

#include "full_screen.h"
#include "host_state.h"
#include "owner_messages.h"
#include "private_messages.h"
#include "qm_standalone.h"
#include "run_lifecycle.h"

namespace {

class MainWindowHost final : public LoopDelegateHost {
public:
    void reportState(int state) override { ::reportState(state); }

    // PostMessageA returns at once, so a product thread never waits for the main thread.
    void hideCursor() override { PostMessageA(mainWindow.load(), kHideCursorMessage, 0, 0); }

    // The window procedure takes the position back only from one of our
    // delegates (isSavedCursorPosition): any process can post this message.
    void showCursor(const POINT* restoreAt) override {
        PostMessageA(mainWindow.load(), kShowCursorMessage, reinterpret_cast<WPARAM>(restoreAt), 0);
    }

    void quit(const void* from) override { productRequest(from, ProductRequest::Quit); }
    void reset(const void* from, const char* parameters) override {
        productRequest(from, ProductRequest::Reset, parameters);
    }
    void stopped(const void* from) override { productRequest(from, ProductRequest::Stopped); }

    void setFullScreen(bool on) override {
        // The new size is not needed here, so it is discarded.
        unsigned int ignoredWidth = 0;
        unsigned int ignoredHeight = 0;
        switchFullScreen(mainWindow.load(), on, ignoredWidth, ignoredHeight);
    }
};

}  // namespace

LoopDelegateHost& loopDelegateHost() {
    static MainWindowHost host;
    return host;
}
