#pragma once

#include <cstdint>
#include <deque>

#include "platform/foundation/ns_lock.h"
#include "platform/foundation/ns_object.h"

// A FIFO of objects whose readers wait until something arrives; a reader on a cancelled thread
// gets null.
class KZBlockingQueue : public NSObject {
public:
    KZBlockingQueue() : KZBlockingQueue(0) {}
    explicit KZBlockingQueue(unsigned capacity);

    void addObject(NSObjectPtr object);
    // Removes and returns the oldest object, waiting while the queue is empty.
    NSObjectPtr firstObject();
    // Like firstObject, but leaves the object in the queue.
    NSObjectPtr peekFirstObject();
    std::uint32_t count();

private:
    NSObjectPtr waitForFirst(bool remove);

    std::deque<NSObjectPtr> array_;
    NSCondition condition_;
    std::uint32_t count_ = 0;
};
