#include "framework/codecs/wm/wma10_decoder_shim.h"

#include <algorithm>
#include <new>

#include "framework/codecs/wm/asf_type_specific_data.h"

namespace {

constexpr uint32_t kWaveFormatSize = 18;
// Most channels a Professional or Lossless stream may have.
constexpr uint16_t kMaxProChannels = 8;
constexpr uint32_t kMaxSteps = 1000;

}  // namespace

QZRESULT CWMA10DecoderShim::QZCreateInstance(IUnknown** ppOut)
{
    return CreateWMADecoderShim<CWMA10DecoderShim>(ppOut);
}

QZRESULT CreateWMA10DecoderInstance(IUnknown** ppOut) { return CWMA10DecoderShim::QZCreateInstance(ppOut); }

QZRESULT WMA10DECODER_EWCreateDecoderInstance(const GUID&, IUnknown** ppOut)
{
    return CreateWMA10DecoderInstance(ppOut);
}

CWMA10DecoderShim::~CWMA10DecoderShim() { DeleteKit(); }

void CWMA10DecoderShim::DeleteKit()
{
    if (m_hKit) {
        WMA10_audecDelete(m_hKit);
        m_hKit = nullptr;
    }
    m_lKitState = kWMA10StateNone;
}

QZRESULT CWMA10DecoderShim::ParseAudioInitBuffer(const uint8_t* pData, uint32_t ulLength)
{
    if (!pData || ulLength < 2)
        return QZR_FAIL;
    const WMAInitReader in{pData, ulLength};
    const uint16_t tag = in.U16(0);
    const uint32_t minimum = tag == 0x0160 ? 22 : tag == 0x0161 ? 28 : 36;
    if ((tag < 0x0160 || tag > 0x0163) || ulLength < minimum)
        return QZR_FAIL;
    m_unFormatTag = tag;
    m_unChannels = in.U16(2);
    m_ulSamplesPerSecond = in.U32(4);
    m_ulAvgBytesPerSecond = in.U32(8);
    m_unBlockAlign = in.U16(12);
    m_unBitsPerSample = in.U16(14);
    const uint16_t extraSize = in.U16(16);
    // No stream without channels; no block of 0 bytes (the kit could never take input).
    if (!m_unChannels || !m_unBlockAlign)
        return QZR_FAIL;
    switch (tag) {
    case 0x0160:
        m_unVersion = 1;
        m_ulSamplesPerBlock = in.U16(18) ? in.U16(18) : 65536;
        m_unEncodeOptions = in.U16(20);
        if (m_unChannels > 2)
            return QZR_FAIL;
        break;
    case 0x0161: {
        m_unVersion = 2;
        m_ulSamplesPerBlock = std::min<uint32_t>(in.U32(18), 65536);
        m_unEncodeOptions = in.U16(22);
        if (!m_ulSamplesPerBlock) {
            const QZRESULT res = DetermineSamplesPerBlock(tag, m_ulSamplesPerSecond, m_ulAvgBytesPerSecond,
                                                          m_unEncodeOptions, &m_ulSamplesPerBlock);
            if (QZ_FAILED(res))
                return res;
        }
        if (m_unChannels > 2 && m_unChannels != 6)
            return QZR_FAIL;
        break;
    }
    default:
        m_unVersion = 3;
        if (extraSize != 18)
            return QZR_FAIL;
        m_unValidBitsPerSample = m_unBitsPerSample;
        m_ulChannelMask = in.U32(20);
        m_unEncodeOptions = in.U16(32);
        m_unContainerBitsPerSample = uint16_t((m_unValidBitsPerSample + 7) / 8 * 8);
        m_unOutputKind = 0xFFFE;
        m_ulSamplesPerBlock = 65536;
        if (m_unChannels > kMaxProChannels)
            return QZR_FAIL;
        break;
    }
    if (tag == 0x0160 || tag == 0x0161) {
        m_unContainerBitsPerSample = m_unValidBitsPerSample = m_unBitsPerSample;
        m_unOutputKind = 1;
        m_ulChannelMask = m_unChannels == 1 ? 4 : m_unChannels == 2 ? 3 : 0x3F;
    }
    const uint32_t extraAvailable = ulLength - kWaveFormatSize;
    m_extraData.assign(pData + kWaveFormatSize, pData + kWaveFormatSize + std::min<uint32_t>(extraSize, extraAvailable));
    return QZR_OK;
}

