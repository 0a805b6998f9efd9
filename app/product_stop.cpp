/*
 * Runs the product's qmStop on one worker thread, so the main thread keeps pumping its window
 * while the product shuts down. The main thread either learns of the end through
 * RunEvent::StopDone and joins, or waits here with a bound, or at the end of the loop without one.
 */
#include "product_stop.h"

#include "debug_log.h"
#include "entry_points.h"
#include "run_events.h"
#include "worker_thread.h"

namespace {

WorkerThread stopWorker;

void complainFromWorker(const char* what) {
    debugLog(kLogError, "Exception on a worker thread: %s", what);
}

}  // namespace

bool startProductStop(qmStopFn stop) {
    return stopWorker.start(
        [stop] {
            guardedProductCall([stop] {
                if (stop)
                    stop();
            });
            // Queued even when stop is null or the call failed, so the lifecycle always learns
            // that the stop is over.
            queueRunEvent({RunEvent::StopDone});
        },
        &complainFromWorker);
}

void joinProductStop() {
    stopWorker.join();
}

bool waitForProductStop(DWORD boundMs) {
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    while (stopWorker.running()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        const HANDLE thread = stopWorker.handle();
        // Wakes when the worker ends or a message is sent to this thread; PeekMessageW then runs
        // only sent messages and leaves posted ones queued for the main loop.
        MsgWaitForMultipleObjects(1, &thread, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return true;
}

void finishProductStop() {
    while (stopWorker.running()) {
        const HANDLE thread = stopWorker.handle();
        MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    stopWorker.join();
}
