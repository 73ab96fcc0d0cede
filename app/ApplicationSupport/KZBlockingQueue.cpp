/*
 * Hands objects from producers to waiting readers in arrival order; one condition guards both the
 * deque and its count, and the two reading calls share a single wait loop.
 */
#include "app/ApplicationSupport/KZBlockingQueue.h"

#include "platform/foundation/ns_thread.h"

KZBlockingQueue::KZBlockingQueue(unsigned) {}

void KZBlockingQueue::addObject(NSObjectPtr object) {
    condition_.lock();
    array_.push_back(std::move(object));
    ++count_;
    condition_.signal();
    condition_.unlock();
}

NSObjectPtr KZBlockingQueue::waitForFirst(bool remove) {
    auto thread = NSThread::currentThread();
    condition_.lock();
    if (thread->isCancelled()) {
        condition_.unlock();
        return nullptr;
    }
    // Tested again after each wake-up, since another reader may already have taken the object.
    while (count_ == 0) {
        condition_.wait();
        // Cancellation wins even when an object has arrived; that object stays queued.
        if (thread->isCancelled()) {
            condition_.unlock();
            return nullptr;
        }
    }
    NSObjectPtr first = array_.front();
    if (remove) {
        array_.pop_front();
        --count_;
    }
    condition_.unlock();
    return first;
}

NSObjectPtr KZBlockingQueue::firstObject() {
    return waitForFirst(true);
}

NSObjectPtr KZBlockingQueue::peekFirstObject() {
    return waitForFirst(false);
}

std::uint32_t KZBlockingQueue::count() {
    condition_.lock();
    std::uint32_t n = count_;
    condition_.unlock();
    return n;
}
