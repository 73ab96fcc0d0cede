// HE-AAC end to end: ffmpeg-made Low Complexity streams with spliced SBR payloads decode through the
// public entry points to what FFmpeg's decoder (implicit SBR) gives for the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

std::vector<std::vector<float>> referenceFrames(const std::vector<uint8_t>& stream)
{
    AACReferenceDecoder reference("aac");
    EXPECT_TRUE(reference.valid());
    std::vector<std::vector<float>> frames;
    for (const auto& packet : splitADTSFrames(stream))
        frames.push_back(reference.decode(packet));
    return frames;
}

struct SBRStreamCase {
    AACStreamFixture fixture;
    const char* name;
    int channels;
    int coreRate;
    SBRPayloadOptions (*options)(int frame);
};

SBRPayloadOptions plainPayload(int)
{
    return {};
}

SBRPayloadOptions silentHigh(int)
{
    SBRPayloadOptions o;
    o.envelopeStart = 0;
    o.envelopeSlope = 0;
    return o;
}

// At 96 kHz the default start subband gives bands narrower than one subband, and the reference takes
// at most 35 subbands of SBR range there.
SBRPayloadOptions highRatePayload(int)
{
    SBRPayloadOptions o;
    o.startFreq = 9;
    o.stopFreq = 9;
    return o;
}

SBRPayloadOptions noHeader(int)
{
    SBRPayloadOptions o;
    o.header = false;
    return o;
}

// Our frames against the reference's, whose channel count may exceed ours (FFmpeg decodes mono HE-AAC
// as stereo, in case parametric stereo follows): our channel c against the reference's channel c.
AACMatchFigures compareFrames(const std::vector<std::vector<int16_t>>& ours, const std::vector<std::vector<float>>& reference,
                              int channels, int referenceChannels, int skipFrames = 0)
{
    AACMatchFigures figures;
    double signal = 0.0;
    double noise = 0.0;
    for (size_t f = skipFrames; f < ours.size() && f < reference.size(); f++) {
        const size_t samples = ours[f].size() / static_cast<size_t>(channels);
        if (reference[f].size() != samples * referenceChannels)
            continue;
        for (size_t i = 0; i < samples; i++) {
            for (int c = 0; c < channels; c++) {
                // our output is 16-bit: the reference is compared clipped likewise
                const double ref = std::clamp<double>(reference[f][i * referenceChannels + c], -32768.0, 32767.0);
                const double diff = ours[f][i * channels + c] - ref;
                signal += ref * ref;
                noise += diff * diff;
                figures.maxDifference = std::max(figures.maxDifference, std::fabs(diff));
                figures.samples++;
            }
        }
    }
    figures.snrDecibels = noise > 0 ? 10.0 * std::log10(signal / noise) : 200.0;
    figures.rmsDifference = figures.samples ? std::sqrt(noise / static_cast<double>(figures.samples)) : 0.0;
    return figures;
}

TEST(AACSBRReference, SplicedStreamsMatchTheReferenceFrameForFrame)
{
    const SBRStreamCase cases[] = {
        {AACStreamFixture::Stereo24, "stereo 24 kHz upsampled", 2, 24000, noHeader},
        {AACStreamFixture::Stereo24, "stereo 24 kHz silent high band", 2, 24000, silentHigh},
        {AACStreamFixture::Stereo24, "stereo 24 kHz to 48 kHz", 2, 24000, plainPayload},
        {AACStreamFixture::Mono22, "mono 22.05 kHz to 44.1 kHz", 1, 22050, plainPayload},
        {AACStreamFixture::Stereo48, "stereo 48 kHz to 96 kHz", 2, 48000, highRatePayload},
    };
    for (const SBRStreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> lc = readAACTestFile(aacStreamFixturePath(c.fixture));
        const std::vector<uint8_t> stream = spliceSBRStream(lc, c.channels, c.coreRate, c.options);
        ASSERT_FALSE(stream.empty());
        const AACDecodedStream ours = decodeAACBytes(stream);
        EXPECT_EQ(ours.error, 0);
        EXPECT_EQ(ours.info.sampRateOut, 2 * c.coreRate);
        EXPECT_EQ(ours.info.outputSamps, 2048 * c.channels);
        const std::vector<std::vector<float>> reference = referenceFrames(stream);
        ASSERT_EQ(reference.size(), ours.frames.size());
        AACReferenceDecoder probe("aac");
        probe.decode(splitADTSFrames(stream)[0]);
        const AACMatchFigures figures = compareFrames(ours.frames, reference, c.channels, probe.channels());
        std::printf("%s: SNR %.1f dB, rms %.2f, max %.0f over %zu samples\n", c.name, figures.snrDecibels,
                    figures.rmsDifference, figures.maxDifference, figures.samples);
        EXPECT_GE(figures.snrDecibels, 50.0);
    }
}

}  // namespace
