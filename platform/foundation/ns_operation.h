#pragma once

// A unit of work for an operation queue. A plain operation runs its main() inside start() and is
// finished when main() returns. A concurrent operation (isConcurrent() true) starts its work in
// start() and finishes later by itself: it keeps its own executing and finished state and announces
// each change under the key "isExecuting" or "isFinished", which is how its queue learns that it is
// done.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_object.h"

inline const char* const NSOperationIsExecutingKey = "isExecuting";
inline const char* const NSOperationIsFinishedKey = "isFinished";

class NSOperation : public NSObject {
public:
    // Called with the operation and the key whose value changed, on the thread that changed it.
    using StateObserver = std::function<void(NSOperation& operation, const std::string& key)>;

    NSOperation() = default;
    NSOperation(const NSOperation&) = delete;
    NSOperation& operator=(const NSOperation&) = delete;

    // Plain operations: runs main() unless cancelled, then becomes finished. Concurrent operations
    // override it.
    virtual void start();
    virtual void main() {}
    virtual bool isConcurrent() const { return false; }
    virtual bool isExecuting() const;
    virtual bool isFinished() const;

    // Marks the operation cancelled; its work decides when to look. A queue still starts a
    // cancelled operation so that it can finish.
    virtual void cancel();
    bool isCancelled() const;

    // Among waiting operations a queue starts the one of highest priority first, in the order added
    // among equals. 0 normal, -4 low, -8 very low, 4 high, 8 very high.
    long queuePriority() const;
    void setQueuePriority(long priority);

    // Returns once the operation is finished.
    void waitUntilFinished();

    // Runs once, on the thread that finishes the operation, when it announces "isFinished" (before
    // the observers hear of it, so a queue starts its next operation only after the block); the block
    // is dropped after it ran, so an operation and its block do not keep each other.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    // Observers of the "isExecuting" and "isFinished" announcements; the number removes one.
    std::uint64_t addStateObserver(StateObserver observer);
    void removeStateObserver(std::uint64_t token);

protected:
    // Announces a changed value to the observers (and wakes waitUntilFinished for "isFinished").
    void didChangeValueForKey(const std::string& key);

private:
    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    long queuePriority_ = 0;
    std::uint64_t nextObserver_ = 1;
    std::map<std::uint64_t, StateObserver> observers_;
    std::function<void()> completionBlock_;
};

using NSOperationPtr = std::shared_ptr<NSOperation>;

// An operation running a block.
class NSBlockOperation : public NSOperation {
public:
    explicit NSBlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block) {
        return std::make_shared<NSBlockOperation>(std::move(block));
    }
    void main() override {
        if (block_) block_();
    }

private:
    std::function<void()> block_;
};
