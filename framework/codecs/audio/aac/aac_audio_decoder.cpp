/*
 * Drives the frame-level AAC decoder behind the framework's audio decoder calls. OpenDecoder
 * learns the stream's shape from a configuration or by decoding a first frame; Decode then turns
 * one raw block at a time into interleaved 16-bit samples, paying out any pending silence first.
 * _EWInitDecoder and _EWDecode are a layer above these that also drops the start-up delay, which
 * Decode itself still hands out. Sample counts cover all channels together unless a name says per
 * channel.
 */
#include "framework/codecs/audio/aac/aac_audio_decoder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "framework/codecs/audio/mpeg4/audio_specific_config.h"

namespace {

// The largest frame accepted: 6 channels of 2048 samples, which is 1024 doubled by SBR. Both
// openers refuse more than 6 channels.
constexpr uint32_t kScratchSamples = 6 * 2048;
constexpr uint32_t kConcealGranule = 2048;
constexpr char kCodecName[] = "Auvela 10";
constexpr uint16_t kPropertyName = 0;
constexpr uint16_t kPropertyBlockSamples = 14;

// Output position i takes the decoder's channel map[i], for 3 to 6 channels.
constexpr uint8_t kChannelMaps[4][6] = {{1, 2, 0}, {1, 2, 0, 3}, {1, 2, 0, 3, 4}, {1, 2, 0, 5, 3, 4}};

}  // namespace

CAACDec::CAACDec() : m_scratch(kScratchSamples), m_output(kScratchSamples) {}

CAACDec::~CAACDec()
{
    freeDecoder();
}

void CAACDec::freeDecoder()
{
    AACFreeDecoder(m_pDecoder);
    // Cleared so that a later reopen or the destructor does not free the same decoder twice.
    m_pDecoder = nullptr;
}

QZRESULT CAACDec::openFromAudioSpecificConfig(const uint8_t* pData, uint32_t ulLength)
{
    // The bit reader serves the parse alone and is deleted before the result is tested, so a bad
    // configuration leaves nothing behind.
    BITSTREAM* bs = nullptr;
    if (newBitstream(&bs) != 0)
        return QZR_FAIL;
    feedBitstream(bs, pData, static_cast<int>(ulLength * 8));
    setAtBitstream(bs, 0, 1);
    CAudioSpecificConfig config;
    const QZRESULT parsed = config.Read(*bs);
    deleteBitstream(bs);
    if (QZ_FAILED(parsed))
        return QZR_FAIL;
    m_ulChannels = config.GetGASpecificConfig().GetPCE().GetNChannels();
    m_ulCoreSampleRate = config.GetCoreSampleRate();
    m_ulSampleRate = config.GetSampleRate();
    // The decoder makes 1024-sample frames of 1 to 6 channels of AAC LC only.
    const uint32_t frameLength = config.GetGASpecificConfig().GetFrameLength();
    if (m_ulChannels == 0 || m_ulChannels > 6 || frameLength != 1024 || config.GetObjectType() != 2)
        return QZR_FAIL;
    // SBR shows as an output rate that differs from the core rate. Each 1024-sample core frame
    // then gives 2048 samples per channel, and the delay grows with it.
    const bool sbr = m_ulSampleRate != m_ulCoreSampleRate;
    m_ulDelayPerChannel = sbr ? 2 * frameLength : frameLength;
    // Leaves room for a doubled frame even if the configuration shows no SBR: plain stereo has a
    // delay of 2048 samples but a maximum of 4096.
    m_ulMaxSamplesPerChannel = 2 * frameLength;
    m_pDecoder = AACInitDecoder();
    if (!m_pDecoder)
        return QZR_FAIL;
    // Raw blocks carry no header, so the channels, core rate and profile have to be handed to the
    // decoder before the first one.
    m_frameInfo = AACFrameInfo{};
    m_frameInfo.nChans = static_cast<int32_t>(m_ulChannels);
    m_frameInfo.sampRateCore = static_cast<int32_t>(m_ulCoreSampleRate);
    m_frameInfo.profile = AACProfileLC;
    // A rate the decoder has no bands for fails here rather than decoding with another rate's.
    if (AACSetRawBlockParams(m_pDecoder, 0, &m_frameInfo) != AACErrNone) {
        freeDecoder();
        return QZR_FAIL;
    }
    return QZR_OK;
}

