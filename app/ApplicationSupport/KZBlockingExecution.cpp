/*
 * Turns asynchronous work into blocking calls: a block runs on the wanted queue, and the caller
 * then waits on a fresh semaphore that the block's work has to signal.
 */
#include "app/ApplicationSupport/KZBlockingExecution.h"

void KZExecuteBlockOnDispatchQueue(const DispatchQueuePtr& queue, const std::function<void()>& block) {
    // A synchronous dispatch onto the queue the caller already occupies would deadlock, so the
    // block runs inline.
    if (queue->isCurrent()) {
        block();
    } else {
        queue->sync(block);
    }
}

void KZExecuteBlockAndWaitForSemaphore(const std::function<void(const KZDispatchSemaphorePtr&)>& block) {
    auto semaphore = KZDispatchSemaphore::dispatchSemaphore();
    block(semaphore);
    semaphore->waitForever();
}

void KZExecuteBlockOnDispatchQueueAndWaitForSemaphore(const DispatchQueuePtr& queue,
                                                      const std::function<void(const KZDispatchSemaphorePtr&)>& block) {
    auto semaphore = KZDispatchSemaphore::dispatchSemaphore();
    // Capturing by reference works because this call returns only after the lambda has run.
    KZExecuteBlockOnDispatchQueue(queue, [&] { block(semaphore); });
    semaphore->waitForever();
}

void KZExecuteBlockOnMainDispatchQueueAndWaitForSemaphore(const std::function<void(const KZDispatchSemaphorePtr&)>& block) {
    KZExecuteBlockOnDispatchQueueAndWaitForSemaphore(DispatchQueue::main(), block);
}
