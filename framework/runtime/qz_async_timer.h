// Asynchronous timers: each timer runs a thread of its own that sleeps its period and then
// posts message 1 to a receiving thread or calls a function. Timer ids are the timer
// threads' ids.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_thread.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

// The message a thread-form timer posts; its first parameter is the period.
inline constexpr uint32_t QZ_MSG_TIMER_TICK = 1;

class QZAsyncTimer {
public:
    // The timer id, 0 on failure. The first tick comes one period after SetTimer. The
    // context is not used.
    static uint32_t SetTimer(uint32_t ulTimeOutMs, QZThread* pReceivingThread, void* pContext);
    static uint32_t SetTimer(uint32_t ulTimeOutMs, QZTimerProc pfExecFunc, void* pContext);
    // Stops the timer and waits for its thread (up to one period); whether a timer was found.
    // A timer function may kill any timer, its own included.
    static bool KillTimer(uint32_t ulTimerId);
};

// The reference-counted timer object of the class factory.
class CQZAsyncTimer : public IQZAsyncTimer {
public:
    // The context is kept referenced; the class factory makes timers without one.
    explicit CQZAsyncTimer(IUnknown* pContext = nullptr);
    virtual ~CQZAsyncTimer();
    CQZAsyncTimer(const CQZAsyncTimer&) = delete;
    CQZAsyncTimer& operator=(const CQZAsyncTimer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // 0 when the thread has no IQZNativeThread.
    uint32_t SetTimer(uint32_t ulTimeOutMs, IQZThread* pReceivingThread) override;
    uint32_t SetTimer(uint32_t ulTimeOutMs, QZTimerProc pfExecFunc) override;
    // QZR_OK whether or not the timer was found.
    QZRESULT KillTimer(uint32_t ulTimerId) override;

private:
    IUnknown* m_pContext;
};