QZRESULT CAACDec::openFromFrame(const uint8_t* pData, uint32_t ulLength)
{
    // The frame is decoded for what it tells about the stream; its samples stay in m_scratch and
    // are not output.
    m_pDecoder = AACInitDecoder();
    if (!m_pDecoder)
        return QZR_FAIL;
    const uint8_t* input = pData;
    int left = static_cast<int>(ulLength);
    if (AACDecode(m_pDecoder, &input, &left, m_scratch.data()) != AACErrNone) {
        freeDecoder();
        return QZR_FAIL;
    }
    AACGetLastFrameInfo(m_pDecoder, &m_frameInfo);
    m_ulCoreSampleRate = static_cast<uint32_t>(m_frameInfo.sampRateCore);
    m_ulSampleRate = static_cast<uint32_t>(m_frameInfo.sampRateOut);
    m_ulChannels = static_cast<uint32_t>(m_frameInfo.nChans);
    if (m_ulChannels == 0 || m_ulChannels > 6 || AACSetRawBlockParams(m_pDecoder, 1, &m_frameInfo) != AACErrNone) {
        freeDecoder();
        return QZR_FAIL;
    }
    // outputSamps counts all channels, so an SBR stereo frame of 4096 gives 2048 for both values.
    // The zero-channel test above has to come before this division.
    m_ulDelayPerChannel = m_ulMaxSamplesPerChannel = static_cast<uint32_t>(m_frameInfo.outputSamps) / m_ulChannels;
    // Clears what the trial decode left, so the same frame can be sent again as the stream's first
    // unit.
    AACFlushCodec(m_pDecoder);
    return QZR_OK;
}

QZRESULT CAACDec::OpenDecoder(uint32_t configurationType, const void* pInitData, uint32_t ulLength)
{
    const auto* pData = static_cast<const uint8_t*>(pInitData);
    // A decoder from an earlier open goes first, so a failed reopen leaves the object with none.
    freeDecoder();
    m_ulConcealSamples = 0;
    if (!pData && ulLength)
        return QZR_FAIL;
    QZRESULT result = QZR_FAIL;
    if (configurationType == kAACConfigAudioSpecific)
        result = openFromAudioSpecificConfig(pData, ulLength);
    else if (configurationType == kAACConfigFrame)
        result = openFromFrame(pData, ulLength);
    if (QZ_FAILED(result))
        return QZR_FAIL;
    // Until a frame has been decoded, a lost one is taken to be as long as the delay, which is one
    // frame.
    m_ulFrameSamplesPerChannel = m_ulDelayPerChannel;
    return QZR_OK;
}

QZRESULT CAACDec::Reset()
{
    m_ulConcealSamples = 0;
    AACFlushCodec(m_pDecoder);
    return QZR_OK;
}

QZRESULT CAACDec::Conceal(uint32_t ulSamples)
{
    // Whole sample frames of every channel: a multiple of both the granule and the channel count.
    const uint32_t granule = std::lcm(kConcealGranule, std::max<uint32_t>(m_ulChannels, 1));
    // Rounds up: with two channels a request for 3000 becomes 4096, and with three, where the
    // granule is 6144, a request for 1 becomes 6144. Zero stays zero and cancels pending silence.
    m_ulConcealSamples = (ulSamples + granule - 1) / granule * granule;
    return QZR_OK;
}

QZRESULT CAACDec::Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                         uint32_t& ulSamplesOut, bool)
{
    uint32_t maxOut = 0;
    GetMaxSamplesOut(maxOut);
    // On entry ulSamplesOut is the room in pSamples, on return the count written. Zero on entry
    // means that the buffer holds GetMaxSamplesOut samples.
    const uint32_t capacity = ulSamplesOut ? std::min(ulSamplesOut, maxOut) : maxOut;
    ulSamplesOut = 0;
    ulConsumed = 0;
    // Silence goes out before the input is looked at. ulConsumed stays 0, so the caller still has
    // its unit to send again, and silence larger than the buffer is spread over several calls. The
    // flush keeps audio from before the gap out of the next real frame.
    if (m_ulConcealSamples > 0) {
        const uint32_t n = std::min(capacity, m_ulConcealSamples);
        std::fill_n(pSamples, n, int16_t{0});
        m_ulConcealSamples -= n;
        ulSamplesOut = n;
        AACFlushCodec(m_pDecoder);
        return QZR_OK;
    }
    if (!m_pDecoder)
        return QZR_FAIL;
    const uint8_t* input = pData;
    int left = static_cast<int>(ulLength);
    const int err = pData ? AACDecode(m_pDecoder, &input, &left, m_scratch.data()) : AACErrInputUnderflow;
    // Too little input, or none, is not an error: the unit counts as used and gives no samples.
    if (err == AACErrInputUnderflow) {
        ulConsumed = ulLength;
        return QZR_OK;
    }
    if (err != AACErrNone) {
        // The frame is dropped; the decoder stays for the frames that follow.
        ulConsumed = ulLength;
        AACFlushCodec(m_pDecoder);
        return QZR_FAIL;
    }
    AACFrameInfo info{};
    AACGetLastFrameInfo(m_pDecoder, &info);
    const uint32_t samples = static_cast<uint32_t>(info.outputSamps);
    // After openFromFrame the maximum is the first frame's own size, so a longer frame later ends
    // here with nothing written to pSamples.
    if (samples > capacity) {
        // Larger than the output the stream was opened for (SBR after an LC configuration).
        ulConsumed = ulLength;
        return QZR_FAIL;
    }
    m_frameInfo = info;
    ReorderPCMChannels(m_scratch.data(), samples, static_cast<uint32_t>(info.nChans));
    std::copy_n(m_scratch.data(), samples, pSamples);
    // The frame's own values replace the configured ones, so the getters and the length of the
    // next concealed frame follow the stream.
    m_ulCoreSampleRate = static_cast<uint32_t>(info.sampRateCore);
    m_ulSampleRate = static_cast<uint32_t>(info.sampRateOut);
    m_ulChannels = static_cast<uint32_t>(info.nChans);
    m_ulFrameSamplesPerChannel = samples / std::max<uint32_t>(m_ulChannels, 1);
    ulSamplesOut = samples;
    const uint32_t used = ulLength - static_cast<uint32_t>(left);
    ulConsumed = used == 1 ? ulLength : used;
    return QZR_OK;
}

