#include "framework/pipeline/audio_source_handler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "framework/pipeline/decode_stage_helpers.h"
#include "framework/pipeline/error_report.h"
#include "framework/pipeline/header_metadata.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/byte_order.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

uint32_t BytesPerSample(uint32_t ulBits)
{
    return (ulBits + 7) / 8;
}

bool SameFormat(const QZAudioFormat& a, const QZAudioFormat& b)
{
    return a.uChannels == b.uChannels && a.uBitsPerSample == b.uBitsPerSample && a.ulSamplesPerSec == b.ulSamplesPerSec;
}

// Bytes cut from the end of a piece that reaches ms past the end time.
uint64_t CutBytes(int64_t overshootMs, uint32_t ulBitsPerSecond)
{
    return static_cast<uint64_t>(static_cast<double>(overshootMs) * ulBitsPerSecond / 8000.0 + 0.5);
}

}  // namespace

CAudioSourceHandler::CAudioSourceHandler(IUnknown* pContext)
    : CSourceHandler(pContext), CDecodeStage(pContext), m_bBigEndian(TestBigEndian())
{
}

CAudioSourceHandler::~CAudioSourceHandler()
{
    Close();
}

QZRESULT CAudioSourceHandler::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    return CreateStage<CAudioSourceHandler>(ppHandler, pContext);
}

QZRESULT CAudioSourceHandler::QueryInterface(const GUID& iid, void** out)
{
    return QueryStageInterface(iid, out, static_cast<CStubAudioPlayerResponse*>(this));
}

void CAudioSourceHandler::RefreshOptions()
{
    if (RefreshCommonOptions())
        m_ulLastAudioTime = m_ulStartTime;
}

QZRESULT CAudioSourceHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    const QZRESULT res = CSourceHandler::InitSourceHandler(pSink, pOptions);
    RefreshOptions();
    return res;
}

QZRESULT CAudioSourceHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    RefreshOptions();
    if (QZ_SUCCEEDED(status) && pHeader) {
        pHeader->AddRef();
        QZReleaseAndNull(m_pFileHeader);
        m_pFileHeader = pHeader;
        return QZR_OK;
    }
    if (m_pSink)
        m_pSink->OnFileHeader(QZR_FAIL, nullptr);
    m_status = QZR_FAIL;
    return QZR_FAIL;
}

QZRESULT CAudioSourceHandler::CallOnFileHeader()
{
    QZReleaseAndNull(m_pOutFileHeader);
    QZRESULT res = QZR_FAIL;
    if (m_pFileHeader) {
        if (m_bPassThru)
            res = CopyValues(m_pFileHeader, m_pOutFileHeader);
        else
            res = MakeOneStreamFileHeader(m_pFileHeader, m_pContext, m_pOutFileHeader);
    }
    if (QZ_FAILED(res))
        QZReleaseAndNull(m_pOutFileHeader);
    if (m_pSink)
        m_pSink->OnFileHeader(res, m_pOutFileHeader);
    if (QZ_FAILED(res))
        m_status = res;
    return res;
}

QZRESULT CAudioSourceHandler::SetUpStream(IQZValues* pHeader)
{
    pHeader->AddRef();
    QZReleaseAndNull(m_pStreamHeader);
    m_pStreamHeader = pHeader;
    RefreshOptions();
    if (m_pRenderer) {
        m_pRenderer->EndStream();
        QZReleaseAndNull(m_pRenderer);
    }
    QZRESULT res = LoadRendererForStreamHeader(pHeader, m_pRenderer);
    if (QZ_SUCCEEDED(res))
        res = InitRenderer(m_pRenderer, pHeader);
    if (QZ_FAILED(res))
        return res;
    if (OptionBit(m_pOptions, "OptimizedTranscode") && ShouldBePassThru())
        m_bPassThru = AllowPassThru();
    res = CallOnFileHeader();
    if (QZ_FAILED(res))
        return res;
    if (!m_bHeadersOnly && !m_bPassThru)
        return QZR_OK;

    uint32_t ulDuration = ULONG32Or(pHeader, "Duration", 0);
    const uint32_t ulEnd = ULONG32Or(pHeader, "EndTime", 0);
    if (ulEnd != 0 && ulEnd < ulDuration)
        ulDuration = ulEnd;
    res = MakeStreamHeader(ulDuration, nullptr, m_pOutStreamHeader);
    if (m_bPassThru && m_pRenderer) {
        m_pRenderer->EndStream();
        QZReleaseAndNull(m_pRenderer);
    }
    if (QZ_SUCCEEDED(res) && m_pSink)
        m_pSink->OnStreamHeader(QZR_OK, m_pOutStreamHeader);
    return res;
}

