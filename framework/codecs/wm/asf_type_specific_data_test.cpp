#include <gtest/gtest.h>

#include "framework/codecs/wm/asf_type_specific_data.h"
#include "tests/support/asf_writer.h"

namespace {

struct AudioTypeCase {
    const char* name;
    AsfByteVector data;
    QZRESULT result;
    uint32_t samplesPerBlock;
    uint32_t channelMask;
    uint16_t bits;
    uint16_t validBits;
};

TEST(AsfTypeSpecificData, AudioFormatsByTag)
{
    const AsfByteVector wma2Extra = AsfBytes().U32(2048).U16(1).U32(2973).Bytes();
    const AsfByteVector wma1Extra = AsfBytes().U16(512).U16(1).Bytes();
    // 16 bits dropped, channel mask, 32 bits dropped, advanced options 2, options, advanced options.
    const AsfByteVector proExtra = AsfBytes().U16(0).U32(0x3F).U32(0).U32(7).U16(4).U16(9).Bytes();
    const AsfByteVector extensibleExtra = AsfBytes().U16(20).U32(0x3).U16(0).Raw(AsfByteVector(10, 0)).Bytes();
    const AudioTypeCase cases[] = {
        {"0x0161, 2 channels", AsfWaveFormat(0x0161, 2, 44100, 8000, 2973, 16, wma2Extra), QZR_OK, 2048, 0x3, 16, 16},
        {"0x0161, 6 channels", AsfWaveFormat(0x0161, 6, 44100, 8000, 2973, 16, wma2Extra), QZR_OK, 2048, 0x3F, 16, 16},
        {"0x0161, 3 channels", AsfWaveFormat(0x0161, 3, 44100, 8000, 2973, 16, wma2Extra), QZR_FAIL, 2048, 0, 16, 16},
        {"0x0161, 9 bytes extra", AsfWaveFormat(0x0161, 2, 44100, 8000, 2973, 16, AsfByteVector(9, 0)), QZR_FAIL, 0, 0, 16, 0},
        {"0x0160, 1 channel", AsfWaveFormat(0x0160, 1, 22050, 4000, 742, 16, wma1Extra), QZR_OK, 512, 0x4, 16, 16},
        {"0x0160, 6 channels", AsfWaveFormat(0x0160, 6, 22050, 4000, 742, 16, wma1Extra), QZR_FAIL, 512, 0, 16, 16},
        {"0x0162 at 44100, options 4, 20 bits", AsfWaveFormat(0x0162, 6, 44100, 24000, 4458, 20, proExtra), QZR_OK, 1024,
         0x3F, 24, 20},
        {"0x0162 with an average of 0", AsfWaveFormat(0x0162, 6, 44100, 0, 4458, 20, proExtra), QZR_INVALID_PARAMETER, 0,
         0x3F, 24, 20},
        {"0x000A with fewer valid bits", AsfWaveFormat(0x000A, 2, 16000, 2000, 640, 24, extensibleExtra), QZR_OK, 512, 0x3,
         24, 20},
        {"0x0055, 2 channels", AsfWaveFormat(0x0055, 2, 44100, 16000, 1, 0, {}), QZR_OK, 0, 0x3, 0, 0},
        {"0x0001 (PCM)", AsfWaveFormat(0x0001, 2, 44100, 176400, 4, 16, {}), QZR_UNSUPPORTED_AUDIO, 0, 0, 16, 0},
    };
    for (const AudioTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QZWMATypeSpecificData audio = {};
        EXPECT_EQ(ParseAudioTypeSpecificData(c.data.data(), uint32_t(c.data.size()), &audio), c.result);
        EXPECT_EQ(audio.ulSamplesPerBlock, c.samplesPerBlock);
        EXPECT_EQ(audio.ulChannelMask, c.channelMask);
        EXPECT_EQ(audio.unBitsPerSample, c.bits);
        EXPECT_EQ(audio.unValidBitsPerSample, c.validBits);
    }
    QZWMATypeSpecificData audio = {};
    const AsfByteVector wave = AsfWaveFormat(0x0161, 2, 44100, 8000, 2973, 16, wma2Extra);
    EXPECT_EQ(ParseAudioTypeSpecificData(wave.data(), 17, &audio), QZR_FAIL);
    // Extra data announced past the end.
    EXPECT_EQ(ParseAudioTypeSpecificData(wave.data(), uint32_t(wave.size() - 1), &audio), QZR_FAIL);
    ASSERT_EQ(ParseAudioTypeSpecificData(wave.data(), uint32_t(wave.size()), &audio), QZR_OK);
    EXPECT_EQ(audio.ulSamplesPerSecond, 44100u);
    EXPECT_EQ(audio.unBlockAlign, 2973);
    EXPECT_EQ(audio.unEncodeOptions, 1);
    EXPECT_EQ(audio.ulSuperBlockAlign, 2973u);
}

TEST(AsfTypeSpecificData, SamplesPerBlockAtTheBoundaryRates)
{
    struct {
        uint16_t tag;
        uint32_t rate;
        uint16_t options;
        uint32_t samples;
    } cases[] = {{0x0161, 16000, 0, 512},  {0x0161, 16001, 0, 1024}, {0x0161, 22050, 0, 1024}, {0x0161, 22051, 0, 2048},
                 {0x0160, 32000, 0, 1024}, {0x0161, 32000, 0, 2048}, {0x0161, 48000, 0, 2048}, {0x0161, 48001, 0, 4096},
                 {0x0161, 96000, 0, 4096}, {0x0161, 96001, 0, 8192}, {0x0162, 44100, 6, 512},  {0x0162, 44100, 2, 4096},
                 {0x0163, 44100, 0, 2048}, {0x0161, 44100, 6, 2048}};
    for (const auto& c : cases) {
        uint32_t samples = 0;
        EXPECT_EQ(DetermineSamplesPerBlock(c.tag, c.rate, 1000, c.options, &samples), QZR_OK);
        EXPECT_EQ(samples, c.samples) << std::hex << c.tag << std::dec << " at " << c.rate;
    }
    uint32_t samples = 0;
    EXPECT_EQ(DetermineSamplesPerBlock(0x0161, 44100, 0, 0, &samples), QZR_INVALID_PARAMETER);
    EXPECT_EQ(DetermineSamplesPerBlock(0x0001, 44100, 1000, 0, &samples), QZR_INVALID_PARAMETER);
    EXPECT_EQ(DetermineSamplesPerBlock(0x0161, 44100, 1000, 0, nullptr), QZR_INVALID_PARAMETER);
}

TEST(AsfTypeSpecificData, VideoFormatNeedsItsFiftyOneBytesAndPointsAtTheCodecData)
{
    const AsfByteVector video = AsfVideoTypeSpecific(160, 120, "WMV2", {1, 2, 3, 4});
    QZ_ASFVideoTypeSpecificData parsed = {};
    ASSERT_EQ(ParseVideoTypeSpecificData(video.data(), uint32_t(video.size()), &parsed), QZR_OK);
    EXPECT_EQ(parsed.ulEncodedImageWidth, 160u);
    EXPECT_EQ(parsed.ulBitmapHeight, 120u);
    EXPECT_EQ(parsed.ulCompression, 0x32564D57u);
    EXPECT_EQ(parsed.unBitCount, 24);
    EXPECT_EQ(parsed.ulCodecDataOffset, 51u);
    EXPECT_EQ(parsed.ulCodecDataLength, 4u);

    QZ_ASFVideoTypeSpecificData exact = {};
    ASSERT_EQ(ParseVideoTypeSpecificData(video.data(), 51, &exact), QZR_OK);
    EXPECT_EQ(exact.ulCodecDataOffset, 51u);
    EXPECT_EQ(exact.ulCodecDataLength, 0u);
    QZ_ASFVideoTypeSpecificData shorter = {};
    EXPECT_EQ(ParseVideoTypeSpecificData(video.data(), 50, &shorter), QZR_FAIL);
    EXPECT_EQ(shorter.ulCodecDataOffset, 0u);
    EXPECT_EQ(ParseVideoTypeSpecificData(video.data(), 0, &shorter), QZR_FAIL);
}

}  // namespace
