/*
 * Passes callbacks from producers to a consumer through a list guarded by one mutex, with an event
 * that holds back producers once the list is over its limit. Init has to succeed before use, since
 * the public operations fail without the mutex. A queued callback carries one reference, dropped
 * after it has run or when the queue is emptied.
 */
#include "framework/pipeline/callback_queue.h"

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_sync.h"

CQZCallbackQueue::CQZCallbackQueue(uint32_t ulThrottleLimit) : m_ulThrottleLimit(ulThrottleLimit) {}

CQZCallbackQueue::~CQZCallbackQueue()
{
    if (m_pMutex) {
        m_pMutex->Lock();
        ReleaseAll();
        m_pMutex->Unlock();
        QZReleaseAndNull(m_pMutex);
    } else {
        ReleaseAll();
    }
    QZReleaseAndNull(m_pThrottleEvent);
}

QZRESULT CQZCallbackQueue::Init(IUnknown* pContext)
{
    // Dropped first, so a failed Init without a context leaves a queue that refuses work.
    QZReleaseAndNull(m_pMutex);
    if (!pContext)
        return QZR_FAIL;
    IQZCommonClassFactory* pFactory = nullptr;
    QZRESULT res = pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory));
    if (QZ_FAILED(res))
        return res;
    res = pFactory->CreateInstance(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex));
    if (QZ_SUCCEEDED(res)) {
        QZReleaseAndNull(m_pThrottleEvent);
        res = pFactory->CreateInstance(IID_IQZEvent, reinterpret_cast<void**>(&m_pThrottleEvent));
    }
    if (QZ_SUCCEEDED(res))
        res = m_pThrottleEvent->Init(nullptr, true);
    pFactory->Release();
    return res;
}

QZRESULT CQZCallbackQueue::AddCallback(IQZCallback* pCallback)
{
    if (!pCallback || !m_pMutex)
        return QZR_FAIL;
    IQZEvent* pWaitOn = nullptr;
    m_pMutex->Lock();
    if (!m_callbacks.AddTail(pCallback)) {
        m_pMutex->Unlock();
        return QZR_OUTOFMEMORY;
    }
    pCallback->AddRef();
    // With a limit of 2, the first two adds return at once; the third makes the count 3 and waits,
    // its callback already queued.
    if (m_ulThrottleLimit != 0 && static_cast<uint32_t>(m_callbacks.GetCount()) > m_ulThrottleLimit &&
        m_pThrottleEvent) {
        pWaitOn = m_pThrottleEvent;
        // The waiter needs its own reference, because StopThrottling may release the member during
        // the wait.
        pWaitOn->AddRef();
        // Reset under the lock: a consumer can signal only after it, so that signal is not wiped
        // out.
        pWaitOn->ResetEvent();
    }
    m_pMutex->Unlock();
    if (pWaitOn) {
        pWaitOn->Wait(QZ_INFINITE);
        pWaitOn->Release();
    }
    return QZR_OK;
}

QZRESULT CQZCallbackQueue::ExecuteAllCallbacks()
{
    if (!m_pMutex)
        return QZR_FAIL;
    QZRESULT res = QZR_OK;
    m_pMutex->Lock();
    while (!m_callbacks.IsEmpty()) {
        auto* pCallback = static_cast<IQZCallback*>(m_callbacks.RemoveHead());
        if (!pCallback) {
            res = QZR_UNEXPECTED;
            break;
        }
        res = pCallback->Func();
        pCallback->Release();
        if (res != QZR_OK)
            break;
    }
    if (m_pThrottleEvent)
        m_pThrottleEvent->SignalEvent();
    m_pMutex->Unlock();
    return res;
}

QZRESULT CQZCallbackQueue::RemoveAllCallbacks()
{
    if (!m_pMutex)
        return QZR_FAIL;
    m_pMutex->Lock();
    ReleaseAll();
    if (m_pThrottleEvent)
        m_pThrottleEvent->SignalEvent();
    m_pMutex->Unlock();
    return QZR_OK;
}

QZRESULT CQZCallbackQueue::StopThrottling()
{
    if (!m_pMutex)
        return QZR_FAIL;
    m_pMutex->Lock();
    if (m_pThrottleEvent) {
        m_pThrottleEvent->SignalEvent();
        // With the event null, AddCallback skips the wait whatever the count.
        QZReleaseAndNull(m_pThrottleEvent);
    }
    m_pMutex->Unlock();
    return QZR_OK;
}

// Takes no lock itself; callers hold the mutex if there is one.
void CQZCallbackQueue::ReleaseAll()
{
    while (!m_callbacks.IsEmpty()) {
        if (auto* pCallback = static_cast<IQZCallback*>(m_callbacks.RemoveHead()))
            pCallback->Release();
    }
}
