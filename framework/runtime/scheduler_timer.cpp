/*
 * Runs a thread that keeps calling the scheduler's OnTimeSync and paces the calls from an average
 * of recent periods. Start creates the stop event and the thread, TimerRoutine loops until a
 * message arrives, and Stop posts one, waits for the event and releases both. The scheduler
 * pointer is held without a reference, so the scheduler must outlive the timer.
 */
#include "framework/runtime/scheduler_timer.h"

#include <unistd.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_thread.h"
#include "framework/runtime/qz_ticks.h"

QZSchedulerTimer::QZSchedulerTimer(uint32_t ulGranularityMs) : m_ulGranularity(ulGranularityMs)
{
    m_average.Init(5);
    for (int i = 0; i < 5; ++i)
        m_average.AddSample(ulGranularityMs);
}

uint32_t QZSchedulerTimer::AddSample(uint32_t ulStartTick, uint32_t ulEndTick)
{
    if (m_bFirst) {
        m_bFirst = false;
        m_ulLastEnd = ulEndTick;
        m_average.AddSample(ulEndTick - ulStartTick);
        // There is no earlier end to measure a period from, so the run's own length was sampled
        // and the sleep is a token 1 microsecond.
        m_ulLastSleep = 1;
        return m_ulLastSleep;
    }
    m_average.AddSample(ulEndTick - m_ulLastEnd);
    uint32_t average = m_average.Average();
    uint32_t g = m_ulGranularity;
    // With g = 10, an average of 15 gives 20 - 15 = 5 ms. Above 20 the shortening is dropped and
    // the full 10 ms applies.
    uint32_t sleepMs = (average > g && average <= 2 * g) ? 2 * g - average : g;
    m_ulLastSleep = (ulEndTick - ulStartTick < g) ? sleepMs * 1000 : 0;
    m_ulLastEnd = ulEndTick;
    return m_ulLastSleep;
}

CAsyncTimer::CAsyncTimer(IUnknown* pContext, IQZScheduler2* pScheduler)
    : m_pContext(pContext), m_pScheduler(pScheduler)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CAsyncTimer::~CAsyncTimer()
{
    Stop();
    QZReleaseAndNull(m_pContext);
}

QZRESULT CAsyncTimer::Start()
{
    QZRESULT result = CreateEventCCF(m_pStopEvent, m_pContext, nullptr, true);
    if (QZ_FAILED(result))
        return result;
    result = CreateInstanceCCF(IID_IQZThread, reinterpret_cast<void**>(&m_pThread), m_pContext);
    if (QZ_FAILED(result)) {
        QZReleaseAndNull(m_pStopEvent);
        return result;
    }
    result = m_pThread->CreateThread(&TimerRoutine, this, 0);
    if (QZ_FAILED(result)) {
        QZReleaseAndNull(m_pThread);
        QZReleaseAndNull(m_pStopEvent);
        return result;
    }
    m_pThread->SetThreadName("Asynchronous Timer Thread");
    return QZR_OK;
}

QZRESULT CAsyncTimer::Stop()
{
    if (!m_pThread)
        return QZR_OK;
    QZThreadMessage message;
    message.m_ulMessage = QZ_MSG_STOP_TIMER;
    // TimerRoutine uses both pointers until it signals, so the releases must come after this wait.
    // Call Stop from another thread, because the timer thread would wait for itself.
    if (QZ_SUCCEEDED(m_pThread->PostMessage(&message, nullptr)))
        m_pStopEvent->Wait(QZ_INFINITE);
    m_pThread->Exit(0);
    QZReleaseAndNull(m_pThread);
    QZReleaseAndNull(m_pStopEvent);
    return QZR_OK;
}

void CAsyncTimer::NotifyPlayState(bool bPlaying)
{
    if (bPlaying) {
        // Plays are counted: the first raises the priority and the end of the last lowers it
        // again.
        if (m_usPlayStateCount++ == 0 && m_pThread)
            m_pThread->SetPriority(1);
    } else if (m_usPlayStateCount > 0) {
        if (--m_usPlayStateCount == 0 && m_pThread)
            m_pThread->SetPriority(0);
    }
}

bool CAsyncTimer::InTimerThread()
{
    if (!m_pThread)
        return false;
    uint32_t id = 0;
    m_pThread->GetThreadId(id);
    return id != 0 && id == QZGetCurrentThreadID();
}

void* CAsyncTimer::TimerRoutine(void* pArg)
{
    auto* timer = static_cast<CAsyncTimer*>(pArg);
    // The granularity is read once here, so a later SetGranularity takes effect at the next Start.
    QZSchedulerTimer pacing(timer->m_ulGranularity);
    QZThreadMessage message;
    while (QZ_FAILED(timer->m_pThread->PeekMessage(&message, 0, 0, true))) {
        uint32_t start = GetTickCount();
        timer->m_pScheduler->OnTimeSync(true);
        uint32_t end = GetTickCount();
        uint32_t sleepUs = pacing.AddSample(start, end);
        if (sleepUs)
            usleep(sleepUs);
    }
    timer->m_pStopEvent->SignalEvent();
    return nullptr;
}
