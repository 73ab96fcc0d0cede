// The rate converters: the rational core's factors and delays, the fallback to the arbitrary
// core, the channel pairs, the filter's pass and stop bands, chunking, and the adaptor the
// session hands out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/audio/any_resampler.h"
#include "framework/audio/cd_quality_resampler.h"
#include "framework/audio/resampler_dot.h"

namespace {

// Hands the created converter to a unique_ptr. The status is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::unique_ptr<EWAnyResampler> MakeResampler(int32_t in, int32_t out, int32_t channels, int32_t type = EW_INPUT_SHORT,
                                              int32_t quality = 3)
{
    EWAnyResampler* r = nullptr;
    EXPECT_EQ(EWExactResampler::Create(&r, in, out, channels, type, quality), QZR_OK);
    return std::unique_ptr<EWAnyResampler>(r);
}

TEST(ResamplerTest, RationalFactorsHalfLengthsAndDelays)
{
    struct Case {
        int32_t in, out, L, M, c, delay;
    };
    // The delays follow from c: 48 frames at 22050 to 44100 make 96 output frames, and 52 at 48000
    // to 44100 make 47.775, cut to 47.
    for (const Case& c : {Case{22050, 44100, 2, 1, 48, 96}, Case{44100, 48000, 160, 147, 48, 52},
                          Case{48000, 44100, 147, 160, 52, 47}}) {
        auto r = MakeResampler(c.in, c.out, 1);
        // Must stop the test on failure, as the cast of the core below holds for a rational
        // converter only.
        ASSERT_NE(dynamic_cast<EWRationalResampler*>(r.get()), nullptr);
        int32_t L = 0, M = 0, half = 0;
        EWGetFactorsRat(static_cast<const EWResamplerRat*>(r->GetPairCore(0)), L, M, half);
        EXPECT_EQ(L, c.L);
        EXPECT_EQ(M, c.M);
        EXPECT_EQ(half, c.c);
        EXPECT_EQ(r->GetDelay(), c.delay);
    }
    int32_t taps = 0;
    double beta = 0;
    // These are the edges of the 2/1 case. Its 191 taps over 2 phases round up to 96 per phase,
    // which gives the half-length 48 expected above.
    KaiserEstim(0.88f * 0.5f, 1.0f * 0.5f, 90, taps, beta);
    EXPECT_EQ(taps, 191);
}

TEST(ResamplerTest, RatiosTheTablesCannotHoldGoArbitraryAndBadRequestsAreRefused)
{
    // The rates share the factor 12, leaving 4126/3675, and 4126 phases exceed the rational core's
    // cap of 1280.
    auto arb = MakeResampler(44100, 49512, 2);
    EXPECT_NE(dynamic_cast<EWArbitraryResampler*>(arb.get()), nullptr);

    // An odd channel count is split into a stereo pair and a single channel.
    auto three = MakeResampler(22050, 44100, 3);
    ASSERT_EQ(three->GetPairCount(), 2);
    EXPECT_EQ(three->GetPairChannels(0), 2);
    EXPECT_EQ(three->GetPairChannels(1), 1);

    EWAnyResampler* r = nullptr;
    // Twelve channels and quality 5 are refused with different codes, and the pointer must stay
    // null after each refusal.
    EXPECT_EQ(EWExactResampler::Create(&r, 22050, 44100, 12, EW_INPUT_SHORT, 3), QZR_FAIL);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(EWExactResampler::Create(&r, 22050, 44100, 2, EW_INPUT_SHORT, 5), QZR_INVALID_PARAMETER);
    EXPECT_EQ(r, nullptr);
    // A zero rate is refused instead of looping.
    EXPECT_TRUE(QZ_FAILED(EWExactResampler::Create(&r, 0, 44100, 2, EW_INPUT_SHORT, 3)));
    EXPECT_EQ(r, nullptr);
}

