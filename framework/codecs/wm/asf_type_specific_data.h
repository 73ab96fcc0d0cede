// The decoders of a stream's type-specific data: the audio format (a wave format and the
// Windows Media audio extra data), the video format (sizes and a bitmap information header) and
// the samples per block of a Windows Media audio format.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

struct QZWMATypeSpecificData {
    uint16_t unFormatTag;
    uint16_t unChannels;
    uint32_t ulSamplesPerSecond;
    uint32_t ulAvgBytesPerSecond;
    uint16_t unBlockAlign;
    uint16_t unBitsPerSample;
    uint16_t unExtraDataSize;
    uint32_t ulSamplesPerBlock;
    uint16_t unEncodeOptions;
    uint32_t ulSuperBlockAlign;
    uint16_t unValidBitsPerSample;
    uint32_t ulChannelMask;
    uint16_t unAdvancedEncodeOptions;
    uint32_t ulAdvancedEncodeOptions2;
};

struct QZ_ASFVideoTypeSpecificData {
    uint32_t ulEncodedImageWidth;
    uint32_t ulEncodedImageHeight;
    uint16_t unFormatDataSize;
    uint32_t ulBitmapSize;
    uint32_t ulBitmapWidth;
    uint32_t ulBitmapHeight;
    uint16_t unPlanes;
    uint16_t unBitCount;
    uint32_t ulCompression;
    uint32_t ulImageSize;
    uint32_t ulHorizontalPixelsPerMeter;
    uint32_t ulVerticalPixelsPerMeter;
    uint32_t ulColorsUsed;
    uint32_t ulColorsImportant;
    uint32_t ulCodecDataLength;
    uint32_t ulCodecDataOffset;
};

// Fields the format does not carry keep what the caller put there (zero the record first).
// QZR_UNSUPPORTED_AUDIO for a format tag other than 0x0161, 0x0160, 0x0162, 0x0163, 0x000A, 0x0055.
QZRESULT ParseAudioTypeSpecificData(const uint8_t* pData, uint32_t ulLength, QZWMATypeSpecificData* pAudio);
// The codec data that follows the 51 bytes read is not copied: its offset and length are given.
QZRESULT ParseVideoTypeSpecificData(const uint8_t* pData, uint32_t ulLength, QZ_ASFVideoTypeSpecificData* pVideo);
QZRESULT DetermineSamplesPerBlock(uint16_t unFormatTag, uint32_t ulSamplesPerSecond, uint32_t ulAvgBytesPerSecond,
                                  uint16_t unEncodeOptions, uint32_t* pulSamplesPerBlock);