QZRESULT CAudioSourceHandler::LoadRendererForStreamHeader(IQZValues* pHeader, IQZRenderer*& pRenderer)
{
    IQZRenderer* pFound = nullptr;
    const QZRESULT res = FindRenderer(pHeader, "initilize", pFound);
    if (QZ_FAILED(res))
        return res;
    QZReleaseAndNull(pRenderer);
    pRenderer = pFound;
    return QZR_OK;
}

QZRESULT CAudioSourceHandler::InitRenderer(IQZRenderer* pRenderer, IQZValues* pHeader)
{
    if (!pRenderer || !m_pContext) {
        if (pRenderer)
            pRenderer->EndStream();
        return QZR_FAIL;
    }
    QZRESULT res = QZR_OK;
    if (m_pStubPlayer) {
        m_pStubPlayer->Close();
        QZReleaseAndNull(m_pStubPlayer);
    }
    m_pStubPlayer = new (std::nothrow) CStubAudioPlayer(m_pContext, this);
    if (m_pStubPlayer)
        m_pStubPlayer->AddRef();
    else
        res = QZR_OUTOFMEMORY;

    if (QZ_SUCCEEDED(res)) {
        IQZBuffer* pURL = nullptr;
        if (m_pOptions && QZ_FAILED(m_pOptions->GetPropertyCString("SourceURL", pURL)))
            pURL = nullptr;
        QZReleaseAndNull(m_pStubStream);
        m_pStubStream = new (std::nothrow) CStubStream(m_pContext, pURL);
        if (pURL)
            pURL->Release();
        if (m_pStubStream)
            m_pStubStream->AddRef();
        else
            res = QZR_OUTOFMEMORY;
    }
    if (QZ_SUCCEEDED(res))
        res = pRenderer->StartStream(static_cast<IQZStream*>(m_pStubStream),
                                     static_cast<IQZPlayer*>(m_pStubPlayer));
    if (QZ_SUCCEEDED(res))
        res = pRenderer->OnHeader(pHeader);
    if (QZ_SUCCEEDED(res) && m_ulStartTime != 0) {
        res = pRenderer->OnPreSeek(0, m_ulStartTime);
        if (QZ_SUCCEEDED(res))
            res = pRenderer->OnPostSeek(0, m_ulStartTime);
    }
    if (QZ_FAILED(res))
        pRenderer->EndStream();
    return res;
}

QZRESULT CAudioSourceHandler::GetSrcInfo(IQZBuffer*& pCodec, IQZBuffer*& pInterleaver, uint32_t& ulBitRate)
{
    pCodec = nullptr;
    pInterleaver = nullptr;
    ulBitRate = 0;
    if (!m_pRenderer)
        return QZR_FAIL;
    IQZValues* pValues = nullptr;
    QZRESULT res = m_pRenderer->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pValues));
    if (QZ_FAILED(res) || !pValues)
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;
    res = pValues->GetPropertyCString("SrcCodec", pCodec);
    if (QZ_SUCCEEDED(res) && pCodec) {
        if (QZ_FAILED(pValues->GetPropertyCString("SrcInterleaver", pInterleaver)))
            pInterleaver = nullptr;
        ulBitRate = ULONG32Or(pValues, "SrcBitRate", 0);
        if (ulBitRate == 0)
            ulBitRate = ULONG32Or(m_pStreamHeader, "AvgBitRate", 0);
    } else if (QZ_SUCCEEDED(res)) {
        res = QZR_FAIL;
    }
    pValues->Release();
    return res;
}

