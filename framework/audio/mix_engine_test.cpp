// The mix engine: its set-up per channel pair and rate, the down-mix formulas, the up-mix
// layouts, copy and add into the caller's buffer, silence, volume, the cross-fade and the
// input ranges it fetches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/audio/mix_engine.h"

namespace {

// A source of one constant value per channel (or a ramp), recording every fetch.
class RecordingMixSource final : public CAudioSvcSampleConverter {
public:
    // The range is logged before the silent check, so a silent fetch is recorded too. Each value
    // is picked by absolute position, not by index within the block: with two channels, a fetch at
    // position 5 starts with values[1]. The remainder of a negative position is negative, so a
    // source with several channels has to be fetched from 0 upwards.
    int32_t ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t position) override
    {
        fetches.push_back({position, position + count});
        if (silent)
            return 0;
        for (int32_t i = 0; i < count; ++i)
            pBuffer[i] = values.empty() ? 0 : values[static_cast<size_t>((position + i) % channels)];
        return 1;
    }
    struct Range {
        int64_t start, end;
    };
    std::vector<Range> fetches;
    // When empty, the source writes zeros but still returns 1; silent instead returns 0 and leaves
    // the buffer untouched.
    std::vector<int32_t> values;
    int32_t channels = 1;
    bool silent = false;
};

TEST(MixEngineTest, MonoLowRateOnAStereoDevice)
{
    QZAudioSvcMixEngine engine;
    ASSERT_EQ(engine.Init(22050, 44100, 1, 2), QZR_OK);
    EXPECT_EQ(engine.GetProcessingChannels(), 1);
    EXPECT_EQ(engine.GetHeadroom(), 3);
    ASSERT_NE(engine.GetLimiter(), nullptr);
    EXPECT_EQ(engine.GetLimiter()->channels, 1);
    EXPECT_EQ(engine.GetLimiter()->sampleRate, 44100);
    EXPECT_EQ(engine.GetUpMix(), (std::vector<int32_t>{0, 0}));
    // The input starts before 0 here. At 22050 Hz, 48 mono samples last about 2.18 ms, so the
    // expected time is -2; rounding down would give -3.
    EXPECT_EQ(engine.GetInputPosition(), -48);
    EXPECT_EQ(engine.GetNextMixTimeMillis(), -2);
}

TEST(MixEngineTest, DownMixFormulas)
{
    const int32_t k = 0x5A827999;
    const auto mulhi = [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 32); };
    const int32_t x[6] = {800000000, -600000000, 400000000, 1000000000, -900000000, 700000000};
    struct Case {
        DownMixFunction f;
        int32_t channels;
        std::vector<int32_t> expected;
    };
    // mulhi keeps the top half of the 64-bit product, so k >> 2 scales by about 0.0884, which is
    // 0.7071 / 8: 400000000 becomes about 35.36 million. The front channels get their 1/8 from a
    // plain shift by 3.
    const int32_t c = mulhi(x[2], k >> 2);
    const int32_t s4 = mulhi(x[3], k >> 2);
    // Each input is halved before the sum so that two full-scale samples cannot overflow 32 bits,
    // and k >> 1 makes up for the halving. Here 500000000 - 450000000 = 50000000, which scales to
    // about 8.84 million.
    const int32_t s5 = mulhi((x[3] >> 1) + (x[4] >> 1), k >> 1);
    const int32_t s6 = mulhi((x[4] >> 1) + (x[5] >> 1), k >> 1);
    // The comparison is exact, so a down-mix has to truncate term by term as written here. The 2
    // -> 1 row expects 400000000 - 300000000 = 100000000, half level instead of 1/8.
    const std::vector<Case> cases = {
        {downmix2_1, 2, {(x[0] >> 1) + (x[1] >> 1)}},
        {downmix3_2_stereo, 3, {(x[0] >> 3) + c, (x[1] >> 3) + c}},
        {downmix4_2_matrix, 4, {(x[0] >> 3) + c + s4, (x[1] >> 3) + c - s4}},
        {downmix5_1, 5, {(x[0] >> 3) + (x[1] >> 3) + c + s5}},
        {downmix5_2_matrix, 5, {(x[0] >> 3) + c + s5, (x[1] >> 3) + c - s5}},
        {downmix6_2_matrix, 6, {(x[0] >> 3) + c + s6, (x[1] >> 3) + c - s6}},
    };
    for (const Case& cs : cases) {
        // Two frames, worked in place.
        std::vector<int32_t> buf;
        for (int f = 0; f < 2; ++f)
            buf.insert(buf.end(), x, x + cs.channels);
        cs.f(buf.data(), static_cast<int32_t>(buf.size()));
        const size_t n = cs.expected.size();
        // Results are packed at the front of the buffer. For 6 -> 2 the second frame is read from
        // samples 6 to 11 but expected at 2 and 3, which checks both the read and the write
        // stride.
        for (int f = 0; f < 2; ++f)
            for (size_t j = 0; j < n; ++j)
                EXPECT_EQ(buf[f * n + j], cs.expected[j]) << cs.channels << " channels, frame " << f;
    }
}

