#pragma once

// Runs operations by queue priority, in the order they were added among equals, at most
// `maxConcurrentOperationCount` at a time, each started on a worker of the global dispatch queues. An
// operation leaves the queue when it announces that it is finished. A suspended queue starts nothing
// new; running operations go on. A queue that goes away still runs the operations it holds, unless it
// is suspended.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_operation.h"

inline constexpr long NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

class NSOperationQueue : public NSObject {
public:
    NSOperationQueue();
    ~NSOperationQueue() override;
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    std::string name() const;
    void setName(const std::string& name);

    // -1 (the default) lets the queue choose: one operation per processor.
    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);

    bool isSuspended() const;
    void setSuspended(bool suspended);

    // An operation already finished, or already in this queue, is ignored.
    void addOperation(const NSOperationPtr& operation);
    void addOperationWithBlock(std::function<void()> block);

    // The operations not yet finished, in the order they were added.
    std::vector<NSOperationPtr> operations() const;
    std::size_t operationCount() const;
    // Cancels every operation in the queue; waiting ones are still started, so that they finish.
    void cancelAllOperations();
    // Returns once every operation in the queue at the call, and every one added meanwhile, is finished.
    void waitUntilAllOperationsAreFinished();

private:
    struct State;
    std::shared_ptr<State> state_;
};

using NSOperationQueuePtr = std::shared_ptr<NSOperationQueue>;
