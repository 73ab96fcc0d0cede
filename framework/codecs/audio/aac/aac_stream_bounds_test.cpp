// Crafted channel streams past the decoder's arrays are refused before anything is stored or read past
// an array, and the decoder allocates nothing while decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include <malloc.h>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_state.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"
#include "tests/support/counting_new.h"

namespace {

// A mono 44.1 kHz frame: a single channel element (its syntax written by `channel`) and END.
std::vector<uint8_t> boundsFrame(const std::function<void(AACTestBitWriter&)>& channel, int channelConfiguration = 1)
{
    AACTestBitWriter writer;
    channel(writer);
    // END is element id 7 in 3 bits.
    writer.put(7, 3);
    writer.alignToByte();
    // Zero bytes behind END leave the parser bits to read, since several cases break off in the
    // middle of an element.
    for (int i = 0; i < 8; i++)
        writer.put(0, 8);
    return withADTSHeader(writer.bytes(), 4, channelConfiguration);
}

// Element id, tag, global gain and a long window of `bands` coded bands.
void longChannelHead(AACTestBitWriter& w, int bands)
{
    w.put(0, 3);
    w.put(0, 4);
    w.put(100, 8);
    // Four zero bits cover the reserved bit, the two-bit window sequence (long) and the window
    // shape. The band count follows in 6 bits, then the prediction flag.
    w.put(0, 4);
    w.put(static_cast<uint32_t>(bands), 6);
    w.put(0, 1);
}

// One section of codebook 1 over one band, its scale factor, and the flags up to the spectral data.
void oneBandSection(AACTestBitWriter& w)
{
    // Codebook in 4 bits, section length in 5, then the one-bit scale factor code for a difference
    // of 0. The caller goes on with the pulse flag.
    w.put(1, 4);
    w.put(1, 5);
    w.put(0, 1);
}

// With no coded bands there are no sections or scale factors, so the three zero flags for pulse,
// noise shaping and gain control come straight after the head.
void silentSingleChannel(AACTestBitWriter& w)
{
    longChannelHead(w, 0);
    w.put(0, 3);
}

// Each case runs on a new decoder and must return its own error with the input pointer and byte
// count unmoved.
TEST(AACStreamBounds, OutOfRangeChannelStreamsAreRefused)
{
    struct BoundCase {
        const char* name;
        std::function<void(AACTestBitWriter&)> channel;
        int expected;
    };
    const BoundCase cases[] = {
        {"long max band past the rate's 49 bands", [](AACTestBitWriter& w) { longChannelHead(w, 50); },
         AACErrSyntaxElement},
        {"short max band past the rate's 14 bands",
         [](AACTestBitWriter& w) {
             w.put(0, 3);
             w.put(0, 4);
             w.put(100, 8);
             w.put(0, 1);
             // Eight short windows change the layout: the band count takes 4 bits and is followed
             // by 7 grouping bits, with no prediction flag. 15 is the first count past the 14
             // bands.
             w.put(AACEightShort, 2);
             w.put(0, 1);
             w.put(15, 4);
             w.put(0, 7);
         },
         AACErrSyntaxElement},
        {"sections past the max band",
         [](AACTestBitWriter& w) {
             longChannelHead(w, 2);
             w.put(1, 4);
             // One section of length 3 where only 2 bands are coded.
             w.put(3, 5);
         },
         AACErrSyntaxElement},
        {"pulse start band past the bands",
         [](AACTestBitWriter& w) {
             longChannelHead(w, 1);
             oneBandSection(w);
             w.put(1, 1);
             // The pulse count is stored less one, so 0 means one pulse. The bands are 0 to 48,
             // which makes 49 the first start band out of range.
             w.put(0, 2);
             w.put(49, 6);
             w.put(0, 9);
         },
         AACErrSyntaxElement},
        {"pulse offsets past 1024",
         [](AACTestBitWriter& w) {
             longChannelHead(w, 1);
             oneBandSection(w);
             w.put(1, 1);
             w.put(3, 2);
             w.put(48, 6);  // from coefficient 928
             // Offsets add up from the start of the band: 928 + 31 = 959, then 990, 1021 and 1052,
             // so only the fourth pulse lands past 1023.
             for (int i = 0; i < 4; i++) {
                 w.put(31, 5);
                 w.put(1, 4);
             }
         },
         AACErrSyntaxElement},
        {"noise shaping orders past 60 coefficients",
         [](AACTestBitWriter& w) {
             longChannelHead(w, 1);
             oneBandSection(w);
             w.put(0, 1);
             w.put(1, 1);
             w.put(3, 2);  // three filters of order 31
             w.put(1, 1);
             // Each filter has a length, an order, two flag bits and 31 four-bit coefficients. Two
             // filters already need 62 places, and the three need 93.
             for (int f = 0; f < 3; f++) {
                 w.put(10, 6);
                 w.put(31, 5);
                 w.put(0, 2);
                 for (int i = 0; i < 31; i++)
                     w.put(1, 4);
             }
         },
         AACErrSyntaxElement},
        {"a coupling channel element", [](AACTestBitWriter& w) { w.put(2, 3); }, AACErrSyntaxElement},
        {"two single channels in a mono stream",
         [](AACTestBitWriter& w) {
             silentSingleChannel(w);
             silentSingleChannel(w);
         },
         AACErrTooManyChannels},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = boundsFrame(c.channel);
        AACDecoderInstance* decoder = AACInitDecoder();
        const uint8_t* input = frame.data();
        int left = static_cast<int>(frame.size());
        std::vector<int16_t> pcm(2048);
        EXPECT_EQ(AACDecode(decoder, &input, &left, pcm.data()), c.expected);
        // A refused frame is not consumed, so the caller still holds all of it.
        EXPECT_EQ(input, frame.data());
        EXPECT_EQ(left, static_cast<int>(frame.size()));
        AACFreeDecoder(decoder);
    }
}

// Configuration 0 leaves the channel count to the elements. The first frame settles it at one, so
// the second, with two single channel elements, must fail after one decoded frame.
TEST(AACStreamBounds, CountedChannelsBoundLaterFrames)
{
    const auto silentSingle = silentSingleChannel;
    const auto silentPair = [](AACTestBitWriter& w) {
        silentSingleChannel(w);
        silentSingleChannel(w);
    };
    std::vector<uint8_t> stream = boundsFrame(silentSingle, 0);
    const std::vector<uint8_t> wider = boundsFrame(silentPair, 0);
    stream.insert(stream.end(), wider.begin(), wider.end());
    const AACDecodedStream decoded = decodeAACBytes(stream);
    EXPECT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.info.nChans, 1);
    EXPECT_EQ(decoded.error, AACErrTooManyChannels);
}

}  // namespace

