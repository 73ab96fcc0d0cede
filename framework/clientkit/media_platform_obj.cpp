/*
 * Runs the shared media platform on a thread of its own and counts its users. CreateMediaPlatform
 * makes the object and waits until the new thread has finished SetUp; the thread then alternates
 * Kick2 and Wait2 until OnFinalRelease sets the quit flag. ReleaseMediaPlatform only enters that
 * callback, so the decision to end falls on the engine thread, where the user count is checked
 * again. The thread then tears the platform down and deletes the object.
 */
#include "framework/clientkit/media_platform_obj.h"

#include <cstdio>
#include <new>

#include "framework/clientkit/media_platform.h"

std::mutex QZMediaPlatformObj::s_mutex;
std::condition_variable QZMediaPlatformObj::s_ended;
QZMediaPlatformObj* QZMediaPlatformObj::s_pInstance = nullptr;
uint32_t QZMediaPlatformObj::s_ulUsers = 0;

namespace {

constexpr uint32_t kEngineLoopWakeUpDelayMs = 5;

}  // namespace

QZMediaPlatformObj::QZMediaPlatformObj(const char* pszName) : m_name(pszName ? pszName : "")
{
    QZThread::MakeThread(m_pThread);
    QZEvent::MakeEvent(m_pStartupEvent, nullptr, false);
}

QZMediaPlatformObj::~QZMediaPlatformObj()
{
    delete m_pStartupEvent;
    delete m_pThread;
}

QZRESULT QZMediaPlatformObj::CreateMediaPlatform(IQZMediaPlatform*& pPlatform, const char* pszName)
{
    pPlatform = nullptr;
    QZRESULT res = QZR_OK;
    {
        std::unique_lock lock(s_mutex);
        // A thread that is ending finishes before a new one starts.
        s_ended.wait(lock, [] { return !s_pInstance || !s_pInstance->m_bQuit; });
        // The name is used only by the request that makes the object; later ones share what
        // exists.
        if (!s_pInstance)
            s_pInstance = new (std::nothrow) QZMediaPlatformObj(pszName);
        res = s_pInstance ? s_pInstance->GetPlatform(pPlatform) : QZR_OUTOFMEMORY;
        // Counted under the same lock as the reference was taken, so OnFinalRelease cannot see 0
        // in between.
        if (QZ_SUCCEEDED(res) && pPlatform)
            ++s_ulUsers;
    }
    if (QZ_FAILED(res) || !pPlatform) {
        std::printf("Can not load vortane media platform.\n");
        std::fflush(stdout);
    }
    return res;
}

QZRESULT QZMediaPlatformObj::GetPlatform(IQZMediaPlatform*& pPlatform)
{
    // Withdraws a final release not yet run. If it is already waiting for s_mutex, it will find
    // the raised user count and do nothing.
    if (m_ulFinalReleaseHandle) {
        m_pScheduler->Remove(m_ulFinalReleaseHandle);
        m_ulFinalReleaseHandle = 0;
    }
    if (m_pPlatform) {
        m_pPlatform->AddRef();
        pPlatform = m_pPlatform;
        return QZR_OK;
    }
    if (!m_pThread || !m_pStartupEvent)
        return QZR_FAIL;
    m_setUpResult = QZR_OK;
    m_pThread->SetThreadName(kThreadName);
    QZRESULT res = m_pThread->CreateThread(&QZMediaPlatformObj::EngineDriverThreadProc, this, 0);
    // The object stays in s_pInstance without a platform, so the next request tries to start the
    // thread again.
    if (QZ_FAILED(res))
        return res;
    // The caller holds s_mutex during this wait, so SetUp on the new thread must not take it, or
    // both would hang.
    m_pStartupEvent->Wait(QZ_INFINITE);
    if (QZ_FAILED(m_setUpResult)) {
        // The thread deletes the object once the lock is free; the next request starts anew.
        s_pInstance = nullptr;
        return m_setUpResult;
    }
    if (m_pPlatform) {
        m_pPlatform->AddRef();
        pPlatform = m_pPlatform;
    }
    return QZR_OK;
}

void QZMediaPlatformObj::ReleaseMediaPlatform(IQZMediaPlatform* pPlatform)
{
    if (!pPlatform)
        return;
    std::lock_guard lock(s_mutex);
    if (s_ulUsers > 0 && --s_ulUsers == 0 && s_pInstance && s_pInstance->m_pFinalRelease &&
        !s_pInstance->m_ulFinalReleaseHandle)
        s_pInstance->m_ulFinalReleaseHandle = s_pInstance->m_pScheduler->RelativeEnter(s_pInstance->m_pFinalRelease, 0);
    // The object has its own reference to the platform, so giving back the user's does not destroy
    // it under the running loop.
    pPlatform->Release();
}