TEST(MixEngineTest, ChannelPairsMapOrFail)
{
    struct Case {
        int32_t in, out;
        QZRESULT result;
        std::vector<int32_t> upMix;
        bool limiter;
    };
    // Both rates are equal, so the limiter column depends on the channel pair alone. An upMix
    // entry is the processing channel that an output takes: 4 -> 6 feeds channel 3 to the last two
    // outputs and leaves output 3 silent, while 6 -> 2 is already down to two channels and maps
    // straight.
    const std::vector<Case> cases = {
        {2, 2, QZR_OK, {0, 1}, true},
        {1, 2, QZR_OK, {0, 0}, true},
        {1, 5, QZR_OK, {0, 0, -1, -1, -1}, false},
        {1, 6, QZR_OK, {0, 0, -1, -1, -1, -1}, false},
        {2, 5, QZR_OK, {0, 1, -1, -1, -1}, false},
        {5, 6, QZR_OK, {0, 1, 2, -1, 3, 4}, false},
        {4, 6, QZR_OK, {0, 1, 2, -1, 3, 3}, false},
        // Wider outputs than the layouts name: the first outputs, mono to both fronts.
        {2, 6, QZR_OK, {0, 1, -1, -1, -1, -1}, false},
        {1, 4, QZR_OK, {0, 0, -1, -1}, false},
        {6, 2, QZR_OK, {0, 1}, true},
        {2, 1, QZR_OK, {0}, false},
        {6, 1, QZR_FAIL, {}, false},
        {4, 1, QZR_FAIL, {}, false},
    };
    for (const Case& c : cases) {
        QZAudioSvcMixEngine engine;
        EXPECT_EQ(engine.Init(48000, 48000, c.in, c.out), c.result) << c.in << "->" << c.out;
        if (c.result != QZR_OK)
            continue;
        EXPECT_EQ(engine.GetUpMix(), c.upMix) << c.in << "->" << c.out;
        EXPECT_EQ(engine.GetLimiter() != nullptr, c.limiter) << c.in << "->" << c.out;
    }
}

TEST(MixEngineTest, CopyModeWritesEveryChannelAndAddModeSaturates)
{
    // 1 -> 4 at one rate: no limiter and no headroom, so samples pass unchanged.
    QZAudioSvcMixEngine engine;
    ASSERT_EQ(engine.Init(44100, 44100, 1, 4), QZR_OK);
    RecordingMixSource source;
    // A 16-bit level shifted up by 16 is the same level at 32-bit full scale, so it comes out as
    // 30000 again.
    source.values = {30000 << 16};
    ASSERT_EQ(engine.SetSampleConverter(&source), QZR_OK);
    std::vector<int16_t> out(4 * 100, 0x5555);
    bool dirty = false;
    ASSERT_EQ(engine.MixIntoBuffer(out.data(), 800, dirty, false), QZR_OK);
    EXPECT_TRUE(dirty);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(out[4 * f], 30000);
        ASSERT_EQ(out[4 * f + 1], 30000);
        ASSERT_EQ(out[4 * f + 2], 0);  // no stale memory in the unwritten channels
        ASSERT_EQ(out[4 * f + 3], 0);
    }
    // dirty is still true from the first block, so this one adds: 30000 + 30000 is clamped to
    // 32767, and the silent outputs keep their 0.
    ASSERT_EQ(engine.MixIntoBuffer(out.data(), 800, dirty, false), QZR_OK);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], 0);

    // 802 bytes are 401 samples, which is not a whole number of four-channel frames.
    EXPECT_EQ(engine.MixIntoBuffer(out.data(), 802, dirty, false), QZR_FAIL);
    EXPECT_EQ(engine.SetOutputBytesPerSample(3), QZR_FAIL);
    EXPECT_EQ(engine.SetSampleConverter(nullptr), QZR_FAIL);

    // 32-bit output saturates too.
    ASSERT_EQ(engine.SetOutputBytesPerSample(4), QZR_OK);
    source.values = {INT32_MAX - 10};
    std::vector<int32_t> wide(4 * 10, 100);
    // Starting out dirty selects add mode at once. The sum INT32_MAX - 10 + 100 would pass the
    // limit by 90 and has to clamp.
    bool wideDirty = true;
    ASSERT_EQ(engine.MixIntoBuffer(wide.data(), 160, wideDirty, false), QZR_OK);
    EXPECT_EQ(wide[0], INT32_MAX);
    EXPECT_EQ(wide[2], 100);  // add mode leaves unwritten channels alone
}

