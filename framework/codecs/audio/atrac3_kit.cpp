/*
 * Decodes ATRAC3 frames to 16-bit samples through FFmpeg, behind a table of functions that tests
 * can replace. Open allocates an empty handle, init builds the FFmpeg decoder in it, and decode
 * turns one frame into a fixed number of samples. Free drops the decoder but keeps the handle,
 * which can be initialised again; close deletes the handle.
 */
#include "framework/codecs/audio/atrac3_kit.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/codecs/audio/ffmpeg_audio_decoder.h"
#include "framework/runtime/qz_result.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// The start delay FFmpeg's decoder accepts in its initialisation record, in samples.
constexpr uint16_t kAtrac3Delay = 0x088E;

struct Atrac3KitDecoder {
    std::unique_ptr<CFFmpegAudioDecoder> decoder;
    // Counted over all channels: 1024 for mono, 2048 for stereo.
    uint32_t samples = 0;
    uint32_t channels = 0;
    uint32_t frameBytes = 0;
};

Atrac3KitDecoder* Atrac3Of(void* handle) { return static_cast<Atrac3KitDecoder*>(handle); }

int Atrac3Open(void** pHandle)
{
    if (!pHandle)
        return -1;
    *pHandle = new (std::nothrow) Atrac3KitDecoder;
    return *pHandle ? 0 : -1;
}

int Atrac3Init(void* handle, uint32_t ulSamples, uint32_t ulChannels, uint32_t ulMode, uint32_t ulFrameBits)
{
    Atrac3KitDecoder* kit = Atrac3Of(handle);
    if (!kit)
        return -1;
    // Whole 32-bit words only: 3072 bits pass and give frames of 384 bytes.
    if ((ulChannels != 1 && ulChannels != 2) || ulSamples != ulChannels * 1024 || ulFrameBits == 0 ||
        ulFrameBits % 32)
        return int(QZR_INVALID_PARAMETER);
    // Numbers go high byte first: stereo's 2048 samples become 8, 0. Only the low 16 bits of
    // ulMode are kept.
    const uint8_t extra[10] = {0,
                               0,
                               0,
                               4,
                               uint8_t(ulSamples >> 8),
                               uint8_t(ulSamples),
                               uint8_t(kAtrac3Delay >> 8),
                               uint8_t(kAtrac3Delay),
                               uint8_t(ulMode >> 8),
                               uint8_t(ulMode)};
    // Built in a local, so a failed Open leaves the handle's earlier decoder and sizes as they
    // were.
    auto decoder = std::make_unique<CFFmpegAudioDecoder>();
    CFFmpegAudioDecoder::Setup setup{AV_CODEC_ID_ATRAC3, ulChannels, 0, 44100, 0, ulFrameBits / 8, 0, extra,
                                     sizeof extra};
    if (!decoder->Open(setup))
        return -1;
    kit->decoder = std::move(decoder);
    kit->samples = ulSamples;
    kit->channels = ulChannels;
    kit->frameBytes = ulFrameBits / 8;
    return 0;
}

int Atrac3Decode(void* handle, const uint8_t* pFrame, int lLost, int16_t* pOut)
{
    Atrac3KitDecoder* kit = Atrac3Of(handle);
    if (!kit || !kit->decoder || !pOut)
        return -1;
    // Two bytes a sample, so pOut must hold 4096 bytes for stereo.
    const size_t bytes = size_t(kit->samples) * 2;
    if (lLost != 0 || !pFrame) {
        // FFmpeg conceals nothing: a lost or flushed frame is silence.
        std::memset(pOut, 0, bytes);
        return 0;
    }
    if (!kit->decoder->Send(pFrame, kit->frameBytes))
        return -1;
    // Receives until nothing more comes; the check below counts what has gathered.
    while (kit->decoder->Receive() > 0) {
    }
    const uint32_t per = kit->samples / kit->channels;
    // A short frame is an error, with pOut left unwritten.
    if (kit->decoder->Available() < per) {
        kit->decoder->Flush();
        return -1;
    }
    kit->decoder->Take(reinterpret_cast<uint8_t*>(pOut), uint32_t(bytes), per);
    return 0;
}

void Atrac3Free(void* handle)
{
    // Decoding after this returns -1 until the next init.
    if (Atrac3KitDecoder* kit = Atrac3Of(handle))
        kit->decoder.reset();
}

void Atrac3Close(void* handle) { delete Atrac3Of(handle); }

const Atrac3KitOps kFFmpegAtrac3Kit = {&Atrac3Open, &Atrac3Init, &Atrac3Decode, &Atrac3Free, &Atrac3Close};
const Atrac3KitOps* g_pAtrac3Kit = &kFFmpegAtrac3Kit;

} // namespace

int atrc_tkOpenDecoder(void** pHandle) { return g_pAtrac3Kit->open(pHandle); }

int atrc_tkInitDecoder(void* handle, uint32_t ulSamples, uint32_t ulChannels, uint32_t ulMode, uint32_t ulFrameBits)
{
    return g_pAtrac3Kit->init(handle, ulSamples, ulChannels, ulMode, ulFrameBits);
}

int atrc_tkDecode(void* handle, const uint8_t* pFrame, int lLost, int16_t* pOut)
{
    return g_pAtrac3Kit->decode(handle, pFrame, lLost, pOut);
}

void atrc_tkFreeDecoder(void* handle) { g_pAtrac3Kit->freeDecoder(handle); }

void atrc_tkCloseDecoder(void* handle) { g_pAtrac3Kit->close(handle); }

// Null restores the FFmpeg kit. Calls look the table up each time, so a handle opened under one
// kit must be closed before switching to another.
void SetAtrac3KitForTesting(const Atrac3KitOps* pOps) { g_pAtrac3Kit = pOps ? pOps : &kFFmpegAtrac3Kit; }
