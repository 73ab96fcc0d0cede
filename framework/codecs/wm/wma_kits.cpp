/*
 * Runs both kits over one FFmpeg decoder class and routes the named kit operations through a
 * replaceable table of functions. In the WMA 10 cycle AudecInit asks for input, AudecInput sends
 * it and moves to decode, AudecDecode goes to PCM or back to input, and AudecGetPCM stays in PCM
 * while samples remain, then returns to decode. The voice kit has no state word: VoiceDecode sends
 * a chunk and receives all its output, which VoiceGetPCM hands out. A handle is the decoder object
 * behind a void pointer and must be freed through the table that made it.
 */
#include "framework/codecs/wm/wma_kits.h"

#include <atomic>

#include "framework/codecs/audio/ffmpeg_audio_decoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

CFFmpegAudioDecoder* Kit(void* hDecoder) { return static_cast<CFFmpegAudioDecoder*>(hDecoder); }

// An unlisted tag gives AV_CODEC_ID_NONE, on which AudecInit fails before it tries to open a
// decoder.
int CodecForTag(uint16_t unTag)
{
    switch (unTag) {
    case 0x0160:
        return AV_CODEC_ID_WMAV1;
    case 0x0161:
        return AV_CODEC_ID_WMAV2;
    case 0x0162:
        return AV_CODEC_ID_WMAPRO;
    case 0x0163:
        return AV_CODEC_ID_WMALOSSLESS;
    default:
        return AV_CODEC_ID_NONE;
    }
}

void* AudecNew(void*, int32_t) { return new CFFmpegAudioDecoder; }

WMARESULT Format2PCM(const WMA10KitFormat* pFormat, WMA10KitPCMFormat* pPCM)
{
    if (!pFormat || !pPCM)
        return -1;
    pPCM->samplesPerSecond = pFormat->samplesPerSecond;
    pPCM->channels = pFormat->channels;
    pPCM->channelMask = pFormat->channelMask;
    pPCM->validBitsPerSample = pFormat->validBitsPerSample;
    // Rounded up to whole bytes: 16 bits give 2, 20 bits give (20 + 7) / 8 = 3. AudecInit turns
    // the second down, so a caller with deeper audio has to put 16 and 2 into this description
    // first.
    pPCM->bytesPerSample = uint16_t((pFormat->validBitsPerSample + 7) / 8);
    return 0;
}

WMARESULT AudecInit(void* hDecoder, const WMA10KitFormat* pFormat, const WMA10KitPCMFormat* pPCM,
                    const WMA10KitPlaybackConfig*, int32_t* plState, void*)
{
    if (!hDecoder || !pFormat || !pPCM || !plState)
        return -1;
    // The kit puts out 16-bit samples only.
    if (pPCM->validBitsPerSample != 16 || pPCM->bytesPerSample != 2)
        return -1;
    const CFFmpegAudioDecoder::Setup setup{CodecForTag(pFormat->formatTag), pFormat->channels,
                                           pFormat->channelMask,           pFormat->samplesPerSecond,
                                           pFormat->avgBytesPerSecond * 8, pFormat->blockAlign,
                                           pFormat->validBitsPerSample,    pFormat->extraData,
                                           pFormat->extraDataSize};
    if (setup.codecId == AV_CODEC_ID_NONE || !Kit(hDecoder)->Open(setup))
        return -1;
    *plState = kWMA10StateInput;
    return 0;
}

WMARESULT AudecInput(void* hDecoder, const uint8_t* pData, uint32_t ulLength, int32_t, int32_t lEnd, int32_t, int64_t,
                     int32_t* plState, void*)
{
    if (!hDecoder || !pData || !plState)
        return -1;
    // Draining takes a separate call with lEnd set and no bytes; an end flag on a chunk with data
    // sends that data as usual. The draining call still needs a non-null pData, because the check
    // above comes first.
    if (lEnd && !ulLength) {
        Kit(hDecoder)->Drain();
        *plState = kWMA10StateDecode;
        return 0;
    }
    // A chunk the decoder refuses (damaged or lost data) is taken and gives no samples.
    Kit(hDecoder)->Send(pData, ulLength);
    *plState = kWMA10StateDecode;
    return 0;
}

WMARESULT AudecDecode(void* hDecoder, uint32_t* pulSamplesReady, int32_t* plState, void*)
{
    if (!hDecoder || !pulSamplesReady || !plState)
        return -1;
    // Samples left from an earlier frame go out first; the next frame is received only when none
    // are left. With neither, the state asks for input, also after a drain, so the caller has to
    // know itself that the stream has ended.
    const bool got = Kit(hDecoder)->Available() > 0 || Kit(hDecoder)->Receive() > 0;
    *pulSamplesReady = Kit(hDecoder)->Available();
    *plState = got ? kWMA10StatePCM : kWMA10StateInput;
    return 0;
}

