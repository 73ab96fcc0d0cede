#include "framework/pipeline/source_splitter.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

constexpr const char* kStreamCount = "StreamCount";
constexpr const char* kStreamNumber = "StreamNumber";
constexpr const char* kStartTime = "StartTime";

// Holds a reference on an object for the length of a call that may release it.
class SelfReference {
public:
    explicit SelfReference(IUnknown* pObject) : m_pObject(pObject) { m_pObject->AddRef(); }
    ~SelfReference() { m_pObject->Release(); }
    SelfReference(const SelfReference&) = delete;
    SelfReference& operator=(const SelfReference&) = delete;

private:
    IUnknown* m_pObject;
};

bool IsRTP(IQZPacket* pPacket)
{
    IQZRTPPacket* pRTP = nullptr;
    if (QZ_FAILED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP))) || !pRTP)
        return false;
    pRTP->Release();
    return true;
}

}  // namespace

// The pacing callback; once detached it no longer reaches the splitter, so an entry that the
// scheduler runs after the splitter has gone does nothing.
class CSourceSplitter::CPacingCallback final : public CQZGenericCallback {
public:
    explicit CPacingCallback(CSourceSplitter* pSplitter)
        : CQZGenericCallback(pSplitter, &CSourceSplitter::StaticCallbackFunc)
    {
    }
    QZRESULT Func() override { return m_bDetached ? QZR_OK : CQZGenericCallback::Func(); }
    void Detach() { m_bDetached = true; }

private:
    bool m_bDetached = false;
};

// The processors' sink.

QZRESULT CSourceSplitter::CProcessorResponse::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZSourceInput)) {
        *out = static_cast<IQZSourceInput*>(this);
        AddRef();
        return QZR_OK;
    }
    return m_pSplitter->QueryInterface(iid, out);
}

uint32_t CSourceSplitter::CProcessorResponse::AddRef()
{
    return m_pSplitter->AddRef();
}

uint32_t CSourceSplitter::CProcessorResponse::Release()
{
    return m_pSplitter->Release();
}

QZRESULT CSourceSplitter::CProcessorResponse::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    return m_pSplitter->OnFileHeaderResp(m_unIndex, status, pHeader);
}

QZRESULT CSourceSplitter::CProcessorResponse::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    return m_pSplitter->OnStreamHeaderResp(m_unIndex, status, pHeader);
}

QZRESULT CSourceSplitter::CProcessorResponse::OnStreamDone(QZRESULT status, uint16_t)
{
    return m_pSplitter->OnStreamDoneResp(m_unIndex, status);
}

QZRESULT CSourceSplitter::CProcessorResponse::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    return m_pSplitter->OnPacketResp(m_unIndex, status, pPacket);
}

QZRESULT CSourceSplitter::CProcessorResponse::OnTermination(QZRESULT status)
{
    return m_pSplitter->OnTerminationResp(m_unIndex, status);
}

// Creation and set-up.

CSourceSplitter::CSourceSplitter(IUnknown* pContext, ISourceHandlerSelector* pSelector)
    : CSourceHandler(pContext), m_pSelector(pSelector)
{
}

CSourceSplitter::~CSourceSplitter()
{
    m_ulState = kClosedState;
    DropPacingCallback();
    QZReleaseAndNull(m_pScheduler);
    FreeStreams();
    QZReleaseAndNull(m_pFactory);
    delete[] m_pResponses;
    delete m_pSelector;
}

QZRESULT CSourceSplitter::Create(IQZSourceHandler** ppHandler, IUnknown* pContext, ISourceHandlerSelector* pSelector)
{
    auto* pSplitter = new (std::nothrow) CSourceSplitter(pContext, pSelector);
    if (!pSplitter) {
        delete pSelector;
        return QZR_OUTOFMEMORY;
    }
    pSplitter->AddRef();
    QZRESULT res = QZR_OK;
    if (ppHandler)
        res = pSplitter->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(ppHandler));
    pSplitter->Release();
    return res;
}

