#pragma once
// The host services object the product receives in qmStart, and the active
// delegate through which the host reaches the product's loop.
#include <windows.h>

#include <atomic>

#include "entry_points.h"
#include "qm/loop_delegate.h"

// What a delegate asks of the host application, which implements it. Any
// thread: the product calls its delegate from its own threads too.
class LoopDelegateHost {
public:
    virtual void reportState(int state) = 0;              // to the owner window
    virtual void hideCursor() = 0;                         // on the main window's thread
    virtual void showCursor(const POINT* restoreAt) = 0;   // likewise, back to `restoreAt`
    // The product of delegate `from` asks to quit (state 8, then as if the
    // user closed the window), to reset, or says it stopped on its own; the
    // host passes by a delegate that is not the running product's.
    virtual void quit(const void* from) = 0;
    virtual void reset(const void* from, const char* parameters) = 0;
    virtual void stopped(const void* from) = 0;
    virtual void setFullScreen(bool on) = 0;

protected:
    ~LoopDelegateHost() = default;
};

class QMLoopDelegateWin32 final : public qm::QMLoopDelegate {
public:
    // Created on the main thread, one per product start; never destroyed,
    // so the saved cursor position stays valid for posted messages.
    static QMLoopDelegateWin32* create(LoopDelegateHost& host);

    void productStopped() override;
    void hideCursor() override;
    void showCursor() override;
    void productReady() override;
    void quit(int, int) override;
    void reset(const char* parameters) override;
    void setFullScreen(bool on) override;

    POINT savedCursorPos = {};
    bool cursorHidden = false;

private:
    explicit QMLoopDelegateWin32(LoopDelegateHost& host) : host(host) {}
    LoopDelegateHost& host;
    std::atomic<bool> stoppedReported{false};  // state 9 goes out once per start
};

// The delegate of the running product: set by the main thread right before
// qmStart, cleared by it when the product's stop begins. It names whose
// requests count and whose loop the host calls; whether the product may be
// called at all is the run's lifecycle's to say.
extern std::atomic<qm::QMLoopDelegate*> activeDelegate;

// Whether `address` is the saved cursor position of one of our delegates:
// only those may be handed back with the show-cursor message. Main thread.
bool isSavedCursorPosition(const void* address);

// Calls the product's loop through the active delegate, if there is one and
// the product has set its loop (it does so inside qmStart, after the
// delegate became active); whatever the product throws is contained and
// logged.
template <typename Call>
void callProductLoop(Call&& call) {
    guardedProductCall([&] {
        qm::QMLoopDelegate* delegate = activeDelegate.load();
        if (delegate && delegate->loop)
            call(*delegate->loop);
    });
}

// Asks the product's loop a yes/no question through the active delegate;
// `otherwise` without a delegate or before the product set its loop.
template <typename Call>
bool askProductLoop(bool otherwise, Call&& call) {
    bool answer = otherwise;
    guardedProductCall([&] {
        qm::QMLoopDelegate* delegate = activeDelegate.load();
        if (delegate && delegate->loop)
            answer = call(*delegate);
    });
    return answer;
}
