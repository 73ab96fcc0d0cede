// The SBR stages' integer arithmetic against the same stages in double precision, on tonal input where
// the high band's large gains magnify every rounding: our decoder and the double model run frame by
// frame on the frames our decoder parsed and on its core samples. The model is checked in turn by
// running it on FFmpeg's own core output against FFmpeg's HE-AAC output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_state.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_sbr_double_model.h"
#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

struct SNR {
    double signal = 0.0;
    double noise = 0.0;
    void add(double reference, double value)
    {
        signal += reference * reference;
        noise += (value - reference) * (value - reference);
    }
    double decibels() const { return noise > 0.0 ? 10.0 * std::log10(signal / noise) : 200.0; }
};

struct ModelCase {
    AACStreamFixture fixture;
    const char* name;
    int channels;
    int coreRate;
    SBRPayloadOptions (*options)(int frame);
    double minimumOurs;   // ours against the model on our core
    double minimumModel;  // the model on FFmpeg's core against FFmpeg
};

SBRPayloadOptions copiedBand(int)
{
    return {};
}

SBRPayloadOptions smoothedWithNoise(int)
{
    SBRPayloadOptions o;
    o.headerExtra2 = true;
    o.smoothMode = 0;
    o.inverseFilterMode = 2;
    o.noiseLevel = 8;
    return o;
}

SBRPayloadOptions bandEnergiesUnlimited(int frame)
{
    SBRPayloadOptions o;
    o.headerExtra2 = true;
    o.interpFreq = 0;
    o.limiterGains = 3;
    o.envelopesLog2 = frame % 3;
    return o;
}

// The core of a frame in 16-bit units, rounded to `fractionBits` (negative: as it stands).
std::vector<double> roundedCore(const std::vector<float>& frame, int stride, int channel, int fractionBits)
{
    std::vector<double> core(1024);
    const double scale = std::ldexp(1.0, fractionBits);
    for (size_t i = 0; i < core.size(); i++) {
        const double v = frame[i * static_cast<size_t>(stride) + static_cast<size_t>(channel)];
        core[i] = fractionBits < 0 ? v : std::round(v * scale) / scale;
    }
    return core;
}

TEST(AACSBRModel, TheDecoderMatchesExactArithmeticOnTheSameCore)
{
    // With inverse filtering on a lone chirp, most source subbands hold only the core's rounding: the
    // predictor is fitted to it, and the subband values' integer resolution alone (the model rounded
    // to it) gives 68.8 dB there. FFmpeg's float predictor meets the same near-singular covariances.
    const ModelCase cases[] = {
        {AACStreamFixture::Chirp22, "chirp 100 Hz to 4 kHz", 1, 22050, copiedBand, 77.0, 85.0},
        {AACStreamFixture::Chirp22, "chirp, inverse filtering", 1, 22050, inverseFilteringPayload, 64.0, 72.0},
        {AACStreamFixture::Tones16, "tones at a 16 kHz core", 1, 16000, copiedBand, 87.0, 115.0},
        {AACStreamFixture::Vibrato24, "tones with vibrato", 2, 24000, copiedBand, 87.0, 130.0},
        {AACStreamFixture::Vibrato24, "vibrato, noise and sinusoids", 2, 24000, noiseAndSinusoidsPayload, 87.0, 130.0},
        {AACStreamFixture::Chirp22, "chirp, smoothing and noise", 1, 22050, smoothedWithNoise, 63.0, 70.0},
        {AACStreamFixture::Mono22, "chirp, tones and bursts, band energies, unlimited", 1, 22050,
         bandEnergiesUnlimited, 76.0, 88.0},
        {AACStreamFixture::Pink22, "pink noise", 1, 22050, copiedBand, 76.0, 130.0},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> lc = readAACTestFile(aacStreamFixturePath(c.fixture));
        const std::vector<uint8_t> stream = spliceSBRStream(lc, c.channels, c.coreRate, c.options);
        ASSERT_FALSE(stream.empty());
        const std::vector<std::vector<uint8_t>> packets = splitADTSFrames(stream);
        const std::vector<std::vector<uint8_t>> corePackets = splitADTSFrames(lc);
        ASSERT_EQ(packets.size(), corePackets.size());

        AACDecoderInstance* decoder = AACInitDecoder();
        ASSERT_NE(decoder, nullptr);
        AACReferenceDecoder reference("aac");
        AACReferenceDecoder referenceCore("aac");
        ASSERT_TRUE(reference.valid() && referenceCore.valid());
        std::vector<SBRDoubleModel> onOurCore(c.channels), onReferenceCore(c.channels), onRoundedCore(c.channels);
        SNR oursAgainstModel, oursAgainstReference, modelAgainstReference, roundedAgainstReference;
        std::vector<int16_t> pcm(2048 * 6);
        for (size_t f = 0; f < packets.size(); f++) {
            const uint8_t* input = packets[f].data();
            int left = static_cast<int>(packets[f].size());
            ASSERT_EQ(AACDecode(decoder, &input, &left, pcm.data()), 0);
            const std::vector<float> he = reference.decode(packets[f]);
            const std::vector<float> core = referenceCore.decode(corePackets[f]);
            const SBRWorkState& state = *decoder->psInfoSBR;
            for (int ch = 0; ch < c.channels; ch++) {
                const bool withBands = state.header[ch].count > 0;
                std::vector<double> ourCore(1024);
                for (size_t i = 0; i < ourCore.size(); i++)
                    ourCore[i] = std::ldexp(decoder->rawSampleBuf[ch][i], -decoder->rawSampleFBits);
                const std::vector<double> model = onOurCore[ch].decodeFrame(ourCore.data(), state, ch, withBands);
                ASSERT_EQ(core.size(), 1024u * static_cast<size_t>(referenceCore.channels()));
                const std::vector<double> exact = roundedCore(core, referenceCore.channels(), ch, -1);
                const std::vector<double> rounded = roundedCore(core, referenceCore.channels(), ch, 3);
                const std::vector<double> onReference =
                    onReferenceCore[ch].decodeFrame(exact.data(), state, ch, withBands);
                const std::vector<double> onRounded = onRoundedCore[ch].decodeFrame(rounded.data(), state, ch, withBands);
                ASSERT_EQ(he.size(), 2048u * static_cast<size_t>(reference.channels()));
                for (size_t i = 0; i < 2048; i++) {
                    const double ours = pcm[i * static_cast<size_t>(c.channels) + static_cast<size_t>(ch)];
                    const double theirs =
                        std::clamp<double>(he[i * static_cast<size_t>(reference.channels()) + ch], -32768.0, 32767.0);
                    oursAgainstModel.add(std::clamp(model[i], -32768.0, 32767.0), ours);
                    oursAgainstReference.add(theirs, ours);
                    modelAgainstReference.add(theirs, std::clamp(onReference[i], -32768.0, 32767.0));
                    roundedAgainstReference.add(theirs, std::clamp(onRounded[i], -32768.0, 32767.0));
                }
            }
        }
        AACFreeDecoder(decoder);
        std::printf("%s: ours against the model %.1f dB; against FFmpeg: ours %.1f dB, the model on FFmpeg's core "
                    "%.1f dB, on that core at 3 fraction bits %.1f dB\n",
                    c.name, oursAgainstModel.decibels(), oursAgainstReference.decibels(),
                    modelAgainstReference.decibels(), roundedAgainstReference.decibels());
        EXPECT_GE(oursAgainstModel.decibels(), c.minimumOurs);
        EXPECT_GE(modelAgainstReference.decibels(), c.minimumModel);
    }
}

}  // namespace