QZRESULT CSourceSplitter::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    if (m_ulState != kClosedState)
        return QZR_UNEXPECTED;
    if (!pOptions)
        return QZR_INVALID_PARAMETER;
    CSourceHandler::InitSourceHandler(pSink, pOptions);
    m_ulStartTime = 0;
    pOptions->GetPropertyULONG32(kStartTime, m_ulStartTime);
    if (!m_pContext)
        return QZR_FAIL;
    QZReleaseAndNull(m_pFactory);
    QZRESULT res = m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    if (QZ_FAILED(res))
        return res;
    DropPacingCallback();
    QZReleaseAndNull(m_pScheduler);
    m_pPacingCallback = new (std::nothrow) CPacingCallback(this);
    if (!m_pPacingCallback)
        return QZR_OUTOFMEMORY;
    m_pPacingCallback->AddRef();
    m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    m_terminationStatus = QZR_OK;
    m_ulState = kFileHeaderState;
    return QZR_OK;
}

QZRESULT CSourceSplitter::Close()
{
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    const QZRESULT res = _OnTermination(QZR_CLOSED);
    const QZRESULT closed = CSourceHandler::Close();
    return QZ_FAILED(res) ? res : closed;
}

// Upstream events.

QZRESULT CSourceSplitter::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    if (QZ_FAILED(status))
        return m_pSink ? m_pSink->OnFileHeader(status, pHeader) : QZR_OK;
    if (m_ulState != kFileHeaderState || m_pStreams)
        return QZR_UNEXPECTED;
    uint32_t ulCount = 0;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyULONG32(kStreamCount, ulCount)) || ulCount == 0 ||
        ulCount > kMaxStreams)
        return QZR_FAIL;
    IQZValues* pClone = CloneHeader(pHeader, m_pContext);
    if (!pClone || QZ_FAILED(pClone->SetPropertyULONG32(kStreamCount, 1))) {
        QZReleaseAndNull(pClone);
        return QZR_FAIL;
    }
    QZReleaseAndNull(m_pProcessorsFileHeader);
    m_pProcessorsFileHeader = pClone;
    return CreateProcessorResponseList(ulCount);
}

QZRESULT CSourceSplitter::CreateProcessorResponseList(uint32_t ulCount)
{
    if (m_ulResponseCount != ulCount) {
        auto* pResponses = new (std::nothrow) CProcessorResponse[ulCount];
        if (!pResponses)
            return QZR_OUTOFMEMORY;
        delete[] m_pResponses;
        m_pResponses = pResponses;
        m_ulResponseCount = ulCount;
    }
    auto* pStreams = new (std::nothrow) CStreamStatus[ulCount];
    if (!pStreams)
        return QZR_OUTOFMEMORY;
    for (uint32_t i = 0; i < ulCount; ++i) {
        m_pResponses[i].m_pSplitter = this;
        m_pResponses[i].m_unIndex = static_cast<uint16_t>(i);
        pStreams[i].pProcessorInput = &m_pResponses[i];
    }
    m_pStreams = pStreams;
    m_ulStreamCount = ulCount;
    m_ulFileHeadersReceived = 0;
    m_ulStreamHeadersReceived = 0;
    m_ulTerminations = 0;
    return QZR_OK;
}

QZRESULT CSourceSplitter::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    if (!m_pStreams)
        return QZR_UNEXPECTED;
    if (!pHeader)
        return QZR_FAIL;
    uint32_t ulNumber = 0;
    QZRESULT res = pHeader->GetPropertyULONG32(kStreamNumber, ulNumber);
    if (QZ_FAILED(res))
        return res;
    if (ulNumber >= m_ulStreamCount)
        return QZR_FAIL;
    CStreamStatus& stream = m_pStreams[ulNumber];
    if (stream.bStreamHeaderSeen)
        return QZR_UNEXPECTED;
    IQZValues* pClone = CloneHeader(pHeader, m_pContext);
    if (!pClone || QZ_FAILED(pClone->SetPropertyULONG32(kStreamNumber, 0))) {
        QZReleaseAndNull(pClone);
        return QZR_FAIL;
    }
    stream.bStreamHeaderSeen = true;
    SelfReference hold(static_cast<IQZSourceHandler*>(this));

    IQZSourceHandler* pHandler = nullptr;
    res = QZR_OK;
    if (m_pSelector) {
        res = m_pSelector->CreateHandler(&pHandler, m_pProcessorsFileHeader, pHeader, m_pContext, m_pOptions);
        if (pHandler) {
            const QZRESULT init = pHandler->InitSourceHandler(&m_pResponses[ulNumber], m_pOptions);
            if (QZ_FAILED(init))
                res = init;
        }
    }
    if (QZ_SUCCEEDED(res) || res == QZR_IGNORE) {
        if (pHandler) {
            ReleaseProcessor(stream);
            stream.pProcessorHandler = pHandler;
            pHandler->QueryInterface(IID_IQZSourceInput, reinterpret_cast<void**>(&stream.pProcessorInput));
            pHandler->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&stream.pProcessorAdvise));
            pHandler = nullptr;
        }
        if (res == QZR_IGNORE)
            stream.ulStreamState = kStreamDropped;
    } else {
        // The selector failed: the stream is left out and counts as answered, so that the
        // other streams go on. The failure still goes back to the caller.
        if (pHandler) {
            stream.bClosingProcessor = true;
            pHandler->Close();
            stream.bClosingProcessor = false;
            QZReleaseAndNull(pHandler);
        }
        stream.ulStreamState = kStreamDropped;
        if (!stream.bProcessorFileHeaderSeen && m_ulState == kFileHeaderState) {
            stream.bProcessorFileHeaderSeen = true;
            ++m_ulFileHeadersReceived;
        }
        if (!stream.bProcessorStreamHeaderSeen) {
            stream.bProcessorStreamHeaderSeen = true;
            ++m_ulStreamHeadersReceived;
        }
        pClone->Release();
        ProcessState();
        return res;
    }

    IQZSourceInput* pInput = stream.pProcessorInput;
    if (!pInput) {
        pClone->Release();
        return QZR_FAIL;
    }
    pInput->AddRef();
    res = pInput->OnFileHeader(status, m_pProcessorsFileHeader);
    if (QZ_SUCCEEDED(res) && m_pStreams)
        res = pInput->OnStreamHeader(status, pClone);
    pInput->Release();
    pClone->Release();
    return res;
}