// The level of a sine at frequency f through the converter, after the filter has settled.
double SineGainDb(EWAnyResampler& r, int32_t in, int32_t out, double f)
{
    constexpr int kInput = 16384;
    std::vector<int16_t> x(kInput);
    for (int i = 0; i < kInput; ++i)
        x[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * f * i / in)));
    std::vector<int16_t> y(static_cast<size_t>(r.GetMaxOutput(kInput)) + 64);
    const int32_t n = r.Resample(x.data(), kInput, y.data());
    double sum = 0;
    int count = 0;
    // The first quarter is skipped so that the filter's start from a silent history does not lower
    // the level.
    for (int i = n / 4; i < n - 200; ++i) {
        sum += static_cast<double>(y[i]) * y[i];
        ++count;
    }
    const double rms = std::sqrt(sum / count);
    (void)out;
    // A sine of amplitude 16000 has an RMS of 16000 / sqrt(2), so an unchanged level reads 0 dB.
    // The floor of 1e-3 keeps the logarithm finite for silence, at about -141 dB.
    return 20 * std::log10(std::max(rms, 1e-3) / (16000 / std::sqrt(2.0)));
}

TEST(ResamplerTest, QualityThreePassesTheBandFlatAndStopsAbove)
{
    struct Case {
        int32_t in, out;
    };
    // The first three pairs reduce to small factors and use the rational core; the last one needs
    // the arbitrary core.
    for (const Case& c : {Case{22050, 44100}, Case{44100, 48000}, Case{48000, 44100}, Case{44100, 49512}}) {
        // The narrower of the two bands decides what must pass, so the tones are fractions of the
        // lower rate's Nyquist frequency.
        const double nyquist = std::min(c.in, c.out) / 2.0;
        for (double fraction : {0.05, 0.3, 0.6, 0.85}) {
            // A new converter for each tone, since the old one would still hold the previous tone
            // in its history.
            auto r = MakeResampler(c.in, c.out, 1);
            EXPECT_NEAR(SineGainDb(*r, c.in, c.out, fraction * nyquist), 0.0, 0.2)
                << c.in << "->" << c.out << " at " << fraction;
        }
        if (c.in > c.out) {
            // Above the output's band (and below the input's Nyquist), a tone is stopped.
            auto r = MakeResampler(c.in, c.out, 1);
            // For 48000 to 44100 the tone is at 23152.5 Hz, which would fold back to 20947.5 Hz if
            // the filter let it through.
            EXPECT_LT(SineGainDb(*r, c.in, c.out, 1.05 * nyquist), -85.0) << c.in << "->" << c.out;
        } else {
            // Upsampled, the images above the input's band are stopped.
            auto r = MakeResampler(c.in, c.out, 1);
            constexpr int kInput = 16384;
            // The tone lies at 0.4 of the input rate, so its first image is at 0.6 of it.
            const double f = 0.4 * c.in;
            std::vector<int16_t> x(kInput);
            for (int i = 0; i < kInput; ++i)
                x[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * f * i / c.in)));
            std::vector<int16_t> y(static_cast<size_t>(r->GetMaxOutput(kInput)) + 64);
            const int32_t n = r->Resample(x.data(), kInput, y.data());
            // Project onto the image frequency c.in - f, through a Hann window so that the tone
            // itself does not leak into the measurement.
            const double image = c.in - f;
            double re = 0, im = 0, weights = 0;
            const int first = n / 4;
            const int last = n - 200;
            for (int i = first; i < last; ++i) {
                // The window falls to zero at both ends of the measured span.
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i - first) / (last - first - 1));
                re += w * y[i] * std::cos(2 * M_PI * image * i / c.out);
                im += w * y[i] * std::sin(2 * M_PI * image * i / c.out);
                weights += w;
            }
            // Dividing by the summed weights and doubling turns the projection into the peak
            // amplitude of a sine at the image frequency.
            const double amplitude = 2 * std::hypot(re, im) / weights;
            // An image above half the output rate is not measured. That leaves 22050 to 44100,
            // with its image at 13230 Hz; for 44100 the image at 26460 Hz is beyond both 24000 and
            // 24756.
            if (image < c.out / 2.0) {
                EXPECT_LT(20 * std::log10(std::max(amplitude, 1e-6) / 16000), -85.0) << c.in << "->" << c.out;
            }
        }
    }
}

