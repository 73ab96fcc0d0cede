/*
 * These tests drive the mixer with the real mix engine, from the checks in Init through the size
 * query to mixed output. The usual sequence is a call without a destination to learn the size,
 * then a second call with the same input and a buffer of that size. QueuedBytes is read in between
 * to show what was kept or consumed.
 */
#include "framework/pipeline/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"

namespace {

using pipeline_test::TestContext;

// Holds one reference on the context that the buffers are created with, for the length of a test.
class AudioMixerTest : public ::testing::Test {
protected:
    AudioMixerTest() { m_pContext->AddRef(); }
    ~AudioMixerTest() override { m_pContext->Release(); }

    // The caller owns the returned buffer and releases it once, after its last use in the test.
    IQZBuffer* Buffer(const void* pData, uint32_t ulSize)
    {
        IQZBuffer* pBuffer = nullptr;
        CreateAndSetBufferCCF(pBuffer, static_cast<const uint8_t*>(pData), ulSize, m_pContext);
        return pBuffer;
    }

    TestContext* m_pContext = new TestContext;
};

TEST_F(AudioMixerTest, InitRefusesWidthsChannelsAndRatesItCannotMix)
{
    struct Case {
        uint32_t inRate, outRate, inChannels, outChannels, inBytes, outBytes;
        QZRESULT expected;
    };
    // Three accepted combinations, then six that each break a single condition: input width 3,
    // output width 1, and a zero in each channel count and each rate.
    const Case cases[] = {
        {44100, 22050, 2, 1, 2, 2, QZR_OK},  {44100, 44100, 1, 2, 1, 4, QZR_OK},
        {44100, 44100, 2, 2, 4, 2, QZR_OK},  {44100, 44100, 2, 2, 3, 2, QZR_FAIL},
        {44100, 44100, 2, 2, 2, 1, QZR_FAIL}, {44100, 44100, 0, 2, 2, 2, QZR_FAIL},
        {44100, 44100, 2, 0, 2, 2, QZR_FAIL}, {44100, 0, 2, 2, 2, 2, QZR_FAIL},
        {0, 44100, 2, 2, 2, 2, QZR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inRate << "->" << c.outRate << " " << c.inChannels << "->"
                                        << c.outChannels << " " << c.inBytes << "->" << c.outBytes);
        CAudioMixer mixer;
        EXPECT_EQ(mixer.Init(c.inRate, c.outRate, c.inChannels, c.outChannels, c.inBytes, c.outBytes), c.expected);
    }
}

TEST_F(AudioMixerTest, TheSizeQueryQueuesNothingAndStaysWithinTheInput)
{
    CAudioMixer mixer;
    ASSERT_EQ(mixer.Init(44100, 22050, 2, 1, 2, 2), QZR_OK);
    std::vector<uint8_t> block(4410, 0);
    IQZBuffer* pInput = Buffer(block.data(), 4410);
    uint32_t ulSize = 0;
    bool bDirty = false;
    ASSERT_EQ(mixer.MixIntoBuffer(pInput, nullptr, ulSize, bDirty), QZR_OK);
    // 4410 bytes hold 1102 whole stereo frames, which give at most 551 mono frames of 2 bytes; the
    // engine's input needs may lower that.
    EXPECT_LE(ulSize, 1102u);
    EXPECT_GT(ulSize, 0u);
    EXPECT_EQ(ulSize % 2, 0u);
    EXPECT_EQ(mixer.QueuedBytes(), 0u);

    // Starts at 7 so that the 0 below proves the size was written.
    uint32_t ulEmpty = 7;
    EXPECT_EQ(mixer.MixIntoBuffer(nullptr, nullptr, ulEmpty, bDirty), QZR_OK);
    EXPECT_EQ(ulEmpty, 0u);

    std::vector<uint8_t> out(ulSize);
    // One 16-bit mono frame too few, which must be refused before the input is queued.
    uint32_t ulSmall = ulSize - 2;
    EXPECT_EQ(mixer.MixIntoBuffer(pInput, out.data(), ulSmall, bDirty), QZR_BUFFERTOOSMALL);
    EXPECT_EQ(mixer.QueuedBytes(), 0u);
    pInput->Release();
}

TEST_F(AudioMixerTest, ABlockStreamComesOutAtTheNewRateAndChannelCount)
{
    // One second of a 441 Hz tone, 44100 Hz stereo 16-bit, in blocks of 4410 bytes, mixed to
    // 22050 Hz mono: about 44100 bytes come out and the queue never grows past one block.
    CAudioMixer mixer;
    ASSERT_EQ(mixer.Init(44100, 22050, 2, 1, 2, 2), QZR_OK);
    std::vector<int16_t> pcm(44100 * 2);
    // Both channels carry the same tone, so the mono mix should keep its amplitude.
    for (size_t i = 0; i < 44100; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 441 * double(i) / 44100));
    std::vector<int16_t> out;
    // The 176400 bytes make exactly 40 blocks. A block is 1102.5 stereo frames, so block borders
    // fall inside a frame and the queue has to carry the odd sample over to the next call.
    for (size_t offset = 0; offset < pcm.size() * 2; offset += 4410) {
        IQZBuffer* pInput = Buffer(reinterpret_cast<uint8_t*>(pcm.data()) + offset, 4410);
        uint32_t ulSize = 0;
        bool bDirty = false;
        ASSERT_EQ(mixer.MixIntoBuffer(pInput, nullptr, ulSize, bDirty), QZR_OK);
        std::vector<int16_t> chunk(ulSize / 2);
        ASSERT_EQ(mixer.MixIntoBuffer(pInput, reinterpret_cast<uint8_t*>(chunk.data()), ulSize, bDirty), QZR_OK);
        // The size coming back from the mixing call is the number of bytes produced, so the chunk
        // is fitted to it before it is appended.
        chunk.resize(ulSize / 2);
        out.insert(out.end(), chunk.begin(), chunk.end());
        EXPECT_LT(mixer.QueuedBytes(), 2 * 4410u);
        pInput->Release();
    }
    // Up to 199 samples may be missing, since input that the engine could not use yet is still
    // queued when the stream ends.
    EXPECT_GT(out.size(), 22050u - 200);
    EXPECT_LE(out.size(), 22050u);
    // The tone is still there: peaks near its amplitude, 441 Hz at 22050 Hz is 50 samples a period.
    int16_t peak = 0;
    for (size_t i = 1000; i < out.size(); ++i)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(out[i])));
    // The tolerance is a tenth of the amplitude, enough to notice a lost channel or a wrong sample
    // scale.
    EXPECT_NEAR(peak, 8000, 800);
}

