// The equaliser's signal processing: gains and thresholds, the bit-exact flat pass, the
// pre-gain (fixed with clip counting, automatic without), reverb settings, refused formats,
// and each band's response at its centre frequency against the transfer function of its
// coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "framework/clientkit/eq_processor.h"
#include "framework/clientkit/eq_state.h"
#include "framework/clientkit/eq_tables.h"

namespace {

// The same value goes to every channel of a frame, so the result holds frames × channels samples.
std::vector<int16_t> Sine(double frequency, uint32_t rate, uint16_t channels, int frames, double amplitude)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
        for (uint16_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
    return samples;
}

// Covers the whole 16-bit range, and a fixed seed repeats the same samples on each run.
std::vector<int16_t> Noise(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(count);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(value(random));
    return samples;
}

// Lets a state be released through EQFree, which also frees its ring and output buffers, whichever
// way a test ends.
struct StateDeleter {
    void operator()(EQState* s) const { EQFree(s); }
};
using StatePtr = std::unique_ptr<EQState, StateDeleter>;

// All other bands stay at gain 0, so whatever differs from the input comes from this one band. The
// rate and channel count must be ones EQInit accepts.
StatePtr WithBandGain(uint32_t rate, uint16_t channels, int32_t band, int32_t gain)
{
    StatePtr state(EQInit(rate, channels));
    int32_t gains[kEQBandCount] = {};
    gains[band] = gain;
    EQSetGain(state.get(), gains);
    return state;
}

// The samples before from are left out of both the sum and the count; from must be below the size,
// or the division is by zero.
double Rms(const std::vector<int16_t>& samples, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

TEST(EQStateTest, GainFactorsAndTheUnityThreshold)
{
    EXPECT_NEAR(EQGainFactor(144), 7.943282f, 1e-5);
    EXPECT_NEAR(EQGainFactor(1000), 7.943282f, 1e-5);
    EXPECT_NEAR(EQGainFactor(-144), 0.12589253f, 1e-7);
    StatePtr state = WithBandGain(44100, 2, 0, 144);
    EXPECT_NEAR(state->bandGain[0], 6.943282f, 1e-5);

    // Factors within 0.75 ... 1.25 leave the band out; 16 and -20 are just past it.
    const std::vector<int16_t> input = Sine(1000, 44100, 1, 4096, 8000);
    // 15 steps give a factor of about 1.241 and 16 give 1.259; -19 gives 0.761 and -20 gives
    // 0.7499. Only the outer two leave the 0.25 band around unity, and the others take the flat
    // pass, so their output equals the input exactly.
    for (int32_t gain = -20; gain <= 16; ++gain) {
        StatePtr eq = WithBandGain(44100, 1, 5, gain);
        std::vector<int16_t> output(input.size());
        EQProcess(eq.get(), input.data(), output.data(), static_cast<int32_t>(input.size()));
        const bool changed = output != input;
        EXPECT_EQ(changed, gain == 16 || gain == -20) << "gain " << gain;
    }
}

TEST(EQStateTest, FlatSettingsAreBitExactAtEveryRate)
{
    for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u}) {
        for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            StatePtr state(EQInit(rate, channels));
            ASSERT_NE(state, nullptr) << rate;
            // 5001 or 5002 samples are whole frames but no multiple of the 512-frame block.
            std::vector<int16_t> samples = Noise(5000 + channels, rate + channels);
            const std::vector<int16_t> input = samples;
            // Input and output are the same buffer, so processing in place is covered as well.
            EXPECT_EQ(EQProcess(state.get(), samples.data(), samples.data(), static_cast<int32_t>(samples.size())),
                      0);
            EXPECT_EQ(samples, input) << rate << " Hz, " << channels << " channels";
        }
    }
}

// y[k] = g a (x[k] - x[k-2]) + c1 y[k-1] + c2 y[k-2] added to x: H = 1 + g a (1 - z^-2) / (1 - c1 z^-1 - c2 z^-2).
double ReferenceGainDb(uint32_t rate, int32_t band, int32_t gain, double frequency)
{
    const float* c = EQFindRate(rate, nullptr)->coefficients + 3 * band;
    // The factor minus 1, as bandGain stores it, because the band's output is added to the
    // untouched input.
    const double g = std::pow(10.0, gain / 160.0) - 1;
    // The unit delay at this frequency, a point on the unit circle; its square is the delay of two
    // samples.
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    const std::complex<double> h = 1.0 + g * double(c[0]) * (1.0 - z1 * z1) / (1.0 - double(c[1]) * z1 - double(c[2]) * z1 * z1);
    return 20 * std::log10(std::abs(h));
}

