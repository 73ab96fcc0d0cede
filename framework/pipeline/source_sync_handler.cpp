#include "framework/pipeline/source_sync_handler.h"

#include <cstring>
#include <new>
#include <strings.h>
#include <utility>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/rule_flags.h"

namespace {

// Bit 0 of a packet's rule flags marks the first packet of a key frame.
bool StartsKeyFrame(IQZPacket* pPacket)
{
    return (pPacket->GetASMFlags() & 0x01) != 0;
}

bool IsScaled(uint32_t ulScale)
{
    return ulScale != 0 && ulScale != 100;
}

uint32_t ReadOption(IQZValues* pOptions, const char* pszName)
{
    uint32_t ulValue = 0;
    if (pOptions)
        pOptions->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

}  // namespace

CSourceSyncHandler::CSourceSyncHandler(IUnknown* pContext) : CSourceHandler(pContext) {}

CSourceSyncHandler::~CSourceSyncHandler()
{
    FreeStreams();
}

QZRESULT CSourceSyncHandler::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    auto* pHandler = new (std::nothrow) CSourceSyncHandler(pContext);
    if (!pHandler)
        return QZR_OUTOFMEMORY;
    pHandler->AddRef();
    QZRESULT res = QZR_OK;
    if (ppHandler)
        res = pHandler->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(ppHandler));
    pHandler->Release();
    return res;
}

QZRESULT CSourceSyncHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    CSourceHandler::InitSourceHandler(pSink, pOptions);
    QZReleaseAndNull(m_pFactory);
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    return QZR_OK;
}

void CSourceSyncHandler::FreeStreams()
{
    QZReleaseAndNull(m_pFactory);
    if (m_pStreams) {
        for (uint32_t i = 0; i < m_ulStreamCount; ++i)
            ClearPacketQueue(m_pStreams[i]);
    }
    m_pStreams.reset();
}

QZRESULT CSourceSyncHandler::OnTermination(QZRESULT status)
{
    FreeStreams();
    return CSourceHandler::OnTermination(status);
}

QZRESULT CSourceSyncHandler::Close()
{
    IQZSourceHandler* pSelf = this;
    pSelf->AddRef();
    FreeStreams();
    const QZRESULT res = CSourceHandler::Close();
    pSelf->Release();
    return res;
}

QZRESULT CSourceSyncHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    uint32_t ulCount = 0;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyULONG32("StreamCount", ulCount)) || ulCount == 0)
        return QZR_FAIL;
    FreeStreams();
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    m_pStreams.reset(new (std::nothrow) CStreamStatus[ulCount]);
    if (!m_pStreams)
        return QZR_OUTOFMEMORY;
    m_ulStreamCount = ulCount;

    const int32_t lSource = static_cast<int32_t>(ReadOption(m_pOptions, "SourceTimeOffset"));
    if (lSource != 0)
        m_lVideoOffset = m_lAudioOffset = m_lOtherOffset = lSource;
    const int32_t lVideo = static_cast<int32_t>(ReadOption(m_pOptions, "VideoTimeOffset"));
    if (lVideo > 0)
        m_lVideoOffset += lVideo;
    else if (lVideo < 0)
        m_lAudioOffset -= lVideo;
    const uint32_t ulScale = ReadOption(m_pOptions, "VideoTimeScale");
    if (ulScale != 0)
        m_ulVideoTimeScale = ulScale;

    if (m_pSink)
        m_pSink->OnFileHeader(status, pHeader);
    return QZR_OK;
}

QZRESULT CSourceSyncHandler::DetermineStreamProperties(CStreamStatus& stream, IQZValues* pHeader)
{
    IQZBuffer* pMime = nullptr;
    QZRESULT res = pHeader->GetPropertyCString("MimeType", pMime);
    if (QZ_FAILED(res))
        return res;
    if (!pMime)
        return QZR_FAIL;
    const uint32_t ulSize = pMime->GetSize();
    const char* pszMime = reinterpret_cast<const char*>(pMime->GetBuffer());
    const size_t length = pszMime ? strnlen(pszMime, ulSize) : 0;
    if (length == 0) {
        pMime->Release();
        return QZR_FAIL;
    }
    if (length > 6 && strncasecmp(pszMime, "audio/", 6) == 0)
        stream.ulMediaKind = CStreamStatus::kAudio;
    else if (length > 6 && strncasecmp(pszMime, "video/", 6) == 0)
        stream.ulMediaKind = CStreamStatus::kVideo;
    pMime->Release();
    uint32_t ulRate = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("SamplesPerSecond", ulRate)) && ulRate != 0)
        stream.ulClockRate = ulRate;
    return QZR_OK;
}