QZRESULT CSourceSplitter::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    if (!m_pStreams || unStreamNumber >= m_ulStreamCount)
        return QZR_FAIL;
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    CStreamStatus& stream = m_pStreams[unStreamNumber];
    stream.bStreamDonePending = true;
    stream.streamDoneStatus = status;
    if (!stream.pInputQueue || stream.pInputQueue->IsEmpty())
        return CallOnStreamDone(unStreamNumber);
    return CheckInputPacketQueue(unStreamNumber);
}

QZRESULT CSourceSplitter::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    const uint32_t ulStream = pPacket ? pPacket->GetStreamNumber() : 0;
    if (!m_pStreams || ulStream >= m_ulStreamCount || !m_pStreams[ulStream].pProcessorInput)
        return QZR_FAIL;
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    CStreamStatus& stream = m_pStreams[ulStream];
    if (stream.bInputKindUnknown && pPacket) {
        stream.bInputIsRTP = IsRTP(pPacket);
        stream.bInputKindUnknown = false;
    }
    if (QZ_FAILED(status)) {
        IQZSourceInput* pInput = stream.pProcessorInput;
        pInput->AddRef();
        const QZRESULT res = pInput->OnPacket(status, nullptr);
        pInput->Release();
        return res;
    }
    if (!pPacket)
        return QZR_FAIL;
    if (!stream.pInputQueue) {
        stream.pInputQueue = new (std::nothrow) CQZSimpleList;
        if (!stream.pInputQueue)
            return QZR_OUTOFMEMORY;
    }
    if (!stream.pInputQueue->AddTail(pPacket))
        return QZR_OUTOFMEMORY;
    pPacket->AddRef();
    return CheckInputPacketQueue(ulStream);
}

QZRESULT CSourceSplitter::OnTermination(QZRESULT status)
{
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    if (!m_pStreams) {
        if (m_ulState == kClosedState || (m_ulStreamCount != 0 && m_ulTerminations >= m_ulStreamCount))
            return QZR_UNEXPECTED;
        ++m_ulTerminations;
        if (m_ulTerminations >= m_ulStreamCount)
            return _OnTermination(status);
        return QZR_OK;
    }
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        m_pStreams[i].bTerminationPending = true;
        m_pStreams[i].terminationStatus = status;
    }
    QZRESULT res = QZR_OK;
    for (uint32_t i = 0; m_pStreams && i < m_ulStreamCount; ++i) {
        if (!m_pStreams[i].bStreamDonePending || QZ_FAILED(status))
            res = CallOnTermination(i);
    }
    return res;
}

// The input queues and pacing.

