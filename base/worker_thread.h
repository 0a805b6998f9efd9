#pragma once
// The host's one way to run a job on a thread of its own. The thread's
// entry catches whatever the job throws and hands it to the owner's
// complaint function, so no exception ends the process from a worker. A
// thread that cannot be made runs nothing: start() says so and the caller
// carries on without the job (never running it on its own thread, never
// ending the process).
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "unique_handle.h"

// Told what reached a worker's entry: the text of the exception.
using WorkerComplaint = void (*)(const char* what);

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { join(); }

    // Runs `job` on a new thread, after the end of the previous one. False
    // when no thread could be made: the job then never runs.
    bool start(std::function<void()> job, WorkerComplaint complain) {
        join();
        auto work = std::make_unique<Work>(Work{std::move(job), complain});
        thread_.reset(CreateThread(nullptr, 0, &WorkerThread::entry, work.get(), 0, nullptr));
        if (!thread_)
            return false;
        work.release();  // the thread's now
        return true;
    }

    // Waits for the end of the thread started last, if any.
    void join() {
        if (thread_)
            WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
    }

    // Started and not yet ended.
    bool running() const { return thread_ && WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT; }

    // The thread started last (null when none), for waiting on it among other things.
    HANDLE handle() const { return thread_.get(); }

private:
    struct Work {
        std::function<void()> job;
        WorkerComplaint complain;
    };

    static DWORD WINAPI entry(void* parameter) {
        std::unique_ptr<Work> work(static_cast<Work*>(parameter));
        try {
            work->job();
        } catch (const std::exception& error) {
            work->complain(error.what());
        } catch (const char* text) {
            work->complain(text ? text : "(null)");
        } catch (...) {
            work->complain("unknown exception");
        }
        return 0;
    }

    UniqueKernelHandle thread_;
};
