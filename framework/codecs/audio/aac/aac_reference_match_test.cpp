// End to end: streams made by the ffmpeg command line decode through the public entry points to what
// FFmpeg's own decoder gives for the same packets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

struct ReferenceMatchCase {
    AACStreamFixture fixture;
    const char* name;
    std::vector<int> order;  // reference channel of each of our channels
    bool fullScale = true;   // a quiet signal's SNR is bounded by the rounding to 16 bits
};

const std::vector<int> kStereoOrder = {0, 1};
// Our 5.1 comes in element order C, L, R, Ls, Rs, LFE; FFmpeg's is L, R, C, LFE, Ls, Rs.
const std::vector<int> kSurroundOrder = {2, 0, 1, 4, 5, 3};

std::vector<std::vector<float>> referenceFrames(const std::vector<std::vector<uint8_t>>& packets,
                                                const std::vector<uint8_t>& extradata = {})
{
    AACReferenceDecoder reference("aac", extradata);
    EXPECT_TRUE(reference.valid());
    std::vector<std::vector<float>> frames;
    for (const auto& packet : packets)
        frames.push_back(reference.decode(packet));
    return frames;
}

void expectWithinReferenceAccuracy(const AACMatchFigures& figures, bool fullScale)
{
    EXPECT_GT(figures.samples, 0u);
    if (fullScale) {
        EXPECT_GE(figures.snrDecibels, 70.0);
    }
    EXPECT_LT(figures.rmsDifference, 2.0);
    EXPECT_LE(figures.maxDifference, 16.0);
}

TEST(AACReferenceMatch, ADTSStreamsMatchTheReferenceDecoder)
{
    const ReferenceMatchCase cases[] = {
        {AACStreamFixture::Stereo44, "stereo 44.1 kHz", kStereoOrder},
        {AACStreamFixture::Stereo44Quiet, "stereo at -30 dBFS", kStereoOrder, false},
        {AACStreamFixture::Mono8, "mono 8 kHz", {0}},
        {AACStreamFixture::Mono22, "mono 22.05 kHz", {0}},
        {AACStreamFixture::Surround48, "5.1 at 48 kHz", kSurroundOrder},
        {AACStreamFixture::Stereo96, "stereo 96 kHz", kStereoOrder},
        {AACStreamFixture::Stereo44PCE, "configuration 0 with a program config", kStereoOrder},
        {AACStreamFixture::Stereo44MPEG2, "MPEG-2 profile", kStereoOrder},
    };
    for (const ReferenceMatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = readAACTestFile(aacStreamFixturePath(c.fixture));
        const std::vector<std::vector<uint8_t>> packets = splitADTSFrames(bytes);
        ASSERT_FALSE(packets.empty());
        const AACDecodedStream ours = decodeAACBytes(bytes);
        EXPECT_EQ(ours.error, 0);
        EXPECT_EQ(ours.frames.size(), packets.size());
        EXPECT_EQ(ours.info.nChans, static_cast<int>(c.order.size()));
        const AACMatchFigures figures =
            compareWithReference(ours.frames, referenceFrames(packets), static_cast<int>(c.order.size()), c.order);
        expectWithinReferenceAccuracy(figures, c.fullScale);
    }
}

// Noise bands differ by design: the frames' energies agree, and frames without noise bands match.
TEST(AACReferenceMatch, NoiseSubstitutionKeepsTheFrameEnergies)
{
    const std::vector<uint8_t> bytes = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo44Noise));
    const std::vector<std::vector<uint8_t>> packets = splitADTSFrames(bytes);
    const std::vector<std::vector<float>> reference = referenceFrames(packets);
    AACDecoderInstance* decoder = AACInitDecoder();
    const uint8_t* input = bytes.data();
    int left = static_cast<int>(bytes.size());
    std::vector<int16_t> pcm(2 * 1024);
    std::vector<std::vector<int16_t>> plainFrames;
    std::vector<std::vector<float>> plainReference;
    int noiseFrames = 0;
    bool previousHadNoise = false;
    for (size_t f = 0; f < packets.size(); f++) {
        ASSERT_EQ(AACDecode(decoder, &input, &left, pcm.data()), 0);
        AACFrameInfo info;
        AACGetLastFrameInfo(decoder, &info);
        double ours = 0.0;
        double theirs = 0.0;
        for (size_t i = 0; i < pcm.size(); i++) {
            ours += static_cast<double>(pcm[i]) * pcm[i];
            theirs += static_cast<double>(reference[f][i]) * reference[f][i];
        }
        // The first frame holds only the fading-in half of its windows.
        if (f > 0 && theirs > 1e6) {
            EXPECT_NEAR(10.0 * std::log10(ours / theirs), 0.0, 0.5) << "frame " << f;
        }
        // A frame shares half its samples with the one before, so both must be free of noise bands.
        if (!info.pnsUsed && !previousHadNoise) {
            plainFrames.push_back(pcm);
            plainReference.push_back(reference[f]);
        }
        noiseFrames += info.pnsUsed;
        previousHadNoise = info.pnsUsed;
    }
    AACFreeDecoder(decoder);
    EXPECT_GT(noiseFrames, 0);
    ASSERT_FALSE(plainFrames.empty());
    EXPECT_GE(compareWithReference(plainFrames, plainReference, 2, kStereoOrder).snrDecibels, 70.0);
}

// Raw data blocks of an MPEG-4 audio file decode as the reference decodes them, and as the same blocks
// copied into ADTS.
TEST(AACReferenceMatch, RawBlocksOfAnM4AMatchTheirADTSCopy)
{
    const AACContainerPackets track = readAACContainerPackets(aacStreamFixturePath(AACStreamFixture::Stereo44M4A));
    ASSERT_FALSE(track.packets.empty());
    EXPECT_EQ(track.sampleRate, 44100);
    EXPECT_EQ(track.channels, 2);
    const AACDecodedStream raw = decodeAACRawBlocks(track.packets, track.channels, track.sampleRate);
    EXPECT_EQ(raw.error, 0);
    ASSERT_EQ(raw.frames.size(), track.packets.size());
    expectWithinReferenceAccuracy(
        compareWithReference(raw.frames, referenceFrames(track.packets, track.extradata), 2, kStereoOrder), true);

    const AACDecodedStream adts =
        decodeAACBytes(readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo44M4AAsADTS)));
    EXPECT_EQ(adts.error, 0);
    EXPECT_EQ(adts.frames, raw.frames);
}

TEST(AACReferenceMatch, MainProfileIsRefused)
{
    const AACDecodedStream main = decodeAACBytes(readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo44Main)));
    EXPECT_EQ(main.error, AACErrBadADTSHeader);
    EXPECT_TRUE(main.frames.empty());
}

}  // namespace