QZRESULT CSourceSyncHandler::ApplyVideoScale(CStreamStatus& stream, IQZValues* pHeader)
{
    QZRESULT res = pHeader->SetPropertyULONG32("TimeScale", m_ulVideoTimeScale);
    if (QZ_FAILED(res))
        return res;
    stream.ulTimeScale = m_ulVideoTimeScale;

    IQZBuffer* pFlags = nullptr;
    if (QZ_SUCCEEDED(pHeader->GetPropertyBuffer("KDFF 1.0 Flags", pFlags)) && pFlags) {
        // A buffer too short for its count leaves the stream's flags as they were.
        std::vector<uint16_t> flags;
        if (QZReadRuleFlags(pFlags->GetBuffer(), pFlags->GetSize(), flags)) {
            stream.ruleFlags = std::move(flags);
            stream.bHasRuleFlags = true;
        }
        pFlags->Release();
    }

    stream.bKeyFramesOnly = ReadOption(m_pOptions, "KeyFramesOnly") != 0;
    if (const uint32_t ulMin = ReadOption(m_pOptions, "MinFrameRate")) {
        stream.ulFrameInterval = 1000 / ulMin;
        stream.bMinRateMode = true;
    }
    if (const uint32_t ulMax = ReadOption(m_pOptions, "MaxFrameRate")) {
        stream.ulFrameInterval = 1000 / ulMax;
        stream.bMinRateMode = false;
    }
    const uint32_t ulLookAhead = ReadOption(m_pOptions, "LookAhead");
    stream.ulLookAhead = ulLookAhead;
    if (ulLookAhead != 0) {
        ClearPacketQueue(stream);
        stream.pLookAheadQueue.reset(new (std::nothrow) std::deque<IQZPacket*>);
        if (!stream.pLookAheadQueue)
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CSourceSyncHandler::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    if (!m_pStreams)
        return QZR_UNEXPECTED;
    if (!pHeader)
        return QZR_FAIL;
    uint32_t ulNumber = 0;
    QZRESULT res = pHeader->GetPropertyULONG32("StreamNumber", ulNumber);
    if (QZ_FAILED(res))
        return res;
    if (ulNumber >= m_ulStreamCount || m_pStreams[ulNumber].ulMediaKind != CStreamStatus::kNeither)
        return QZR_FAIL;
    CStreamStatus& stream = m_pStreams[ulNumber];
    res = DetermineStreamProperties(stream, pHeader);
    if (QZ_FAILED(res))
        return res;

    int32_t lOffset = 0;
    if (stream.ulMediaKind == CStreamStatus::kAudio || stream.ulMediaKind == CStreamStatus::kVideo) {
        lOffset = stream.ulMediaKind == CStreamStatus::kAudio ? m_lAudioOffset : m_lVideoOffset;
        if (lOffset != 0) {
            // The stream starts later by the offset: its zero moves back by as much.
            res = pHeader->SetPropertyULONG32("ZeroTimeOffset", 0u - static_cast<uint32_t>(lOffset));
            if (QZ_FAILED(res))
                return res;
        }
        if (stream.ulMediaKind == CStreamStatus::kVideo && IsScaled(m_ulVideoTimeScale)) {
            res = ApplyVideoScale(stream, pHeader);
            if (QZ_FAILED(res))
                return res;
        }
    } else if (m_lOtherOffset != 0) {
        lOffset = m_lOtherOffset;
        res = pHeader->SetPropertyULONG32("ZeroTimeOffset", static_cast<uint32_t>(lOffset));
        if (QZ_FAILED(res))
            return res;
    }
    stream.lTimeOffset = lOffset;
    // The offset in clock units, rounded half up.
    const uint32_t ulOffset = static_cast<uint32_t>(lOffset);
    stream.ulRTPTimeOffset = (ulOffset % 1000 * stream.ulClockRate + 500) / 1000 + (ulOffset / 1000) * stream.ulClockRate;

    if (m_pSink)
        m_pSink->OnStreamHeader(status, pHeader);
    return res;
}

IQZPacket* CSourceSyncHandler::ChangePacketTimestamp(IQZPacket* pPacket, uint32_t ulTime,
                                                     IQZCommonClassFactory* pFactory)
{
    if (!pPacket || !pFactory)
        return nullptr;
    IQZBuffer* pBuffer = nullptr;
    uint32_t ulOldTime = 0;
    uint16_t unStream = 0;
    uint8_t unFlags = 0;
    uint16_t unRule = 0;
    pPacket->Get(pBuffer, ulOldTime, unStream, unFlags, unRule);
    IQZPacket* pNew = nullptr;
    if (ulOldTime == ulTime) {
        pNew = pPacket;
        pNew->AddRef();
    } else if (QZ_SUCCEEDED(pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pNew))) && pNew) {
        pNew->Set(pBuffer, ulTime, unStream, unFlags, unRule);
    }
    if (pBuffer)
        pBuffer->Release();
    return pNew;
}

