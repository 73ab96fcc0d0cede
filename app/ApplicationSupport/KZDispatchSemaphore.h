#pragma once

#include <memory>

#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_object.h"

// A counting semaphore with blocking waits.
class KZDispatchSemaphore : public NSObject {
public:
    static std::shared_ptr<KZDispatchSemaphore> dispatchSemaphore() { return dispatchSemaphoreWithValue(0); }
    static std::shared_ptr<KZDispatchSemaphore> dispatchSemaphoreWithValue(long value) {
        return std::make_shared<KZDispatchSemaphore>(value);
    }

    explicit KZDispatchSemaphore(long value = 0) : semaphore_(DispatchSemaphore::create(value)) {}

    void waitForever();
    // Above 0: waits that many seconds (whole nanoseconds, truncated); 0 or less only tests.
    // True when the semaphore was obtained.
    bool waitWithTimeoutInSeconds(double seconds);
    // True when a waiting thread was woken.
    bool signal();

private:
    std::shared_ptr<DispatchSemaphore> semaphore_;
};

using KZDispatchSemaphorePtr = std::shared_ptr<KZDispatchSemaphore>;
