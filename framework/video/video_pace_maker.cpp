/*
 * Runs a response's callbacks on a dedicated thread, paced by a timed wait that a signal can cut
 * short. Start creates the thread and its two events, and Run then loops: pace, park if
 * hibernation is requested, wait for the wake event. Callers only set atomic flags, which Run
 * reads at fixed points of a pass, so a request takes effect after the current callback. Stop does
 * not wake the thread: a suspended one also needs Signal, and a hibernating one Hibernate(false),
 * before WaitForStop can return.
 */
#include "framework/video/video_pace_maker.h"

#include <new>

#include "framework/clientkit/media_platform_hooks.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_thread.h"

namespace {

std::atomic<uint32_t> g_ulNextPaceId{0};
constexpr uint32_t kPaceHandshakePollMs = 5;

}  // namespace

CVideoPaceMaker::CVideoPaceMaker(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CVideoPaceMaker::~CVideoPaceMaker()
{
    if (m_pThread) {
        // The last reference may go on the pacing thread itself, whose routine is then
        // returning; exiting it from inside would cut this destructor short.
        uint32_t ulThreadId = 0;
        m_pThread->GetThreadId(ulThreadId);
        if (ulThreadId != QZGetCurrentThreadID())
            m_pThread->Exit(0);
        m_pThread->Release();
    }
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pWakeEvent);
    QZReleaseAndNull(m_pHibernateEvent);
}

QZRESULT CVideoPaceMaker::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPaceMaker), QZ_QI_ENTRY(IQZPaceMaker)};
    return QIFind(entries, iid, out);
}

QZRESULT CVideoPaceMaker::Start(IQZPaceMakerResponse* pResponse, uint32_t ulPriority, uint32_t ulInterval, uint32_t& ulId)
{
    m_bActive = true;
    QZRESULT res = QZR_OK;
    if (m_pResponse || m_pThread) {
        res = QZR_UNEXPECTED;
    } else if (!pResponse) {
        res = QZR_INVALID_PARAMETER;
    } else {
        m_pResponse = pResponse;
        m_pResponse->AddRef();
        if (ulInterval == 0) {
            res = QZR_INVALID_PARAMETER;
        } else {
            m_ulInterval = ulInterval;
            // Adding 1 to the old counter value makes the first id 1, which leaves 0 free to mean
            // no id yet.
            m_ulPaceId = g_ulNextPaceId.fetch_add(1) + 1;
            ulId = m_ulPaceId;
            res = CreateInstanceCCF(IID_IQZThread, reinterpret_cast<void**>(&m_pThread), m_pContext);
        }
    }
    if (!m_pWakeEvent)
        CreateEventCCF(m_pWakeEvent, m_pContext, nullptr, true);
    if (!m_pHibernateEvent)
        CreateEventCCF(m_pHibernateEvent, m_pContext, nullptr, true);
    if (QZ_SUCCEEDED(res) && (!m_pWakeEvent || !m_pHibernateEvent))
        res = QZR_OUTOFMEMORY;
    if (QZ_SUCCEEDED(res)) {
        // This reference belongs to the thread and is dropped at the end of Run, or below if no
        // thread was made. The running flag is set before the thread exists so that a WaitForStop
        // right after Start does not return too early.
        AddRef();
        m_bRunning = true;
        res = m_pThread->CreateThread(&CVideoPaceMaker::ThreadRoutine, this, 0);
        if (QZ_FAILED(res)) {
            m_bRunning = false;
            Release();
        } else {
            res = m_pThread->SetPriority(ulPriority);
        }
    }
    if (QZ_FAILED(res))
        m_bActive = false;
    return res;
}

void* CVideoPaceMaker::ThreadRoutine(void* pArg)
{
    static_cast<CVideoPaceMaker*>(pArg)->Run();
    return nullptr;
}