uint32_t QZMediaPlatformObj::EngineThreadId()
{
    std::lock_guard lock(s_mutex);
    // After a successful start this turns 0 only when TearDown is done, because the thread clears
    // s_pInstance after it.
    return s_pInstance ? s_pInstance->m_ulThreadId.load() : 0;
}

void QZMediaPlatformObj::OnFinalRelease(void* pObj)
{
    auto* obj = static_cast<QZMediaPlatformObj*>(pObj);
    std::lock_guard lock(s_mutex);
    // The entry has left the scheduler; a handle kept here would stop the next
    // ReleaseMediaPlatform from entering a new one.
    obj->m_ulFinalReleaseHandle = 0;
    if (s_ulUsers != 0)
        return;
    obj->m_bQuit = true;
    // The entry does nothing when run. It gives the loop a due time of at most 5 ms, as Kick2
    // could otherwise report nothing due and Wait2 would sleep on past the quit flag.
    if (!obj->m_pWakeUp->IsPending())
        obj->m_pWakeUp->ScheduleRelative(obj->m_pScheduler, kEngineLoopWakeUpDelayMs);
}

QZRESULT QZMediaPlatformObj::SetUp()
{
    QZRESULT res = QZMediaPlatformOpen();
    if (QZ_SUCCEEDED(res))
        res = QZCreateMediaPlatform(&m_pPlatform);
    if (QZ_SUCCEEDED(res))
        res = m_pPlatform->Init(nullptr);
    if (QZ_SUCCEEDED(res))
        res = m_pPlatform->QueryInterface(IID_IQZMediaPlatformKicker2, reinterpret_cast<void**>(&m_pKicker));
    if (QZ_SUCCEEDED(res))
        res = m_pPlatform->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&m_pScheduler2));
    if (QZ_SUCCEEDED(res))
        res = m_pPlatform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    if (QZ_SUCCEEDED(res)) {
        m_pFinalRelease = new (std::nothrow) CQZGenericCallback(this, &QZMediaPlatformObj::OnFinalRelease);
        m_pWakeUp = new (std::nothrow) CQZGenericCallback(this, &QZMediaPlatformObj::OnWakeUp);
        if (m_pFinalRelease)
            m_pFinalRelease->AddRef();
        if (m_pWakeUp)
            m_pWakeUp->AddRef();
        if (!m_pFinalRelease || !m_pWakeUp)
            res = QZR_FAIL;
    }
    // Each step is skipped after a failure, so res keeps the first error, and TearDown gives back
    // whatever was obtained before it.
    if (QZ_FAILED(res))
        TearDown();
    return res;
}

void QZMediaPlatformObj::TearDown()
{
    if (m_ulFinalReleaseHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulFinalReleaseHandle);
    m_ulFinalReleaseHandle = 0;
    // Taken out of the scheduler before either is released. m_pWakeUp is made only after
    // m_pScheduler was obtained, so the scheduler is there.
    if (m_pWakeUp)
        m_pWakeUp->Cancel(m_pScheduler);
    QZReleaseAndNull(m_pFinalRelease);
    QZReleaseAndNull(m_pWakeUp);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pScheduler2);
    QZReleaseAndNull(m_pKicker);
    if (m_pPlatform) {
        m_pPlatform->Close();
        QZReleaseAndNull(m_pPlatform);
    }
}

void* QZMediaPlatformObj::EngineDriverThreadProc(void* pArg)
{
    auto* obj = static_cast<QZMediaPlatformObj*>(pArg);
    const uint32_t ulThreadId = QZGetCurrentThreadID();
    const QZRESULT res = obj->SetUp();
    obj->m_setUpResult = res;
    // Stored before the signal, so EngineThreadId is right as soon as CreateMediaPlatform returns.
    if (QZ_SUCCEEDED(res))
        obj->m_ulThreadId = ulThreadId;
    obj->m_pStartupEvent->SignalEvent();
    if (QZ_FAILED(res)) {
        // The caller reads the result under the lock and forgets the object.
        std::lock_guard lock(s_mutex);
        delete obj;
        return nullptr;
    }
    obj->m_pKicker->StartOnDemandKick(ulThreadId);
    for (;;) {
        {
            std::lock_guard lock(s_mutex);
            // Leaving the block frees the lock, so TearDown runs without it.
            if (obj->m_bQuit)
                break;
        }
        uint32_t ulSleepMs = 0;
        obj->m_pKicker->Kick2(ulThreadId, ulSleepMs);
        if (ulSleepMs != 0)
            obj->m_pKicker->Wait2(ulThreadId, ulSleepMs);
    }
    // While this runs, the quit flag holds new requests back in CreateMediaPlatform, so none can
    // take the closing platform.
    obj->TearDown();
    std::lock_guard lock(s_mutex);
    s_pInstance = nullptr;
    delete obj;
    s_ended.notify_all();
    return nullptr;
}