QZRESULT CWMA10DecoderShim::OpenDecoder(uint32_t, const void* pInitData, uint32_t ulInitDataSize)
{
    if (!pInitData || !ulInitDataSize)
        return QZR_FAIL;
    QZRESULT res = ParseAudioInitBuffer(static_cast<const uint8_t*>(pInitData), ulInitDataSize);
    if (QZ_FAILED(res))
        return res;
    DeleteKit();
    m_hKit = WMA10_audecNew(nullptr, 0);
    if (!m_hKit)
        return QZR_OUTOFMEMORY;
    m_kitFormat = {m_unFormatTag,      m_unChannels,     m_ulSamplesPerSecond, m_ulAvgBytesPerSecond,
                   m_unBlockAlign,     m_unValidBitsPerSample, m_ulChannelMask, m_unEncodeOptions,
                   m_extraData.data(), uint32_t(m_extraData.size())};
    m_pcmFormat = {};
    m_pcmFormat.samplesPerSecond = m_ulSamplesPerSecond;
    m_pcmFormat.validBitsPerSample = m_unValidBitsPerSample;
    m_pcmFormat.bytesPerSample = uint16_t(m_unContainerBitsPerSample / 8);
    WMA10_WMAFormat2PCMFormat(&m_kitFormat, &m_pcmFormat);
    m_pcmFormat.validBitsPerSample = 16;
    m_pcmFormat.bytesPerSample = 2;
    const WMA10KitPlaybackConfig drc = m_config;
    m_config = {};
    m_config.peakReference = drc.peakReference;
    m_config.averageReference = drc.averageReference;
    m_config.peakTarget = drc.peakTarget;
    m_config.averageTarget = drc.averageTarget;
    if (WMA10_audecInit(m_hKit, &m_kitFormat, &m_pcmFormat, &m_config, &m_lKitState, nullptr) < 0)
        return QZR_FAIL;
    // In 64 bits: the samples of a block of all channels must fit the 32-bit count.
    const uint64_t maxSamples = uint64_t(m_ulSamplesPerBlock) * m_unChannels;
    if (maxSamples > UINT32_MAX / 2)
        return QZR_FAIL;
    m_ulMaxSamplesOut = uint32_t(maxSamples);
    m_ulPendingPCMSamples = 0;
    m_ulPendingChunk = 0;
    return QZR_OK;
}

QZRESULT CWMA10DecoderShim::Reset()
{
    if (!m_hKit || WMA10_audecReset(m_hKit) < 0)
        return QZR_UNEXPECTED;
    m_ulPendingPCMSamples = 0;
    m_ulPendingChunk = 0;
    m_bEndSent = false;
    return QZR_OK;
}

QZRESULT CWMA10DecoderShim::SetNextFrameTime(uint32_t ulTime)
{
    m_ulNextFrameTime = ulTime;
    m_bNextFrameTimeSet = true;
    return QZR_OK;
}

QZRESULT CWMA10DecoderShim::SetConfiguration(IQZValues* pValues)
{
    if (pValues) {
        uint32_t value = 0;
        if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("DRCPeakReference", value)))
            m_config.peakReference = int32_t(value);
        if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("DRCPeakTarget", value)))
            m_config.peakTarget = int32_t(value);
        if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("DRCAverageReference", value)))
            m_config.averageReference = int32_t(value);
        if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("DRCAverageTarget", value)))
            m_config.averageTarget = int32_t(value);
    }
    return QZR_OK;
}

QZRESULT CWMA10DecoderShim::Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                                   uint32_t& ulSamples, bool bEndOfStream)
{
    uint32_t room = 0;
    if (!pSamples || !m_hKit || m_lKitState == kWMA10StateNone || !WMASampleRoom(ulSamples, room))
        return QZR_UNEXPECTED;
    auto* out = reinterpret_cast<uint8_t*>(pSamples);
    uint32_t consumed = 0;
    uint32_t delivered = 0;
    uint32_t remaining = pData ? ulLength : 0;
    bool stop = false;
    WMARESULT kit = 0;
    for (uint32_t step = 0; step < kMaxSteps && !stop && kit >= 0; ++step) {
        switch (m_lKitState) {
        case kWMA10StateInput: {
            // The chunk of the last input counts as consumed once the kit asks for more.
            const uint32_t done = std::min(m_ulPendingChunk, remaining);
            pData += done;
            consumed += done;
            remaining -= done;
            m_ulPendingChunk = 0;
            if (!remaining && bEndOfStream && !m_bEndSent) {
                // The end of the stream: the kit hands out what it still holds.
                m_bEndSent = true;
                kit = WMA10_audecInput(m_hKit, pData ? pData : reinterpret_cast<const uint8_t*>(""), 0, 1, 1, 0, 0,
                                       &m_lKitState, nullptr);
                break;
            }
            if (!remaining) {
                stop = true;
                break;
            }
            m_bEndSent = false;
            const uint32_t chunk = std::min<uint32_t>(m_unBlockAlign, remaining);
            const int64_t time = m_bNextFrameTimeSet ? int64_t(m_ulNextFrameTime) * 10000 : 0;
            kit = WMA10_audecInput(m_hKit, pData, chunk, 1, bEndOfStream, m_bNextFrameTimeSet, time, &m_lKitState,
                                   nullptr);
            if (kit >= 0) {
                m_ulPendingChunk = chunk;
                m_bNextFrameTimeSet = false;
            }
            break;
        }
        case kWMA10StateDecode:
            kit = WMA10_audecDecode(m_hKit, &m_ulPendingPCMSamples, &m_lKitState, nullptr);
            break;
        case kWMA10StatePCM: {
            if (!room) {
                stop = true;
                break;
            }
            uint32_t got = 0;
            uint32_t written = 0;
            int64_t stamp = 0;
            kit = WMA10_audecGetPCM(m_hKit, m_ulPendingPCMSamples, &got, out, room, &written, &stamp, &m_lKitState,
                                    &m_config, nullptr);
            if (kit >= 0) {
                written = std::min(written, room);
                out += written;
                room -= written;
                m_ulPendingPCMSamples -= std::min(got, m_ulPendingPCMSamples);
                delivered += got;
            }
            break;
        }
        default:
            stop = true;
            break;
        }
    }
    if (kit < 0) {
        ulConsumed = 0;
        ulSamples = 0;
        return QZR_FAIL;
    }
    ulConsumed = consumed;
    ulSamples = delivered * m_unChannels;
    return QZR_OK;
}
