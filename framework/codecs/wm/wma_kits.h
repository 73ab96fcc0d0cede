// The Windows Media Audio 10 and Windows Media Audio 9 Voice decoder kits that the audio shims
// drive. The WMA 10 kit runs an input / decode / PCM cycle told by its state word; the voice
// kit decodes the chunks it is given and hands out the samples it has. Both put out
// interleaved 16-bit PCM. The kits here are built over FFmpeg's decoders of the same codecs
// and libswresample; tests may put scripted kits in place.
#pragma once

#include <cstdint>

using WMARESULT = int32_t;

// WMA 10 kit states.
inline constexpr int32_t kWMA10StateNone = 0;
inline constexpr int32_t kWMA10StateInput = 1;
inline constexpr int32_t kWMA10StateDecode = 2;
inline constexpr int32_t kWMA10StatePCM = 3;

struct WMA10KitFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t avgBytesPerSecond;
    uint16_t blockAlign;
    uint16_t validBitsPerSample;
    uint32_t channelMask;
    uint16_t encodeOptions;
    // The stream's extra data (the bytes after the wave format), as the decoders want it.
    const uint8_t* extraData;
    uint32_t extraDataSize;
};

struct WMA10KitPCMFormat {
    uint32_t samplesPerSecond;
    uint16_t channels;
    uint32_t channelMask;
    uint16_t validBitsPerSample;
    uint16_t bytesPerSample;
};

struct WMA10KitPlaybackConfig {
    int32_t peakReference;
    int32_t averageReference;
    int32_t peakTarget;
    int32_t averageTarget;
    uint32_t reserved[4];
};

struct WMAVoiceKitInit {
    uint32_t samplesPerSecond;
    uint32_t avgBytesPerSecond;
    uint16_t channels;
    uint16_t blockAlign;
    uint16_t formatTag;
    uint16_t codecValue0;
    uint16_t codecValue1;
    uint16_t codecValue2;
    uint32_t codecValue3;
    uint32_t codecValue4;
    uint32_t codecValue5;
    const uint8_t* extraData;
    uint32_t extraDataSize;
};

struct WMA10KitEntries {
    void* (*audecNew)(void* pMemory, int32_t lSize);
    WMARESULT (*wmaFormat2PCMFormat)(const WMA10KitFormat* pFormat, WMA10KitPCMFormat* pPCM);
    WMARESULT (*audecInit)(void* hDecoder, const WMA10KitFormat* pFormat, const WMA10KitPCMFormat* pPCM,
                           const WMA10KitPlaybackConfig* pConfig, int32_t* plState, void* pReserved);
    WMARESULT (*audecInput)(void* hDecoder, const uint8_t* pData, uint32_t ulLength, int32_t lNewPacket,
                            int32_t lEnd, int32_t lNewTime, int64_t llTime, int32_t* plState, void* pReserved);
    WMARESULT (*audecDecode)(void* hDecoder, uint32_t* pulSamplesReady, int32_t* plState, void* pReserved);
    WMARESULT (*audecGetPCM)(void* hDecoder, uint32_t ulSamplesReady, uint32_t* pulSamplesGot, uint8_t* pOut,
                             uint32_t ulRoom, uint32_t* pulWritten, int64_t* pllTime, int32_t* plState,
                             const WMA10KitPlaybackConfig* pConfig, void* pReserved);
    WMARESULT (*audecReset)(void* hDecoder);
    void (*audecDelete)(void* hDecoder);
};

struct WMAVoiceKitEntries {
    WMARESULT (*create)(void** phDecoder);
    WMARESULT (*init)(void* hDecoder, const WMAVoiceKitInit* pInit);
    WMARESULT (*decode)(void* hDecoder, const uint8_t* pData, uint32_t ulLength, uint32_t* pulUsed, int32_t lNewPacket,
                        int32_t, int32_t, uint32_t* pulSamplesReady, int32_t);
    WMARESULT (*flushSetup)(void* hDecoder);
    // *pulSamples: in the samples per channel wanted, out those written.
    WMARESULT (*getPCM)(void* hDecoder, uint32_t* pulSamples, uint8_t* pOut, uint32_t ulRoom, uint32_t* pulWritten,
                        int64_t* pllTime);
    WMARESULT (*reset)(void* hDecoder);
    void (*destroy)(void* hDecoder);
};

const WMA10KitEntries& WMA10Kit();
void SetWMA10Kit(const WMA10KitEntries* pEntries);
const WMAVoiceKitEntries& WMAVoiceKit();
void SetWMAVoiceKit(const WMAVoiceKitEntries* pEntries);

// The kit operations by their names, forwarding to the kit in use.
void* WMA10_audecNew(void* pMemory, int32_t lSize);
WMARESULT WMA10_WMAFormat2PCMFormat(const WMA10KitFormat* pFormat, WMA10KitPCMFormat* pPCM);
WMARESULT WMA10_audecInit(void* hDecoder, const WMA10KitFormat* pFormat, const WMA10KitPCMFormat* pPCM,
                          const WMA10KitPlaybackConfig* pConfig, int32_t* plState, void* pReserved);
WMARESULT WMA10_audecInput(void* hDecoder, const uint8_t* pData, uint32_t ulLength, int32_t lNewPacket, int32_t lEnd,
                           int32_t lNewTime, int64_t llTime, int32_t* plState, void* pReserved);
WMARESULT WMA10_audecDecode(void* hDecoder, uint32_t* pulSamplesReady, int32_t* plState, void* pReserved);
WMARESULT WMA10_audecGetPCM(void* hDecoder, uint32_t ulSamplesReady, uint32_t* pulSamplesGot, uint8_t* pOut,
                            uint32_t ulRoom, uint32_t* pulWritten, int64_t* pllTime, int32_t* plState,
                            const WMA10KitPlaybackConfig* pConfig, void* pReserved);
WMARESULT WMA10_audecReset(void* hDecoder);
void WMA10_audecDelete(void* hDecoder);

WMARESULT wmavdecNew(void** phDecoder);
WMARESULT wmavdecInit(void* hDecoder, const WMAVoiceKitInit* pInit);
WMARESULT wmavdecDecode(void* hDecoder, const uint8_t* pData, uint32_t ulLength, uint32_t* pulUsed, int32_t lNewPacket,
                        int32_t a, int32_t b, uint32_t* pulSamplesReady, int32_t c);
WMARESULT wmavdecFlushSetup(void* hDecoder);
WMARESULT wmavdecGetPCM(void* hDecoder, uint32_t* pulSamples, uint8_t* pOut, uint32_t ulRoom, uint32_t* pulWritten,
                        int64_t* pllTime);
WMARESULT wmavdecReset(void* hDecoder);
void wmavdecDelete(void* hDecoder);