WMARESULT AudecGetPCM(void* hDecoder, uint32_t ulSamplesReady, uint32_t* pulSamplesGot, uint8_t* pOut,
                      uint32_t ulRoom, uint32_t* pulWritten, int64_t* pllTime, int32_t* plState,
                      const WMA10KitPlaybackConfig*, void*)
{
    if (!hDecoder || !pulSamplesGot || !pOut || !pulWritten || !plState)
        return -1;
    CFFmpegAudioDecoder* kit = Kit(hDecoder);
    // Counts are per channel and room is in bytes: 100 samples of stereo are reported as 100 * 2 *
    // 2 = 400 bytes. Once the store is empty the state goes to decode, not input, since one packet
    // may hold more frames.
    const uint32_t got = kit->Take(pOut, ulRoom, ulSamplesReady);
    *pulSamplesGot = got;
    *pulWritten = got * kit->Channels() * 2;
    if (pllTime)
        *pllTime = 0;
    *plState = kit->Available() ? kWMA10StatePCM : kWMA10StateDecode;
    return 0;
}

WMARESULT AudecReset(void* hDecoder)
{
    if (!hDecoder)
        return -1;
    Kit(hDecoder)->Flush();
    return 0;
}

void AudecDelete(void* hDecoder) { delete Kit(hDecoder); }

WMARESULT VoiceCreate(void** phDecoder)
{
    if (!phDecoder)
        return -1;
    *phDecoder = new CFFmpegAudioDecoder;
    return 0;
}

WMARESULT VoiceInit(void* hDecoder, const WMAVoiceKitInit* pInit)
{
    if (!hDecoder || !pInit)
        return -1;
    // The voice stream is opened as 16-bit with no channel mask. The codec values of pInit are not
    // passed on; the decoder sees the raw extraData.
    const CFFmpegAudioDecoder::Setup setup{AV_CODEC_ID_WMAVOICE,        pInit->channels, 0, pInit->samplesPerSecond,
                                           pInit->avgBytesPerSecond * 8, pInit->blockAlign, 16, pInit->extraData,
                                           pInit->extraDataSize};
    return Kit(hDecoder)->Open(setup) ? 0 : -1;
}

WMARESULT VoiceDecode(void* hDecoder, const uint8_t* pData, uint32_t ulLength, uint32_t* pulUsed, int32_t, int32_t,
                      int32_t, uint32_t* pulSamplesReady, int32_t)
{
    if (!hDecoder || !pulUsed || !pulSamplesReady)
        return -1;
    CFFmpegAudioDecoder* kit = Kit(hDecoder);
    if (pData && ulLength)
        kit->Send(pData, ulLength);
    *pulUsed = ulLength;
    // Empties the decoder of frames now, as no state word would bring the caller back for them.
    // The count below therefore covers all waiting samples, with those an earlier VoiceGetPCM left
    // behind.
    while (kit->Receive() > 0) {
    }
    *pulSamplesReady = kit->Available();
    return 0;
}

WMARESULT VoiceFlushSetup(void* hDecoder)
{
    if (!hDecoder)
        return -1;
    Kit(hDecoder)->Drain();
    // Draining makes the decoder give up its held frames; they wait in the kit until VoiceGetPCM
    // takes them, as this call returns no count.
    while (Kit(hDecoder)->Receive() > 0) {
    }
    return 0;
}

WMARESULT VoiceGetPCM(void* hDecoder, uint32_t* pulSamples, uint8_t* pOut, uint32_t ulRoom, uint32_t* pulWritten,
                      int64_t* pllTime)
{
    if (!hDecoder || !pulSamples || !pOut || !pulWritten)
        return -1;
    CFFmpegAudioDecoder* kit = Kit(hDecoder);
    *pulSamples = kit->Take(pOut, ulRoom, *pulSamples);
    *pulWritten = *pulSamples * kit->Channels() * 2;
    if (pllTime)
        *pllTime = 0;
    return 0;
}

WMARESULT VoiceReset(void* hDecoder)
{
    if (!hDecoder)
        return -1;
    Kit(hDecoder)->Flush();
    return 0;
}

void VoiceDestroy(void* hDecoder) { delete Kit(hDecoder); }

constexpr WMA10KitEntries kFFmpegWMA10 = {AudecNew,    Format2PCM,  AudecInit,  AudecInput,
                                          AudecDecode, AudecGetPCM, AudecReset, AudecDelete};
// The order has to follow the struct. VoiceFlushSetup and VoiceReset have the same signature, so
// swapping them would still compile.
constexpr WMAVoiceKitEntries kFFmpegVoice = {VoiceCreate, VoiceInit,  VoiceDecode, VoiceFlushSetup,
                                             VoiceGetPCM, VoiceReset, VoiceDestroy};

