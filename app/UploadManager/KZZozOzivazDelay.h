#pragma once

// Where the chunked upload's waits are scheduled: the step retries after a failure answer or a quick
// connection failure. Tests put a scheduler of their own in place to step through the delays.

#include <functional>

#include "platform/dispatch/queue.h"

class KZZozOzivazDelay {
public:
    using Scheduler = std::function<void(double seconds, const DispatchQueuePtr& queue, std::function<void()> block)>;

    // Runs the block on the queue after the delay.
    static void schedule(double seconds, const DispatchQueuePtr& queue, std::function<void()> block);
    // None brings back the queue's own timer.
    static void setScheduler(Scheduler scheduler);
};
