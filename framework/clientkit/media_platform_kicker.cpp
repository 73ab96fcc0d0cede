/*
 * Runs the callbacks of schedulers grouped by thread id and works out how long their thread may
 * sleep afterwards. RegisterContext comes first, then StartOnDemandKick once schedulers have
 * joined, then Kick2 and Wait2 in turn: Kick2 runs a pass and gives the next due time, and Wait2
 * sleeps on the shared event for that long. The mutex covers the thread map and its lists. Those
 * lists hold plain pointers without a reference, so a scheduler has to leave through
 * RemoveScheuler's counterpart of AddScheduler, or be detached by Close, before it dies.
 */
#include "framework/clientkit/media_platform_kicker.h"

#include <algorithm>
#include <new>

#include "framework/clientkit/media_platform_scheduler.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_sync.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// The largest uint32_t, so std::min in NextDueTime replaces it with the first smaller due time;
// Wait2 turns it into an endless wait.
constexpr uint32_t kKickerNothingDue = 0xFFFFFFFF;
constexpr uint32_t kKickerTimerGranularityMs = 5;

}  // namespace

CQZMediaPlatformKicker::~CQZMediaPlatformKicker()
{
    if (!m_bClosed)
        Close();
}

QZRESULT CQZMediaPlatformKicker::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZContextUser),
        QZ_QI_ENTRY(IQZMediaPlatformKicker),
        QZ_QI_ENTRY(IQZMediaPlatformKicker2),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZMediaPlatformKicker::RegisterContext(IUnknown* pContext)
{
    // A second call fails while a context is held, so the mutex and the event are not made twice.
    if (!pContext || m_pContext)
        return QZR_FAIL;
    m_pContext = pContext;
    m_pContext->AddRef();
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), pContext);
    CreateInstanceCCF(IID_IQZEvent, reinterpret_cast<void**>(&m_pWaitEvent), pContext);
    // An event that fails to initialise is dropped, yet registration still succeeds; Wait2 then
    // answers QZR_FAIL, while passes work without it.
    if (m_pWaitEvent && QZ_FAILED(m_pWaitEvent->Init("Kicker Wait Event", false)))
        QZReleaseAndNull(m_pWaitEvent);
    return QZR_OK;
}

void CQZMediaPlatformKicker::Lock()
{
    if (m_pMutex)
        m_pMutex->Lock();
}

void CQZMediaPlatformKicker::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

CQZMediaPlatformKicker::ThreadSchedulers* CQZMediaPlatformKicker::Find(uint32_t ulThreadId)
{
    if (!m_pThreads)
        return nullptr;
    // The pointer leads into the map, so it is good only under the mutex: once that is free, Close
    // may destroy the map.
    auto it = m_pThreads->find(ulThreadId);
    return it == m_pThreads->end() ? nullptr : &it->second;
}

QZRESULT CQZMediaPlatformKicker::AddScheduler(CQZMediaPlatformScheduler* pScheduler)
{
    if (!pScheduler)
        return QZR_INVALID_PARAMETER;
    const uint32_t ulThreadId = pScheduler->GetThreadID();
    // No list is kept under id 0, which Kick, Kick2 and StartOnDemandKick refuse.
    if (ulThreadId == 0)
        return QZR_FAIL;
    Lock();
    QZRESULT res = QZR_OK;
    // Caught here so that Unlock below still runs; an exception leaving the method would keep the
    // mutex locked.
    try {
        if (!m_pThreads)
            m_pThreads = std::make_unique<std::map<uint32_t, ThreadSchedulers>>();
        ThreadSchedulers& thread = (*m_pThreads)[ulThreadId];
        if (!thread.timer)
            thread.timer = std::make_unique<QZSchedulerTimer>(kKickerTimerGranularityMs);
        thread.schedulers.push_back(pScheduler);
    } catch (const std::bad_alloc&) {
        res = QZR_OUTOFMEMORY;
    }
    Unlock();
    return res;
}

QZRESULT CQZMediaPlatformKicker::RemoveScheduer(CQZMediaPlatformScheduler* pScheduler)
{
    if (!pScheduler)
        return QZR_INVALID_PARAMETER;
    Lock();
    if (m_pThreads) {
        // Looks through every thread's list. The map entry stays even when its list becomes empty,
        // so the thread remains known to Kick2 and Wait2.
        for (auto& [id, thread] : *m_pThreads)
            std::erase(thread.schedulers, pScheduler);
    }
    Unlock();
    return QZR_OK;
}

QZRESULT CQZMediaPlatformKicker::StartOnDemandKick(uint32_t ulThreadId)
{
    if (ulThreadId == 0)
        return QZR_INVALID_PARAMETER;
    Lock();
    ThreadSchedulers* thread = Find(ulThreadId);
    if (thread) {
        // Reaches the schedulers listed at this moment, so they have to join before this call.
        for (CQZMediaPlatformScheduler* scheduler : thread->schedulers)
            scheduler->SetWaitEvent(m_pWaitEvent);
    }
    Unlock();
    return thread ? QZR_OK : QZR_FAIL;
}

