#include "framework/runtime/qz_async_timer.h"

#include <map>
#include <new>

#include "framework/runtime/qz_sync.h"
#include "framework/runtime/qz_ticks.h"

namespace {

struct TimerRecord {
    uint32_t ulPeriod = 0;
    QZThread* pReceivingThread = nullptr;
    QZThread* pTimerThread = nullptr;
    QZThreadMessage message;
    QZTimerProc pfExecFunc = nullptr;
    // Signalled (and left signalled) when the stop message is posted, so that the pump
    // does not sleep out its period before stopping.
    QZEvent* pWake = nullptr;
    // Set by KillTimer called from the timer's own thread: the pump then frees the record.
    bool bFreeOnExit = false;

    ~TimerRecord()
    {
        delete pTimerThread;
        delete pWake;
    }
};

// Process-wide and never destroyed, since timers that are not killed keep running until
// the process ends.
struct TimerMap {
    QZPthreadMutex lock;
    std::map<uint32_t, TimerRecord*> timers;
};

TimerMap& Timers()
{
    static TimerMap* pMap = new TimerMap;
    return *pMap;
}

void* TimerPump(void* pArg)
{
    auto* pRecord = static_cast<TimerRecord*>(pArg);
    const uint32_t ulTimerId = QZGetCurrentThreadID();
    for (;;) {
        bool bStop = false;
        QZThreadMessage received;
        while (pRecord->pTimerThread->PeekMessage(&received, 0, 0, true) == QZR_OK)
            bStop = bStop || received.m_ulMessage == QZ_MSG_STOP_TIMER;
        if (bStop)
            break;
        if (pRecord->pWake->Wait(pRecord->ulPeriod) == QZR_OK)
            continue;
        if (pRecord->pReceivingThread) {
            QZThreadMessage tick = pRecord->message;
            pRecord->pReceivingThread->PostMessage(&tick);
        } else {
            pRecord->pfExecFunc(nullptr, 0, ulTimerId, GetTickCount());
        }
    }
    if (pRecord->bFreeOnExit)
        delete pRecord;
    return nullptr;
}

uint32_t StartTimer(uint32_t ulPeriod, QZThread* pReceivingThread, QZTimerProc pfExecFunc)
{
    auto* pRecord = new (std::nothrow) TimerRecord;
    if (!pRecord)
        return 0;
    pRecord->ulPeriod = ulPeriod;
    pRecord->pReceivingThread = pReceivingThread;
    pRecord->pfExecFunc = pfExecFunc;
    pRecord->message.m_ulMessage = QZ_MSG_TIMER_TICK;
    pRecord->message.m_pParam1 = reinterpret_cast<void*>(static_cast<uintptr_t>(ulPeriod));
    if (QZ_FAILED(QZThread::MakeThread(pRecord->pTimerThread)) ||
        QZ_FAILED(QZEvent::MakeEvent(pRecord->pWake, nullptr, true))) {
        delete pRecord;
        return 0;
    }
    TimerMap& map = Timers();
    QZMutexLock lock(&map.lock);
    if (QZ_FAILED(pRecord->pTimerThread->CreateThread(&TimerPump, pRecord, 0))) {
        delete pRecord;
        return 0;
    }
    uint32_t ulTimerId = 0;
    pRecord->pTimerThread->GetThreadId(ulTimerId);
    map.timers[ulTimerId] = pRecord;
    return ulTimerId;
}

}  // namespace

uint32_t QZAsyncTimer::SetTimer(uint32_t ulTimeOutMs, QZThread* pReceivingThread, void* /*pContext*/)
{
    if (!pReceivingThread)
        return 0;
    return StartTimer(ulTimeOutMs, pReceivingThread, nullptr);
}

uint32_t QZAsyncTimer::SetTimer(uint32_t ulTimeOutMs, QZTimerProc pfExecFunc, void* /*pContext*/)
{
    if (!pfExecFunc)
        return 0;
    return StartTimer(ulTimeOutMs, nullptr, pfExecFunc);
}

bool QZAsyncTimer::KillTimer(uint32_t ulTimerId)
{
    TimerRecord* pRecord = nullptr;
    {
        // Only the record is taken out under the lock; the join happens after, so that
        // timer functions may set and kill timers meanwhile.
        TimerMap& map = Timers();
        QZMutexLock lock(&map.lock);
        auto it = map.timers.find(ulTimerId);
        if (it == map.timers.end())
            return false;
        pRecord = it->second;
        map.timers.erase(it);
    }
    const bool bOwnThread = ulTimerId == QZGetCurrentThreadID();
    // The pump reads the flag on its own thread, after the function that killed it returned.
    if (bOwnThread)
        pRecord->bFreeOnExit = true;
    QZThreadMessage stop;
    stop.m_ulMessage = QZ_MSG_STOP_TIMER;
    pRecord->pTimerThread->PostMessage(&stop);
    pRecord->pWake->SignalEvent();
    if (!bOwnThread) {
        pRecord->pTimerThread->Terminate();
        delete pRecord;
    }
    return true;
}

CQZAsyncTimer::CQZAsyncTimer(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZAsyncTimer::~CQZAsyncTimer()
{
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZAsyncTimer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAsyncTimer), QZ_QI_ENTRY(IQZAsyncTimer)};
    return QIFind(entries, iid, out);
}

uint32_t CQZAsyncTimer::SetTimer(uint32_t ulTimeOutMs, IQZThread* pReceivingThread)
{
    if (!pReceivingThread)
        return 0;
    IQZNativeThread* pNative = nullptr;
    if (QZ_FAILED(pReceivingThread->QueryInterface(IID_IQZNativeThread, reinterpret_cast<void**>(&pNative))))
        return 0;
    QZThread* pThread = nullptr;
    pNative->GetQZThread(pThread);
    pNative->Release();
    return QZAsyncTimer::SetTimer(ulTimeOutMs, pThread, m_pContext);
}

uint32_t CQZAsyncTimer::SetTimer(uint32_t ulTimeOutMs, QZTimerProc pfExecFunc)
{
    return QZAsyncTimer::SetTimer(ulTimeOutMs, pfExecFunc, m_pContext);
}

QZRESULT CQZAsyncTimer::KillTimer(uint32_t ulTimerId)
{
    QZAsyncTimer::KillTimer(ulTimerId);
    return QZR_OK;
}
