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
    double minimumSNR;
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

// The payload's tools in turn: coupling, time-direction coding, variable grids, linear and 12-band
// scales, limiter settings, smoothing, band-wise energies, inverse filtering, CRC extension type.
// kx moves every fourth frame; a leading border of 2 leaves slots before the first envelope.
SBRPayloadOptions kxChangingPayload(int frame)
{
    SBRPayloadOptions o;
    o.startFreq = (frame / 4) % 2 ? 8 : 6;
    o.frameClass = 3;
    o.leadingBorder = 2;
    o.trailingBorder = 2;
    return o;
}

SBRPayloadOptions coupledPayload(int)
{
    SBRPayloadOptions o;
    o.coupling = true;
    o.balance = 9;
    return o;
}

SBRPayloadOptions timeCodedPayload(int frame)
{
    SBRPayloadOptions o;
    o.envelopesLog2 = 2;
    o.timeDeltas = true;
    o.ampRes = frame & 1;
    o.extensionType = 14;
    return o;
}

SBRPayloadOptions variableGridPayload(int frame)
{
    SBRPayloadOptions o;
    // Frames alternate: VARVAR ending 2 slots past the frame, then VARFIX starting there.
    if (frame % 2 == 0) {
        o.frameClass = 3;
        o.trailingBorder = 1;
        o.relativeLeading = {4};
        o.relativeTrailing = {6};
        o.pointer = 2;
    } else {
        o.frameClass = 2;
        o.leadingBorder = 1;
        o.relativeLeading = {6, 4};
        o.pointer = 2;
    }
    o.freqRes = frame % 3 == 0 ? 0 : 1;
    return o;
}