QZRESULT CSourceSplitter::CheckInputPacketQueue(uint32_t ulStream)
{
    if (!m_pStreams || ulStream >= m_ulStreamCount || !m_pStreams[ulStream].pInputQueue ||
        !m_pStreams[ulStream].pProcessorInput)
        return QZR_FAIL;
    QZRESULT res = QZR_OK;
    while (m_pStreams && !m_pStreams[ulStream].pInputQueue->IsEmpty() && QZ_SUCCEEDED(res)) {
        CQZSimpleList* pQueue = m_pStreams[ulStream].pInputQueue;
        auto* pPacket = static_cast<IQZPacket*>(pQueue->RemoveHead());
        if (!CanProcessPacket(pPacket)) {
            pQueue->AddHead(pPacket);
            break;
        }
        res = CallOnPacket(ulStream, pPacket);
        pPacket->Release();
    }
    if (!m_pStreams)
        return res;
    CStreamStatus& stream = m_pStreams[ulStream];
    if (stream.bStreamDonePending) {
        if (stream.pInputQueue->IsEmpty())
            res = CallOnStreamDone(ulStream);
        SchedulePacing();
    } else if (stream.bTerminationPending) {
        res = CallOnTermination(ulStream);
    }
    return res;
}

QZRESULT CSourceSplitter::CallOnStreamDone(uint32_t ulStream)
{
    CStreamStatus& stream = m_pStreams[ulStream];
    stream.bStreamDonePending = false;
    IQZSourceInput* pInput = stream.pProcessorInput;
    if (!pInput)
        return QZR_FAIL;
    pInput->AddRef();
    const QZRESULT res = pInput->OnStreamDone(stream.streamDoneStatus, 0);
    pInput->Release();
    return res;
}

bool CSourceSplitter::CanProcessPacket(IQZPacket* pPacket)
{
    if (!pPacket || !m_pStreams)
        return false;
    const uint32_t ulStream = pPacket->GetStreamNumber();
    if (ulStream >= m_ulStreamCount)
        return false;
    const CStreamStatus& own = m_pStreams[ulStream];
    if (own.ulStreamState == kStreamDropped || own.bOutputKindUnknown)
        return true;

    bool bHaveSlowest = false;
    uint32_t ulSlowest = 0;
    uint32_t ulLowest = 0;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        const CStreamStatus& stream = m_pStreams[i];
        // Streams that will put out nothing more hold no one back.
        if (stream.ulStreamState == kStreamDropped || stream.bProcessorStreamDone)
            continue;
        uint32_t ulLevel = m_ulStartTime;
        if (!stream.bOutputKindUnknown) {
            if (stream.ulLastOutputTime < m_ulStartTime)
                continue;
            ulLevel = stream.ulLastOutputTime;
        }
        if (!bHaveSlowest || ulLevel < ulLowest) {
            bHaveSlowest = true;
            ulSlowest = i;
            ulLowest = ulLevel;
        }
    }
    if (!bHaveSlowest)
        return true;
    const uint32_t ulTime = pPacket->GetTime();
    if (ulTime <= ulLowest || ulStream == ulSlowest)
        return true;
    return ulTime - ulLowest < kPacingWindowMs;
}

