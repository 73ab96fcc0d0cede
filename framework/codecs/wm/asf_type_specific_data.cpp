/*
 * Turns the type-specific bytes of an ASF audio or video stream into the fields of a struct. The
 * audio parser reads a fixed 18-byte header, then lets the format tag decide how the extra data is
 * read and whether the channel mask and samples per block are read or derived. The video parser
 * reads its fixed fields and reports where the codec data after them lies. Results are written as
 * they are read, so after a failure the struct may be partly filled.
 */
#include "framework/codecs/wm/asf_type_specific_data.h"

#include "framework/runtime/byte_cursor.h"

namespace {

// Derives a mask with as many bits set as there are channels: 0x4 for one, 0x3 for two, 0x3F for
// six. Six channels pass only if the caller allows them, and on failure ulMask is left alone.
QZRESULT TypeSpecificChannelMask(uint16_t unChannels, bool bSixChannels, uint32_t& ulMask)
{
    switch (unChannels) {
    case 1: ulMask = 0x4; return QZR_OK;
    case 2: ulMask = 0x3; return QZR_OK;
    case 6:
        if (!bSixChannels)
            return QZR_FAIL;
        ulMask = 0x3F;
        return QZR_OK;
    default: return QZR_FAIL;
    }
}

uint16_t TypeSpecificRoundUpTo8(uint32_t ulBits)
{
    // Whole multiples stay as they are: 16 gives 23 / 8 * 8 = 16, while 20 gives 27 / 8 * 8 = 24.
    return uint16_t((ulBits + 7) / 8 * 8);
}

}  // namespace

QZRESULT ParseAudioTypeSpecificData(const uint8_t* pData, uint32_t ulLength, QZWMATypeSpecificData* pAudio)
{
    // The seven header fields take 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes, so the reads below need
    // no checks of their own.
    if (!pData || !pAudio || ulLength < 18)
        return QZR_FAIL;
    CQZByteCursor cursor(pData, ulLength);
    cursor.Read(pAudio->unFormatTag);
    cursor.Read(pAudio->unChannels);
    cursor.Read(pAudio->ulSamplesPerSecond);
    cursor.Read(pAudio->ulAvgBytesPerSecond);
    cursor.Read(pAudio->unBlockAlign);
    cursor.Read(pAudio->unBitsPerSample);
    cursor.Read(pAudio->unExtraDataSize);
    const uint16_t unExtra = pAudio->unExtraDataSize;
    // Once the declared extra size is known to fit the buffer, each case only has to compare
    // unExtra with what it reads.
    if (unExtra > cursor.Remaining())
        return QZR_FAIL;
    switch (pAudio->unFormatTag) {
    case 0x0161:
        if (unExtra < 10)
            return QZR_FAIL;
        cursor.Read(pAudio->ulSamplesPerBlock);
        cursor.Read(pAudio->unEncodeOptions);
        cursor.Read(pAudio->ulSuperBlockAlign);
        pAudio->unValidBitsPerSample = pAudio->unBitsPerSample;
        return TypeSpecificChannelMask(pAudio->unChannels, true, pAudio->ulChannelMask);
    case 0x0160: {
        if (unExtra < 4)
            return QZR_FAIL;
        // The value is 16 bits wide here but stored in a wider field; reading straight into that
        // field would also swallow the encode options that follow.
        uint16_t unSamplesPerBlock = 0;
        cursor.Read(unSamplesPerBlock);
        pAudio->ulSamplesPerBlock = unSamplesPerBlock;
        cursor.Read(pAudio->unEncodeOptions);
        pAudio->unValidBitsPerSample = pAudio->unBitsPerSample;
        return TypeSpecificChannelMask(pAudio->unChannels, false, pAudio->ulChannelMask);
    }
    case 0x0162:
    case 0x0163: {
        if (unExtra < 18)
            return QZR_FAIL;
        // The dropped values are read only to bring the cursor to the fields behind them.
        uint16_t unDropped16 = 0;
        uint32_t ulDropped32 = 0;
        cursor.Read(unDropped16);
        cursor.Read(pAudio->ulChannelMask);
        cursor.Read(ulDropped32);
        cursor.Read(pAudio->ulAdvancedEncodeOptions2);
        cursor.Read(pAudio->unEncodeOptions);
        cursor.Read(pAudio->unAdvancedEncodeOptions);
        // The exact depth must be saved before the next line rounds it: 20 bits give 20 valid bits
        // in a 24-bit sample.
        pAudio->unValidBitsPerSample = pAudio->unBitsPerSample;
        pAudio->unBitsPerSample = TypeSpecificRoundUpTo8(pAudio->unBitsPerSample);
        return DetermineSamplesPerBlock(pAudio->unFormatTag, pAudio->ulSamplesPerSecond, pAudio->ulAvgBytesPerSecond,
                                        pAudio->unEncodeOptions, &pAudio->ulSamplesPerBlock);
    }
    case 0x000A:
        if (unExtra < 18)
            return QZR_FAIL;
        cursor.Read(pAudio->unValidBitsPerSample);
        cursor.Read(pAudio->ulChannelMask);
        cursor.Read(pAudio->unEncodeOptions);
        // The sample size shrinks to the smallest multiple of 8 that holds the valid bits: 20
        // valid bits in 32 become 24. Equal values are left alone.
        if (pAudio->unValidBitsPerSample < pAudio->unBitsPerSample)
            pAudio->unBitsPerSample = TypeSpecificRoundUpTo8(pAudio->unValidBitsPerSample);
        return DetermineSamplesPerBlock(pAudio->unFormatTag, pAudio->ulSamplesPerSecond, pAudio->ulAvgBytesPerSecond,
                                        pAudio->unEncodeOptions, &pAudio->ulSamplesPerBlock);
    case 0x0055:
        // No extra data is needed for this tag, and samples per block and valid bits are not set.
        return TypeSpecificChannelMask(pAudio->unChannels, false, pAudio->ulChannelMask);
    default:
        return QZR_UNSUPPORTED_AUDIO;
    }
}