SBRPayloadOptions linearScale(int)
{
    SBRPayloadOptions o;
    o.headerExtra1 = true;
    o.freqScale = 0;
    return o;
}
SBRPayloadOptions twelveBands(int)
{
    SBRPayloadOptions o;
    o.headerExtra1 = true;
    o.freqScale = 1;
    o.alterScale = 0;
    o.noiseBands = 3;
    return o;
}
SBRPayloadOptions limiterVariants(int frame)
{
    SBRPayloadOptions o;
    o.headerExtra2 = true;
    o.limiterBands = frame % 4;
    o.limiterGains = frame % 3;
    return o;
}
SBRPayloadOptions bandEnergies(int)
{
    SBRPayloadOptions o;
    o.headerExtra2 = true;
    o.interpFreq = 0;
    return o;
}
SBRPayloadOptions smoothing(int)
{
    SBRPayloadOptions o;
    o.headerExtra2 = true;
    o.smoothMode = 0;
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
AACMatchFigures compareFrames(const std::vector<std::vector<int16_t>>& ours,
                              const std::vector<std::vector<float>>& reference,
                              int channels, int referenceChannels, const std::vector<int>& order)
{
    AACMatchFigures figures;
    double signal = 0.0;
    double noise = 0.0;
    for (size_t f = 0; f < ours.size() && f < reference.size(); f++) {
        const size_t samples = ours[f].size() / static_cast<size_t>(channels);
        if (reference[f].size() != samples * referenceChannels)
            continue;
        for (size_t i = 0; i < samples; i++) {
            for (int c = 0; c < channels; c++) {
                // our output is 16-bit: the reference is compared clipped likewise
                const double ref =
                    std::clamp<double>(reference[f][i * referenceChannels + order[c]], -32768.0, 32767.0);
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
        {AACStreamFixture::Stereo24, "stereo 24 kHz, no header: upsampled", 2, 24000, noHeader, 80.0},
        {AACStreamFixture::Stereo24, "stereo 24 kHz, silent high band", 2, 24000, silentHigh, 80.0},
        {AACStreamFixture::Stereo24, "stereo 24 kHz to 48 kHz", 2, 24000, plainPayload, 50.0},
        {AACStreamFixture::Mono22, "mono 22.05 kHz to 44.1 kHz", 1, 22050, plainPayload, 50.0},
        {AACStreamFixture::Stereo48, "stereo 48 kHz to 96 kHz", 2, 48000, highRatePayload, 50.0},
        {AACStreamFixture::Surround48, "5.1 at 48 kHz with its LFE upsampled", 6, 48000, highRatePayload, 50.0},
        {AACStreamFixture::Stereo24, "coupled stereo", 2, 24000, coupledPayload, 50.0},
        {AACStreamFixture::Stereo24, "start frequency changing between frames", 2, 24000, kxChangingPayload, 50.0},
        {AACStreamFixture::Stereo24, "four envelopes coded in time, 1.5 and 3 dB, CRC type", 2, 24000, timeCodedPayload,
         50.0},
        {AACStreamFixture::Stereo24, "variable grids across frames", 2, 24000, variableGridPayload, 50.0},
        {AACStreamFixture::Mono22, "limiter bands and gains changing", 1, 22050, limiterVariants, 50.0},
        {AACStreamFixture::Mono22, "12 bands an octave", 1, 22050, twelveBands, 50.0},
        {AACStreamFixture::Mono22, "energies per band", 1, 22050, bandEnergies, 50.0},
        {AACStreamFixture::Mono22, "smoothing", 1, 22050, smoothing, 50.0},
        {AACStreamFixture::Mono22, "linear bands", 1, 22050, linearScale, 45.0},
        {AACStreamFixture::Stereo24, "inverse filtering", 2, 24000, inverseFilteringPayload, 50.0},
        // Tones alone. Where a source subband holds little but the core's rounding (a lone chirp), the
        // high band's gains magnify the core's last bits: these rows measure the core as much as SBR.
        {AACStreamFixture::Chirp22, "chirp 100 Hz to 4 kHz", 1, 22050, plainPayload, 39.0},
        {AACStreamFixture::Chirp22, "chirp with inverse filtering", 1, 22050, inverseFilteringPayload, 27.0},
        {AACStreamFixture::Tones16, "tones at a 16 kHz core", 1, 16000, plainPayload, 74.0},
        {AACStreamFixture::Vibrato24, "tones with vibrato", 2, 24000, plainPayload, 86.0},
        {AACStreamFixture::Pink22, "pink noise", 1, 22050, plainPayload, 75.0},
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
        // Ours come in element order C, L, R, Ls, Rs, LFE; FFmpeg's in L, R, C, LFE, Ls, Rs.
        std::vector<int> order = {0, 1, 2, 3, 4, 5};
        if (c.channels == 6)
            order = {2, 0, 1, 4, 5, 3};
        const AACMatchFigures figures = compareFrames(ours.frames, reference, c.channels, probe.channels(), order);
        std::printf("%s: SNR %.1f dB, rms %.2f, max %.0f over %zu samples\n", c.name, figures.snrDecibels,
                    figures.rmsDifference, figures.maxDifference, figures.samples);
        EXPECT_GE(figures.snrDecibels, c.minimumSNR);
    }
}

}  // namespace

namespace {

// Energy of one channel's frame between two DFT bins of 2048 points.
double rangeEnergy(const std::vector<float>& frame, int stride, int channel, int firstBin, int lastBin)
{
    double energy = 0.0;
    for (int bin = firstBin; bin < lastBin; bin++) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < 2048; n++) {
            const double w = -2.0 * 3.14159265358979323846 * bin * n / 2048.0;
            re += frame[static_cast<size_t>(n * stride + channel)] * std::cos(w);
            im += frame[static_cast<size_t>(n * stride + channel)] * std::sin(w);
        }
        energy += re * re + im * im;
    }
    return energy;
}

TEST(AACSBRReference, NoiseAndSinusoidsGiveTheReferenceEnergyInTheSBRRange)
{
    const std::vector<uint8_t> lc = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo24));
    const std::vector<uint8_t> stream = spliceSBRStream(lc, 2, 24000, noiseAndSinusoidsPayload);
    ASSERT_FALSE(stream.empty());
    const AACDecodedStream ours = decodeAACBytes(stream);
    ASSERT_EQ(ours.error, 0);
    const std::vector<std::vector<float>> reference = referenceFrames(stream);
    ASSERT_EQ(reference.size(), ours.frames.size());
    // Start 5 and stop 9 at 48 kHz: subbands 13 to 45, 16 bins of 2048 each.
    const int firstBin = 13 * 16 + 8;
    const int lastBin = 45 * 16 - 8;
    double worst = 0.0;
    for (size_t f = 2; f + 1 < ours.frames.size(); f += 3) {
        for (int ch = 0; ch < 2; ch++) {
            const std::vector<float> mine(ours.frames[f].begin(), ours.frames[f].end());
            const double a = rangeEnergy(mine, 2, ch, firstBin, lastBin);
            const double b = rangeEnergy(reference[f], 2, ch, firstBin, lastBin);
            ASSERT_GT(b, 0.0);
            worst = std::max(worst, std::fabs(10.0 * std::log10(a / b)));
        }
    }
    std::printf("noise and sinusoids: worst energy difference %.2f dB\n", worst);
    EXPECT_LT(worst, 0.5);
}

}  // namespace
