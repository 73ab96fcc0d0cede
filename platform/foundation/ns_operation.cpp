/*
 * Carries an operation through its life: start marks it executing, runs main unless cancelled,
 * marks it finished and announces each change through didChangeValueForKey. That call wakes
 * waiters, runs the completion block and then tells the observers. One mutex guards the state; it
 * is not recursive, so it is let go before main, the completion block or an observer runs, as
 * these may call back into the operation.
 */
#include "platform/foundation/ns_operation.h"

#include <vector>

#include "platform/dispatch/worker_pool.h"

void NSOperation::start() {
    {
        std::lock_guard lock(mutex_);
        // Checked and set under one lock, so of two threads calling start only one gets to run
        // main.
        if (executing_ || finished_) return;
        executing_ = true;
    }
    didChangeValueForKey(NSOperationIsExecutingKey);
    if (!isCancelled()) main();
    {
        std::lock_guard lock(mutex_);
        executing_ = false;
        finished_ = true;
    }
    didChangeValueForKey(NSOperationIsExecutingKey);
    didChangeValueForKey(NSOperationIsFinishedKey);
}

bool NSOperation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool NSOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void NSOperation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

long NSOperation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return queuePriority_;
}

void NSOperation::setQueuePriority(long priority) {
    std::lock_guard lock(mutex_);
    queuePriority_ = priority;
}

bool NSOperation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void NSOperation::waitUntilFinished() {
    BlockingRegion blocking;
    std::unique_lock lock(mutex_);
    // isFinished() may be overridden and take its own lock, so it is asked without ours.
    for (;;) {
        lock.unlock();
        if (isFinished()) return;
        lock.lock();
        // An override may change its finished state without this mutex, so a notification can fall
        // between the check and the wait; the time limit makes the loop ask again.
        finishedCondition_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

std::uint64_t NSOperation::addStateObserver(StateObserver observer) {
    std::lock_guard lock(mutex_);
    const std::uint64_t token = nextObserver_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void NSOperation::removeStateObserver(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void NSOperation::didChangeValueForKey(const std::string& key) {
    std::vector<StateObserver> observers;
    {
        std::lock_guard lock(mutex_);
        // The observers are called from a copy, so one may remove itself or add another while they
        // run.
        for (const auto& [token, observer] : observers_) observers.push_back(observer);
        if (key == NSOperationIsFinishedKey) finishedCondition_.notify_all();
    }
    if (key == NSOperationIsFinishedKey && isFinished()) {
        std::function<void()> completion;
        {
            std::lock_guard lock(mutex_);
            // Swapping empties the member under the lock, so a second "isFinished" announcement
            // finds no block to run.
            completion.swap(completionBlock_);
        }
        if (completion) completion();
    }
    for (const auto& observer : observers) observer(*this, key);
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(block);
}

std::function<void()> NSOperation::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completionBlock_;
}