void CVideoPaceMaker::Run()
{
    m_pResponse->OnPaceStart(m_ulPaceId);
    do {
        m_pResponse->OnPace(m_ulPaceId);
        m_bHibernating = m_bHibernateRequested.load();
        // Parks on an event of its own, so Signal cannot end hibernation; a signal sent meanwhile
        // stays set for the wait below.
        if (m_bHibernating && m_pHibernateEvent->Wait(QZ_INFINITE) == QZR_OK)
            m_pHibernateEvent->ResetEvent();
        m_bSuspended = m_bSuspendRequested.load();
        // The event stays set until it is reset here, so signals sent during OnPace are not lost
        // but merge into one further pace. On a timeout there is nothing to reset.
        if (m_pWakeEvent->Wait(m_bSuspended ? QZ_INFINITE : m_ulInterval.load()) == QZR_OK)
            m_pWakeEvent->ResetEvent();
    } while (m_bActive);
    // The order matters: OnPaceEnd needs the response, waiters are let go only after that call,
    // and Release comes last because it may delete the object.
    m_pResponse->OnPaceEnd(m_ulPaceId);
    QZReleaseAndNull(m_pResponse);
    m_bRunning = false;
    Release();
}

QZRESULT CVideoPaceMaker::Stop()
{
    if (!m_bActive)
        return QZR_UNEXPECTED;
    m_bActive = false;
    return QZR_OK;
}

QZRESULT CVideoPaceMaker::Suspend(bool bSuspend)
{
    if (bSuspend == m_bSuspendRequested)
        return QZR_UNEXPECTED;
    m_bSuspendRequested = bSuspend;
    // A suspended thread waits without a timeout and would not notice the cleared flag, so
    // resuming wakes it and brings on the next pace at once.
    if (!bSuspend && m_pWakeEvent)
        m_pWakeEvent->SignalEvent();
    return QZR_OK;
}

QZRESULT CVideoPaceMaker::Hibernate(bool bHibernate)
{
    if (bHibernate == m_bHibernateRequested)
        return QZR_UNEXPECTED;
    m_bHibernateRequested = bHibernate;
    if (!bHibernate && m_pHibernateEvent)
        m_pHibernateEvent->SignalEvent();
    return QZR_OK;
}

QZRESULT CVideoPaceMaker::Signal()
{
    if (!m_pWakeEvent)
        return QZR_UNEXPECTED;
    return m_pWakeEvent->SignalEvent();
}

// Nobody signals the timer event, so waiting on it is a plain 5 ms sleep. The result is QZR_OK too
// when the thread has ended or was never started; a null acknowledgement waits for the end alone.
QZRESULT CVideoPaceMaker::WaitWhileRunningUntil(const std::atomic<bool>* pAcknowledged)
{
    IQZEvent* pTimer = nullptr;
    CreateEventCCF(pTimer, m_pContext, nullptr, false);
    if (!pTimer)
        return QZR_FAIL;
    while (m_bRunning && !(pAcknowledged && pAcknowledged->load()))
        pTimer->Wait(kPaceHandshakePollMs);
    pTimer->Release();
    return QZR_OK;
}

QZRESULT CVideoPaceMaker::WaitForStop() { return WaitWhileRunningUntil(nullptr); }

QZRESULT CVideoPaceMaker::WaitForSuspend() { return WaitWhileRunningUntil(&m_bSuspended); }

QZRESULT CVideoPaceMaker::WaitForHibernate() { return WaitWhileRunningUntil(&m_bHibernating); }

QZRESULT CVideoPaceMaker::SetPriority(uint32_t ulPriority)
{
    if (!m_pThread)
        return QZR_UNEXPECTED;
    return m_pThread->SetPriority(ulPriority);
}

QZRESULT CVideoPaceMaker::SetInterval(uint32_t ulInterval)
{
    // Read at the start of the next wait; a wait already under way keeps its old length.
    m_ulInterval = ulInterval;
    return QZR_OK;
}

QZRESULT CreateVideoPaceMaker(const GUID& clsid, IUnknown* pContext, void** ppObject)
{
    *ppObject = nullptr;
    if (!IsEqualGUID(clsid, IID_IQZPaceMaker))
        return QZR_NOINTERFACE;
    auto* pPaceMaker = new (std::nothrow) CVideoPaceMaker(pContext);
    if (!pPaceMaker)
        return QZR_OUTOFMEMORY;
    // The caller receives this one reference and must release it.
    pPaceMaker->AddRef();
    *ppObject = static_cast<IQZPaceMaker*>(pPaceMaker);
    return QZR_OK;
}

void RegisterVideoPaceMaker() { QZMediaPlatformHooks::SetPaceMakerHook(&CreateVideoPaceMaker); }