TEST(ResamplerTest, PiecesGiveTheSameOutputAsOneCall)
{
    // From 22050, the rate 44100 runs the rational core and 49512 the arbitrary one, so both must
    // carry history and position correctly across calls.
    for (int32_t out : {44100, 49512}) {
        auto whole = MakeResampler(22050, out, 2);
        auto pieces = MakeResampler(22050, out, 2);
        constexpr int kSamples = 2 * 6000;
        std::vector<int16_t> x(kSamples);
        for (int i = 0; i < kSamples; ++i)
            x[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
        std::vector<int16_t> a(static_cast<size_t>(whole->GetMaxOutput(kSamples)) + 64);
        const int32_t na = whole->Resample(x.data(), kSamples, a.data());
        std::vector<int16_t> b(a.size() + 64);
        int32_t nb = 0;
        int step = 2;
        for (int pos = 0; pos < kSamples;) {
            const int n = std::min(step, kSamples - pos);
            nb += pieces->Resample(x.data() + pos, n, b.data() + nb);
            pos += n;
            // The piece sizes run 2, 8, 26, 80, 242, 728, 2186 and start over. All are even, which
            // keeps stereo frames whole, and 2186 is more than the 2058 floats a core takes at
            // once.
            step = step >= 2058 ? 2 : step * 3 + 2;
        }
        // The lengths must agree before the contents are compared.
        ASSERT_EQ(na, nb) << out;
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin())) << out;
    }
}

TEST(ResamplerTest, OutputSaturatesAndThirtyTwoBitOutputWidens)
{
    auto r = MakeResampler(22050, 44100, 1, EW_INPUT_FLOAT);
    std::vector<float> x(4000);
    // A square wave, 20 samples at each level, well beyond the 16-bit range. Float input can carry
    // such values, so the limit has to be applied at the output.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i / 20) % 2 ? -60000.0f : 60000.0f;
    std::vector<int16_t> y(static_cast<size_t>(r->GetMaxOutput(4000)) + 64);
    const int32_t n = r->Resample(x.data(), 4000, y.data());
    EXPECT_EQ(*std::max_element(y.begin(), y.begin() + n), 32767);
    EXPECT_EQ(*std::min_element(y.begin(), y.begin() + n), -32768);

    // Two converters for the same input, because a converter keeps history and a second run
    // through one would start differently.
    auto narrow = MakeResampler(22050, 44100, 1, EW_INPUT_LONG);
    auto wide = MakeResampler(22050, 44100, 1, EW_INPUT_LONG);
    std::vector<int32_t> in(1000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int32_t>(std::lround(20000 * std::sin(i * 0.05))) << 16;
    std::vector<int16_t> y16(2200);
    std::vector<int32_t> y32(2200);
    const int32_t n16 = narrow->Resample(in.data(), 1000, y16.data());
    ASSERT_EQ(wide->Resample(in.data(), 1000, y32.data()), n16);
    // The 32-bit output is the 16-bit result in the upper half with zeros below. The casts through
    // unsigned types avoid shifting a negative number.
    for (int32_t i = 0; i < n16; ++i)
        ASSERT_EQ(y32[i], static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(y16[i])) << 16));
}

TEST(ResamplerTest, OutputRoundsHalvesAwayFromZeroAndSaturates)
{
    // 0.49999997 would become 1 if 0.5 were added in float and the sum truncated, as that sum
    // rounds to 1.0. The last cases cover both limits and NaN.
    const struct {
        float y;
        int16_t expected;
    } cases[] = {{0.5f, 1},       {1.5f, 2},       {2.5f, 3},      {-0.5f, -1},          {-2.5f, -3},
                 {0.49999997f, 0}, {-1.4999999f, -1}, {2.75f, 3},   {32766.5f, 32767},    {40000.0f, 32767},
                 {-32767.5f, -32768}, {-1e9f, -32768}, {NAN, -32768}};
    for (const auto& c : cases)
        EXPECT_EQ(resampler_dot::RoundToShort(c.y), c.expected) << c.y;
}