IQZPacket* CSourceSyncHandler::OffsetPacket(CStreamStatus& stream, IQZPacket* pPacket)
{
    if (pPacket->IsLost()) {
        pPacket->AddRef();
        return pPacket;
    }
    uint32_t ulTime = pPacket->GetTime() + static_cast<uint32_t>(stream.lTimeOffset);
    // A 64-bit product: 32 bits would wrap after about 11.9 hours of media.
    if (IsScaled(stream.ulTimeScale))
        ulTime = static_cast<uint32_t>(uint64_t{ulTime} * 100 / stream.ulTimeScale);
    return ChangePacketTimestamp(pPacket, ulTime, m_pFactory);
}

IQZPacket* CSourceSyncHandler::OffsetRTPPacket(CStreamStatus& stream, IQZPacket* pPacket)
{
    if (pPacket->IsLost()) {
        pPacket->AddRef();
        return pPacket;
    }
    IQZRTPPacket* pRTP = nullptr;
    if (!m_pFactory || QZ_FAILED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP))) || !pRTP)
        return nullptr;
    IQZBuffer* pBuffer = nullptr;
    uint32_t ulTime = 0;
    uint32_t ulRTPTime = 0;
    uint16_t unStream = 0;
    uint8_t unFlags = 0;
    uint16_t unRule = 0;
    pRTP->GetRTP(pBuffer, ulTime, ulRTPTime, unStream, unFlags, unRule);
    pRTP->Release();
    IQZRTPPacket* pNew = nullptr;
    if (QZ_SUCCEEDED(m_pFactory->CreateInstance(IID_IQZRTPPacket, reinterpret_cast<void**>(&pNew))) && pNew)
        pNew->SetRTP(pBuffer, ulTime + static_cast<uint32_t>(stream.lTimeOffset), ulRTPTime + stream.ulRTPTimeOffset,
                     unStream, unFlags, unRule);
    if (pBuffer)
        pBuffer->Release();
    return pNew;
}

QZRESULT CSourceSyncHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (!m_pStreams)
        return QZR_UNEXPECTED;
    if (!pPacket || pPacket->GetStreamNumber() >= m_ulStreamCount)
        return QZR_FAIL;
    CStreamStatus& stream = m_pStreams[pPacket->GetStreamNumber()];
    if (stream.bPacketKindUnknown) {
        IQZRTPPacket* pRTP = nullptr;
        stream.bIsRTP = QZ_SUCCEEDED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP))) && pRTP;
        if (pRTP)
            pRTP->Release();
        stream.bPacketKindUnknown = false;
    }

    IQZPacket* pOutgoing = nullptr;
    if (stream.lTimeOffset != 0 || stream.ulTimeScale != 100) {
        pOutgoing = stream.bIsRTP ? OffsetRTPPacket(stream, pPacket) : OffsetPacket(stream, pPacket);
        if (!pOutgoing)
            return QZR_OUTOFMEMORY;
    } else {
        pOutgoing = pPacket;
        pOutgoing->AddRef();
    }

    bool bSend = true;
    if (stream.bKeyFramesOnly)
        bSend = CheckKeyFramePacket(stream, pPacket, pOutgoing);
    QZRESULT res = QZR_OK;
    if (bSend && pOutgoing && m_pSink)
        res = m_pSink->OnPacket(status, pOutgoing);
    if (pOutgoing)
        pOutgoing->Release();
    return res;
}

bool CSourceSyncHandler::IsKeyFrame(CStreamStatus& stream, IQZPacket* pPacket)
{
    if (stream.bHasRuleFlags) {
        const uint16_t unRule = pPacket->GetASMRuleNumber();
        return unRule < stream.ruleFlags.size() && (stream.ruleFlags[unRule] & 0x02) != 0;
    }
    if (StartsKeyFrame(pPacket))
        stream.ulLastKeyFrameTime = pPacket->GetTime();
    return pPacket->GetTime() == stream.ulLastKeyFrameTime;
}

bool CSourceSyncHandler::CheckKeyFramePacket(CStreamStatus& stream, IQZPacket* pPacket, IQZPacket*& pOutgoing)
{
    if (!IsKeyFrame(stream, pPacket))
        return false;
    return stream.bMinRateMode ? CheckKeyFrameMin(stream, pPacket, pOutgoing)
                               : CheckKeyFrameMax(stream, pPacket, pOutgoing);
}

