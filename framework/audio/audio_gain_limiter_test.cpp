// The smoothed gain, the look-ahead limiter and the 8/16-bit mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/audio/audio_gain.h"
#include "framework/audio/audio_limiter.h"
#include "framework/audio/audio_mixer.h"

namespace {

// The expected shifts are -log2(1 - 0.5^(1/N)) rounded, with N the frames in the time constant. At
// 8000 Hz, 0.1 ms gives N = 0.8 and 0.79, so 1; 100 ms gives N = 800 and 10.2, so 10.
TEST(AudioGainTest, StepShiftFollowsTheTimeConstant)
{
    struct Case {
        int32_t rate;
        float ms;
        int32_t shift;
    };
    for (const Case& c : {Case{44100, 0.1f, 3}, Case{44100, 100, 13}, Case{8000, 0.1f, 1}, Case{8000, 100, 10}}) {
        GainState* g = gainInit(c.rate, 2, 0);
        gainSetTimeConstant(c.ms, g);
        EXPECT_EQ(g->shift, c.shift) << c.rate << " Hz, " << c.ms << " ms";
        gainFree(g);
    }
}

TEST(AudioGainTest, ValuesAreLimitedByTheHeadroomAndUnityLeavesSamplesAlone)
{
    GainState* g = gainInit(44100, 2, 3);
    EXPECT_EQ(g->current, 0);  // silent until set
    // Three bits allow 20 * log10(8) = 18.06 dB, so 30 is cut to that and the factor becomes 2^30.
    EXPECT_NEAR(gainSetImmediate(30.0f, g), 18.06f, 0.01f);
    EXPECT_EQ(g->current, 0x40000000);
    gainSetImmediate(0.0f, g);
    EXPECT_EQ(g->current, 1 << 27);
    gainFree(g);

    GainState* unity = gainInit(44100, 2, 0);
    gainSetImmediate(0.0f, unity);
    // With current and target both at 2^30 gainFeed returns before its loop, so even INT32_MIN has
    // to come back bit for bit.
    std::vector<int32_t> samples = {INT32_MIN, -1, 0, 1, INT32_MAX, 12345};
    const std::vector<int32_t> before = samples;
    gainFeed(samples.data(), static_cast<int32_t>(samples.size()), unity);
    EXPECT_EQ(samples, before);
    gainFree(unity);
}

TEST(AudioGainTest, SmoothGainMovesEveryFrameWithoutJumpingAndImmediateActsAtOnce)
{
    GainState* g = gainInit(44100, 1, 0);
    gainSetTimeConstant(100, g);
    gainSetImmediate(0.0f, g);
    gainSetSmooth(-20.0f, g);
    std::vector<int32_t> ones(2000, 1 << 20);
    int32_t last = g->current;
    for (int i = 0; i < 50; ++i) {
        gainFeed(ones.data() + i, 1, g);
        EXPECT_LT(g->current, last);
        // The distance is below 2^30, so at shift 13 a step stays under 2^30 >> 13 plus two: one
        // for the shift rounding a negative difference down, one for the extra unit.
        EXPECT_LT(last - g->current, (0x40000000 >> 13) + 2);
        last = g->current;
    }
    gainSetImmediate(-6.0f, g);
    int32_t x = 1 << 20;
    gainFeed(&x, 1, g);
    // The immediate factor already holds for the next frame: 2^20 * 0.5012 is about 525,533.
    EXPECT_NEAR(x, (1 << 20) * std::pow(10.0, -6.0 / 20), 2);
    gainFree(g);
}

TEST(AudioLimiterTest, StartsAsAfterUnityAndSilenceStaysSilent)
{
    LimiterState* s = LimiterInit(44100, 1, 3);
    EXPECT_EQ(s->threshold, static_cast<int32_t>(2147483647.0 / 8));
    EXPECT_EQ(s->fastEnvelope, 0x7FFFFFFF);
    EXPECT_EQ(s->ring[127], 0x7FFFFFFF);
    // The ring starts as a long run at unity gain would leave it. A running sum grows by
    // 0x7FFFFFFF >> 6 = 0x1FFFFFF a frame, so the newest stored sum has 52 terms and firstSum, one
    // frame ahead, has 53.
    EXPECT_EQ(s->ring[128], 52 * 0x1FFFFFF);
    EXPECT_EQ(s->ring[180], 75 * 0x1A7FFFF);
    EXPECT_EQ(s->ring[255], 0);
    EXPECT_EQ(static_cast<uint32_t>(s->firstSum), 0x69FFFFCBu);
    EXPECT_EQ(static_cast<uint32_t>(s->secondSum), 0x7DDFFFB4u);
    std::vector<int32_t> silence(1000, 0);
    LimiterProcess(silence.data(), 1000, s);
    EXPECT_EQ(silence, std::vector<int32_t>(1000, 0));
    LimiterFree(s);
}

TEST(AudioLimiterTest, FullScaleSquareComesOutAtMinusATenthOfADecibelDelayedBy128Frames)
{
    // The mix engine's road: a 0 dB gain with 3 bits of headroom, then the limiter's make-up.
    GainState* g = gainInit(44100, 2, 3);
    gainSetImmediate(0.0f, g);
    LimiterState* s = LimiterInit(44100, 2, 3);
    constexpr int kFrames = 8192;
    std::vector<int32_t> x(2 * kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const int32_t v = (f / 50) % 2 ? INT32_MIN : INT32_MAX;
        x[2 * f] = v;
        x[2 * f + 1] = v;
    }
    const std::vector<int32_t> in = x;
    // INT32_MAX becomes 0x0FFFFFFF, exactly the threshold, and INT32_MIN a magnitude of
    // 0x10000000, one above it. The limiter therefore hardly reduces anything, and its make-up
    // gain sets the output level.
    gainFeed(x.data(), 2 * kFrames, g);
    for (int f = 0; f < 128; ++f) {
        // A factor of 2^27 in Q30 is a right shift by 3, which rounds negative samples down as >>
        // does.
        ASSERT_EQ(x[2 * f], in[2 * f] >> 3);
    }
    LimiterProcess(x.data(), 2 * kFrames, s);
    // The delay line starts at zero, so nothing is heard until the first input frame has crossed
    // it.
    for (int f = 0; f < 128; ++f)
        EXPECT_EQ(x[2 * f], 0) << f;
    const double target = std::pow(10.0, -0.1 / 20);
    for (int f = 4000; f < kFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const double out = x[2 * f + c] / 2147483648.0;
            // The output at frame f belongs to the input 128 frames earlier, so the sign is taken
            // from there.
            const double expected = in[2 * (f - 128) + c] > 0 ? target : -target;
            ASSERT_NEAR(out, expected, 0.01) << "frame " << f << " channel " << c;
        }
    }
    gainFree(g);
    LimiterFree(s);
}