TEST_F(AudioMixerTest, SamplesOfEachWidthBecomeSigned32BitValues)
{
    struct Case {
        uint32_t inBytes;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> expected;
    };
    // The most negative value checks the sign, and digits that all differ would expose swapped or
    // misplaced bytes.
    int16_t s16[2] = {static_cast<int16_t>(0x8000), 0x1234};
    int32_t s32[2] = {static_cast<int32_t>(0x80000000u), 0x12345678};
    std::vector<uint8_t> b16(4), b32(8);
    // Copied in the machine's own byte order, which is also how ConvertIntoBuffer reads the
    // samples.
    memcpy(b16.data(), s16, 4);
    memcpy(b32.data(), s32, 8);
    const Case cases[] = {
        {1, {0x80, 0xFF, 0x00}, {0, 0x7F000000, static_cast<int32_t>(0x80000000u)}},
        {2, b16, {static_cast<int32_t>(0x80000000u), 0x12340000}},
        {4, b32, {static_cast<int32_t>(0x80000000u), 0x12345678}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inBytes);
        CAudioMixer mixer;
        // A 4-byte output width lets the 32-bit values be compared without narrowing.
        ASSERT_EQ(mixer.Init(8000, 8000, 1, 1, c.inBytes, 4), QZR_OK);
        IQZBuffer* pInput = Buffer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        std::vector<int32_t> got(c.expected.size());
        // At the same rate and channel count and 0 dB the engine hands the values on.
        uint32_t ulSize = static_cast<uint32_t>(got.size() * 4);
        bool bDirty = false;
        ASSERT_EQ(mixer.MixIntoBuffer(pInput, reinterpret_cast<uint8_t*>(got.data()), ulSize, bDirty), QZR_OK);
        pInput->Release();
        // One output value for each input sample: the three 8-bit samples come out as 12 bytes.
        EXPECT_EQ(ulSize, got.size() * 4);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expected[i]) << std::hex << got[i];
        EXPECT_EQ(mixer.QueuedBytes(), 0u);
        // More than is queued: nothing delivered.
        EXPECT_EQ(mixer.ConvertIntoBuffer(got.data(), 1, 0), 0);
    }
}

}  // namespace
