/*
 * Implements the delegate the product receives at start, where each callback forwards to the
 * LoopDelegateHost. It passes `this` wherever the host must tell the running product's delegate
 * from earlier ones. create records each delegate's saved cursor position in a process-wide list,
 * so isSavedCursorPosition can recognise that pointer when it comes back in a message. hideCursor
 * and showCursor pair up through cursorHidden, so a repeated call does nothing.
 */
#include "loop_delegate_win32.h"

#include <algorithm>
#include <vector>

#include "qm/owner_protocol.h"

std::atomic<qm::QMLoopDelegate*> activeDelegate{nullptr};

namespace {

// Every delegate ever made (they live for the whole process).
std::vector<const POINT*> savedCursorPositions;

}  // namespace

QMLoopDelegateWin32* QMLoopDelegateWin32::create(LoopDelegateHost& host) {
    auto* delegate = new QMLoopDelegateWin32(host);
    savedCursorPositions.push_back(&delegate->savedCursorPos);
    return delegate;
}

bool isSavedCursorPosition(const void* address) {
    return std::find(savedCursorPositions.begin(), savedCursorPositions.end(), address) !=
           savedCursorPositions.end();
}

void QMLoopDelegateWin32::productStopped() {
    // exchange lets the stopped state go out at most once per delegate, even when productStopped
    // is called twice or from two threads; host.stopped still runs on every call.
    if (!stoppedReported.exchange(true))
        host.reportState(kStateStopped);
    host.stopped(this);
}

void QMLoopDelegateWin32::hideCursor() {
    if (cursorHidden)
        return;
    // Saved before hiding so showCursor can restore it; a repeated hide keeps the first position.
    GetCursorPos(&savedCursorPos);
    host.hideCursor();
    cursorHidden = true;
}

void QMLoopDelegateWin32::showCursor() {
    if (!cursorHidden)
        return;
    host.showCursor(&savedCursorPos);
    cursorHidden = false;
}

void QMLoopDelegateWin32::productReady() {
    host.reportState(kStateReady);
}

void QMLoopDelegateWin32::quit(int, int) {
    host.quit(this);
}

void QMLoopDelegateWin32::reset(const char* parameters) {
    host.reset(this, parameters);
}

void QMLoopDelegateWin32::setFullScreen(bool on) {
    host.setFullScreen(on);
}
