#include "framework/pipeline/source_transfer_port.h"

#include <new>

QZRESULT CSourceTransferPort::Create(IQZSourceInput** ppInput, IQZSourceHandler* pHandler, IQZValues* pOptions,
                                     IQZSourceInput* pSink, IUnknown* pContext)
{
    auto* pPort = new (std::nothrow) CSourceTransferPort;
    if (!pPort)
        return QZR_OUTOFMEMORY;
    if (pContext)
        pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&pPort->m_pScheduler));
    pPort->AddRef();
    QZRESULT res = pPort->Init(pHandler, pOptions, pSink);
    if (QZ_SUCCEEDED(res) && ppInput)
        res = pPort->QueryInterface(IID_IQZSourceInput, reinterpret_cast<void**>(ppInput));
    pPort->Release();
    return res;
}

CSourceTransferPort::~CSourceTransferPort()
{
    while (!m_queue.IsEmpty())
        FreeRecord(static_cast<TransferRecord*>(m_queue.RemoveHead()));
    QZReleaseAndNull(m_pHandler);
    QZReleaseAndNull(m_pSink);
    QZReleaseAndNull(m_pScheduler);
}

QZRESULT CSourceTransferPort::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *out = static_cast<IQZSourceInput*>(this);
        AddRef();
        return QZR_OK;
    }
    if ((IsEqualGUID(iid, IID_IQZSourceHandler) || IsEqualGUID(iid, IID_IQZSourceInput)) && m_pHandler)
        return m_pHandler->QueryInterface(iid, out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT CSourceTransferPort::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    return Enqueue(kRecordFileHeader, status, pHeader, nullptr, 0);
}

QZRESULT CSourceTransferPort::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    return Enqueue(kRecordStreamHeader, status, pHeader, nullptr, 0);
}

QZRESULT CSourceTransferPort::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    return Enqueue(kRecordStreamDone, status, nullptr, nullptr, unStreamNumber);
}

QZRESULT CSourceTransferPort::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    return Enqueue(kRecordPacket, status, nullptr, pPacket, 0);
}

QZRESULT CSourceTransferPort::OnTermination(QZRESULT status)
{
    AddRef();
    const QZRESULT res = Enqueue(kRecordTermination, status, nullptr, nullptr, 0);
    CloseHandler();
    QZReleaseAndNull(m_pScheduler);
    Release();
    return res;
}

QZRESULT CSourceTransferPort::Func()
{
    m_ulPendingHandle = 0;
    AddRef();
    const QZRESULT res = _Dispatch();
    Release();
    return res;
}

QZRESULT CSourceTransferPort::Init(IQZSourceHandler* pHandler, IQZValues* pOptions, IQZSourceInput* pSink)
{
    AddRef();
    CloseHandler();
    SetSourceSink(pSink);
    QZRESULT res = QZR_OK;
    if (pHandler) {
        pHandler->AddRef();
        QZReleaseAndNull(m_pHandler);
        m_pHandler = pHandler;
        res = pHandler->InitSourceHandler(static_cast<IQZSourceInput*>(this), pOptions);
    }
    Release();
    return res;
}

QZRESULT CSourceTransferPort::SetSourceSink(IQZSourceInput* pSink)
{
    AddRef();
    CancelPending();
    _Dispatch();
    _OnTermination(QZR_CLOSED);
    if (pSink)
        pSink->AddRef();
    QZReleaseAndNull(m_pSink);
    m_pSink = pSink;
    Release();
    return QZR_OK;
}

QZRESULT CSourceTransferPort::Close()
{
    AddRef();
    const QZRESULT res = Init(nullptr, nullptr, nullptr);
    CancelPending();
    QZReleaseAndNull(m_pScheduler);
    Release();
    return res;
}

QZRESULT CSourceTransferPort::_Dispatch()
{
    if (!m_pSink)
        return QZR_OK;
    QZRESULT res = QZR_OK;
    while (!m_queue.IsEmpty()) {
        auto* pRecord = static_cast<TransferRecord*>(m_queue.RemoveHead());
        if (!pRecord)
            continue;
        switch (pRecord->ulKind) {
        case kRecordNone:
            break;
        case kRecordFileHeader:
            if (m_pSink)
                res = m_pSink->OnFileHeader(pRecord->status, pRecord->pValues);
            break;
        case kRecordStreamHeader:
            if (m_pSink)
                res = m_pSink->OnStreamHeader(pRecord->status, pRecord->pValues);
            break;
        case kRecordPacket:
            if (m_pSink)
                res = m_pSink->OnPacket(pRecord->status, pRecord->pPacket);
            break;
        case kRecordStreamDone:
            if (m_pSink)
                res = m_pSink->OnStreamDone(pRecord->status, pRecord->unStreamNumber);
            break;
        case kRecordTermination:
            res = _OnTermination(pRecord->status);
            break;
        default:
            res = QZR_FAIL;
            break;
        }
        FreeRecord(pRecord);
    }
    return res;
}

QZRESULT CSourceTransferPort::_OnTermination(QZRESULT status)
{
    QZRESULT res = QZR_OK;
    if (IQZSourceInput* pSink = m_pSink) {
        m_pSink = nullptr;
        res = pSink->OnTermination(status);
        pSink->Release();
    }
    CloseHandler();
    return res;
}

QZRESULT CSourceTransferPort::QueueRecord(uint32_t ulKind, QZRESULT status, IQZValues* pValues, IQZPacket* pPacket,
                                          uint16_t unStreamNumber)
{
    auto* pRecord = new (std::nothrow) TransferRecord{ulKind, status, pValues, pPacket, unStreamNumber};
    if (!pRecord)
        return QZR_OUTOFMEMORY;
    if (!m_queue.AddTail(pRecord)) {
        delete pRecord;
        return QZR_OUTOFMEMORY;
    }
    if (pValues)
        pValues->AddRef();
    if (pPacket)
        pPacket->AddRef();
    return QZR_OK;
}

QZRESULT CSourceTransferPort::Enqueue(uint32_t ulKind, QZRESULT status, IQZValues* pValues, IQZPacket* pPacket,
                                      uint16_t unStreamNumber)
{
    const QZRESULT res = QueueRecord(ulKind, status, pValues, pPacket, unStreamNumber);
    if (QZ_FAILED(res))
        return res;
    return Kick();
}

QZRESULT CSourceTransferPort::Kick()
{
    if (!m_pScheduler) {
        AddRef();
        const QZRESULT res = _Dispatch();
        Release();
        return res;
    }
    if (m_ulPendingHandle != 0)
        return QZR_OK;
    m_ulPendingHandle = kEntering;
    // A scheduler may run the entry inside RelativeEnter; Func then clears the marker.
    const uint32_t ulHandle = m_pScheduler->RelativeEnter(static_cast<IQZCallback*>(this), 0);
    if (m_ulPendingHandle != 0)
        m_ulPendingHandle = ulHandle;
    return QZR_OK;
}

void CSourceTransferPort::CancelPending()
{
    if (m_ulPendingHandle != 0 && m_ulPendingHandle != kEntering && m_pScheduler)
        m_pScheduler->Remove(m_ulPendingHandle);
    m_ulPendingHandle = 0;
}

void CSourceTransferPort::CloseHandler()
{
    if (IQZSourceHandler* pHandler = m_pHandler) {
        m_pHandler = nullptr;
        pHandler->Close();
        pHandler->Release();
    }
}

void CSourceTransferPort::FreeRecord(TransferRecord* pRecord)
{
    if (pRecord->pValues)
        pRecord->pValues->Release();
    if (pRecord->pPacket)
        pRecord->pPacket->Release();
    delete pRecord;
}