namespace {

TEST(AACStreamBounds, DecodingAllocatesNothing)
{
    const std::vector<uint8_t> bytes = readAACTestFile(aacStreamFixturePath(AACStreamFixture::Surround48));
    AACDecoderInstance* decoder = AACInitDecoder();
    // Room for six channels of 2048 samples, taken before the heap is measured so that it does not
    // count.
    std::vector<int16_t> pcm(6 * 2048);
    const uint8_t* input = bytes.data();
    int left = static_cast<int>(bytes.size());
    int frames = 0;
    // Bytes in use by malloc. A block taken and given back within the loop would not show in this
    // figure, which is why allocations are counted as well.
    const size_t heapBefore = mallinfo2().uordblks;
    long allocations = 0;
    {
        // The inner scope closes the window before the expectations run, so their own allocations
        // stay out of the count.
        counting_new::Window window;
        while (left > 0 && AACDecode(decoder, &input, &left, pcm.data()) == 0)
            frames++;
        allocations = window.Count();
    }
    // Compared before the decoder is freed, since freeing it would change the figure.
    EXPECT_EQ(mallinfo2().uordblks, heapBefore);
    AACFreeDecoder(decoder);
    // The loop also ends on a decode error, so the frame count and the empty input prove that the
    // whole stream was really decoded.
    EXPECT_GT(frames, 80);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(allocations, 0);
}

}  // namespace