QZRESULT CSourceSplitter::CallOnPacket(uint32_t ulStream, IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_INVALID_PARAMETER;
    if (!m_pStreams || ulStream >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamStatus& stream = m_pStreams[ulStream];
    IQZPacket* pRenumbered =
        stream.bInputIsRTP ? RemapRTPPacket(pPacket, 0, m_pFactory) : RemapPacket(pPacket, 0, m_pFactory);
    if (!pRenumbered)
        return QZR_OUTOFMEMORY;
    IQZSourceInput* pInput = stream.pProcessorInput;
    pInput->AddRef();
    const QZRESULT res = pInput->OnPacket(QZR_OK, pRenumbered);
    pInput->Release();
    if (QZ_SUCCEEDED(res))
        PaceProcessors(ulStream, pRenumbered->GetTime());
    pRenumbered->Release();
    return res;
}

void CSourceSplitter::PaceProcessors(uint32_t ulStream, uint32_t ulTime)
{
    for (uint32_t i = 0; m_pStreams && i < m_ulStreamCount; ++i) {
        CStreamStatus& stream = m_pStreams[i];
        if (i == ulStream || !stream.pProcessorAdvise)
            continue;
        if (!stream.bOutputKindUnknown && stream.ulLastOutputTime > ulTime &&
            stream.ulLastOutputTime - ulTime > kPacingWindowMs)
            continue;
        IQZAdvise* pAdvise = stream.pProcessorAdvise;
        pAdvise->AddRef();
        const QZRESULT res = pAdvise->Advise(QZ_ADVISE_PACE_PROCESSOR);
        pAdvise->Release();
        if (QZ_FAILED(res) && m_pStreams && m_pStreams[i].pProcessorAdvise == pAdvise)
            QZReleaseAndNull(m_pStreams[i].pProcessorAdvise);
    }
}

void CSourceSplitter::SchedulePacing()
{
    if (m_pPacingCallback && m_pScheduler)
        m_pPacingCallback->ScheduleRelative(m_pScheduler, kPacingRetryMs);
}

void CSourceSplitter::DropPacingCallback()
{
    if (!m_pPacingCallback)
        return;
    m_pPacingCallback->Cancel(m_pScheduler);
    m_pPacingCallback->Detach();
    QZReleaseAndNull(m_pPacingCallback);
}

void CSourceSplitter::StaticCallbackFunc(void* pContext)
{
    auto* pSplitter = static_cast<CSourceSplitter*>(pContext);
    SelfReference hold(static_cast<IQZSourceHandler*>(pSplitter));
    // Streams that never received a packet have nothing to retry.
    for (uint32_t i = 0; pSplitter->m_pStreams && i < pSplitter->m_ulStreamCount; ++i) {
        if (!pSplitter->m_pStreams[i].pInputQueue)
            continue;
        if (QZ_FAILED(pSplitter->CheckInputPacketQueue(i)))
            break;
    }
}

QZRESULT CSourceSplitter::CallOnTermination(uint32_t ulStream)
{
    if (!m_pStreams || ulStream >= m_ulStreamCount)
        return QZR_FAIL;
    CStreamStatus& stream = m_pStreams[ulStream];
    if (!stream.bTerminationPending)
        return QZR_OK;
    stream.bTerminationPending = false;
    IQZSourceInput* pInput = stream.pProcessorInput;
    if (!pInput)
        return QZR_FAIL;
    pInput->AddRef();
    const QZRESULT res = pInput->OnTermination(stream.terminationStatus);
    pInput->Release();
    return res;
}

// The processors' answers.

QZRESULT CSourceSplitter::OnFileHeaderResp(uint16_t unIndex, QZRESULT status, IQZValues* pHeader)
{
    if (m_ulState != kFileHeaderState || !m_pStreams || unIndex >= m_ulStreamCount ||
        m_pStreams[unIndex].bProcessorFileHeaderSeen || m_ulFileHeadersReceived >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamStatus& stream = m_pStreams[unIndex];
    if (QZ_SUCCEEDED(status)) {
        if (pHeader) {
            pHeader->AddRef();
            stream.pProcessorFileHeader = pHeader;
        } else {
            status = QZR_FAIL;
        }
    }
    stream.processorFileHeaderStatus = status;
    stream.bProcessorFileHeaderSeen = true;
    ++m_ulFileHeadersReceived;
    ProcessState();
    return QZR_OK;
}

QZRESULT CSourceSplitter::OnStreamHeaderResp(uint16_t unIndex, QZRESULT status, IQZValues* pHeader)
{
    if ((m_ulState != kFileHeaderState && m_ulState != kStreamHeaderState) || !m_pStreams ||
        unIndex >= m_ulStreamCount || m_pStreams[unIndex].bProcessorStreamHeaderSeen ||
        m_ulStreamHeadersReceived >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamStatus& stream = m_pStreams[unIndex];
    if (QZ_SUCCEEDED(status)) {
        if (pHeader) {
            pHeader->AddRef();
            stream.pProcessorStreamHeader = pHeader;
        } else {
            status = QZR_FAIL;
        }
    }
    stream.processorStreamHeaderStatus = status;
    stream.bProcessorStreamHeaderSeen = true;
    ++m_ulStreamHeadersReceived;
    ProcessState();
    return QZR_OK;
}

QZRESULT CSourceSplitter::OnPacketResp(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket)
{
    if (!m_pStreams || unIndex >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamStatus& stream = m_pStreams[unIndex];
    if (pPacket) {
        if (stream.bOutputKindUnknown) {
            stream.bOutputIsRTP = IsRTP(pPacket);
            stream.bOutputKindUnknown = false;
        }
        stream.ulLastOutputTime = pPacket->GetTime();
    }
    if (stream.ulStreamState == kStreamDropped)
        return QZR_OK;
    if (m_ulState == kPacketsState)
        return SendPacket(unIndex, status, pPacket);
    return AppendPending(unIndex, status, pPacket, 0);
}

QZRESULT CSourceSplitter::OnStreamDoneResp(uint16_t unIndex, QZRESULT status)
{
    if (!m_pStreams || unIndex >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamStatus& stream = m_pStreams[unIndex];
    stream.bProcessorStreamDone = true;
    if (stream.ulStreamState == kStreamDropped)
        return QZR_OK;
    if (m_ulState == kPacketsState)
        return SendStreamDone(unIndex, status);
    return AppendPending(unIndex, status, nullptr, 1);
}

QZRESULT CSourceSplitter::OnTerminationResp(uint16_t unIndex, QZRESULT status)
{
    if (m_pStreams && unIndex < m_ulStreamCount && m_pStreams[unIndex].bClosingProcessor)
        return QZR_OK;
    if (!m_pStreams || unIndex >= m_ulStreamCount || m_ulTerminations >= m_ulStreamCount ||
        m_pStreams[unIndex].bProcessorTerminated)
        return QZR_UNEXPECTED;
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    m_pStreams[unIndex].bProcessorTerminated = true;
    ++m_ulTerminations;
    if (!QZ_FAILED(m_terminationStatus))
        m_terminationStatus = status;
    if (m_ulTerminations >= m_ulStreamCount || QZ_FAILED(status))
        return _OnTermination(m_terminationStatus);
    return QZR_OK;
}

QZRESULT CSourceSplitter::SendPacket(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket)
{
    if (!m_pSink)
        return QZR_OK;
    const CStreamStatus& stream = m_pStreams[unIndex];
    IQZPacket* pRenumbered = nullptr;
    if (pPacket) {
        pRenumbered = stream.bOutputIsRTP ? RemapRTPPacket(pPacket, stream.unOutputStreamNumber, m_pFactory)
                                          : RemapPacket(pPacket, stream.unOutputStreamNumber, m_pFactory);
    }
    if (QZ_SUCCEEDED(status) && !pRenumbered)
        status = QZR_FAIL;
    const QZRESULT res = m_pSink->OnPacket(status, pRenumbered);
    QZReleaseAndNull(pRenumbered);
    return res;
}

QZRESULT CSourceSplitter::SendStreamDone(uint16_t unIndex, QZRESULT status)
{
    if (!m_pSink)
        return QZR_OK;
    return m_pSink->OnStreamDone(status, m_pStreams[unIndex].unOutputStreamNumber);
}

QZRESULT CSourceSplitter::AppendPending(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket, uint32_t ulKind)
{
    auto* pRecord = new (std::nothrow) PendingOutput{unIndex, pPacket, status, ulKind};
    if (!pRecord)
        return QZR_OUTOFMEMORY;
    if (!m_pendingOutputs.AddTail(pRecord)) {
        delete pRecord;
        return QZR_OUTOFMEMORY;
    }
    if (pPacket)
        pPacket->AddRef();
    return QZR_OK;
}

// Collecting the headers.

void CSourceSplitter::ProcessState()
{
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    uint32_t ulBefore = 0;
    do {
        ulBefore = m_ulState;
        switch (m_ulState) {
        case kFileHeaderState:
            ProcessFileHeaderState();
            break;
        case kStreamHeaderState:
            ProcessStreamHeaderState();
            break;
        case kPacketsState:
            ProcessPacketsState();
            break;
        default:
            break;
        }
    } while (m_ulState != ulBefore);
}

QZRESULT CSourceSplitter::MergeIntoHeader(IQZValues* pBase, IQZValues* pLater)
{
    const char* pszName = nullptr;
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT it = pLater->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(it);
         it = pLater->GetNextPropertyCString(pszName, pBuffer)) {
        const QZRESULT res = pBase->SetPropertyCString(pszName, pBuffer);
        pBuffer->Release();
        if (QZ_FAILED(res))
            return res;
    }
    uint32_t ulValue = 0;
    for (QZRESULT it = pLater->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(it);
         it = pLater->GetNextPropertyULONG32(pszName, ulValue)) {
        const QZRESULT res = pBase->SetPropertyULONG32(pszName, ulValue);
        if (QZ_FAILED(res))
            return res;
    }
    for (QZRESULT it = pLater->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(it);
         it = pLater->GetNextPropertyBuffer(pszName, pBuffer)) {
        const QZRESULT res = pBase->SetPropertyBuffer(pszName, pBuffer);
        pBuffer->Release();
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

void CSourceSplitter::ProcessFileHeaderState()
{
    if (m_ulFileHeadersReceived < m_ulStreamCount)
        return;
    uint32_t ulKept = 0;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (m_pStreams[i].ulStreamState == kStreamKept)
            m_pStreams[i].unOutputStreamNumber = static_cast<uint16_t>(ulKept++);
    }
    QZRESULT status = QZR_OK;
    IQZValues* pMerged = nullptr;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        CStreamStatus& stream = m_pStreams[i];
        if (stream.ulStreamState != kStreamKept)
            continue;
        if (QZ_FAILED(stream.processorFileHeaderStatus)) {
            if (QZ_SUCCEEDED(status))
                status = stream.processorFileHeaderStatus;
            continue;
        }
        if (!pMerged) {
            pMerged = CloneHeader(stream.pProcessorFileHeader, m_pContext);
            if (!pMerged && QZ_SUCCEEDED(status))
                status = QZR_FAIL;
            continue;
        }
        const QZRESULT merged = MergeIntoHeader(pMerged, stream.pProcessorFileHeader);
        if (QZ_FAILED(merged) && QZ_SUCCEEDED(status))
            status = merged;
    }
    if (pMerged)
        pMerged->SetPropertyULONG32(kStreamCount, ulKept);
    else if (QZ_SUCCEEDED(status))
        status = QZR_FAIL;
    if (QZ_FAILED(status))
        QZReleaseAndNull(pMerged);
    for (uint32_t i = 0; i < m_ulStreamCount; ++i)
        QZReleaseAndNull(m_pStreams[i].pProcessorFileHeader);

    if (ulKept == 0) {
        QZReleaseAndNull(pMerged);
        _OnTermination(QZR_NO_DATA);
        return;
    }
    if (m_pSink) {
        m_ulState = kStreamHeaderState;
        IQZSourceInput* pSink = m_pSink;
        pSink->AddRef();
        pSink->OnFileHeader(status, pMerged);
        pSink->Release();
    }
    QZReleaseAndNull(pMerged);
}

void CSourceSplitter::ProcessStreamHeaderState()
{
    if (m_ulStreamHeadersReceived < m_ulStreamCount)
        return;
    for (uint32_t i = 0; m_pStreams && i < m_ulStreamCount; ++i) {
        CStreamStatus& stream = m_pStreams[i];
        if (stream.ulStreamState != kStreamKept || !m_pSink)
            continue;
        QZRESULT status = stream.processorStreamHeaderStatus;
        IQZValues* pClone = nullptr;
        if (QZ_SUCCEEDED(status)) {
            pClone = CloneHeader(stream.pProcessorStreamHeader, m_pContext);
            if (!pClone || QZ_FAILED(pClone->SetPropertyULONG32(kStreamNumber, stream.unOutputStreamNumber))) {
                QZReleaseAndNull(pClone);
                status = QZR_FAIL;
            }
        }
        IQZSourceInput* pSink = m_pSink;
        pSink->AddRef();
        pSink->OnStreamHeader(status, pClone);
        pSink->Release();
        QZReleaseAndNull(pClone);
    }
    if (!m_pStreams)
        return;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i)
        QZReleaseAndNull(m_pStreams[i].pProcessorStreamHeader);
    QZReleaseAndNull(m_pProcessorsFileHeader);
    m_ulState = kPacketsState;
}

void CSourceSplitter::ProcessPacketsState()
{
    while (m_pStreams && !m_pendingOutputs.IsEmpty()) {
        auto* pRecord = static_cast<PendingOutput*>(m_pendingOutputs.RemoveHead());
        if (pRecord->unIndex < m_ulStreamCount && m_pStreams[pRecord->unIndex].ulStreamState == kStreamKept) {
            if (pRecord->ulKind == 0)
                SendPacket(pRecord->unIndex, pRecord->status, pRecord->pPacket);
            else
                SendStreamDone(pRecord->unIndex, pRecord->status);
        }
        if (pRecord->pPacket)
            pRecord->pPacket->Release();
        delete pRecord;
    }
}

// Renumbering.

IQZPacket* CSourceSplitter::RemapPacket(IQZPacket* pPacket, uint16_t unStreamNumber, IQZCommonClassFactory* pFactory)
{
    if (!pPacket || !pFactory)
        return nullptr;
    IQZBuffer* pBuffer = nullptr;
    uint32_t ulTime = 0;
    uint16_t unStream = 0;
    uint8_t ucFlags = 0;
    uint16_t unRule = 0;
    if (QZ_FAILED(pPacket->Get(pBuffer, ulTime, unStream, ucFlags, unRule)))
        return nullptr;
    IQZPacket* pCopy = nullptr;
    if (unStream == unStreamNumber) {
        pPacket->AddRef();
        pCopy = pPacket;
    } else if (QZ_SUCCEEDED(pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pCopy))) && pCopy) {
        if (QZ_FAILED(pCopy->Set(pBuffer, ulTime, unStreamNumber, ucFlags, unRule)) ||
            (pPacket->IsLost() && QZ_FAILED(pCopy->SetAsLost())))
            QZReleaseAndNull(pCopy);
    }
    QZReleaseAndNull(pBuffer);
    return pCopy;
}

IQZPacket* CSourceSplitter::RemapRTPPacket(IQZPacket* pPacket, uint16_t unStreamNumber,
                                           IQZCommonClassFactory* pFactory)
{
    if (!pPacket || !pFactory)
        return nullptr;
    IQZRTPPacket* pRTP = nullptr;
    if (QZ_FAILED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP))) || !pRTP)
        return nullptr;
    IQZBuffer* pBuffer = nullptr;
    uint32_t ulTime = 0;
    uint32_t ulRTPTime = 0;
    uint16_t unStream = 0;
    uint8_t ucFlags = 0;
    uint16_t unRule = 0;
    IQZPacket* pCopy = nullptr;
    if (QZ_SUCCEEDED(pRTP->GetRTP(pBuffer, ulTime, ulRTPTime, unStream, ucFlags, unRule))) {
        IQZRTPPacket* pNew = nullptr;
        if (unStream == unStreamNumber) {
            pPacket->AddRef();
            pCopy = pPacket;
        } else if (QZ_SUCCEEDED(pFactory->CreateInstance(IID_IQZRTPPacket, reinterpret_cast<void**>(&pNew))) &&
                   pNew) {
            if (QZ_SUCCEEDED(pNew->SetRTP(pBuffer, ulTime, ulRTPTime, unStreamNumber, ucFlags, unRule)) &&
                (!pPacket->IsLost() || QZ_SUCCEEDED(pNew->SetAsLost())))
                pCopy = pNew;
            else
                pNew->Release();
        }
    }
    QZReleaseAndNull(pBuffer);
    pRTP->Release();
    return pCopy;
}

