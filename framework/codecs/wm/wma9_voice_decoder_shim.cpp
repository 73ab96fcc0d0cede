#include "framework/codecs/wm/wma9_voice_decoder_shim.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kVoiceWaveFormatSize = 18;
constexpr uint32_t kVoiceMaxSteps = 1000;

}  // namespace

QZRESULT CWMA9VoiceDecoderShim::QZCreateInstance(IUnknown** ppOut)
{
    return CreateWMADecoderShim<CWMA9VoiceDecoderShim>(ppOut);
}

QZRESULT CreateWMA9VoiceDecoderInstance(IUnknown** ppOut) { return CWMA9VoiceDecoderShim::QZCreateInstance(ppOut); }

QZRESULT WMA9VOICEDECODER_EWCreateDecoderInstance(const GUID&, IUnknown** ppOut)
{
    return CreateWMA9VoiceDecoderInstance(ppOut);
}

CWMA9VoiceDecoderShim::~CWMA9VoiceDecoderShim() { DeleteKit(); }

void CWMA9VoiceDecoderShim::DeleteKit()
{
    if (m_hKit) {
        wmavdecDelete(m_hKit);
        m_hKit = nullptr;
    }
}

QZRESULT CWMA9VoiceDecoderShim::ParseAudioInitBuffer(const uint8_t* pData, uint32_t ulLength)
{
    if (!pData || ulLength < 28)
        return QZR_FAIL;
    const WMAInitReader in{pData, ulLength};
    m_unFormatTag = in.U16(0);
    m_unChannels = in.U16(2);
    m_ulSamplesPerSecond = in.U32(4);
    m_ulAvgBytesPerSecond = in.U32(8);
    m_unBlockAlign = in.U16(12);
    const uint16_t extraSize = in.U16(16);
    m_init = {};
    m_init.codecValue0 = in.U16(18);
    m_init.codecValue1 = in.U16(32);
    m_init.codecValue2 = in.U16(34);
    m_init.codecValue3 = in.U32(36);
    m_init.codecValue4 = in.U32(40);
    m_init.codecValue5 = in.U32(44);
    if (m_unChannels != 1)
        return QZR_FAIL;
    const uint32_t extraAvailable = ulLength - kVoiceWaveFormatSize;
    m_extraData.assign(pData + kVoiceWaveFormatSize, pData + kVoiceWaveFormatSize + std::min<uint32_t>(extraSize, extraAvailable));
    return QZR_OK;
}

QZRESULT CWMA9VoiceDecoderShim::OpenDecoder(uint32_t, const void* pInitData, uint32_t ulInitDataSize)
{
    if (!pInitData || !ulInitDataSize)
        return QZR_FAIL;
    QZRESULT res = ParseAudioInitBuffer(static_cast<const uint8_t*>(pInitData), ulInitDataSize);
    if (QZ_FAILED(res))
        return res;
    DeleteKit();
    const WMARESULT made = wmavdecNew(&m_hKit);
    if (!m_hKit)
        return made < 0 ? QZR_FAIL : QZR_OUTOFMEMORY;
    m_init.samplesPerSecond = m_ulSamplesPerSecond;
    m_init.avgBytesPerSecond = m_ulAvgBytesPerSecond;
    m_init.channels = m_unChannels;
    m_init.blockAlign = m_unBlockAlign;
    m_init.formatTag = m_unFormatTag;
    m_init.extraData = m_extraData.data();
    m_init.extraDataSize = uint32_t(m_extraData.size());
    m_bNewPacket = true;
    m_ulLeftOver = 0;
    const WMARESULT init = wmavdecInit(m_hKit, &m_init);
    if (init < 0)
        return init;
    const uint64_t maxSamples = uint64_t(m_unChannels) * (m_ulAvgBytesPerSecond / 2);
    if (!maxSamples || maxSamples > UINT32_MAX / 2)
        return QZR_FAIL;
    m_ulMaxSamplesOut = uint32_t(maxSamples);
    return QZR_OK;
}

QZRESULT CWMA9VoiceDecoderShim::Reset()
{
    if (!m_hKit || wmavdecReset(m_hKit) < 0)
        return QZR_UNEXPECTED;
    m_bNewPacket = true;
    m_ulLeftOver = 0;
    return QZR_OK;
}

QZRESULT CWMA9VoiceDecoderShim::Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed,
                                       int16_t* pSamples, uint32_t& ulSamples, bool bEndOfStream)
{
    uint32_t room = 0;
    if (!pSamples || !m_hKit || !WMASampleRoom(ulSamples, room))
        return QZR_UNEXPECTED;
    auto* out = reinterpret_cast<uint8_t*>(pSamples);
    uint32_t remaining = pData ? ulLength : 0;
    uint32_t consumed = 0;
    uint32_t delivered = 0;
    uint32_t ready = 0;
    bool going = true;
    for (uint32_t step = 0; step < kVoiceMaxSteps && going; ++step) {
        if (remaining) {
            uint32_t chunk = remaining;
            if (m_unBlockAlign) {
                chunk = remaining % m_unBlockAlign;
                if (!chunk)
                    chunk = m_unBlockAlign;
            }
            if (chunk > m_ulLeftOver)
                m_bNewPacket = true;
            uint32_t used = 0;
            if (wmavdecDecode(m_hKit, pData, chunk, &used, m_bNewPacket, 0, 0, &ready, 0) == QZR_FAIL)
                return QZR_FAIL;
            m_bNewPacket = false;
            used = std::min(used, chunk);
            pData += used;
            m_ulLeftOver = chunk - used;
            consumed += used;
            remaining -= used;
        }
        if (bEndOfStream && !remaining && wmavdecFlushSetup(m_hKit) == QZR_FAIL)
            return QZR_FAIL;
        WMARESULT pcm = 0;
        if (room && ready) {
            uint32_t samples = ready;
            uint32_t written = 0;
            int64_t stamp = 0;
            pcm = wmavdecGetPCM(m_hKit, &samples, out, room, &written, &stamp);
            if (pcm >= 0) {
                written = std::min(written, room);
                out += written;
                room -= written;
                delivered += samples;
                ready -= std::min(samples, ready);
            }
        } else {
            going = false;
        }
        if (!room)
            break;
        if (!remaining)
            m_bNewPacket = true;
        if (pcm < 0)
            return QZR_FAIL;
    }
    ulConsumed = consumed;
    ulSamples = delivered * m_unChannels;
    return QZR_OK;
}