TEST(CDQualityResamplerTest, ModesCarryAndRequires)
{
    // Mono 22050 to mono 44100: the converter runs; Requires asks for about half.
    {
        QZCDQualityResampler* r = new QZCDQualityResampler;
        r->AddRef();
        QZAudioFormat in{1, 16, 22050, 4410};
        // The block size starts at 0 and is filled in by Init: 4410 bytes in are 2205 samples,
        // which double to 4410 samples or 8820 bytes.
        QZAudioFormat out{1, 16, 44100, 0};
        ASSERT_EQ(r->Init(in, out), QZR_OK);
        EXPECT_TRUE(r->HasConverter());
        EXPECT_EQ(r->GetChannelMode(), 0);
        EXPECT_GE(out.ulMaxBlockSize, 8820u);
        const uint32_t need = r->Requires(1000);
        EXPECT_NEAR(need, 500, 2);
        std::vector<int16_t> input(need, 1000);
        std::vector<uint16_t> output(4000);
        // Lengths go in and come back in bytes, while Requires was asked in samples: 1000 samples
        // are 2000 bytes.
        EXPECT_EQ(r->Resample(reinterpret_cast<uint16_t*>(input.data()), need * 2, output.data()), 2000u);
        // What was produced beyond the requirement is carried into the next call.
        const uint32_t next = r->Requires(1000);
        EXPECT_LE(next, need);
        r->Release();
    }
    // Stereo to mono at one rate: pairs averaged, no converter, Requires doubled.
    {
        QZCDQualityResampler* r = new QZCDQualityResampler;
        r->AddRef();
        QZAudioFormat in{2, 16, 44100, 4096};
        QZAudioFormat out{1, 16, 44100, 0};
        ASSERT_EQ(r->Init(in, out), QZR_OK);
        EXPECT_FALSE(r->HasConverter());
        EXPECT_EQ(r->GetChannelMode(), 2);
        EXPECT_EQ(r->Requires(100), 100u);
        std::vector<int16_t> input = {100, 300, -100, -301};
        // The filler makes an output slot that was not written differ from the expected values.
        std::vector<uint16_t> output(8, 0xAAAA);
        // Asks for the two samples that the next Resample delivers as 4 bytes; the earlier
        // question for 100 was just for its answer.
        r->Requires(2);
        EXPECT_EQ(r->Resample(reinterpret_cast<uint16_t*>(input.data()), 8, output.data()), 4u);
        EXPECT_EQ(static_cast<int16_t>(output[0]), 200);
        // The mean of -100 and -301 is -200.5, and the result goes down to -201 rather than toward
        // zero.
        EXPECT_EQ(static_cast<int16_t>(output[1]), -201);
        r->Release();
    }
    // Mono to stereo: mode 1 halves its answer; 8-bit input is widened, a larger call grows the
    // scratch buffer.
    {
        QZCDQualityResampler* r = new QZCDQualityResampler;
        r->AddRef();
        QZAudioFormat in{1, 8, 22050, 100};
        QZAudioFormat out{2, 16, 22050, 0};
        ASSERT_EQ(r->Init(in, out), QZR_OK);
        EXPECT_EQ(r->GetChannelMode(), 1);
        EXPECT_EQ(r->Requires(10), 10u);
        // The second round passes 400 bytes although the input format announced blocks of 100.
        for (uint32_t frames : {4u, 400u}) {
            r->Requires(frames * 2);
            std::vector<uint8_t> input(frames, 0xC0);
            std::vector<uint16_t> output(frames * 2, 0);
            EXPECT_EQ(r->Resample(reinterpret_cast<uint16_t*>(input.data()), frames, output.data()), frames * 2);
            // Unsigned 8-bit samples are centred on 0x80, so 0xC0 is 64 above the middle and
            // becomes 64 * 256 = 0x4000; the cast drops the carry.
            EXPECT_EQ(output[0], static_cast<uint16_t>(0xC0 * 256 + 0x8000));
        }
        r->Release();
    }
    // 8-bit stereo to 16-bit mono: the pairs are folded as bytes first, then widened.
    {
        QZCDQualityResampler* r = new QZCDQualityResampler;
        r->AddRef();
        QZAudioFormat in{2, 8, 44100, 64};
        QZAudioFormat out{1, 16, 44100, 0};
        ASSERT_EQ(r->Init(in, out), QZR_OK);
        EXPECT_EQ(r->GetChannelMode(), 2);
        r->Requires(2);
        // The values tell the two orders apart. Folding bytes first gives (1 + 2) / 2 = 1, widened
        // to -32512, whereas widening first would average to -32384. Likewise 0x80 and 0x81 fold
        // to 0x80, which widens to 0 and not 128.
        std::vector<uint8_t> input = {0x01, 0x02, 0x80, 0x81};
        std::vector<uint16_t> output(2, 0xAAAA);
        EXPECT_EQ(r->Resample(reinterpret_cast<uint16_t*>(input.data()), 4, output.data()), 4u);
        EXPECT_EQ(static_cast<int16_t>(output[0]), 0x01 * 256 - 0x8000);
        EXPECT_EQ(static_cast<int16_t>(output[1]), 0);
        r->Release();
    }
}

} // namespace