QZRESULT DetermineSamplesPerBlock(uint16_t unFormatTag, uint32_t ulSamplesPerSecond, uint32_t ulAvgBytesPerSecond,
                                  uint16_t unEncodeOptions, uint32_t* pulSamplesPerBlock)
{
    const bool bKnownTag = unFormatTag == 0x0160 || unFormatTag == 0x0161 || unFormatTag == 0x0162 ||
                           unFormatTag == 0x0163 || unFormatTag == 0x000A;
    // A zero byte rate is refused although the calculation below does not use it, so a stream
    // without one fails to parse for the tags that call this.
    if (!bKnownTag || ulAvgBytesPerSecond == 0 || !pulSamplesPerBlock)
        return QZR_INVALID_PARAMETER;
    uint32_t ulSamples;
    // The upper bound of each step belongs to it: 16000 gives 512, 22050 gives 1024, 48000 gives
    // 2048 and 96000 gives 4096. Only between 22051 and 32000 does the tag matter.
    if (ulSamplesPerSecond <= 16000)
        ulSamples = 512;
    else if (ulSamplesPerSecond < 22051)
        ulSamples = 1024;
    else if (ulSamplesPerSecond <= 32000)
        ulSamples = unFormatTag == 0x0160 ? 1024 : 2048;
    else if (ulSamplesPerSecond < 48001)
        ulSamples = 2048;
    else if (ulSamplesPerSecond < 96001)
        ulSamples = 4096;
    else
        ulSamples = 8192;
    if (unFormatTag == 0x0162 || unFormatTag == 0x0163) {
        // Two bits of the options scale the base size. At 44100 the base is 2048, and the masked
        // values 6, 4, 2 and 0 give 512, 1024, 4096 and 2048.
        switch (unEncodeOptions & 6) {
        case 6: ulSamples /= 4; break;
        case 4: ulSamples /= 2; break;
        case 2: ulSamples *= 2; break;
        default: break;
        }
    }
    *pulSamplesPerBlock = ulSamples;
    return QZR_OK;
}

QZRESULT ParseVideoTypeSpecificData(const uint8_t* pData, uint32_t ulLength, QZ_ASFVideoTypeSpecificData* pVideo)
{
    if (!pData || !pVideo || ulLength == 0)
        return QZR_FAIL;
    CQZByteCursor cursor(pData, ulLength);
    uint8_t ucReserved = 0;
    cursor.Read(pVideo->ulEncodedImageWidth);
    cursor.Read(pVideo->ulEncodedImageHeight);
    cursor.Read(ucReserved);
    cursor.Read(pVideo->unFormatDataSize);
    cursor.Read(pVideo->ulBitmapSize);
    cursor.Read(pVideo->ulBitmapWidth);
    cursor.Read(pVideo->ulBitmapHeight);
    cursor.Read(pVideo->unPlanes);
    cursor.Read(pVideo->unBitCount);
    cursor.Read(pVideo->ulCompression);
    cursor.Read(pVideo->ulImageSize);
    cursor.Read(pVideo->ulHorizontalPixelsPerMeter);
    cursor.Read(pVideo->ulVerticalPixelsPerMeter);
    cursor.Read(pVideo->ulColorsUsed);
    // One check stands for all the reads: data too short for an earlier field is also too short
    // for this one, which comes after it.
    if (!cursor.Read(pVideo->ulColorsImportant))
        return QZR_FAIL;
    // The codec data is not copied. The offset counts from pData, so the caller has to keep that
    // buffer to use it, and the length is 0 if nothing follows the fixed fields.
    pVideo->ulCodecDataOffset = ulLength - cursor.Remaining();
    pVideo->ulCodecDataLength = cursor.Remaining();
    return QZR_OK;
}
