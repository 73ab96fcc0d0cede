#include "framework/codecs/audio/lossless_audio_decoder.h"

#include <algorithm>
#include <new>

QZRESULT CLSDDec::CreateObject(CLSDDec** out)
{
    if (!out)
        return QZR_POINTER;
    lsd_decode_init();
    *out = new (std::nothrow) CLSDDec;
    return *out ? QZR_OK : QZR_OUTOFMEMORY;
}

CLSDDec::~CLSDDec()
{
    lsd_decode_close(m_pState);
}

QZRESULT CLSDDec::OpenDecoder(uint32_t, const void* pInitData, uint32_t ulLength)
{
    const auto* pData = static_cast<const uint8_t*>(pInitData);
    if (!m_pState) {
        m_pState = lsd_decode_open();
        if (!m_pState)
            return QZR_OUTOFMEMORY;
    }
    lsd_format format{};
    switch (lsd_decode_file_header(pData, ulLength, &format)) {
    case LSD_HEADER_OK:
        break;
    case LSD_HEADER_VERSION:
        return QZR_INVALID_VERSION;
    default:
        return QZR_FAIL;
    }
    m_format = format;
    return Reset();
}

QZRESULT CLSDDec::Reset()
{
    m_ulConcealSamples = 0;
    return QZR_OK;
}

QZRESULT CLSDDec::Conceal(uint32_t ulSamples)
{
    m_ulConcealSamples = ulSamples;
    return QZR_OK;
}

QZRESULT CLSDDec::Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                         uint32_t& ulSamplesOut, bool)
{
    uint32_t maxOut = 0;
    GetMaxSamplesOut(maxOut);
    const uint32_t capacity = ulSamplesOut ? std::min(ulSamplesOut, maxOut) : maxOut;
    ulConsumed = 0;
    ulSamplesOut = 0;
    if (!pSamples)
        return QZR_FAIL;
    if (m_ulConcealSamples > 0) {
        const uint32_t n = std::min(m_ulConcealSamples, capacity);
        std::fill_n(pSamples, n, int16_t{0});
        m_ulConcealSamples -= n;
        ulSamplesOut = n;
        return QZR_OK;
    }
    if (!m_pState || !pData || m_format.channels == 0)
        return QZR_FAIL;
    // The header's block size bounds the block, so it always fits the output it sizes.
    lsd_cursor cursor{pData, ulLength, 0};
    const int perChannel = lsd_decode_block(m_pState, &m_format, pSamples,
                                            static_cast<int>(capacity / static_cast<uint32_t>(m_format.channels)), &cursor);
    if (perChannel <= 0)
        return QZR_FAIL;
    ulSamplesOut = static_cast<uint32_t>(perChannel * m_format.channels);
    ulConsumed = std::min<uint32_t>(ulLength, static_cast<uint32_t>((cursor.bitPosition + 7) / 8));
    return QZR_OK;
}

QZRESULT CLSDDec::GetMaxSamplesOut(uint32_t& ulSamples)
{
    ulSamples = m_format.maxBlockBytes / 2;
    return QZR_OK;
}

QZRESULT CLSDDec::GetNChannels(uint32_t& ulChannels)
{
    ulChannels = static_cast<uint32_t>(m_format.channels);
    return QZR_OK;
}

QZRESULT CLSDDec::GetSampleRate(uint32_t& ulSampleRate)
{
    ulSampleRate = static_cast<uint32_t>(m_format.sampleRate);
    return QZR_OK;
}

QZRESULT CLSDDec::GetDelay(uint32_t& ulSamples)
{
    ulSamples = 0;
    return QZR_OK;
}