TEST(MixEngineTest, WholeFramesOnlyAndASilentSourceLeavesACleanBufferClean)
{
    QZAudioSvcMixEngine engine;
    ASSERT_EQ(engine.Init(44100, 44100, 2, 2), QZR_OK);
    RecordingMixSource source;
    source.silent = true;
    engine.SetSampleConverter(&source);
    std::vector<uint8_t> out(4410, 0x77);
    bool dirty = false;
    // 4410 bytes are 2205 samples, or 1102 and a half stereo frames. The call has to fail without
    // moving the timeline, because the position checked at the end counts the 4408-byte block
    // alone.
    EXPECT_EQ(engine.MixIntoBuffer(out.data(), 4410, dirty, false), QZR_FAIL);
    EXPECT_EQ(engine.MixIntoBuffer(out.data(), 4408, dirty, false), QZR_OK);
    EXPECT_FALSE(dirty);
    // With dirty still false, the next writer copies over these bytes instead of adding to them,
    // so leaving the old contents in place does no harm.
    EXPECT_EQ(out, std::vector<uint8_t>(4410, 0x77));
    EXPECT_EQ(engine.GetInputPosition(), 4408 / 2);  // time went on
}

TEST(MixEngineTest, VolumeInTenthsOfADecibel)
{
    struct Case {
        int32_t volume, tenths;
    };
    // The table fits 100 * log10(volume / 100): 50 gives -30.1, kept as -30, and 10 gives -100.
    // Volume 0 has no logarithm and takes the fixed floor of -2000; above 100 the result stays at
    // 0.
    for (const Case& c : {Case{0, -2000}, Case{1, -200}, Case{10, -100}, Case{50, -30}, Case{100, 0}, Case{150, 0}})
        EXPECT_EQ(QZAudioSvcMixEngine::QZVolume2TenthOfDB(c.volume), c.tenths) << c.volume;

    QZAudioSvcMixEngine engine;
    ASSERT_EQ(engine.Init(44100, 44100, 1, 4), QZR_OK);
    RecordingMixSource source;
    source.values = {20000 << 16};
    engine.SetSampleConverter(&source);
    // -60 tenths are -6 dB, a factor of 10^(-6/20) or about 0.501, so 20000 becomes about 10024.
    // The immediate flag matters because the very first sample is checked, with no room for a
    // gradual change.
    engine.SetVolume(-60, true);
    std::vector<int16_t> out(4 * 10);
    bool dirty = false;
    engine.MixIntoBuffer(out.data(), 80, dirty, false);
    EXPECT_NEAR(out[0], 20000 * std::pow(10.0, -0.3), 2);
}

