/*
 * Puts a scheduler front over an inner QZScheduler: Init makes the inner one, and the scheduler
 * methods pass their arguments straight to it. AttachKicker registers the front with a kicker, and
 * the destructor undoes both steps. Without an inner scheduler the forwarding methods answer by
 * themselves with QZR_FAIL, 0, false or a zero time, while SetWaitEvent answers QZR_OK and IsEmpty
 * answers true. No method here takes a lock.
 */
#include "framework/clientkit/media_platform_scheduler.h"

#include <new>

#include "framework/clientkit/media_platform_kicker.h"

CQZMediaPlatformScheduler::~CQZMediaPlatformScheduler()
{
    // Leaving the kicker comes before the inner scheduler is released, so the kicker is told while
    // this object can still forward calls. The pointer is null when no kicker was attached or
    // after DetachKicker, and then there is nothing to leave.
    if (m_pKicker)
        m_pKicker->RemoveScheduer(this);
    QZReleaseAndNull(m_pInner);
}

QZRESULT CQZMediaPlatformScheduler::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IQZMutex)) {
        // The mutex is a separate object that the inner scheduler supplies, so it cannot stand in
        // the table below. A success code with a null mutex still ends as QZR_NOINTERFACE.
        IQZMutex* pMutex = nullptr;
        const QZRESULT res = GetMutex(pMutex);
        *out = pMutex;
        return QZ_SUCCEEDED(res) && pMutex ? QZR_OK : QZR_NOINTERFACE;
    }
    // IUnknown is reachable through several bases, so the cast names the CUnknownIMP path. That
    // gives the same IUnknown pointer for every query, which callers need when they compare
    // identities.
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZScheduler),
        QZ_QI_ENTRY(IQZScheduler2),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZMediaPlatformScheduler::Init(IUnknown* pContext)
{
    // A repeated Init replaces the inner scheduler, and callbacks entered in the old one are not
    // carried over.
    QZReleaseAndNull(m_pInner);
    m_pInner = new (std::nothrow) QZScheduler(pContext);
    // After a failed allocation the pointer stays null, so the object behaves as it did before
    // Init.
    if (!m_pInner)
        return QZR_OUTOFMEMORY;
    m_pInner->AddRef();
    return QZR_OK;
}

QZRESULT CQZMediaPlatformScheduler::AttachKicker(CQZMediaPlatformKicker* pKicker)
{
    if (!pKicker)
        return QZR_INVALID_PARAMETER;
    // Stored without AddRef, so the pointer is only good while the kicker lives or until
    // DetachKicker clears it.
    m_pKicker = pKicker;
    return pKicker->AddScheduler(this);
}

uint32_t CQZMediaPlatformScheduler::RelativeEnter(IQZCallback* pCallback, uint32_t ulMs)
{
    // 0 stands for no handle: nothing was entered.
    return m_pInner ? m_pInner->RelativeEnter(pCallback, ulMs) : 0;
}

uint32_t CQZMediaPlatformScheduler::AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal)
{
    return m_pInner ? m_pInner->AbsoluteEnter(pCallback, tVal) : 0;
}

QZRESULT CQZMediaPlatformScheduler::Remove(uint32_t ulHandle) { return m_pInner ? m_pInner->Remove(ulHandle) : QZR_FAIL; }

QZTimeval CQZMediaPlatformScheduler::GetCurrentSchedulerTime()
{
    return m_pInner ? m_pInner->GetCurrentSchedulerTime() : QZTimeval{0, 0};
}

QZRESULT CQZMediaPlatformScheduler::StartScheduler() { return m_pInner ? m_pInner->StartScheduler() : QZR_FAIL; }
QZRESULT CQZMediaPlatformScheduler::StopScheduler() { return m_pInner ? m_pInner->StopScheduler() : QZR_FAIL; }
QZRESULT CQZMediaPlatformScheduler::OnTimeSync(bool bAtInterrupt)
{
    return m_pInner ? m_pInner->OnTimeSync(bAtInterrupt) : QZR_FAIL;
}
QZRESULT CQZMediaPlatformScheduler::SetInterrupt(bool bEnable) { return m_pInner ? m_pInner->SetInterrupt(bEnable) : QZR_FAIL; }
bool CQZMediaPlatformScheduler::IsAtInterruptTime() { return m_pInner && m_pInner->IsAtInterruptTime(); }
QZRESULT CQZMediaPlatformScheduler::SetMutex(IQZMutex* pMutex) { return m_pInner ? m_pInner->SetMutex(pMutex) : QZR_FAIL; }

QZRESULT CQZMediaPlatformScheduler::GetMutex(IQZMutex*& pMutex)
{
    // Cleared before the inner scheduler is looked at, so the caller holds null even when there is
    // none. _ActualQI relies on this.
    pMutex = nullptr;
    return m_pInner ? m_pInner->GetMutex(pMutex) : QZR_FAIL;
}

QZRESULT CQZMediaPlatformScheduler::NotifyPlayState(bool bPlaying)
{
    return m_pInner ? m_pInner->NotifyPlayState(bPlaying) : QZR_FAIL;
}

bool CQZMediaPlatformScheduler::GetNextEventDueTimeDiff(uint32_t& ulMs)
{
    // Without an inner scheduler ulMs is left as the caller had it, so it may only be read after
    // true.
    return m_pInner && m_pInner->GetNextEventDueTimeDiff(ulMs);
}

QZRESULT CQZMediaPlatformScheduler::WaitForNextEvent(uint32_t ulMaxMs)
{
    return m_pInner ? m_pInner->WaitForNextEvent(ulMaxMs) : QZR_FAIL;
}

uint32_t CQZMediaPlatformScheduler::GetThreadID() { return m_pInner ? m_pInner->GetThreadID() : 0; }
bool CQZMediaPlatformScheduler::AreImmediatesPending() { return m_pInner && m_pInner->AreImmediatesPending(); }
QZRESULT CQZMediaPlatformScheduler::SetWaitEvent(IQZEvent* pEvent) { return m_pInner ? m_pInner->SetWaitEvent(pEvent) : QZR_OK; }
uint32_t CQZMediaPlatformScheduler::GetCBDueTimeInMs() { return m_pInner ? m_pInner->GetCBDueTimeInMs() : 0; }
bool CQZMediaPlatformScheduler::IsEmpty() { return !m_pInner || m_pInner->IsEmpty(); }