int16_t Sample16(const std::vector<uint8_t>& b, size_t i)
{
    int16_t v;
    std::memcpy(&v, b.data() + 2 * i, 2);
    return v;
}

std::vector<uint8_t> Bytes16(std::initializer_list<int16_t> values)
{
    std::vector<uint8_t> b(values.size() * 2);
    std::memcpy(b.data(), std::data(values), b.size());
    return b;
}

TEST(AudioMixerTest, MixBufferCopiesScalesAndSaturates)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> src;
        std::vector<uint8_t> dst;
        bool monoToStereo;
        uint16_t volume;
        bool hasData;
        std::vector<uint8_t> expected;
        uint32_t bytes;
    };
    // At volume 50 the factor is 128, and -1001 * 128 / 256 is -500.5, which the right shift takes
    // down to -501.
    const std::vector<Case> cases = {
        {"copy at 100 into a clean buffer", Bytes16({1000, -1000}), Bytes16({7, 7}), false, 100, false,
         Bytes16({1000, -1000}), 4},
        {"volume 50 is a scale of 128", Bytes16({1000, -1001}), Bytes16({7, 7}), false, 50, false, Bytes16({500, -501}),
         4},
        {"sum of full scale saturates", Bytes16({32767, -32768}), Bytes16({32767, -32768}), false, 100, true,
         Bytes16({32767, -32768}), 4},
        {"mono to stereo, clean", Bytes16({1000}), Bytes16({7, 7}), true, 100, false, Bytes16({1000, 1000}), 4},
        {"mono to stereo adds to the left sample", Bytes16({1000}), Bytes16({10, 20}), true, 100, true,
         Bytes16({1010, 1010}), 4},
        {"8-bit adds and clips at 255", {200, 10}, {100, 10}, false, 100, true, {255, 20}, 2},
        {"8-bit clean at 50", {200, 10}, {0, 0}, false, 50, false, {100, 5}, 2},
    };
    for (const Case& c : cases) {
        // The destination and the flag are copied because MixBuffer writes to both and the cases
        // are const.
        std::vector<uint8_t> dst = c.dst;
        bool hasData = c.hasData;
        // The sample width comes from the first character of the name: an 8-bit case has to start
        // with 8, and a 16-bit case must not.
        const uint16_t bits = c.name[0] == '8' ? 8 : 16;
        EXPECT_EQ(CQZMixer::MixBuffer(c.src.data(), dst.data(), static_cast<uint32_t>(c.src.size()), c.monoToStereo,
                                      c.volume, bits, hasData),
                  c.bytes)
            << c.name;
        EXPECT_TRUE(hasData) << c.name;
        EXPECT_EQ(dst, c.expected) << c.name;
    }
}

TEST(AudioMixerTest, ApplyVolumeScalesInPlace)
{
    std::vector<uint8_t> b = Bytes16({1000, -1000, 32767});
    CQZMixer::ApplyVolume(b.data(), 6, 50, 16);
    EXPECT_EQ(Sample16(b, 0), 500);
    EXPECT_EQ(Sample16(b, 1), -500);
    // 32767 * 128 / 256 is 16383.5, rounded down.
    EXPECT_EQ(Sample16(b, 2), 16383);
    std::vector<uint8_t> e = {200, 100};
    CQZMixer::ApplyVolume(e.data(), 2, 0, 8);
    EXPECT_EQ(e, (std::vector<uint8_t>{0, 0}));
}

} // namespace
