#include "framework/renderers/audio/ew_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/renderers/audio/audio_renderer.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

// A flavour property read as an unsigned number (1, 2 or 4 bytes); false when absent.
bool NumberProperty(CCodec* pCodec, uint16_t unFlavor, uint16_t unProperty, uint32_t& ulValue)
{
    uint32_t size = 0;
    const void* value = pCodec ? pCodec->GetFlavorProperty(unFlavor, unProperty, &size) : nullptr;
    if (!value)
        return false;
    if (size >= 4)
        std::memcpy(&ulValue, value, 4);
    else if (size >= 2) {
        uint16_t v = 0;
        std::memcpy(&v, value, 2);
        ulValue = v;
    } else if (size == 1)
        ulValue = *static_cast<const uint8_t*>(value);
    else
        return false;
    return true;
}

}  // namespace

CEwFormat::CEwFormat(IUnknown* pContext, IQZCommonClassFactory* pFactory, IQZErrorMessages* pErrorMessages,
                     const CAuvelaRuleFlags* pRuleFlags, uint16_t unSubStream)
    : m_pFactory(pFactory),
      m_pErrorMessages(pErrorMessages),
      m_pContext(pContext),
      m_pRuleFlags(pRuleFlags),
      m_bufs(&m_param, unSubStream),
      m_unSubStream(unSubStream)
{
    if (m_pContext) {
        m_pContext->AddRef();
        m_pContext->QueryInterface(IID_IQZUpgradeCollection, reinterpret_cast<void**>(&m_pUpgrade));
    }
    if (m_pFactory)
        m_pFactory->AddRef();
    if (m_pErrorMessages)
        m_pErrorMessages->AddRef();
}

CEwFormat::~CEwFormat()
{
    if (m_pCodec) {
        m_pCodec->FreeDecoder();
        delete m_pCodec;
    }
    delete m_pFeeder;
    ReleaseHeld(m_pTimeSync);
    ReleaseHeld(m_pUpgrade);
    ReleaseHeld(m_pOutputFactory);
    ReleaseHeld(m_pFactory);
    ReleaseHeld(m_pErrorMessages);
    ReleaseHeld(m_pContext);
}

QZRESULT CEwFormat::CreatePacketFeeder()
{
    delete m_pFeeder;
    m_pFeeder = CAuvelaRendererFactory::CreateAuvelaAdvancedPacketFeeder(&m_param, &m_bufs, m_pRuleFlags, m_unSubStream);
    return m_pFeeder ? QZR_OK : QZR_OUTOFMEMORY;
}

CCodec* CEwFormat::CreateDecoder(const char* pszFourCC)
{
    return new (std::nothrow) CCodec(pszFourCC, m_pContext, 0);
}

QZRESULT CEwFormat::DecodeAudioBlock(const uint8_t* pIn, uint32_t ulInLength, uint8_t* pOut, uint32_t& ulOutLength,
                                     uint32_t ulBlockFlags)
{
    if (!m_pCodec)
        return QZR_DEC_NOT_INITED;
    const uint32_t capacity = ulOutLength;
    ulOutLength = 0;
    return m_pCodec->Decode(pIn, ulInLength, pOut, capacity, &ulOutLength, ulBlockFlags);
}

uint32_t CEwFormat::Adjust(uint32_t ulTime) const
{
    return AdjustTimestamp(ulTime, m_lTimeOffset);
}

uint32_t CEwFormat::UnAdjust(uint32_t ulTime) const
{
    return UnAdjustTimestamp(ulTime, m_lTimeOffset);
}