// The end.

void CSourceSplitter::ReleaseProcessor(CStreamStatus& stream)
{
    QZReleaseAndNull(stream.pProcessorAdvise);
    if (stream.pProcessorHandler) {
        QZReleaseAndNull(stream.pProcessorInput);
        IQZSourceHandler* pHandler = stream.pProcessorHandler;
        stream.pProcessorHandler = nullptr;
        stream.bClosingProcessor = true;
        pHandler->Close();
        stream.bClosingProcessor = false;
        pHandler->Release();
    }
    stream.pProcessorInput = nullptr;
}

void CSourceSplitter::FreeStreams()
{
    while (!m_pendingOutputs.IsEmpty()) {
        auto* pRecord = static_cast<PendingOutput*>(m_pendingOutputs.RemoveHead());
        if (pRecord->pPacket)
            pRecord->pPacket->Release();
        delete pRecord;
    }
    QZReleaseAndNull(m_pProcessorsFileHeader);
    CStreamStatus* pStreams = m_pStreams;
    const uint32_t ulCount = m_ulStreamCount;
    m_pStreams = nullptr;
    m_ulStreamCount = 0;
    m_ulFileHeadersReceived = 0;
    m_ulStreamHeadersReceived = 0;
    m_ulTerminations = 0;
    if (!pStreams)
        return;
    for (uint32_t i = 0; i < ulCount; ++i) {
        CStreamStatus& stream = pStreams[i];
        QZReleaseAndNull(stream.pProcessorFileHeader);
        QZReleaseAndNull(stream.pProcessorStreamHeader);
        ReleaseProcessor(stream);
        if (stream.pInputQueue) {
            while (!stream.pInputQueue->IsEmpty())
                static_cast<IQZPacket*>(stream.pInputQueue->RemoveHead())->Release();
            delete stream.pInputQueue;
        }
    }
    delete[] pStreams;
}

QZRESULT CSourceSplitter::_OnTermination(QZRESULT status)
{
    SelfReference hold(static_cast<IQZSourceHandler*>(this));
    m_ulState = kClosedState;
    DropPacingCallback();
    QZReleaseAndNull(m_pScheduler);
    FreeStreams();
    QZReleaseAndNull(m_pFactory);
    return CSourceHandler::OnTermination(status);
}
