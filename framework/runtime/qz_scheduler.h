// The framework's clock and timed-callback service. Callbacks go to one of three queues by
// what they answer: the interrupt-safe queue (runs at system and interrupt time), the
// interrupt-only queue and the system queue (engine thread only). The clock is the wall
// clock taken at construction and at every start, advanced by elapsed tick milliseconds.
// Clock, countdowns and flags are kept under the queue mutex, which is released while
// callbacks run.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/client_pq.h"
#include "framework/runtime/qz_id.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"

class CAsyncTimer;
class Timeline;

class QZScheduler : public IQZScheduler,
                    public IQZScheduler2,
                    public IQZSchedulerWaitEvent,
                    public IQZSchedulerInterruptSupport {
public:
    // The context must offer IQZCommonClassFactory; its IQZPreferences may set
    // "SchedulerMinimumGranularity" (5 ms when absent).
    explicit QZScheduler(IUnknown* pContext);
    virtual ~QZScheduler();
    QZScheduler(const QZScheduler&) = delete;
    QZScheduler& operator=(const QZScheduler&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override;
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal) override;
    QZRESULT Remove(uint32_t ulHandle) override;
    QZTimeval GetCurrentSchedulerTime() override;

    QZRESULT StartScheduler() override;
    QZRESULT StopScheduler() override;
    QZRESULT OnTimeSync(bool bAtInterrupt) override;
    QZRESULT SetInterrupt(bool bEnable) override;
    bool IsAtInterruptTime() override;
    QZRESULT SetMutex(IQZMutex* pMutex) override;
    QZRESULT GetMutex(IQZMutex*& pMutex) override;
    QZRESULT NotifyPlayState(bool bPlaying) override;
    bool GetNextEventDueTimeDiff(uint32_t& ulMs) override;
    QZRESULT WaitForNextEvent(uint32_t ulMaxMs) override;
    uint32_t GetThreadID() override { return m_ulOwnerThread; }
    bool AreImmediatesPending() override;

    uint32_t GetCBDueTimeInMs() override;
    QZRESULT SetWaitEvent(IQZEvent* pEvent) override;

    bool IsInterruptEnabled() override;

    bool IsEmpty();
    // The current granularity in milliseconds.
    uint32_t GetGranularity();

private:
    enum QueueIndex { SYSTEM = 0, INTERRUPT_SAFE = 1, INTERRUPT_ONLY = 2, QUEUE_COUNT = 3 };

    class Lock;

    // Files the callback due at *pDue, or ulMs after the current time when pDue is null.
    uint32_t Enter(IQZCallback* pCallback, const Timeval* pDue, uint32_t ulMs);
    QZRESULT StartSchedulerImplementation(bool bStartFlag);
    void ExecuteCurrentFunctions(bool bAtInterrupt);
    // Advances the clock and marks the due queues; false when the pass can end at once.
    bool UpdateCurrentTime(bool bAtInterrupt, bool (&due)[QUEUE_COUNT]);
    uint32_t _Execute(ClientPQ* pQueue, Timeval now, bool& bImmediatesPending);
    void AdaptGranularity();
    void SetGranularity(uint32_t ulMs);
    // Milliseconds from t0 to t1, 0 when t1 has passed.
    static uint32_t MsUntil(Timeval t0, Timeval t1);
    uint32_t CountdownOf(ClientPQ* pQueue);
    void SignalAfterExecution();

    ClientPQ* m_pQueues[QUEUE_COUNT] = {};
    CQZID* m_pIds = nullptr;
    IQZMutex* m_pQueueMutex = nullptr;
    IUnknown* m_pContext;
    std::atomic<uint32_t> m_bInTimeSync{0};
    uint32_t m_ulOwnerThread = 0;
    Timeval m_current{0, 0};
    uint32_t m_ulLastTick = 0;
    IQZMutex* m_pExternalMutex = nullptr;
    bool m_bInterruptEnabled = false;
    Timeval m_lastEarliest[QUEUE_COUNT] = {};
    uint32_t m_ulCountdown[QUEUE_COUNT] = {};
    IQZEvent* m_pWaitEvent = nullptr;
    bool m_bWaiting = false;
    IQZEvent* m_pExternalWaitEvent = nullptr;
    bool m_bWake = false;
    bool m_bImmediatesPending = false;
    CAsyncTimer* m_pInterruptTimer = nullptr;
    Timeline* m_pTimeline = nullptr;
    uint32_t m_ulGranularity = 5;
    uint32_t m_ulMinGranularity = 5;
};