QZRESULT CEwFormat::NewReadEWHeader(const uint8_t* pData, uint32_t ulLength, bool bHasStart, bool bHasEnd,
                                    uint32_t ulStart, uint32_t ulEnd, uint32_t& ulConsumed, char* pszCodecList,
                                    uint32_t ulCodecListCapacity)
{
    m_bHasStart = bHasStart;
    m_bHasEnd = bHasEnd;
    m_ulStartTime = ulStart;
    m_ulEndTime = ulEnd;
    ulConsumed = 0;
    QZRESULT res = m_param.ReadOneEWHeader(pData, ulLength, &ulConsumed);
    if (QZ_FAILED(res))
        return res;
    if (m_param.usBitsPerSample != 8 && m_param.usBitsPerSample != 16)
        m_param.usBitsPerSample = 16;
    if (m_param.ulSampleRate < 8000 || m_param.ulSampleRate > 88200)
        return QZR_CORRUPT_FILE;
    if (pszCodecList && ulCodecListCapacity && !std::strstr(pszCodecList, m_param.codecId.c_str())) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s%s", pszCodecList[0] ? ", " : "", m_param.codecId.c_str());
        const size_t used = std::strlen(pszCodecList);
        if (used + 1 < ulCodecListCapacity)
            std::strncat(pszCodecList, entry, ulCodecListCapacity - used - 1);
    }
    m_bVBR = m_param.interleaverId == "vbrs" || m_param.interleaverId == "vbrf";
    res = InitDecoder();
    if (QZ_FAILED(res))
        return res;
    if (m_ulSamplesPerBlock)
        m_bufs.SetSamplesPerBlock(m_ulSamplesPerBlock);
    if (m_bVBR)
        m_bufs.SetVBR(true);
    res = m_bufs.InitDeinterleaver();
    if (res == QZR_INVALID_INTERLEAVER)
        ThrowUpgrade("audio/x-qj-auvela");
    if (QZ_FAILED(res))
        return res;
    if (m_bufs.SuperBlockLength() > EW_MAX_SUPER_BLOCK_SIZE)
        return QZR_CORRUPT_FILE;
    res = m_bufs.AllocIBufs();
    if (QZ_FAILED(res))
        return res;
    // The time ranges hold a super block's duration in 16 bits of milliseconds.
    const double b = m_bufs.BlockDuration();
    if (!(b * std::max<uint16_t>(m_param.usInterleaveFactor, 1) <= 65535.0))
        return QZR_CORRUPT_FILE;
    if (QZ_FAILED(CreatePacketFeeder()))
        return QZR_OUTOFMEMORY;
    if (b >= 1) {
        uint32_t tolerance = EWRound(b * 0.25);
        tolerance = std::max<uint32_t>(tolerance, m_param.usInterleaveFactor);
        m_ulTolerance = std::clamp<uint32_t>(tolerance, 1, 30);
    }
    const uint32_t full = m_bufs.CalcBytes(b);
    m_ulFullOutput = full >= 5 ? full - 4 : full;
    return QZR_OK;
}

QZRESULT CEwFormat::InitDecoder()
{
    const char* fourCC = m_param.codecId == "ewcp" ? "ewac" : m_param.codecId.c_str();
    const QZRESULT res = InitDecoderParams(fourCC);
    if (QZ_FAILED(res)) {
        if (m_pCodec) {
            m_pCodec->FreeDecoder();
            delete m_pCodec;
            m_pCodec = nullptr;
        }
        return res;
    }
    ReadSamplesPerBlock();
    ComputeOutputSize();
    if (m_ulOutputSize == 0)
        return QZR_CORRUPT_FILE;
    return QZR_OK;
}

QZRESULT CEwFormat::InitDecoderParams(const char* pszFourCC)
{
    if (m_pCodec) {
        m_pCodec->FreeDecoder();
        delete m_pCodec;
    }
    m_pCodec = CreateDecoder(pszFourCC);
    if (!m_pCodec)
        return QZR_OUTOFMEMORY;
    QZRESULT res = m_pCodec->InitCodec(0);
    if (QZ_FAILED(res))
        res = m_pCodec->InitCodec(1);
    if (QZ_FAILED(res))
        return res;
    // An id the codec table binds nothing to has no decoder at all (a skippable sub-stream's
    // codec among them), which is not the same as a decoder that failed to start.
    const EWCodecTableRow* row = EWFindCodecRow(pszFourCC);
    if (!row || !row->entries)
        return QZR_DEC_NOT_FOUND;
    ewdecoder_init_params params;
    params.sampleRate = m_param.ulSampleRate;
    params.bitsPerSample = m_param.usBitsPerSample;
    params.channels = m_param.usNumChannels;
    params.quality = 100;
    params.frameSize = m_param.usCodecFrameSize;
    // Headers of versions 3 and 4 store no frame size: the flavour's coded frame size stands in.
    uint32_t frameBytes = 0;
    if (params.frameSize == 0 && NumberProperty(m_pCodec, m_param.usFlavorIndex, 13, frameBytes))
        params.frameSize = frameBytes;
    params.granularity = m_param.ulGranularity;
    params.opaqueDataLength = uint32_t(m_param.opaqueData.size());
    params.opaqueData = m_param.opaqueData.empty() ? nullptr : m_param.opaqueData.data();
    res = m_pCodec->InitDecoder(&params, 0);
    if (QZ_FAILED(res))
        return res;
    m_param.ulSampleRate = params.sampleRate;
    m_param.usNumChannels = params.channels;
    if (params.sampleRate == 0 || params.channels == 0)
        return QZR_FAIL;
    return m_pCodec->SetFlavor(m_param.usFlavorIndex);
}