TEST(EQStateTest, EachBandAtItsCentreFollowsItsCoefficients)
{
    struct Case {
        uint32_t rate;
        int32_t band;
        double frequency;
        int32_t gain;
    };
    const Case cases[] = {
        {44100, 2, 125, 144}, {44100, 5, 1000, 144},  {44100, 7, 4000, -144}, {48000, 4, 500, 80},
        {48000, 8, 8000, 144}, {32000, 6, 2000, -80}, {22050, 4, 1000, 144},  {8000, 3, 1000, 144},
    };
    for (const Case& c : cases) {
        const int frames = static_cast<int>(c.rate);
        // Levels are chosen so that nothing clips and the count stays 0: 2000 raised by 18 dB
        // peaks near 15900. A cut starts from 16000, so that about 2000 remains and rounding to
        // whole samples hardly matters.
        const std::vector<int16_t> input = Sine(c.frequency, c.rate, 2, frames, c.gain > 0 ? 2000 : 16000);
        StatePtr state = WithBandGain(c.rate, 2, c.band, c.gain);
        std::vector<int16_t> output(input.size());
        EXPECT_EQ(EQProcess(state.get(), input.data(), output.data(), static_cast<int32_t>(input.size())), 0);
        // Past the filter's settling time, in whole periods of the tone's last half second.
        const size_t from = input.size() / 2;
        // Comparing with the RMS of the input over the same range cancels the tone's own level.
        const double measured = 20 * std::log10(Rms(output, from) / Rms(input, from));
        EXPECT_NEAR(measured, ReferenceGainDb(c.rate, c.band, c.gain, c.frequency), 0.15)
            << c.rate << " Hz band " << c.band;
        // Makes sure that the band really acted; otherwise two values near 0 dB could agree
        // without proving anything.
        EXPECT_GT(std::abs(measured), 3.0);
    }
}

TEST(EQStateTest, FixedPreGainClampsAndCountsClips)
{
    StatePtr state(EQInit(44100, 2));
    EQSetPreGain(state.get(), 144);
    std::vector<int16_t> samples = {32767, -32768, 1000, -1000, 4126, -4126, 0, 5};
    // 144 steps multiply by about 7.943. The two extremes clip, and so do 4126 and -4126, whose
    // products of about 32774 lie just past the range; 5 becomes 39.7 and rounds to 40.
    EXPECT_EQ(EQProcess(state.get(), samples.data(), samples.data(), static_cast<int32_t>(samples.size())), 4);
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32768, 7943, -7943, 32767, -32768, 0, 40}));
}

TEST(EQStateTest, AutomaticPreGainLowersTheFactorAtTheFirstClipAndCountsNothing)
{
    StatePtr state(EQInit(44100, 1));
    // 48 steps are a factor of about 1.995, so the first sample of 32767 comes to about 65379 and
    // pulls the factor down to 32767 / 65379 of itself, close to 1.
    EQSetPreGain(state.get(), 48);
    EQEnableAutoPreGain(state.get(), true);
    const float before = state->preGain;
    std::vector<int16_t> samples(2048);
    // A full-scale square wave with 64 samples per half period, so both the positive and the
    // negative limit are met.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 64) % 2 ? -32768 : 32767;
    std::vector<int16_t> output(samples.size());
    EXPECT_EQ(EQProcess(state.get(), samples.data(), output.data(), static_cast<int32_t>(samples.size())), 0);
    EXPECT_EQ(output[0], 32767);
    // The first sample brought the factor down to unity, so the next ones no longer clip.
    EXPECT_LT(state->preGain, before);
    // The factor does not creep up again here, because smoothedPeak starts far above 8192 and 2048
    // samples are only four blocks.
    EXPECT_NEAR(state->preGain, 1.0f, 0.01f);
    EXPECT_GE(state->preGain, 0.12589253f);
}

TEST(EQStateTest, RefusedFormatsAndClampedReverb)
{
    EXPECT_EQ(EQInit(12000, 2), nullptr);
    EXPECT_EQ(EQInit(44100, 6), nullptr);
    EXPECT_EQ(EQInit(44100, 0), nullptr);

    StatePtr state(EQInit(48000, 2));
    // 13 is one past the last step, so both settings must come back as 12.
    EQSetReverb(state.get(), 13, 13);
    EXPECT_EQ(state->reverbRoom, 12);
    EXPECT_EQ(state->reverbLevel, 12);
    EXPECT_FLOAT_EQ(state->levelFactor, 0.095f);
    for (int32_t t = 0; t < kEQTapCount; ++t) {
        // Two channels: every tap lies an even number of samples back, within the ring.
        const int32_t back = (state->writePos - state->tapPos[t] + state->ringLength) % state->ringLength;
        EXPECT_EQ(back % 2, 0);
        EXPECT_LT(state->tapPos[t], state->ringLength);
    }
}

