#pragma once

#include <functional>

#include "app/ApplicationSupport/KZDispatchSemaphore.h"
#include "platform/dispatch/queue.h"

// Runs the block on the queue and returns when it has run: at once on the calling thread when the
// caller already runs on that queue (directly or through a queue that targets it), else synchronously.
void KZExecuteBlockOnDispatchQueue(const DispatchQueuePtr& queue, const std::function<void()>& block);
// Calls the block with a new semaphore, then waits until somebody signals it: turns an asynchronous
// call whose completion signals the semaphore into a blocking one.
void KZExecuteBlockAndWaitForSemaphore(const std::function<void(const KZDispatchSemaphorePtr&)>& block);
void KZExecuteBlockOnDispatchQueueAndWaitForSemaphore(const DispatchQueuePtr& queue,
                                                      const std::function<void(const KZDispatchSemaphorePtr&)>& block);
void KZExecuteBlockOnMainDispatchQueueAndWaitForSemaphore(const std::function<void(const KZDispatchSemaphorePtr&)>& block);
