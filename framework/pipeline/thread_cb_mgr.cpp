// Two auto-reset events pace the hand-over: a call waits on "free" until the previous delivery
// has finished, records itself and posts; each delivery signals "taken" as it starts and "free"
// when it is over. So at most one delivery is pending or running, and they run in call order.
#include "framework/pipeline/callback_managers.h"

CThreadCBMgr::CThreadCBMgr(CDataTypeConverter* pConverter, IQZScheduler* pScheduler)
    : CallbackManagerBase(pConverter), m_pScheduler(QZHeld(pScheduler))
{
    if (QZ_FAILED(QZEvent::MakeEvent(m_pFree, "cbmgr-free", false)) ||
        QZ_FAILED(QZEvent::MakeEvent(m_pTaken, "cbmgr-taken", false)))
        return;
    m_pFree->SignalEvent();
    m_pTaken->SignalEvent();
}

CThreadCBMgr::~CThreadCBMgr()
{
    // A call posted to a scheduler that never ran it still holds its header or packet.
    ReleaseArguments(m_pending);
    delete m_pFree;
    delete m_pTaken;
    QZReleaseAndNull(m_pScheduler);
}

QZRESULT CThreadCBMgr::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {
        QZInterfaceEntry{&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZInterruptOnly)};
    return QIFind(entries, iid, out);
}

void CThreadCBMgr::ReleaseArguments(Pending& call)
{
    QZReleaseAndNull(call.pHeader);
    QZReleaseAndNull(call.pPacket);
}

QZRESULT CThreadCBMgr::Post(const Pending& call)
{
    const bool termination = call.kind == Kind::kTermination;
    if (m_bShutDown.load() || !IsValid() || (termination && IsTerminationSent()))
        return QZR_OK;
    m_pFree->Wait(QZ_INFINITE);
    // A call that gives up its turn hands it on, or the next call would wait for ever.
    if (m_bShutDown.load() || (termination && IsTerminationSent())) {
        m_pFree->SignalEvent();
        return QZR_OK;
    }
    m_pending = call;
    QZHeld(m_pending.pHeader);
    QZHeld(m_pending.pPacket);
    if (m_pScheduler)
        m_pScheduler->RelativeEnter(static_cast<IQZCallback*>(this), 0);
    else
        Func();
    m_pTaken->Wait(QZ_INFINITE);
    return QZR_OK;
}

QZRESULT CThreadCBMgr::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    return Post({Kind::kFileHeader, status, pHeader, nullptr, 0});
}

QZRESULT CThreadCBMgr::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    return Post({Kind::kStreamHeader, status, pHeader, nullptr, 0});
}

QZRESULT CThreadCBMgr::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    return Post({Kind::kStreamDone, status, nullptr, nullptr, unStreamNumber});
}

QZRESULT CThreadCBMgr::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    // Blocks here while the converter is paused.
    if (IQZMutex* throttle = GetThrottleMutex()) {
        throttle->Lock();
        throttle->Unlock();
    }
    return Post({Kind::kPacket, status, nullptr, pPacket, 0});
}

QZRESULT CThreadCBMgr::OnTermination(QZRESULT status)
{
    return Post({Kind::kTermination, status, nullptr, nullptr, 0});
}

QZRESULT CThreadCBMgr::Func()
{
    Pending call = m_pending;
    m_pending = Pending{};
    if (call.kind == Kind::kNone)
        return QZR_OK;
    m_pTaken->SignalEvent();
    AddRef();
    switch (call.kind) {
    case Kind::kFileHeader:
        Cvtr_OnFileHeader(call.status, call.pHeader);
        break;
    case Kind::kStreamHeader:
        Cvtr_OnStreamHeader(call.status, call.pHeader);
        break;
    case Kind::kStreamDone:
        Cvtr_OnStreamDone(call.status, call.unStreamNumber);
        break;
    case Kind::kPacket:
        Cvtr_OnPacket(call.status, call.pPacket);
        break;
    case Kind::kTermination:
        Cvtr_OnTermination(call.status);
        break;
    case Kind::kNone:
        break;
    }
    m_pFree->SignalEvent();
    ReleaseArguments(call);
    Release();
    return QZR_OK;
}

QZRESULT CThreadCBMgr::ShutDown()
{
    m_bShutDown.store(true);
    if (IsValid()) {
        m_pFree->SignalEvent();
        m_pTaken->SignalEvent();
    }
    return CallbackManagerBase::ShutDown();
}
