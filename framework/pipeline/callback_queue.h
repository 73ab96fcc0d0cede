// A first-in first-out queue of callbacks shared between threads: producers add callbacks,
// one consumer runs them. With a throttle limit, a producer that fills the queue beyond it
// waits until the consumer has emptied the queue or throttling is stopped.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"

class CQZCallbackQueue {
public:
    // 0: no throttling.
    explicit CQZCallbackQueue(uint32_t ulThrottleLimit);
    ~CQZCallbackQueue();
    CQZCallbackQueue(const CQZCallbackQueue&) = delete;
    CQZCallbackQueue& operator=(const CQZCallbackQueue&) = delete;

    // Makes the mutex and the manual-reset event through the context's class factory.
    QZRESULT Init(IUnknown* pContext);
    // Holds the callback; may wait (outside the lock) while the queue is over the limit.
    QZRESULT AddCallback(IQZCallback* pCallback);
    // Runs the callbacks oldest first under the lock, stopping at the first non-zero result.
    QZRESULT ExecuteAllCallbacks();
    // Drops every queued callback unrun.
    QZRESULT RemoveAllCallbacks();
    // Releases every waiting producer; no producer waits from then on.
    QZRESULT StopThrottling();

private:
    void ReleaseAll();

    IQZMutex* m_pMutex = nullptr;
    CQZSimpleList m_callbacks;
    IQZEvent* m_pThrottleEvent = nullptr;
    uint32_t m_ulThrottleLimit;
};
