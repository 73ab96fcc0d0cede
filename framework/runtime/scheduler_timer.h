// The scheduler's interrupt-time thread ("Asynchronous Timer Thread"), which calls
// OnTimeSync with TRUE once per granularity, and its sleep pacing.
#pragma once

#include <cstdint>

#include "framework/runtime/moving_statistics.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"

// Aims at one run every g milliseconds, shortening the sleep by the amount the recent
// periods overran.
class QZSchedulerTimer {
public:
    explicit QZSchedulerTimer(uint32_t ulGranularityMs);

    // The microseconds to sleep after a run from ulStartTick to ulEndTick (0: none).
    uint32_t AddSample(uint32_t ulStartTick, uint32_t ulEndTick);

private:
    uint32_t m_ulGranularity;
    uint32_t m_ulLastEnd = 0;
    uint32_t m_ulLastSleep = 0;
    bool m_bFirst = true;
    QZMovingAverage m_average;
};

class CAsyncTimer {
public:
    CAsyncTimer(IUnknown* pContext, IQZScheduler2* pScheduler);
    ~CAsyncTimer();
    CAsyncTimer(const CAsyncTimer&) = delete;
    CAsyncTimer& operator=(const CAsyncTimer&) = delete;

    void SetGranularity(uint32_t ulMs) { m_ulGranularity = ulMs; }
    QZRESULT Start();
    QZRESULT Stop();
    void NotifyPlayState(bool bPlaying);
    bool InTimerThread();

private:
    static void* TimerRoutine(void* pArg);

    IUnknown* m_pContext;
    IQZThread* m_pThread = nullptr;
    IQZEvent* m_pStopEvent = nullptr;
    uint32_t m_ulGranularity = 100;
    IQZScheduler2* m_pScheduler;
    uint16_t m_usPlayStateCount = 0;
};
