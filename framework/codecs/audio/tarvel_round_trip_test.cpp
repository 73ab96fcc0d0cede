// Streams made by the test encoder come back through the TARV entries as the encoder's own
// reconstruction, one flavour per decoder shim; tones keep their frequency and level, and in
// 5.1 every channel's tone arrives at its speaker's slot.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "framework/codecs/audio/codec.h"
#include "tests/support/tarvel_encoder.h"

namespace {

struct Decoded {
    std::vector<int16_t> pcm;
    QZRESULT result = QZR_OK;
};

// Decodes the frames through the codec table's "tarv" row, one frame per call.
Decoded DecodeFrames(uint16_t flavor, const TarvelEncoder& encoder, const std::vector<TarvelBytes>& frames)
{
    Decoded out;
    CCodec codec("tarv", nullptr, 0);
    EXPECT_EQ(codec.InitCodec(0), QZR_OK);
    const TarvelBytes opaque = TarvelFlavorOpaque(flavor);
    ewdecoder_init_params params;
    params.sampleRate = encoder.SampleRate();
    params.channels = encoder.Channels();
    params.frameSize = encoder.FrameBytes();
    params.opaqueData = opaque.data();
    params.opaqueDataLength = uint32_t(opaque.size());
    out.result = codec.InitDecoder(&params, 0);
    if (QZ_FAILED(out.result))
        return out;
    EXPECT_EQ(codec.SetFlavor(flavor), QZR_OK);
    std::vector<uint8_t> block(encoder.Samples() * encoder.Channels() * 2);
    for (const TarvelBytes& frame : frames) {
        uint32_t bytes = 0;
        out.result = codec.Decode(frame.data(), uint32_t(frame.size()), block.data(), uint32_t(block.size()), &bytes, 1);
        if (QZ_FAILED(out.result))
            return out;
        const auto* samples = reinterpret_cast<const int16_t*>(block.data());
        out.pcm.insert(out.pcm.end(), samples, samples + bytes / 2);
    }
    return out;
}

// Level (dB of full scale) and strongest frequency of one channel, by a plain DFT scan.
double ToneLevel(const std::vector<int16_t>& pcm, int channels, int ch, double frequency, uint32_t rate, size_t from)
{
    double re = 0, im = 0;
    size_t n = 0;
    for (size_t i = from; i * channels + ch < pcm.size(); ++i, ++n) {
        const double a = 2 * std::numbers::pi * frequency * double(i) / rate;
        re += pcm[i * channels + ch] * std::cos(a);
        im += pcm[i * channels + ch] * std::sin(a);
    }
    return 20 * std::log10(2 * std::hypot(re, im) / double(n) / 32768.0);
}

struct RoundTrip {
    const char* name;
    uint16_t flavor;
    std::vector<double> tones;
};

class TarvelRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TarvelRoundTripTest, DecodedPcmIsTheEncodersReconstruction)
{
    const RoundTrip& c = GetParam();
    TarvelEncoder encoder(c.flavor);
    const size_t length = encoder.Samples() * 12 + 100;
    const double amplitude = 0.25 * 32768;
    const std::vector<double> input = TarvelSines(encoder.SampleRate(), encoder.Channels(), length, c.tones, amplitude);
    const std::vector<TarvelBytes> frames = encoder.Encode(input);
    const Decoded decoded = DecodeFrames(c.flavor, encoder, frames);
    ASSERT_EQ(decoded.result, QZR_OK);
    const std::vector<double>& expected = encoder.Reconstruction();
    ASSERT_GE(decoded.pcm.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int want = int(std::lround(std::clamp(expected[i], -32768.0, 32767.0)));
        worst = std::max(worst, std::abs(want - decoded.pcm[i]));
    }
    EXPECT_LE(worst, 2);

    // Each channel's own tone returns at its level, away from the start; another channel's tone
    // leaks in only through intensity coupling, no louder than its smallest scale (-17.7 dB).
    const int channels = encoder.Channels();
    const size_t from = encoder.Samples() * 2;
    for (int ch = 0; ch < channels; ++ch) {
        const double f = c.tones[std::min<size_t>(ch, c.tones.size() - 1)];
        const double level = ToneLevel(decoded.pcm, channels, ch, f, encoder.SampleRate(), from);
        EXPECT_NEAR(level, 20 * std::log10(0.25), 1.0) << "channel " << ch;
        for (size_t other = 0; other < c.tones.size() && c.tones.size() > 1; ++other) {
            if (other != size_t(ch)) {
                EXPECT_LT(ToneLevel(decoded.pcm, channels, ch, c.tones[other], encoder.SampleRate(), from), level - 15)
                    << "channel " << ch << " hears tone " << other;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shims, TarvelRoundTripTest,
                         ::testing::Values(RoundTrip{"OldMono", 5, {1000}}, RoundTrip{"OldTwoChannel", 12, {700, 2100}},
                                           RoundTrip{"JointStereoWithCoupling", 25, {600, 5000}},
                                           RoundTrip{"FiveOneOfFourUnits", 31, {440, 880, 1320, 60, 1760, 2640}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