bool CAudioSourceHandler::MatchesOption(IQZValues* pOptions, const char* pszName, const char* pszValue, bool bDefault)
{
    IQZBuffer* pOption = nullptr;
    if (!pOptions || QZ_FAILED(pOptions->GetPropertyCString(pszName, pOption)) || !pOption)
        return bDefault;
    const bool bMatch = pszValue && BufferText(pOption) == pszValue;
    pOption->Release();
    return bMatch;
}

bool CAudioSourceHandler::IsCompatible(IQZValues* pOptions, const char* pszName, const char* pszValue)
{
    IQZBuffer* pOption = nullptr;
    if (!pszValue || !pOptions || QZ_FAILED(pOptions->GetPropertyCString(pszName, pOption)) || !pOption)
        return false;
    const std::string list = BufferText(pOption);
    pOption->Release();
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(';', begin);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(begin, end - begin);
        if (!item.empty() && strncmp(item.c_str(), pszValue, item.size()) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

bool CAudioSourceHandler::DoBitrateChecks(IQZValues* pOptions, uint32_t ulBitRate)
{
    if (!pOptions)
        return false;
    uint32_t ulMax = 0;
    if (QZ_SUCCEEDED(pOptions->GetPropertyULONG32("EncodeAudioRateMax", ulMax)) && ulMax < ulBitRate)
        return false;
    uint32_t ulTolerance = 0;
    if (QZ_FAILED(pOptions->GetPropertyULONG32("EncodeAudioRateTol", ulTolerance)) || ulTolerance > 99)
        return true;
    uint32_t ulRate = 0;
    if (QZ_FAILED(pOptions->GetPropertyULONG32("EncodeAudioRate", ulRate)) || ulBitRate == 0)
        return false;
    const uint64_t range = uint64_t{ulRate / 100} * ulTolerance + (uint64_t{ulRate % 100} * ulTolerance) / 100;
    return uint64_t{ulRate} <= uint64_t{ulBitRate} + range && uint64_t{ulBitRate} <= uint64_t{ulRate} + range;
}

bool CAudioSourceHandler::ShouldBePassThru()
{
    IQZBuffer* pCodec = nullptr;
    IQZBuffer* pInterleaver = nullptr;
    uint32_t ulBitRate = 0;
    if (QZ_FAILED(GetSrcInfo(pCodec, pInterleaver, ulBitRate)) || !pCodec) {
        QZReleaseAndNull(pCodec);
        QZReleaseAndNull(pInterleaver);
        return false;
    }
    const std::string codec = BufferText(pCodec);
    bool bPass = MatchesOption(m_pOptions, "EncodeAudioFormat", codec.c_str(), false) ||
                 IsCompatible(m_pOptions, "EncodeAudioCompFormats", codec.c_str());
    if (bPass && pInterleaver) {
        const std::string interleaver = BufferText(pInterleaver);
        bPass = MatchesOption(m_pOptions, "EncodeAudioIleaveFormat", interleaver.c_str(), true) ||
                IsCompatible(m_pOptions, "EncodeAudioILeaveCompFormats", interleaver.c_str());
    }
    if (bPass)
        bPass = DoBitrateChecks(m_pOptions, ulBitRate);
    pCodec->Release();
    QZReleaseAndNull(pInterleaver);
    return bPass;
}

void CAudioSourceHandler::AdjustOutputFormat(QZAudioFormat& format)
{
    if (!m_pOptions)
        return;
    const uint32_t ulRate = ULONG32Or(m_pOptions, "OutputSamplesPerSecond", 0);
    if (ulRate != 0)
        format.ulSamplesPerSec = ulRate;
    const uint32_t ulChannels = ULONG32Or(m_pOptions, "OutputChannels", 0);
    if (ulChannels != 0 && ulChannels <= UINT16_MAX)
        format.uChannels = static_cast<uint16_t>(ulChannels);
    uint32_t ulBits = ULONG32Or(m_pOptions, "OutputBitsPerSample", format.uBitsPerSample);
    const uint32_t ulMin = ULONG32Or(m_pOptions, "MinOutputBitsPerSample", 0);
    const uint32_t ulMax = ULONG32Or(m_pOptions, "MaxOutputBitsPerSample", 0);
    if (ulMin != 0 && ulBits < ulMin)
        ulBits = ulMin;
    else if (ulMax != 0 && ulBits > ulMax)
        ulBits = ulMax;
    if (ulBits == 0)
        ulBits = ulMin ? ulMin : ulMax;
    if (ulBits == 8 || ulBits == 16)
        format.uBitsPerSample = static_cast<uint16_t>(ulBits);
}

QZRESULT CAudioSourceHandler::OnAudioInit(QZAudioFormat* pFormat)
{
    if (m_bAwaitingAudioInit && pFormat) {
        QZAudioFormat format = *pFormat;
        AdjustOutputFormat(format);
        m_outputFormat = format;
        m_mixerInputFormat = format;
        m_bAwaitingAudioInit = false;
    }
    return QZR_OK;
}

QZRESULT CAudioSourceHandler::OnFudgeTimeStamp(uint32_t, uint32_t ulTimestamp)
{
    m_lFudge = static_cast<int32_t>(ulTimestamp - m_ulLastAudioTime);
    return QZR_OK;
}

uint32_t CAudioSourceHandler::FrameBytes() const
{
    const uint32_t ulFrame = uint32_t{m_outputFormat.uChannels} * BytesPerSample(m_outputFormat.uBitsPerSample);
    return ulFrame ? ulFrame : 1;
}

int64_t CAudioSourceHandler::EffectiveEnd(uint64_t ulBytes, uint32_t ulBlockTime) const
{
    int64_t end = static_cast<int64_t>(ulBytes * 8000 / m_ulBitsPerSecond) + ulBlockTime - int64_t{m_ulStartTime};
    if (m_lFudge < 0 && end < -int64_t{m_lFudge})
        end = -int64_t{m_lFudge};
    return end + m_lFudge;
}

QZRESULT CAudioSourceHandler::UpdateMixer(const QZAudioFormat& format)
{
    if (!SameFormat(format, m_mixerInputFormat)) {
        m_pMixer.reset(new (std::nothrow) CAudioMixer);
        if (!m_pMixer)
            return QZR_OUTOFMEMORY;
        const QZRESULT res = m_pMixer->Init(format.ulSamplesPerSec, m_outputFormat.ulSamplesPerSec, format.uChannels,
                                            m_outputFormat.uChannels, BytesPerSample(format.uBitsPerSample),
                                            BytesPerSample(m_outputFormat.uBitsPerSample));
        if (QZ_FAILED(res)) {
            m_pMixer.reset();
            return res;
        }
        m_mixerInputFormat = format;
    } else if (SameFormat(format, m_outputFormat)) {
        m_pMixer.reset();
    }
    return QZR_OK;
}

QZRESULT CAudioSourceHandler::ConvertBlock(const QZAudioData& block, QZAudioData& converted)
{
    const std::string mime = BufferText(m_pMimeType);
    uint32_t ulSize = 0;
    bool bDirty = false;
    QZRESULT res = m_pMixer->MixIntoBuffer(block.pData, nullptr, ulSize, bDirty);
    if (QZ_FAILED(res)) {
        ReportError(m_pContext, res, "Failed to initialize resampler for stream %s", mime.c_str());
        return res;
    }
    IQZBuffer* pOut = nullptr;
    res = CreateBufferCCF(pOut, m_pContext);
    if (QZ_SUCCEEDED(res) && pOut)
        res = pOut->SetSize(ulSize);
    else if (QZ_SUCCEEDED(res))
        res = QZR_OUTOFMEMORY;
    if (QZ_SUCCEEDED(res))
        res = m_pMixer->MixIntoBuffer(block.pData, pOut->GetBuffer(), ulSize, bDirty);
    if (QZ_FAILED(res)) {
        ReportError(m_pContext, res, "Resampler failed for stream %s", mime.c_str());
        QZReleaseAndNull(pOut);
        return res;
    }
    pOut->SetSize(ulSize);
    converted.pData = pOut;
    converted.ulAudioTime = block.ulAudioTime;
    converted.ulType = block.ulType;
    return QZR_OK;
}

QZRESULT CAudioSourceHandler::OnAudioWrite(QZAudioFormat* pFormat, QZAudioData* pData)
{
    if (!m_pStreamHeader || !m_pSink || !pFormat || !pData) {
        m_status = QZR_FAIL;
        return QZR_FAIL;
    }
    if (m_bHeaderPending)
        RefreshOptions();
    if (!pData->pData) {
        pData->ulAudioTime = m_bHeaderPending ? m_ulStartTime : m_ulLastAudioTime;
        return QZR_OK;
    }
    QZRESULT res = QZR_OK;
    if (m_bHeaderPending) {
        if (pData->ulAudioTime < m_ulStartTime)
            return QZR_FAIL;
        QZAudioFormat format = *pFormat;
        AdjustOutputFormat(format);
        m_outputFormat = format;
        m_mixerInputFormat = format;
        const uint32_t ulFrame = FrameBytes();
        m_ulPacketSize = kAudioPacketBytes - kAudioPacketBytes % ulFrame;
        uint32_t ulDuration = ULONG32Or(m_pStreamHeader, "Duration", 0);
        m_ulEndTime = ULONG32Or(m_pStreamHeader, "EndTime", 0);
        if (m_ulEndTime != 0 && m_ulEndTime < ulDuration)
            ulDuration = m_ulEndTime;
        const uint64_t bps =
            uint64_t{m_outputFormat.ulSamplesPerSec} * m_outputFormat.uBitsPerSample * m_outputFormat.uChannels;
        m_ulBitsPerSecond = bps == 0 || bps > UINT32_MAX ? 1 : static_cast<uint32_t>(bps);
        res = MakeStreamHeader(ulDuration, &m_outputFormat, m_pOutStreamHeader);
        m_bHeaderPending = false;
        if (QZ_FAILED(res)) {
            m_pSink->OnStreamHeader(QZR_FAIL, nullptr);
            m_status = res;
            return res;
        }
        m_pSink->OnStreamHeader(QZR_OK, m_pOutStreamHeader);
    }

    res = UpdateMixer(*pFormat);
    if (QZ_FAILED(res)) {
        m_status = res;
        return res;
    }
    m_ulLastAudioTime = pData->ulAudioTime;

    QZAudioData block = *pData;
    QZAudioData converted;
    if (m_pMixer) {
        res = ConvertBlock(*pData, converted);
        if (QZ_FAILED(res)) {
            m_status = res;
            return res;
        }
        block = converted;
    }
    if (m_bMaxSpeed) {
        res = SendMaxSpeedBlock(block);
    } else {
        res = AddToWriteQueue(block);
        if (QZ_SUCCEEDED(res))
            res = SendPackets(false);
    }
    QZReleaseAndNull(converted.pData);
    m_status = res;
    return res;
}

QZRESULT CAudioSourceHandler::SendMaxSpeedBlock(const QZAudioData& block)
{
    const uint32_t ulSize = block.pData->GetSize();
    IQZBuffer* pSend = nullptr;
    if (m_ulEndTime != 0) {
        const int64_t end = EffectiveEnd(ulSize, block.ulAudioTime);
        if (int64_t{m_ulEndTime} < end) {
            const uint64_t cut = CutBytes(end - m_ulEndTime, m_ulBitsPerSecond);
            if (cut >= ulSize)
                return QZR_OK;
            const uint64_t keep = (ulSize - cut) / FrameBytes() * FrameBytes();
            if (keep == 0)
                return QZR_OK;
            QZRESULT res = CreateAndSetBufferCCF(pSend, block.pData->GetBuffer(), static_cast<uint32_t>(keep), m_pContext);
            if (QZ_FAILED(res))
                return res;
        }
    }
    if (!pSend) {
        if (ulSize == 0)
            return QZR_OK;
        pSend = block.pData;
        pSend->AddRef();
    }
    IQZPacket* pPacket = nullptr;
    QZRESULT res = MakeStagePacket(m_pFactory, pSend, block.ulAudioTime, 0, 3, 0, pPacket);
    pSend->Release();
    if (res == QZR_IGNORE)
        return QZR_OK;
    if (QZ_SUCCEEDED(res) && pPacket) {
        ++m_ulWrittenBlocks;
        m_pSink->OnPacket(QZR_OK, pPacket);
    }
    QZReleaseAndNull(pPacket);
    return res;
}

QZRESULT CAudioSourceHandler::AddToWriteQueue(const QZAudioData& block)
{
    if (!block.pData)
        return QZR_FAIL;
    if (m_ulEndTime != 0 && EffectiveEnd(0, block.ulAudioTime) > int64_t{m_ulEndTime})
        return QZR_IGNORE;
    try {
        m_queue.push_back({block.pData, block.ulAudioTime, block.ulType, 0});
    } catch (const std::bad_alloc&) {
        return QZR_IGNORE;
    }
    block.pData->AddRef();
    ++m_ulWrittenBlocks;
    return QZR_OK;
}

uint64_t CAudioSourceHandler::QueuedBytes() const
{
    uint64_t bytes = 0;
    for (const WriteRecord& record : m_queue)
        bytes += record.pBuffer->GetSize() - record.ulConsumed;
    return bytes;
}

QZRESULT CAudioSourceHandler::SendPackets(bool bFinal)
{
    QZRESULT res = QZR_OK;
    while (QZ_SUCCEEDED(res) && QueuedBytes() >= m_ulPacketSize)
        res = SendPacket(m_ulPacketSize);
    const uint64_t remaining = QueuedBytes();
    if (bFinal && remaining > 0 && QZ_SUCCEEDED(res))
        res = SendPacket(static_cast<uint32_t>(remaining));
    return res;
}

QZRESULT CAudioSourceHandler::SendPacket(uint32_t ulBytes)
{
    if (QueuedBytes() < ulBytes || !m_pSink)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateBufferCCF(pBuffer, m_pContext);
    if (QZ_SUCCEEDED(res) && pBuffer)
        res = pBuffer->SetSize(ulBytes);
    else if (QZ_SUCCEEDED(res))
        res = QZR_OUTOFMEMORY;
    uint32_t ulTime = 0;
    if (QZ_SUCCEEDED(res))
        res = FillBufferFromQueue(pBuffer, ulTime);
    if (res == QZR_IGNORE) {
        QZReleaseAndNull(pBuffer);
        return QZR_OK;
    }
    IQZPacket* pPacket = nullptr;
    if (QZ_SUCCEEDED(res))
        res = MakeStagePacket(m_pFactory, pBuffer, ulTime, 0, 3, 0, pPacket);
    QZReleaseAndNull(pBuffer);
    if (QZ_SUCCEEDED(res) && pPacket)
        m_pSink->OnPacket(QZR_OK, pPacket);
    QZReleaseAndNull(pPacket);
    return res;
}

QZRESULT CAudioSourceHandler::FillBufferFromQueue(IQZBuffer* pBuffer, uint32_t& ulTime)
{
    if (!pBuffer || pBuffer->GetSize() == 0 || m_queue.empty())
        return QZR_FAIL;
    const WriteRecord head = m_queue.front();
    ulTime = static_cast<uint32_t>(head.ulTime + uint64_t{head.ulConsumed} * 8000 / m_ulBitsPerSecond);
    const bool bSwap = m_outputFormat.uBitsPerSample == 16 && !m_bBigEndian;
    uint8_t* pOut = pBuffer->GetBuffer();
    const uint32_t ulWanted = pBuffer->GetSize();
    uint32_t ulFilled = 0;
    while (ulFilled < ulWanted && !m_queue.empty()) {
        WriteRecord& record = m_queue.front();
        const uint8_t* pIn = record.pBuffer->GetBuffer();
        const uint32_t ulAvailable = record.pBuffer->GetSize() - record.ulConsumed;
        const uint32_t ulTake = std::min(ulAvailable, ulWanted - ulFilled);
        // Samples never straddle records or packets: every size here is whole samples.
        std::memcpy(pOut + ulFilled, pIn + record.ulConsumed, ulTake);
        ulFilled += ulTake;
        record.ulConsumed += ulTake;
        if (record.ulConsumed >= record.pBuffer->GetSize()) {
            record.pBuffer->Release();
            m_queue.pop_front();
        }
    }
    if (ulFilled < ulWanted)
        return QZR_FAIL;
    if (bSwap) {
        for (uint32_t i = 0; i + 1 < ulFilled; i += 2)
            std::swap(pOut[i], pOut[i + 1]);
    }
    if (m_ulEndTime != 0) {
        const int64_t end = EffectiveEnd(uint64_t{head.ulConsumed} + ulFilled, head.ulTime);
        if (int64_t{m_ulEndTime} < end) {
            const uint64_t cut = CutBytes(end - m_ulEndTime, m_ulBitsPerSecond);
            if (cut >= ulFilled)
                return QZR_IGNORE;
            const uint32_t ulKeep = static_cast<uint32_t>((ulFilled - cut) / FrameBytes() * FrameBytes());
            if (ulKeep == 0)
                return QZR_IGNORE;
            pBuffer->SetSize(ulKeep);
        }
    }
    return QZR_OK;
}

void CAudioSourceHandler::ClearWriteQueue()
{
    for (WriteRecord& record : m_queue)
        record.pBuffer->Release();
    m_queue.clear();
}

QZRESULT CAudioSourceHandler::MakeStreamHeader(uint32_t ulDuration, const QZAudioFormat* pFormat, IQZValues*& pOut)
{
    QZReleaseAndNull(pOut);
    if (m_bPassThru)
        return CopyValues(m_pStreamHeader, pOut);
    const QZRESULT res = CreateValuesCCF(pOut, m_pContext);
    if (QZ_FAILED(res) || !pOut)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    const bool bLittleEndianMaxSpeed = m_bMaxSpeed && !m_bBigEndian;
    if (pFormat) {
        pOut->SetPropertyULONG32("AvgBitRate", static_cast<uint32_t>(uint64_t{pFormat->uBitsPerSample} *
                                                                     pFormat->ulSamplesPerSec * pFormat->uChannels));
        pOut->SetPropertyULONG32("Channels", pFormat->uChannels);
        pOut->SetPropertyULONG32("SamplesPerSecond", pFormat->ulSamplesPerSec);
        uint32_t ulPayload = 96;
        if (pFormat->uBitsPerSample == 16 && pFormat->ulSamplesPerSec == 44100 && !bLittleEndianMaxSpeed) {
            if (pFormat->uChannels == 2)
                ulPayload = 10;
            else if (pFormat->uChannels == 1)
                ulPayload = 11;
        }
        pOut->SetPropertyULONG32("RTPPayloadType", ulPayload);
    }
    pOut->SetPropertyULONG32("Duration", ulDuration);
    SetCStringPropertyCCF(pOut, "ASMRuleBook", "Marker=0;Marker=1;", m_pContext);
    uint32_t ulBits = 0;
    if (pFormat)
        ulBits = pFormat->uBitsPerSample;
    else if (!m_bAwaitingAudioInit)
        ulBits = m_outputFormat.uBitsPerSample;
    if (ulBits != 0) {
        const char* pszMime = ulBits == 8 ? "audio/L8" : (ulBits == 16 && bLittleEndianMaxSpeed ? "audio/X-TQ-LE16"
                                                                                                 : "audio/L16");
        SetCStringPropertyCCF(pOut, "MimeType", pszMime, m_pContext);
    }
    if (m_bSrcProperties) {
        for (const char* pszName : {"SrcCodec", "SrcInterleaver"})
            CopySourcePropertyCString(pOut, pszName, m_pFileHeader, m_pStreamHeader, m_pRenderer);
        for (const char* pszName : {"SrcBitRate", "SrcVBREnabled", "SrcVBRQuality", "SrcSamplesPerSecond",
                                    "SrcBitsPerSample", "SrcNumChannels"})
            CopySourcePropertyULONG32(pOut, pszName, m_pFileHeader, m_pStreamHeader, m_pRenderer);
    }
    CopyKnownHeaderMetaData(pOut, m_pStreamHeader);
    return res;
}

QZRESULT CAudioSourceHandler::CopyValues(IQZValues* pSource, IQZValues*& pCopy)
{
    QZReleaseAndNull(pCopy);
    if (!pSource)
        return QZR_FAIL;
    QZRESULT res = CreateValuesCCF(pCopy, m_pContext);
    if (QZ_FAILED(res) || !pCopy)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT more = pSource->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(more);
         more = pSource->GetNextPropertyULONG32(pszName, ulValue)) {
        res = pCopy->SetPropertyULONG32(pszName, ulValue);
        if (QZ_FAILED(res))
            return res;
    }
    IQZBuffer* pValue = nullptr;
    for (QZRESULT more = pSource->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(more);
         more = pSource->GetNextPropertyCString(pszName, pValue)) {
        res = pCopy->SetPropertyCString(pszName, pValue);
        QZReleaseAndNull(pValue);
        if (QZ_FAILED(res))
            return res;
    }
    for (QZRESULT more = pSource->GetFirstPropertyBuffer(pszName, pValue); QZ_SUCCEEDED(more);
         more = pSource->GetNextPropertyBuffer(pszName, pValue)) {
        res = pCopy->SetPropertyBuffer(pszName, pValue);
        QZReleaseAndNull(pValue);
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

void CAudioSourceHandler::DrainRenderer()
{
    uint32_t ulBefore = 0;
    do {
        ulBefore = m_ulWrittenBlocks;
        if (!m_pRenderer)
            break;
        m_pRenderer->OnTimeSync(m_ulLastAudioTime);
    } while (m_ulWrittenBlocks != ulBefore);
}

QZRESULT CAudioSourceHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (m_bPassThru)
        return m_pSink ? m_pSink->OnPacket(status, pPacket) : QZR_OK;
    QZRESULT res = QZR_FAIL;
    if (QZ_SUCCEEDED(status)) {
        if (!m_pRenderer || QZ_FAILED(m_status) || m_bHeadersOnly) {
            if (m_status == QZR_IGNORE && m_pRenderer)
                return QZR_OK;
        } else {
            res = m_pRenderer->OnPacket(pPacket, 0);
            if (QZ_SUCCEEDED(res)) {
                DrainRenderer();
                return res;
            }
        }
    }
    m_status = res;
    if (!m_pSink)
        return res;
    return m_pSink->OnPacket(res, nullptr);
}

QZRESULT CAudioSourceHandler::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    QZRESULT passed = QZR_OK;
    // A stream clipped at its end time (QZR_IGNORE in the status) ended well.
    if (QZ_FAILED(status) || (QZ_FAILED(m_status) && m_status != QZR_IGNORE)) {
        passed = QZR_FAIL;
    } else if (!m_bHeadersOnly && !m_bPassThru && m_pRenderer) {
        m_pRenderer->OnEndofPackets();
        DrainRenderer();
        if (!m_bMaxSpeed && m_pSink)
            SendPackets(true);
    }
    return m_pSink ? m_pSink->OnStreamDone(passed, unStreamNumber) : passed;
}

QZRESULT CAudioSourceHandler::OnTermination(QZRESULT status)
{
    QZReleaseAndNull(m_pFactory);
    return TerminateSink(status);
}

QZRESULT CAudioSourceHandler::Close()
{
    if (m_pRenderer)
        m_pRenderer->EndStream();
    if (m_pStubPlayer)
        m_pStubPlayer->Close();
    QZReleaseAndNull(m_pStreamHeader);
    QZReleaseAndNull(m_pOutStreamHeader);
    QZReleaseAndNull(m_pRenderer);
    QZReleaseAndNull(m_pStubPlayer);
    QZReleaseAndNull(m_pStubStream);
    ClearWriteQueue();
    ReleaseStageFields();
    m_pMixer.reset();
    m_bHeaderPending = true;
    return QZR_OK;
}
