#include "platform/dispatch/process_end.h"

#include <cstdio>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/timer_thread.h"
#include "platform/dispatch/worker_pool.h"

bool dispatchFinishProcessWork(std::chrono::milliseconds limit) {
    TimerThread::shared().close();
    const bool onMain = DispatchQueue::isMainThread();
    const bool idle = WorkerPool::shared().closeAndWait(std::chrono::steady_clock::now() + limit, [onMain] {
        if (onMain) DispatchQueue::drainMainQueue();
    });
    if (!idle) std::fprintf(stderr, "dispatch: blocks still running on the workers at the end of the process\n");
    return idle;
}