void CEwFormat::ReadSamplesPerBlock()
{
    uint32_t samples = 0;
    if (NumberProperty(m_pCodec, m_param.usFlavorIndex, 14, samples))
        m_ulSamplesPerBlock = samples;
}

void CEwFormat::ComputeOutputSize()
{
    const uint64_t channels = m_param.usNumChannels;
    const uint64_t bits = m_param.usBitsPerSample;
    const uint64_t rate = m_param.ulSampleRate;
    uint64_t size = 32768;
    if (m_param.ulBytesPerMinute && !m_bVBR) {
        const uint64_t s = uint64_t(m_param.usInterleaveBlockSize) * 60 / m_param.ulBytesPerMinute;
        size = channels * ((rate * (s + 1) * bits) / 8);
    } else if (m_ulSamplesPerBlock) {
        size = ((uint64_t(m_ulSamplesPerBlock) * bits) / 8) * std::max<uint64_t>(channels, 2);
    }
    // A decoded block must hold the codec's samples per block.
    size = std::max<uint64_t>(size, uint64_t(m_ulSamplesPerBlock) * bits / 8);
    m_ulOutputSize = size > EW_MAX_OUTPUT_SIZE ? 0 : uint32_t(size);
}

void CEwFormat::OverrideFactory(IQZCommonClassFactory* pFactory)
{
    if (pFactory)
        pFactory->AddRef();
    ReleaseHeld(m_pOutputFactory);
    m_pOutputFactory = pFactory;
}

QZRESULT CEwFormat::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset, const CAuvelaRuleFlags* pRuleFlags)
{
    if (!m_pFeeder)
        return QZR_OK;
    m_lTimeOffset = lTimeOffset;
    const QZRESULT res = m_pFeeder->OnPacket(pPacket, lTimeOffset, pRuleFlags);
    if (m_bufs.IsISuperBlockFilled() && m_bufs.IsDSuperBlockEmpty())
        m_bufs.DeInterleaveData();
    return res;
}

void CEwFormat::LossOccured()
{
    if (m_pFeeder)
        m_pFeeder->LossOccured();
}

void CEwFormat::OnEndofPackets()
{
    m_bEndOfPackets = true;
    if (!m_pFeeder)
        return;
    m_pFeeder->OnEndOfPackets();
    if (!m_pFeeder->IsActive())
        m_bufs.OnEndofPackets();
}

QZRESULT CEwFormat::OnSeek(uint32_t, uint32_t)
{
    m_bufs.OnSeek();
    m_bEndOfPackets = false;
    m_dCompensation = 0;
    m_bDiscontinuity = true;
    if (m_pFeeder) {
        SetupForNextTimeRange();
        m_pFeeder->Reset();
    }
    return QZR_OK;
}

QZRESULT CEwFormat::UpdatePlayTimes(IQZValues* pProperties)
{
    if (!pProperties)
        return QZR_OK;
    uint32_t value = 0;
    if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("Start", value))) {
        m_ulStartTime = value;
        m_bHasStart = true;
    }
    if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("End", value))) {
        m_ulEndTime = value;
        m_bHasEnd = true;
    }
    return QZR_OK;
}

QZRESULT CEwFormat::UpdatePacketTimeOffset(int32_t lDelta)
{
    m_lTimeOffset -= lDelta;
    return QZR_OK;
}

QZRESULT CEwFormat::GetAudioFormat(QZAudioFormat& format) const
{
    format.uChannels = m_param.usNumChannels;
    format.uBitsPerSample = m_param.usBitsPerSample;
    format.ulSamplesPerSec = m_param.ulSampleRate;
    format.ulMaxBlockSize = m_ulOutputSize % 65536;
    return QZR_OK;
}

double CEwFormat::ConvertBytesToMs(uint32_t ulBytes) const
{
    const double perMs = double(m_param.ulSampleRate) * m_param.usNumChannels * m_param.usBitsPerSample;
    return perMs > 0 ? ulBytes * 8000.0 / perMs : 0;
}

