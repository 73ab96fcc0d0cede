// End to end: streams made by the ffmpeg command line decode through the public entry points to what
// FFmpeg's own decoder gives for the same packets.
#include <gtest/gtest.h>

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
    if (fullScale)
        EXPECT_GE(figures.snrDecibels, 70.0);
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

}  // namespace