// Only the pointer is swapped, in one atomic step, so a table put in place has to outlive its use.
std::atomic<const WMA10KitEntries*> g_wma10{&kFFmpegWMA10};
std::atomic<const WMAVoiceKitEntries*> g_voice{&kFFmpegVoice};

}  // namespace

const WMA10KitEntries& WMA10Kit() { return *g_wma10.load(); }
void SetWMA10Kit(const WMA10KitEntries* pEntries) { g_wma10.store(pEntries ? pEntries : &kFFmpegWMA10); }
const WMAVoiceKitEntries& WMAVoiceKit() { return *g_voice.load(); }
void SetWMAVoiceKit(const WMAVoiceKitEntries* pEntries) { g_voice.store(pEntries ? pEntries : &kFFmpegVoice); }

// The kit is looked up anew at each call, so a handle must not live across a change of kit: the
// new table's functions would get the other kit's pointer.
void* WMA10_audecNew(void* pMemory, int32_t lSize) { return WMA10Kit().audecNew(pMemory, lSize); }
WMARESULT WMA10_WMAFormat2PCMFormat(const WMA10KitFormat* pFormat, WMA10KitPCMFormat* pPCM)
{
    return WMA10Kit().wmaFormat2PCMFormat(pFormat, pPCM);
}
WMARESULT WMA10_audecInit(void* hDecoder, const WMA10KitFormat* pFormat, const WMA10KitPCMFormat* pPCM,
                          const WMA10KitPlaybackConfig* pConfig, int32_t* plState, void* pReserved)
{
    return WMA10Kit().audecInit(hDecoder, pFormat, pPCM, pConfig, plState, pReserved);
}
WMARESULT WMA10_audecInput(void* hDecoder, const uint8_t* pData, uint32_t ulLength, int32_t lNewPacket, int32_t lEnd,
                           int32_t lNewTime, int64_t llTime, int32_t* plState, void* pReserved)
{
    return WMA10Kit().audecInput(hDecoder, pData, ulLength, lNewPacket, lEnd, lNewTime, llTime, plState, pReserved);
}
WMARESULT WMA10_audecDecode(void* hDecoder, uint32_t* pulSamplesReady, int32_t* plState, void* pReserved)
{
    return WMA10Kit().audecDecode(hDecoder, pulSamplesReady, plState, pReserved);
}
WMARESULT WMA10_audecGetPCM(void* hDecoder, uint32_t ulSamplesReady, uint32_t* pulSamplesGot, uint8_t* pOut,
                            uint32_t ulRoom, uint32_t* pulWritten, int64_t* pllTime, int32_t* plState,
                            const WMA10KitPlaybackConfig* pConfig, void* pReserved)
{
    return WMA10Kit().audecGetPCM(hDecoder, ulSamplesReady, pulSamplesGot, pOut, ulRoom, pulWritten, pllTime, plState,
                                  pConfig, pReserved);
}
WMARESULT WMA10_audecReset(void* hDecoder) { return WMA10Kit().audecReset(hDecoder); }
void WMA10_audecDelete(void* hDecoder) { WMA10Kit().audecDelete(hDecoder); }

// The voice side picks its kit separately, so replacing one leaves the other alone.
WMARESULT wmavdecNew(void** phDecoder) { return WMAVoiceKit().create(phDecoder); }
WMARESULT wmavdecInit(void* hDecoder, const WMAVoiceKitInit* pInit) { return WMAVoiceKit().init(hDecoder, pInit); }
WMARESULT wmavdecDecode(void* hDecoder, const uint8_t* pData, uint32_t ulLength, uint32_t* pulUsed, int32_t lNewPacket,
                        int32_t a, int32_t b, uint32_t* pulSamplesReady, int32_t c)
{
    return WMAVoiceKit().decode(hDecoder, pData, ulLength, pulUsed, lNewPacket, a, b, pulSamplesReady, c);
}
WMARESULT wmavdecFlushSetup(void* hDecoder) { return WMAVoiceKit().flushSetup(hDecoder); }
WMARESULT wmavdecGetPCM(void* hDecoder, uint32_t* pulSamples, uint8_t* pOut, uint32_t ulRoom, uint32_t* pulWritten,
                        int64_t* pllTime)
{
    return WMAVoiceKit().getPCM(hDecoder, pulSamples, pOut, ulRoom, pulWritten, pllTime);
}
WMARESULT wmavdecReset(void* hDecoder) { return WMAVoiceKit().reset(hDecoder); }
void wmavdecDelete(void* hDecoder) { WMAVoiceKit().destroy(hDecoder); }