uint32_t CEwFormat::GetCurrentTimeRangeEnd() const
{
    uint32_t end = m_pFeeder ? m_pFeeder->GetCurrentTimeRangeEnd() : EW_NO_TIME;
    if (end == EW_NO_TIME)
        end = m_bufs.IStart() != EW_NO_TIME ? m_bufs.IEnd() : m_bufs.DEnd();
    return end == EW_NO_TIME ? end : Adjust(end);
}

bool CEwFormat::IsActive() const
{
    if (!m_bufs.IsDSuperBlockEmpty() || !m_bufs.IsAwaitingSuperBlock())
        return true;
    return m_pFeeder && m_pFeeder->IsActive();
}

bool CEwFormat::IsStreamDone() const
{
    if (!m_pFeeder)
        return true;
    return !m_pFeeder->IsActive() && m_bufs.IsStreamDone();
}

QZRESULT CEwFormat::MapTessolanToNonTessolanProperty(uint16_t unProperty, const char*& pszValue,
                                                      uint32_t& ulLength) const
{
    const bool aac = m_param.codecId == "ewac";
    const bool aacPlus = m_param.codecId == "ewcp";
    if (!aac && !aacPlus)
        return QZR_OK;
    if (unProperty == 0 || unProperty == 7) {
        pszValue = aac ? "AAC" : "AAC+";
        ulLength = aac ? 4 : 5;
    } else if (unProperty == 4095) {
        pszValue = "MPEG Audio";
        ulLength = 11;
    }
    return QZR_OK;
}

void CEwFormat::ThrowUpgrade(const char* pszMimeType)
{
    if (!m_pFactory || !pszMimeType || !m_pUpgrade)
        return;
    IQZBuffer* name = nullptr;
    if (QZ_SUCCEEDED(CreateStringBufferCCF(name, pszMimeType, m_pContext)) && name) {
        m_pUpgrade->Add(0, name, 0, 0);
        name->Release();
    }
}

QZRESULT CEwFormat::UpdateStatistics(IQZRegistry* pRegistry, uint32_t ulParentId, CEwStatisticsIds& ids,
                                     bool bKeepOwnNames)
{
    if (!pRegistry || !ulParentId || !m_pCodec)
        return QZR_FAIL;
    IQZBuffer* parent = nullptr;
    std::string parentName;
    if (QZ_SUCCEEDED(pRegistry->GetPropName(ulParentId, parent)) && parent) {
        parentName.assign(reinterpret_cast<const char*>(parent->GetBuffer()), parent->GetSize());
        parentName = parentName.c_str();
        parent->Release();
    }
    const auto setText = [&](uint32_t& id, const char* entry, const char* text) {
        if (!text || !*text)
            return;
        IQZBuffer* value = nullptr;
        if (QZ_FAILED(CreateStringBufferCCF(value, text, m_pContext)) || !value)
            return;
        if (id)
            pRegistry->SetStrById(id, value);
        else if (!parentName.empty())
            id = pRegistry->AddStr((parentName + "." + entry).c_str(), value);
        value->Release();
    };
    const auto setInt = [&](uint32_t& id, const char* entry, int32_t value) {
        if (id)
            pRegistry->SetIntById(id, value);
        else if (!parentName.empty())
            id = pRegistry->AddInt((parentName + "." + entry).c_str(), value);
    };
    const auto flavorText = [&](uint16_t property) -> const char* {
        uint32_t size = 0;
        const char* text = static_cast<const char*>(m_pCodec->GetFlavorProperty(m_param.usFlavorIndex, property, &size));
        if (!text || size == 0 || text[size - 1] != 0)
            text = nullptr;
        if (!bKeepOwnNames) {
            uint32_t length = 0;
            MapTessolanToNonTessolanProperty(property, text, length);
        }
        return text;
    };
    setText(ids.codec, "Codec", flavorText(0));
    setText(ids.codecText, "CodecText", flavorText(7));
    setText(ids.fourCC, "CodecFourCC", m_param.codecId.c_str());
    const double b = m_bufs.BlockDuration();
    const auto rate = int32_t(b > 0 ? 1000 / b : 0);
    setInt(ids.rate, "Rate", rate);
    setInt(ids.channels, "Channels", m_param.usNumChannels);
    return QZR_OK;
}