TEST(MixEngineTest, CrossFadeFollowsTheSquaredCurveAndAFadeOutStaysSilent)
{
    {
        QZAudioSvcMixEngine stereo;
        ASSERT_EQ(stereo.Init(44100, 44100, 2, 2), QZR_OK);
        RecordingMixSource source;
        source.values = {1 << 24, 1 << 24};
        source.channels = 2;
        stereo.SetSampleConverter(&source);
        // Fade positions count samples of all channels, so 2 * 44100 is one second of stereo.
        ASSERT_EQ(stereo.SetCrossFade(eCrossfadeOut, 0, 2 * 44100), QZR_OK);
        std::vector<int16_t> out(2 * 10);
        bool dirty = false;
        stereo.MixIntoBuffer(out.data(), 40, dirty, false);
        EXPECT_EQ(stereo.GetFader()->step, 380);
        EXPECT_EQ(stereo.SetCrossFade(eCrossfadeOut, 10, 5), QZR_FAIL);
    }
    for (eCrossfadeDirection direction : {eCrossfadeOut, eCrossfadeIn}) {
        QZAudioSvcMixEngine engine;
        ASSERT_EQ(engine.Init(44100, 44100, 1, 4), QZR_OK);
        ASSERT_EQ(engine.SetOutputBytesPerSample(4), QZR_OK);
        RecordingMixSource source;
        source.values = {1 << 30};
        engine.SetSampleConverter(&source);
        ASSERT_EQ(engine.SetCrossFade(direction, 4 * 1000, 4 * (1000 + 44100)), QZR_OK);
        // One call covers all 50000 frames, so the fade both starts and ends inside a single
        // block.
        std::vector<int32_t> out(4 * 50000);
        bool dirty = false;
        ASSERT_EQ(engine.MixIntoBuffer(out.data(), static_cast<int32_t>(out.size() * 4), dirty, false), QZR_OK);
        for (int frame : {0, 999, 1000, 12000, 23050, 34000, 45099, 45100, 49999}) {
            double expected = 1;
            if (frame >= 1000) {
                // Halfway, at frame 23050, x is 0.5 and both directions expect 0.5. From frame
                // 45100 on x stays at 1, giving 0 for a fade-out and full level for a fade-in.
                const double x = std::min(1.0, (frame - 1000) / 44100.0);
                const double c = std::cos(M_PI / 2 * x);
                expected = direction == eCrossfadeOut ? c * c : 1 - c * c;
            } else if (direction == eCrossfadeIn) {
                expected = 1;  // before the fade starts the signal is untouched
            }
            EXPECT_NEAR(out[4 * frame] / static_cast<double>(1 << 30), expected, 0.002)
                << (direction == eCrossfadeOut ? "out" : "in") << " frame " << frame;
        }
        if (direction == eCrossfadeOut) {
            dirty = false;
            // out[0] still holds the full level of frame 0, so the 0 expected next must really be
            // written by this block, past the end of the fade.
            engine.MixIntoBuffer(out.data(), 4 * 4 * 100, dirty, false);
            EXPECT_EQ(out[0], 0);
            engine.ResetTimeLineInMillis(0);
            dirty = false;
            engine.MixIntoBuffer(out.data(), 4 * 4 * 100, dirty, false);
            EXPECT_EQ(out[0], 1 << 30);
        }
    }
}

TEST(MixEngineTest, TheSourceIsAskedForContiguousRangesWithinTheMixRange)
{
    struct Case {
        int32_t in, out, inChannels, outChannels;
    };
    for (const Case& c : {Case{22050, 44100, 1, 2}, Case{44100, 48000, 2, 2}, Case{48000, 44100, 2, 2},
                          Case{44100, 44100, 2, 2}, Case{48000, 48000, 6, 2}}) {
        QZAudioSvcMixEngine engine;
        ASSERT_EQ(engine.Init(c.in, c.out, c.inChannels, c.outChannels), QZR_OK);
        RecordingMixSource source;
        source.values = std::vector<int32_t>(static_cast<size_t>(c.inChannels), 1000 << 16);
        source.channels = c.inChannels;
        engine.SetSampleConverter(&source);
        // A resampling engine can start at a negative position; one second in, the source's
        // channel lookup stays in range.
        engine.ResetTimeLineInMillis(1000);
        int64_t next = engine.GetInputPosition();
        std::vector<uint8_t> out(20000);
        for (int32_t frames : {1, 7, 441, 1103, 2205, 4410, 13, 2049}) {
            const int32_t bytes = frames * 2 * c.outChannels;
            int64_t start = 0, end = 0;
            // The range has to be asked for before mixing, which moves the input position. Its
            // start is exact, but its end is an upper bound: the block may fetch less.
            engine.GetMixRange(bytes, start, end);
            ASSERT_EQ(start, next);
            source.fetches.clear();
            bool dirty = false;
            ASSERT_EQ(engine.MixIntoBuffer(out.data(), bytes, dirty, false), QZR_OK);
            for (const auto& f : source.fetches) {
                // next carries over from block to block, so a gap or overlap between two calls is
                // caught as well as one within a call. A block that fetches nothing passes too.
                ASSERT_EQ(f.start, next) << c.in << "->" << c.out << " block of " << frames;
                next = f.end;
            }
            EXPECT_LE(next, end) << c.in << "->" << c.out << " block of " << frames;
            EXPECT_EQ(engine.GetInputPosition(), next);
        }
    }
}

} // namespace