TEST(EQStateTest, ReverbAddsAnEchoAfterTheFirstTap)
{
    StatePtr state(EQInit(8000, 1));
    EQSetReverb(state.get(), 0, 12);
    // An impulse, then silence: the first tap is 60 ms (480 samples) back, and its echo stands
    // out of the DC filter's fading tail.
    std::vector<int16_t> samples(2000, 0);
    samples[0] = 20000;
    EQProcess(state.get(), samples.data(), samples.data(), static_cast<int32_t>(samples.size()));
    // The DC filter takes in 1% of the impulse, 200, and loses 1% per sample, which leaves about
    // 10 at sample 300, below the limit of 20.
    for (size_t i = 300; i < 480; ++i)
        ASSERT_LT(std::abs(samples[i]), 20) << i;
    EXPECT_GT(samples[480], 400);
}

// Drives a processor through its two hook entries directly, without a client player.
class EQProcessorTest : public ::testing::Test {
protected:
    static QZAudioFormat Format(uint32_t rate, uint16_t channels, uint16_t bits = 16)
    {
        QZAudioFormat format;
        format.ulSamplesPerSec = rate;
        format.uChannels = channels;
        format.uBitsPerSample = bits;
        return format;
    }
    // Passes one block of a loud tone through the processor's hook; true when it changed.
    bool Changes(const QZAudioFormat& format)
    {
        processor.OnHookInit(format);
        // A rate of 0 would divide by zero in Sine, so the tone is then made for 8000 Hz.
        std::vector<int16_t> samples = Sine(1000, format.ulSamplesPerSec ? format.ulSamplesPerSec : 8000,
                                            format.uChannels, 1024, 9000);
        const std::vector<int16_t> input = samples;
        // The hook counts bytes, not samples.
        processor.OnHookBuffer(reinterpret_cast<uint8_t*>(samples.data()),
                               static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
        return samples != input;
    }
    CQZEQProcessor processor;
};

TEST_F(EQProcessorTest, SettingsReachTheStateAndUnsupportedFormatsPassUnchanged)
{
    processor.SetGain(5, 200);
    // SetGain stores the clamped value, while band 12 lies past the last band and is neither
    // stored nor read.
    EXPECT_EQ(processor.GetGain(5), 144);
    processor.SetGain(12, 50);
    EXPECT_EQ(processor.GetGain(12), 0);
    EXPECT_FALSE(Changes(Format(44100, 2)));  // not enabled
    processor.Enable(true);
    EXPECT_TRUE(Changes(Format(44100, 2)));
    EXPECT_FALSE(Changes(Format(12000, 2)));
    // An unsupported rate also drops the state left from the supported format before it.
    EXPECT_EQ(processor.GetState(), nullptr);
    EXPECT_FALSE(Changes(Format(44100, 6)));
    EXPECT_FALSE(Changes(Format(44100, 2, 8)));
    // This last format leaves a live state behind, which the pre-gain checks below read through
    // GetState.
    EXPECT_TRUE(Changes(Format(48000, 1)));

    processor.SetPreGain(40);
    EXPECT_NEAR(processor.GetState()->preGain, EQGainFactor(40), 1e-6);
    processor.EnableAutoPreGain(true);
    processor.Enable(false);
    processor.Enable(true);
    // A state made with the automatic pre-gain on starts at unity instead of the stored 40 steps.
    // Turning the automatic mode off brings the stored gain back, 5 dB or about 1.778.
    EXPECT_FLOAT_EQ(processor.GetState()->preGain, 1.0f);
    processor.EnableAutoPreGain(false);
    EXPECT_NEAR(processor.GetState()->preGain, EQGainFactor(40), 1e-6);
}

TEST_F(EQProcessorTest, ReverbKeepsWhatANegativeValueLeaves)
{
    processor.SetReverb(3, 2);
    processor.SetReverb(-1, 5);
    int32_t room = -1, level = -1;
    processor.GetReverb(&room, &level);
    EXPECT_EQ(room, 3);
    EXPECT_EQ(level, 5);
    processor.SetReverb(13, -1);
    processor.GetReverb(&room, &level);
    EXPECT_EQ(room, 12);
    EXPECT_EQ(level, 5);
    // The reverb was set before any state existed, so this shows that the stored values are
    // applied when the format arrives.
    processor.Enable(true);
    processor.OnHookInit(Format(22050, 2));
    EXPECT_EQ(processor.GetState()->reverbRoom, 12);
    EXPECT_EQ(processor.GetState()->reverbLevel, 5);
}

}  // namespace
