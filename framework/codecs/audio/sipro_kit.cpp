/*
 * Turns fixed-size speech frames into 16-bit PCM through an FFmpeg audio decoder, with one row of
 * kSiproModes giving the sizes for the flavour in use. mInitDecoder opens the decoder from that
 * row and mDecode cuts input and output by the same row, so the flavour and the open decoder must
 * agree. mDecode fails until mInitDecoder has succeeded, and again after mFreeDecoder. Instances
 * come from a replaceable maker function held in a file-wide pointer.
 */
#include "framework/codecs/audio/sipro_kit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/codecs/audio/ffmpeg_audio_decoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// Per flavour: FFmpeg's frame of the mode (its block_align picks the mode), the samples one such
// frame gives, the sample rate and the bit rate.
struct SiproMode {
    uint32_t frameBytes;
    uint32_t samples;
    uint32_t rate;
    uint32_t bitRate;
};
constexpr SiproMode kSiproModes[4] = {
    {29, 288, 8000, 6500},
    {19, 144, 8000, 8500},
    {37, 480, 8000, 5000},
    {20, 160, 16000, 16000},
};

// Gives null when memory runs out, so a caller of MakeSiproDecoder must check the result.
CSiproDecoder* MakeFFmpegSiproDecoder() { return new (std::nothrow) CSiproDecoder; }

SiproDecoderMaker g_siproMaker = &MakeFFmpegSiproDecoder;

} // namespace

CSiproDecoder::CSiproDecoder() = default;
CSiproDecoder::~CSiproDecoder() = default;

uint32_t CSiproDecoder::mSetFlavor(uint16_t unFlavor)
{
    if (unFlavor >= 4)
        return kFailed;
    m_flavor = unFlavor;
    // A decoder initialised before the flavour was known starts again in the flavour's mode.
    return m_pDecoder ? mInitDecoder() : 0;
}

uint32_t CSiproDecoder::mInitDecoder()
{
    const SiproMode& mode = kSiproModes[m_flavor];
    // Opened in a local first, so m_pDecoder changes only when Open succeeds.
    auto decoder = std::make_unique<CFFmpegAudioDecoder>();
    const CFFmpegAudioDecoder::Setup setup{AV_CODEC_ID_SIPR, 1, 0, mode.rate, mode.bitRate, mode.frameBytes, 0,
                                           nullptr, 0};
    if (!decoder->Open(setup))
        return kFailed;
    m_pDecoder = std::move(decoder);
    return 0;
}

uint32_t CSiproDecoder::mDecode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                                uint32_t* pOutBytes, uint32_t ulLossBits)
{
    if (pOutBytes)
        *pOutBytes = 0;
    if (!m_pDecoder || !pIn || !pOut || !pOutBytes)
        return kFailed;
    const SiproMode& mode = kSiproModes[m_flavor];
    const uint32_t frameOut = mode.samples * 2;
    // Whole frames only, limited by both buffers: in flavour 0, 100 input bytes hold 3 frames of
    // 29 and give 3 * 576 = 1728 output bytes; the 13 bytes left over are ignored.
    const uint32_t frames = std::min(ulInBytes / mode.frameBytes, ulOutCapacity / frameOut);
    if (frames == 0 && ulInBytes)
        return kFailed;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t* out = pOut + size_t(i) * frameOut;
        // Frames past the 32nd have no loss bit and count as received; the test on i also keeps
        // the shift below the word's width.
        if (i < 32 && !((ulLossBits >> i) & 1u)) {
            // FFmpeg conceals nothing: a lost frame is silence.
            std::memset(out, 0, frameOut);
            continue;
        }
        if (!m_pDecoder->Send(pIn + size_t(i) * mode.frameBytes, mode.frameBytes))
            return kFailed;
        while (m_pDecoder->Receive() > 0) {
        }
        if (m_pDecoder->Take(out, frameOut, mode.samples) != mode.samples) {
            m_pDecoder->Flush();
            return kFailed;
        }
    }
    *pOutBytes = frames * frameOut;
    return 0;
}

uint32_t CSiproDecoder::mFreeDecoder()
{
    m_pDecoder.reset();
    return 0;
}

CSiproDecoder* MakeSiproDecoder() { return g_siproMaker(); }

void SetSiproDecoderMakerForTesting(SiproDecoderMaker maker)
{
    g_siproMaker = maker ? maker : &MakeFFmpegSiproDecoder;
}