QZRESULT CAACDec::GetMaxSamplesOut(uint32_t& ulSamples)
{
    ulSamples = m_ulChannels * m_ulMaxSamplesPerChannel;
    return QZR_OK;
}

QZRESULT CAACDec::GetNChannels(uint32_t& ulChannels)
{
    ulChannels = m_ulChannels;
    return QZR_OK;
}

QZRESULT CAACDec::GetSampleRate(uint32_t& ulSampleRate)
{
    ulSampleRate = m_ulSampleRate;
    return QZR_OK;
}

QZRESULT CAACDec::GetDelay(uint32_t& ulSamples)
{
    ulSamples = m_ulChannels * m_ulDelayPerChannel;
    return QZR_OK;
}

// The block-samples pointer leads into this object: the next such query overwrites the value, and
// it ends with the object. The name's length includes its terminating zero.
const void* CAACDec::GetFlavorProperty(uint16_t, uint16_t unProperty, uint32_t& ulLength)
{
    if (unProperty == kPropertyName) {
        ulLength = sizeof kCodecName;
        return kCodecName;
    }
    if (unProperty == kPropertyBlockSamples) {
        m_ulPropertyValue = m_ulChannels * m_ulDelayPerChannel;
        ulLength = sizeof m_ulPropertyValue;
        return &m_ulPropertyValue;
    }
    ulLength = 0;
    return nullptr;
}

QZRESULT CAACDec::_EWInitDecoder(ewdecoder_init_params* pParams)
{
    if (!pParams || pParams->opaqueDataLength == 0 || !pParams->opaqueData)
        return QZR_FAIL;
    // The first opaque byte is the configuration kind and the rest is its data.
    const QZRESULT result =
        OpenDecoder(pParams->opaqueData[0], pParams->opaqueData + 1, pParams->opaqueDataLength - 1);
    if (QZ_FAILED(result))
        return result;
    // Zero channels means the caller has no expectation; any other count must match the stream.
    if (pParams->channels != 0 && pParams->channels != m_ulChannels)
        return QZR_FAIL;
    pParams->channels = static_cast<uint16_t>(m_ulChannels);
    pParams->sampleRate = m_ulSampleRate;
    return GetDelay(m_ulSamplesToDrop);
}

QZRESULT CAACDec::_EWDecode(const uint8_t* pData, uint32_t ulLength, uint8_t* pOut, uint32_t ulOutCapacity,
                            uint32_t& ulOutBytes, uint32_t ulLossBits)
{
    ulOutBytes = 0;
    // Set directly, not through Conceal, whose rounding would make 2048 samples of a lost
    // 1024-sample mono frame. Decode then pays out the silence and leaves pData unread.
    if (ulLossBits == 0) {
        // Exactly one frame of silence for the lost one, so the timeline keeps its place.
        m_ulConcealSamples = m_ulChannels * m_ulFrameSamplesPerChannel;
    }
    uint32_t consumed = 0;
    uint32_t n = std::min<uint32_t>(ulOutCapacity / 2, kScratchSamples);
    const QZRESULT result = Decode(pData, ulLength, consumed, m_output.data(), n, false);
    // With LC stereo 2048 samples are dropped, so the first frame succeeds with zero bytes out. A
    // shorter first output leaves the rest to later calls. On failure n is 0 and the count stays
    // as it was.
    const uint32_t drop = std::min(m_ulSamplesToDrop, n);
    m_ulSamplesToDrop -= drop;
    n -= drop;
    if (pOut)
        std::memcpy(pOut, m_output.data() + drop, 2 * n);
    ulOutBytes = 2 * n;
    return result;
}

void CAACDec::ReorderPCMChannels(int16_t* pSamples, uint32_t ulCount, uint32_t ulChannels)
{
    // Mono and stereo are already in order. For six channels the map {1, 2, 0, 5, 3, 4} turns C,
    // L, R, Ls, Rs, LFE into L, R, C, LFE, Ls, Rs.
    if (ulChannels < 3 || ulChannels > 6)
        return;
    const uint8_t* map = kChannelMaps[ulChannels - 3];
    int16_t group[6];
    for (uint32_t i = 0; i + ulChannels <= ulCount; i += ulChannels) {
        // The group is copied out first, because writing in place would overwrite channels still
        // to be read.
        std::copy_n(pSamples + i, ulChannels, group);
        for (uint32_t c = 0; c < ulChannels; ++c)
            pSamples[i + c] = group[map[c]];
    }
}
