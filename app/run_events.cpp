/*
 * Holds the run's events in one deque behind one mutex: any thread appends at the back, the main
 * thread takes from the front, and each successful append posts the private message to the stored
 * window. openRunEvents starts a run empty and open; closeRunEvents shuts it and returns what was
 * never taken.
 */
#include "run_events.h"

#include <atomic>
#include <mutex>

#include "debug_log.h"
#include "loop_delegate_win32.h"
#include "private_messages.h"

namespace {

// The lock also orders a product's request against the beginning of its
// stop: a request counts when its delegate was still active as it was
// queued.
std::mutex eventsMutex;
std::deque<RunEvent> events;
bool closed = false;  // the run ended: nothing is queued any more
// Atomic so that wakeRunWindow and runEventsWindow can read it without taking the mutex.
std::atomic<HWND> window{nullptr};

}  // namespace

void openRunEvents(HWND runWindow) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    window.store(runWindow);
    events.clear();
    closed = false;
}

HWND runEventsWindow() {
    return window.load();
}

void wakeRunWindow() {
    const HWND target = window.load();
    if (target && !PostMessageA(target, kPrivateMessage, kRunEventsWaiting, 0))
        debugLog(kLogError, "Unable to wake the main window for the run's events (err %d)",
                 static_cast<int>(GetLastError()));
}

bool queueRunEvent(RunEvent event) {
    {
        std::lock_guard<std::mutex> lock(eventsMutex);
        if (closed)
            return false;
        events.push_back(std::move(event));
    }
    // Posted after the lock is released; a failed post is only logged, and the event stays queued.
    wakeRunWindow();
    return true;
}

bool queueProductRequest(const void* from, RunEvent request) {
    {
        std::lock_guard<std::mutex> lock(eventsMutex);
        // Compared under the same mutex that endProductRequests takes, so a request is either in
        // the deque before the delegate is cleared or refused after it.
        if (closed || !from || from != activeDelegate.load())
            return false;
        events.push_back(std::move(request));
    }
    wakeRunWindow();
    return true;
}

qm::QMLoopDelegate* endProductRequests() {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return activeDelegate.exchange(nullptr);
}

bool takeRunEvent(RunEvent& event) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    if (events.empty())
        return false;
    event = std::move(events.front());
    events.pop_front();
    return true;
}

bool runEventsWait() {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return !events.empty();
}

std::deque<RunEvent> closeRunEvents() {
    std::lock_guard<std::mutex> lock(eventsMutex);
    closed = true;
    std::deque<RunEvent> left;
    left.swap(events);
    return left;
}
