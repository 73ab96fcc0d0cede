// The Windows Media Video 7/8 decoder kit that the WMV 8 shim drives: a decoder handle made
// for a compression FourCC and a picture size, which pulls its compressed data through the
// shim's data callback (WMV8_WMVDecCBGetData) and hands out I420 pictures one by one. The kit
// here is built over FFmpeg's decoders of the same codecs; tests may put a scripted kit in
// place through SetWMV8Kit.
#pragma once

#include <cstdint>

using tWMVDecodeStatus = int32_t;
using HWMVDecoder = void*;

inline constexpr tWMVDecodeStatus WMV_Succeeded = 0;
inline constexpr tWMVDecodeStatus WMV_Failed = 1;
inline constexpr tWMVDecodeStatus WMV_BadMemory = 2;
inline constexpr tWMVDecodeStatus WMV_NoKeyFrameDecoded = 3;
inline constexpr tWMVDecodeStatus WMV_CorruptedBits = 4;
inline constexpr tWMVDecodeStatus WMV_UnSupportedOutputPixelFormat = 5;
inline constexpr tWMVDecodeStatus WMV_UnSupportedCompressedFormat = 6;
inline constexpr tWMVDecodeStatus WMV_InValidArguments = 7;
inline constexpr tWMVDecodeStatus WMV_BadSource = 8;
inline constexpr tWMVDecodeStatus WMV_NoMoreOutput = 9;
inline constexpr tWMVDecodeStatus WMV_EndOfFrame = 10;
inline constexpr tWMVDecodeStatus WMV_BrokenFrame = 11;

// The kit's data callback, given by the shim: the kit asks for compressed data with the user
// data of Init; WMV_EndOfFrame with the data, WMV_Failed when there is none.
tWMVDecodeStatus WMV8_WMVDecCBGetData(void* pUserData, uint32_t ulUnused, uint8_t** ppData, uint32_t ulUnused2,
                                      uint32_t* pulLength, int32_t* plFlag);

struct WMV8KitEntries {
    // A decoder for the bitmap header's compression (its little-endian FourCC) and size; it
    // reads the codec-specific data through the callback at once (none: the callback fails).
    tWMVDecodeStatus (*init)(HWMVDecoder* phDecoder, void* pUserData, uint32_t ulFourCC, double dFrameRate,
                             double dBitRate, int32_t lWidth, int32_t lHeight, int32_t lPostFilter);
    tWMVDecodeStatus (*decodeSequenceHeader)(HWMVDecoder hDecoder);
    // Reads one payload through the callback; *punFrames is the number of pictures ready.
    tWMVDecodeStatus (*decodeData)(HWMVDecoder hDecoder, uint16_t* punFrames, int32_t lUnused);
    // The next picture, copied as I420 into the buffer (a whole picture of the Init size).
    tWMVDecodeStatus (*getOutput)(HWMVDecoder hDecoder, uint32_t ulFourCC, uint16_t unBitCount, int32_t lUnused,
                                  int32_t lUnused2, uint8_t* pBuffer);
    tWMVDecodeStatus (*reset)(HWMVDecoder hDecoder);
    tWMVDecodeStatus (*close)(HWMVDecoder hDecoder);
    // The codec version of a decoder; version 5 wants its sequence header decoded at Init.
    uint32_t (*codecVersion)(HWMVDecoder hDecoder);
};

// The kit in use: the FFmpeg one unless a test set another (null puts the FFmpeg one back).
const WMV8KitEntries& WMV8Kit();
void SetWMV8Kit(const WMV8KitEntries* pEntries);
const WMV8KitEntries& WMV8FFmpegKit();

tWMVDecodeStatus WMV8_WMVideoDecInit(HWMVDecoder* phDecoder, void* pUserData, uint32_t ulFourCC, double dFrameRate,
                                     double dBitRate, int32_t lWidth, int32_t lHeight, int32_t lPostFilter);
tWMVDecodeStatus WMV8_WMVideoDecDecodeSequenceHeader(HWMVDecoder hDecoder);
tWMVDecodeStatus WMV8_WMVideoDecDecodeData(HWMVDecoder hDecoder, uint16_t* punFrames, int32_t lUnused);
tWMVDecodeStatus WMV8_WMVideoDecGetOutput(HWMVDecoder hDecoder, uint32_t ulFourCC, uint16_t unBitCount,
                                          int32_t lUnused, int32_t lUnused2, uint8_t* pBuffer);
tWMVDecodeStatus WMV8_WMVideoDecReset(HWMVDecoder hDecoder);
tWMVDecodeStatus WMV8_WMVideoDecClose(HWMVDecoder hDecoder);

// Bytes of an I420 picture, chroma rounded up for odd sizes.
inline uint64_t WMV8I420Size(uint32_t ulWidth, uint32_t ulHeight)
{
    return uint64_t(ulWidth) * ulHeight + 2 * (uint64_t(ulWidth + 1) / 2) * ((uint64_t(ulHeight) + 1) / 2);
}
// Largest picture side the kit takes.
inline constexpr uint32_t kWMV8MaxSide = 8192;