uint32_t CQZMediaPlatformKicker::NextDueTime(const ThreadSchedulers& thread)
{
    uint32_t ulEarliest = kKickerNothingDue;
    for (CQZMediaPlatformScheduler* scheduler : thread.schedulers) {
        // Due times of 40 and 15 beside an empty scheduler give 15; an empty one is skipped so
        // that its due time cannot shorten the sleep.
        if (!scheduler->IsEmpty())
            ulEarliest = std::min(ulEarliest, scheduler->GetCBDueTimeInMs());
    }
    return ulEarliest;
}

// The callbacks run outside the kicker's mutex: they may ask the platform for a service (the
// platform's lock) while another thread, holding that lock, makes a scheduler that joins the
// kicker; holding the two the other way round would deadlock. Each scheduler of the pass is held
// meanwhile, and one that a callback (or another thread) removed from the thread is passed over.
bool CQZMediaPlatformKicker::RunPass(uint32_t ulThreadId)
{
    Lock();
    ThreadSchedulers* thread = Find(ulThreadId);
    if (!thread) {
        Unlock();
        return false;
    }
    // A copy, because a callback may add or remove schedulers and so invalidate iterators of the
    // live list.
    const std::vector<CQZMediaPlatformScheduler*> pass = thread->schedulers;
    for (CQZMediaPlatformScheduler* scheduler : pass)
        scheduler->AddRef();
    Unlock();
    for (CQZMediaPlatformScheduler* scheduler : pass) {
        Lock();
        // Looked up afresh each round, as Close may have dropped the whole map since the copy was
        // made.
        const ThreadSchedulers* current = Find(ulThreadId);
        const bool bListed = current && std::find(current->schedulers.begin(), current->schedulers.end(), scheduler) !=
                                            current->schedulers.end();
        Unlock();
        if (bListed)
            scheduler->OnTimeSync(false);
    }
    for (CQZMediaPlatformScheduler* scheduler : pass)
        scheduler->Release();
    return true;
}

QZRESULT CQZMediaPlatformKicker::Kick(uint32_t ulThreadId, uint32_t* pulSleepMs)
{
    if (ulThreadId == 0)
        return QZR_INVALID_PARAMETER;
    const uint32_t ulStart = GetTickCount();
    if (!RunPass(ulThreadId))
        return QZR_FAIL;
    Lock();
    ThreadSchedulers* thread = Find(ulThreadId);
    // The thread is searched for again after the pass, and 0 stands in if a callback closed the
    // kicker. The division below drops the rest: 4900 gives 4.
    const uint32_t ulSleepUs = thread ? thread->timer->AddSample(ulStart, GetTickCount()) : 0;
    Unlock();
    if (pulSleepMs)
        *pulSleepMs = ulSleepUs / 1000;
    return QZR_OK;
}

QZRESULT CQZMediaPlatformKicker::Kick2(uint32_t ulThreadId, uint32_t& ulSleepMs)
{
    if (ulThreadId == 0)
        return QZR_INVALID_PARAMETER;
    if (!RunPass(ulThreadId))
        return QZR_FAIL;
    Lock();
    ThreadSchedulers* thread = Find(ulThreadId);
    // Scanned after the pass, so callbacks that were entered during it count as well.
    ulSleepMs = thread ? NextDueTime(*thread) : kKickerNothingDue;
    Unlock();
    return QZR_OK;
}

QZRESULT CQZMediaPlatformKicker::Wait2(uint32_t ulThreadId, uint32_t ulTimeoutMs)
{
    Lock();
    const bool bKnown = Find(ulThreadId) != nullptr;
    Unlock();
    if (!bKnown || !m_pWaitEvent)
        return QZR_FAIL;
    // The automatic-reset event keeps a signal given since the last wait, so a callback
    // entered after the pass's due-time scan still ends this sleep.
    for (;;) {
        // A timeout of 0 skips only the first sleep; with nothing due yet, the loop then sleeps
        // until the next due time.
        if (ulTimeoutMs != 0) {
            const QZRESULT res = m_pWaitEvent->Wait(ulTimeoutMs == kKickerNothingDue ? QZ_INFINITE : ulTimeoutMs);
            if (res != QZR_OK)
                return res;
        }
        Lock();
        ThreadSchedulers* thread = Find(ulThreadId);
        // A signal alone does not end the wait. If a sleep of 100 ms is cut short by a callback
        // due in 30, the loop sleeps again for about 30; 0 means something is due or the thread is
        // gone.
        const uint32_t ulDue = thread ? NextDueTime(*thread) : 0;
        Unlock();
        if (ulDue == 0)
            return QZR_OK;
        ulTimeoutMs = ulDue;
    }
}

void CQZMediaPlatformKicker::Close()
{
    Lock();
    if (m_pThreads) {
        for (auto& [id, thread] : *m_pThreads) {
            for (CQZMediaPlatformScheduler* scheduler : thread.schedulers)
                scheduler->DetachKicker();
        }
        m_pThreads.reset();
    }
    m_bClosed = true;
    Unlock();
    // Released only after Unlock, which still needs the mutex.
    QZReleaseAndNull(m_pMutex);
    QZReleaseAndNull(m_pWaitEvent);
    QZReleaseAndNull(m_pContext);
}
