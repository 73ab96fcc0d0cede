/*
 * Puts the platform thread, event and mutex behind reference-counted interfaces: each wrapper owns
 * one platform object and passes calls on to it. The thread and mutex are made in the
 * constructors, the event only in Init. A constructor cannot report failure, so an object that
 * could not be made shows up later as QZR_FAIL from the forwarding methods, which otherwise hand
 * back the platform object's own result.
 */
#include "framework/runtime/qz_thread_objects.h"

CQZThread::CQZThread()
{
    QZThread::MakeThread(m_pThread);
}

CQZThread::~CQZThread()
{
    // Deleting the platform object does not stop a running thread. Call Terminate before the last
    // Release if the thread function still uses this object.
    delete m_pThread;
}

QZRESULT CQZThread::QueryInterface(const GUID& iid, void** out)
{
    // The class has two IUnknown bases, one through each interface. Naming IQZThread for the
    // IUnknown entry makes each query answer with the same pointer, which callers may compare for
    // identity.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZThread), QZ_QI_ENTRY(IQZThread), QZ_QI_ENTRY(IQZNativeThread)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZThread::CreateThread(QZThreadProc pfExecFunc, void* pArg, uint32_t ulCreationFlags)
{
    return m_pThread ? m_pThread->CreateThread(pfExecFunc, pArg, ulCreationFlags) : QZR_FAIL;
}

QZRESULT CQZThread::Suspend()
{
    return m_pThread ? m_pThread->Suspend() : QZR_FAIL;
}

QZRESULT CQZThread::Resume()
{
    return m_pThread ? m_pThread->Resume() : QZR_FAIL;
}

QZRESULT CQZThread::Cancel()
{
    return m_pThread ? m_pThread->Cancel() : QZR_FAIL;
}

QZRESULT CQZThread::Terminate()
{
    return m_pThread ? m_pThread->Terminate() : QZR_FAIL;
}

QZRESULT CQZThread::SetPriority(uint32_t ulPriority)
{
    return m_pThread ? m_pThread->SetPriority(ulPriority) : QZR_FAIL;
}

QZRESULT CQZThread::GetPriority(uint32_t& ulPriority)
{
    return m_pThread ? m_pThread->GetPriority(ulPriority) : QZR_FAIL;
}

QZRESULT CQZThread::YieldTimeSlice()
{
    return m_pThread ? m_pThread->YieldTimeSlice() : QZR_FAIL;
}

QZRESULT CQZThread::Exit(uint32_t ulExitCode)
{
    // Does not return when the wrapped thread calls it on itself.
    return m_pThread ? m_pThread->Exit(ulExitCode) : QZR_FAIL;
}

QZRESULT CQZThread::GetThreadId(uint32_t& ulThreadId)
{
    return m_pThread ? m_pThread->GetThreadId(ulThreadId) : QZR_FAIL;
}

QZRESULT CQZThread::SetThreadName(const char* pszName)
{
    if (!m_pThread)
        return QZR_FAIL;
    // The platform call returns nothing, so QZR_OK says only that a platform thread object exists.
    m_pThread->SetThreadName(pszName);
    return QZR_OK;
}

QZRESULT CQZThread::GetThreadName(const char*& /*pszName*/)
{
    return QZR_NOTIMPL;
}

QZRESULT CQZThread::PostMessage(QZThreadMessage* pMsg, void* pPlatform)
{
    return m_pThread ? m_pThread->PostMessage(pMsg, pPlatform) : QZR_FAIL;
}

QZRESULT CQZThread::GetMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax)
{
    return m_pThread ? m_pThread->GetMessage(pMsg, ulMsgFilterMin, ulMsgFilterMax) : QZR_FAIL;
}

QZRESULT CQZThread::PeekMessage(QZThreadMessage* pMsg, uint32_t ulMsgFilterMin, uint32_t ulMsgFilterMax,
                                bool bRemoveMessage)
{
    return m_pThread ? m_pThread->PeekMessage(pMsg, ulMsgFilterMin, ulMsgFilterMax, bRemoveMessage) : QZR_FAIL;
}

QZRESULT CQZThread::PeekMessageMatching(QZThreadMessage* pMsg, QZThreadMessage* pMatch, bool bRemoveMessage)
{
    return m_pThread ? m_pThread->PeekMessageMatching(pMsg, pMatch, bRemoveMessage) : QZR_FAIL;
}

QZRESULT CQZThread::DispatchMessage(QZThreadMessage* pMsg)
{
    return m_pThread ? m_pThread->DispatchMessage(pMsg) : QZR_FAIL;
}

QZRESULT CQZThread::GetQZThread(QZThread*& pThread)
{
    // Still QZR_OK when the platform thread could not be made, so callers must check pThread for
    // null.
    pThread = m_pThread;
    return QZR_OK;
}

CVortaneEvent::~CVortaneEvent()
{
    delete m_pEvent;
}

QZRESULT CVortaneEvent::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEvent), QZ_QI_ENTRY(IQZEvent)};
    return QIFind(entries, iid, out);
}

QZRESULT CVortaneEvent::Init(const char* pszName, bool bManualReset)
{
    // A second Init leaves the existing event and its reset mode as they are, whatever its
    // arguments.
    if (m_pEvent)
        return QZR_ALREADY_INITIALIZED;
    // Each failure code is folded into QZR_FAIL here.
    return QZ_SUCCEEDED(QZEvent::MakeEvent(m_pEvent, pszName, bManualReset)) ? QZR_OK : QZR_FAIL;
}

QZRESULT CVortaneEvent::SignalEvent()
{
    return m_pEvent ? m_pEvent->SignalEvent() : QZR_FAIL;
}

QZRESULT CVortaneEvent::ResetEvent()
{
    return m_pEvent ? m_pEvent->ResetEvent() : QZR_FAIL;
}

void* CVortaneEvent::GetEventHandle()
{
    return m_pEvent ? m_pEvent->GetEventHandle() : nullptr;
}

QZRESULT CVortaneEvent::Wait(uint32_t ulTimeoutMs)
{
    return m_pEvent ? m_pEvent->Wait(ulTimeoutMs) : QZR_FAIL;
}

CQZMutex::CQZMutex()
{
    QZMutex::MakeMutex(m_pMutex);
}

CQZMutex::~CQZMutex()
{
    delete m_pMutex;
}

QZRESULT CQZMutex::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMutex), QZ_QI_ENTRY(IQZMutex)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZMutex::Lock()
{
    return m_pMutex ? m_pMutex->Lock() : QZR_FAIL;
}

QZRESULT CQZMutex::TryLock()
{
    // QZR_FAIL is also the answer when another thread holds the mutex, so it does not tell that
    // case from a missing mutex.
    return m_pMutex ? m_pMutex->Trylock() : QZR_FAIL;
}

QZRESULT CQZMutex::Unlock()
{
    return m_pMutex ? m_pMutex->Unlock() : QZR_FAIL;
}
