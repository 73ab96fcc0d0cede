/*
 * Runs a block on a queue after a delay, through the installed scheduler if there is one and
 * otherwise through the queue's own timer.
 */
#include "app/UploadManager/KZZozOzivazDelay.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex schedulerMutex;
KZZozOzivazDelay::Scheduler& installedScheduler() {
    static KZZozOzivazDelay::Scheduler scheduler;
    return scheduler;
}

}  // namespace

void KZZozOzivazDelay::schedule(double seconds, const DispatchQueuePtr& queue, std::function<void()> block) {
    // Copied under the lock but called outside it, so a scheduler that runs the block at once may
    // itself call schedule or setScheduler without deadlocking.
    Scheduler scheduler;
    {
        std::lock_guard lock(schedulerMutex);
        scheduler = installedScheduler();
    }
    if (scheduler) {
        scheduler(seconds, queue, std::move(block));
        return;
    }
    queue->after(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)),
                 std::move(block));
}

void KZZozOzivazDelay::setScheduler(Scheduler scheduler) {
    std::lock_guard lock(schedulerMutex);
    installedScheduler() = std::move(scheduler);
}