bool CSourceSyncHandler::CheckKeyFrameMax(CStreamStatus& stream, IQZPacket* pPacket, IQZPacket* pOutgoing)
{
    const bool bFirst = StartsKeyFrame(pPacket);
    bool bPass = false;
    if (stream.bFirstKeyFramePending)
        bPass = bFirst;
    else
        bPass = pPacket->GetTime() == stream.ulLastAcceptedInputTime ||
                pOutgoing->GetTime() - stream.ulLastAcceptedOutputTime >= stream.ulFrameInterval;
    if (bPass && bFirst) {
        stream.ulLastAcceptedInputTime = pPacket->GetTime();
        stream.ulLastAcceptedOutputTime = pOutgoing->GetTime();
        stream.bFirstKeyFramePending = false;
    }
    return bPass;
}

bool CSourceSyncHandler::CheckKeyFrameMin(CStreamStatus& stream, IQZPacket* pPacket, IQZPacket*& pOutgoing)
{
    if (stream.ulLookAhead != 0 && stream.pLookAheadQueue)
        return CheckKeyFrameLookAhead(stream, pOutgoing);
    const bool bFirst = StartsKeyFrame(pPacket);
    bool bPass = false;
    if (stream.bFirstKeyFramePending) {
        if (bFirst) {
            bPass = true;
            stream.ulNextOutputTime = pOutgoing->GetTime();
            stream.bFirstKeyFramePending = false;
        }
    } else if (!bFirst) {
        bPass = pPacket->GetTime() == stream.ulLastAcceptedInputTime;
    } else if (pOutgoing->GetTime() >= stream.ulNextOutputTime + stream.ulFrameInterval) {
        bPass = true;
        stream.ulNextOutputTime += stream.ulFrameInterval;
    }
    if (!bPass)
        return false;
    if (bFirst) {
        stream.ulLastAcceptedInputTime = pPacket->GetTime();
        stream.ulLastAcceptedOutputTime = pOutgoing->GetTime();
    }
    IQZPacket* pStamped = ChangePacketTimestamp(pPacket, stream.ulNextOutputTime, m_pFactory);
    pOutgoing->Release();
    pOutgoing = pStamped;
    return pOutgoing != nullptr;
}

bool CSourceSyncHandler::CheckKeyFrameLookAhead(CStreamStatus& stream, IQZPacket*& pOutgoing)
{
    std::deque<IQZPacket*>& queue = *stream.pLookAheadQueue;
    if (StartsKeyFrame(pOutgoing)) {
        uint32_t ulHeld = 0;
        for (IQZPacket* pHeld : queue)
            ulHeld += StartsKeyFrame(pHeld);
        if (!queue.empty() && ulHeld >= stream.ulLookAhead) {
            const uint32_t ulHeadTime = queue.front()->GetTime();
            bool bSend = true;
            if (stream.bFirstKeyFramePending) {
                stream.ulNextOutputTime = ulHeadTime;
                stream.bFirstKeyFramePending = false;
            } else if (stream.ulNextOutputTime > ulHeadTime &&
                       pOutgoing->GetTime() < stream.ulNextOutputTime + stream.ulLookAhead * stream.ulFrameInterval) {
                bSend = false;
            }
            if (bSend) {
                SendHeadKeyFrame(stream, stream.ulNextOutputTime);
                RemoveHeadKeyFrame(stream);
                stream.ulNextOutputTime += stream.ulFrameInterval;
            } else {
                RemoveHeadKeyFrame(stream);
            }
        }
    }
    // The queue takes over the outgoing packet's reference.
    queue.push_back(pOutgoing);
    pOutgoing = nullptr;
    return false;
}

void CSourceSyncHandler::SendHeadKeyFrame(CStreamStatus& stream, uint32_t ulTime)
{
    if (!stream.pLookAheadQueue || !m_pSink || !m_pFactory)
        return;
    std::deque<IQZPacket*>& queue = *stream.pLookAheadQueue;
    for (size_t i = 0; i < queue.size(); ++i) {
        if (i > 0 && StartsKeyFrame(queue[i]))
            break;
        IQZPacket* pStamped = ChangePacketTimestamp(queue[i], ulTime, m_pFactory);
        if (pStamped) {
            m_pSink->OnPacket(QZR_OK, pStamped);
            pStamped->Release();
        }
        if (!m_pSink)
            break;
    }
}

void CSourceSyncHandler::RemoveHeadKeyFrame(CStreamStatus& stream)
{
    if (!stream.pLookAheadQueue)
        return;
    std::deque<IQZPacket*>& queue = *stream.pLookAheadQueue;
    bool bFirst = true;
    while (!queue.empty() && (bFirst || !StartsKeyFrame(queue.front()))) {
        queue.front()->Release();
        queue.pop_front();
        bFirst = false;
    }
}

void CSourceSyncHandler::ClearPacketQueue(CStreamStatus& stream)
{
    if (!stream.pLookAheadQueue)
        return;
    for (IQZPacket* pHeld : *stream.pLookAheadQueue)
        pHeld->Release();
    stream.pLookAheadQueue->clear();
}
