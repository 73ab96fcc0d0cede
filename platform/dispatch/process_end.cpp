/*
 * Ends the dispatch work in a fixed order: a detached watch thread starts first, then the timers
 * close, then the worker pool closes and is waited for until the deadline. The caller and the
 * watch thread share an EndWatch, whose flag says that the wait has returned. If the flag is not
 * set in time, the watch thread ends the process.
 */
#include "platform/dispatch/process_end.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/timer_thread.h"
#include "platform/dispatch/worker_pool.h"

namespace {

// Past the limit, the time the wait for the workers has to return before the process is ended.
constexpr auto kReturnMargin = std::chrono::milliseconds(100);

struct EndWatch {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
};

}  // namespace

bool dispatchFinishProcessWork(std::chrono::milliseconds limit, int heldStatus) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Shared ownership, as the detached thread may still use the mutex after this function has
    // returned.
    auto watch = std::make_shared<EndWatch>();
    try {
        std::thread([watch, deadline, heldStatus] {
            std::unique_lock lock(watch->mutex);
            // With a limit of 200 ms this gives up after about 300 ms. The predicate also covers a
            // flag set before this thread starts to wait.
            if (watch->returned.wait_until(lock, deadline + kReturnMargin, [&] { return watch->done; })) return;
            std::fprintf(stderr, "dispatch: a block run at the end of the process still waits at its limit; the process ends\n");
            // _Exit runs no static destructors or exit handlers and need not flush open streams,
            // so they are flushed here.
            std::fflush(nullptr);
            std::_Exit(heldStatus);
        }).detach();
    } catch (const std::system_error&) {
        std::fprintf(stderr, "dispatch: no thread to hold the end of the process to its limit\n");
    }
    TimerThread::shared().close();
    const bool onMain = DispatchQueue::isMainThread();
    const bool idle = WorkerPool::shared().closeAndWait(deadline, [onMain] {
        if (onMain) DispatchQueue::drainMainQueue();
    });
    {
        std::lock_guard lock(watch->mutex);
        watch->done = true;
    }
    watch->returned.notify_all();
    if (!idle) std::fprintf(stderr, "dispatch: blocks still running on the workers at the end of the process\n");
    return idle;
}
