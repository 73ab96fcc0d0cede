/*
 * Converts PCM in blocks whose size the caller sets. Init chooses the channel handling and creates
 * a converter if the rates differ. Requires then turns a wanted output length into the input
 * needed and stores the byte goal, and Resample folds, widens and converts or copies towards that
 * goal, so Requires has to come first. With a converter, surplus output stays in the caller's
 * buffer behind the required bytes and m_ulCarried counts it, so that buffer needs spare room and
 * must reach the next call unchanged.
 */
#include "framework/audio/cd_quality_resampler.h"

#include <algorithm>
#include <cstring>

QZRESULT QZCDQualityResampler::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioResampler), QZ_QI_ENTRY(IQZAudioResampler)};
    return QIFind(entries, iid, out);
}

QZRESULT QZCDQualityResampler::Init(const QZAudioFormat& inFormat, QZAudioFormat& outFormat)
{
    m_inFormat = inFormat;
    m_outFormat = outFormat;
    m_pConverter.reset();
    m_ulCarried = 0;
    if (inFormat.uChannels == 0 || outFormat.uChannels == 0 || inFormat.uBitsPerSample == 0)
        return QZR_FAIL;
    m_channelMode = outFormat.uChannels > inFormat.uChannels ? 1 : outFormat.uChannels < inFormat.uChannels ? 2 : 0;
    // Folding happens before the rate conversion, so the converter then sees the output's channel
    // count. Otherwise it works on the input's channels.
    const int32_t channels = m_channelMode == 2 ? outFormat.uChannels : inFormat.uChannels;
    m_bRatesDiffer = inFormat.ulSamplesPerSec != outFormat.ulSamplesPerSec;
    if (m_bRatesDiffer) {
        EWAnyResampler* converter = nullptr;
        if (QZ_FAILED(EWExactResampler::Create(&converter, static_cast<int32_t>(inFormat.ulSamplesPerSec),
                                               static_cast<int32_t>(outFormat.ulSamplesPerSec), channels,
                                               EW_INPUT_SHORT, 3)) ||
            !converter)
            return QZR_FAIL;
        m_pConverter.reset(converter);
    }
    const uint32_t ulSamples = inFormat.ulMaxBlockSize * 8 / inFormat.uBitsPerSample;
    const uint32_t ulOutSamples =
        m_pConverter ? static_cast<uint32_t>(m_pConverter->GetMaxOutput(static_cast<int32_t>(ulSamples))) : ulSamples;
    // Without a converter, a 4096-byte block of 8-bit input is 4096 samples and needs 8192 bytes
    // as 16-bit output.
    m_outFormat.ulMaxBlockSize = ulOutSamples * m_outFormat.uBitsPerSample / 8;
    outFormat.ulMaxBlockSize = m_outFormat.ulMaxBlockSize;
    return QZR_OK;
}

uint32_t QZCDQualityResampler::Requires(uint32_t ulOutputSamples)
{
    // For mono to stereo the result stays mono, so 1000 frames need 500 * 2 = 1000 samples; stereo
    // to stereo needs 2000.
    const uint32_t ulFrames = m_channelMode == 1 ? ulOutputSamples / 2 : ulOutputSamples;
    m_ulRequiredSamples = ulFrames * m_outFormat.uChannels;
    m_ulRequiredBytes = m_ulRequiredSamples * m_outFormat.uBitsPerSample / 8;
    // Samples left over from the last call already cover part of the request.
    const uint32_t ulWanted = m_ulRequiredSamples > m_ulCarried ? m_ulRequiredSamples - m_ulCarried : 0;
    uint32_t ulAnswer;
    if (!m_pConverter)
        ulAnswer = ulWanted / m_inFormat.uChannels;
    else
        ulAnswer = static_cast<uint32_t>(m_pConverter->GetMinInput(static_cast<int32_t>(ulWanted))) / m_inFormat.uChannels;
    // When folding, each stereo input frame gives one output sample, so the division by two
    // channels above is undone: 1000 mono samples need 1000 frames.
    return m_channelMode == 2 ? 2 * ulAnswer : ulAnswer;
}

uint32_t QZCDQualityResampler::Resample(uint16_t* pInput, uint32_t ulInputBytes, uint16_t* pOutput)
{
    uint32_t ulSamples = ulInputBytes * 8 / m_inFormat.uBitsPerSample;
    const bool bEightBit = m_inFormat.uBitsPerSample == 8;
    if (m_channelMode == 2) {
        // Fold each stereo pair in place in the caller's buffer, at the input's own sample width.
        if (bEightBit) {
            auto* bytes = reinterpret_cast<uint8_t*>(pInput);
            // The write index i / 2 never passes the read index, so no unread sample is
            // overwritten.
            for (uint32_t i = 0; i + 1 < ulSamples; i += 2)
                bytes[i / 2] = static_cast<uint8_t>((bytes[i] + bytes[i + 1]) >> 1);
        } else {
            auto* shorts = reinterpret_cast<int16_t*>(pInput);
            // The sum is formed as int, so two samples of 32767 average to 32767 without overflow.
            for (uint32_t i = 0; i + 1 < ulSamples; i += 2)
                shorts[i / 2] = static_cast<int16_t>((shorts[i] + shorts[i + 1]) >> 1);
        }
        ulSamples /= 2;
    }
    int16_t* source = reinterpret_cast<int16_t*>(pInput);
    if (bEightBit && m_outFormat.uBitsPerSample == 16) {
        // Widen whole frames into the scratch buffer, grown to this call's size.
        const uint32_t ulChannels = m_channelMode == 2 ? m_outFormat.uChannels : m_inFormat.uChannels;
        // An incomplete last frame is dropped: 7 samples of stereo become 6.
        const uint32_t ulWide = ulSamples / ulChannels * ulChannels;
        if (m_scratch.size() < ulWide)
            m_scratch.resize(ulWide);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pInput);
        for (uint32_t i = 0; i < ulWide; ++i)
            m_scratch[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[i] * 256 + 0x8000));
        source = m_scratch.data();
        ulSamples = ulWide;
    }
    const uint32_t ulOutBytesPerSample = m_outFormat.uBitsPerSample / 8;
    if (m_pConverter) {
        const uint32_t ulCarriedBytes = std::min(m_ulCarried * ulOutBytesPerSample, m_ulRequiredBytes);
        auto* out = reinterpret_cast<uint8_t*>(pOutput);
        // Brings the surplus behind the last block to the front, and new output is added after it.
        // It is looked for at m_ulRequiredBytes, so this relies on the block size staying the same
        // between calls.
        std::memmove(out, out + m_ulRequiredBytes, ulCarriedBytes);
        const int32_t produced = m_pConverter->Resample(source, static_cast<int32_t>(ulSamples),
                                                        reinterpret_cast<int16_t*>(out + ulCarriedBytes));
        // With 40 samples carried, 980 produced and 1000 required, 20 are carried on. A shortfall
        // counts as 0.
        const int64_t carried = static_cast<int64_t>(ulCarriedBytes / ulOutBytesPerSample) + produced -
                                static_cast<int64_t>(m_ulRequiredSamples);
        m_ulCarried = static_cast<uint32_t>(std::max<int64_t>(0, carried));
        return m_ulRequiredBytes;
    }
    // Without a converter nothing is carried, so input beyond the goal is not kept. The move also
    // works if input and output overlap.
    const uint32_t ulBytes = std::min(ulSamples * ulOutBytesPerSample, m_ulRequiredBytes);
    std::memmove(pOutput, source, ulBytes);
    return ulBytes;
}
