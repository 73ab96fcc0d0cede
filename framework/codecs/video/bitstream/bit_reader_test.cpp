/*
 * Drives the bit reader over short streams whose right answers are known, first through BitCursor
 * itself and then through CVistrelBs fed by VistrelBitWriter. Most cases check the value returned
 * and also the position left behind, because a wrong position would shift each later field. The
 * last case needs no stream: it checks bit widths and macroblock dimensions derived from picture
 * sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/codecs/video/bitstream/bit_cursor.h"
#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "tests/support/vistrel/vistrel_bit_writer.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelBitWriter;

// Keeps the written bytes next to the reader, which holds only a pointer into them; the vector
// must neither grow nor go away while the reader is in use.
struct BitReaderRig {
    std::vector<uint8_t> bytes;
    int status = 0;
    CVistrelBs reader{19, status};

    explicit BitReaderRig(const VistrelBitWriter& writer) : bytes(writer.bytes()) { reader.Reset(bytes.data(), uint32_t(bytes.size())); }
};

// The 32-bit window at every position of a short buffer, through the word read inside it and
// the byte reads near and past its end, against the bits one by one.
TEST(VistrelBitReaderTest, WindowsAtEveryPositionUpToAndPastTheEnd)
{
    // Twelve bytes exercise both paths of peek32: positions 0 to 39 start in bytes 0 to 4 and load
    // eight bytes at once, while from position 40 on the bytes are fetched one at a time.
    const std::vector<uint8_t> bytes = {0x9C, 0x3F, 0x00, 0xE1, 0x5A, 0xFF, 0x81, 0x26, 0x7B, 0xC4, 0x0D, 0xB3};
    const uint64_t bits = 8 * bytes.size();
    auto bitAt = [&](uint64_t k) { return k < bits ? (bytes[k / 8] >> (7 - k % 8)) & 1 : 0; };
    // Going eight positions past the last bit covers windows that lie wholly outside the buffer
    // and must be zero.
    for (uint64_t pos = 0; pos <= bits + 8; ++pos) {
        uint32_t expected = 0;
        for (uint64_t k = 0; k < 32; ++k) {
            expected = (expected << 1) | uint32_t(bitAt(pos + k));
        }
        const BitCursor cursor{bytes.data(), uint32_t(bytes.size()), pos};
        EXPECT_EQ(cursor.peek32(), expected) << "bit " << pos;
    }
}

TEST(VistrelBitReaderTest, FieldsAndCodeWords)
{
    VistrelBitWriter writer;
    // The fields add up to 64 bits, exactly eight bytes, so the writer adds no padding that could
    // hide a wrong position. The nine-bit word 0 1 0 0 0 0 0 0 1 carries data bits 1000, hence
    // info 8.
    writer.bits(0b1, 1).bits(0b010000001, 9).codeValue(24).bits(0xABCDE, 20).bits(0x1FFFFFF, 25);
    BitReaderRig rig(writer);
    // Starts at 99 so that the one-bit code word, which has no data bits, is seen to store 0.
    uint32_t info = 99;
    EXPECT_EQ(rig.reader.GetVLCBits(&info), 1u);
    EXPECT_EQ(info, 0u);
    EXPECT_EQ(rig.reader.GetVLCBits(&info), 9u);
    EXPECT_EQ(info, 8u);
    EXPECT_EQ(rig.reader.GetVLCBits(&info), 9u);
    EXPECT_EQ((1u << 4) + info, 24u);
    EXPECT_EQ(rig.reader.GetBits(0), 0u);
    // Neither the width 0 nor the width 26 may move the position, or the 20-bit field read next
    // would come out shifted.
    EXPECT_EQ(rig.reader.GetBits(26), 0u) << "above 25 reads nothing";
    EXPECT_EQ(rig.reader.GetBits(20), 0xABCDEu);
    EXPECT_EQ(rig.reader.GetBits(25), 0x1FFFFFFu);
    EXPECT_EQ(rig.reader.GetBsOffset(), 1u + 9 + 9 + 20 + 25);
    EXPECT_EQ(rig.reader.GetBits(24), 0u) << "zero bits past the end";
    EXPECT_GT(rig.reader.GetBsOffset(), uint64_t(rig.bytes.size()) * 8);
}

TEST(VistrelBitReaderTest, CodeWordsOfAtMost24DataBits)
{
    for (uint32_t dataBits : {23u, 24u, 25u}) {
        VistrelBitWriter writer;
        // Setting the first and last data bits exposes a bit lost at either end. With 24 data
        // bits, six byte windows take four each and one more read finds the terminating 1, giving
        // length 49; with 25 that read meets a 0 and the word is refused.
        writer.codeWord((1u << (dataBits - 1)) | 1, dataBits);
        BitReaderRig rig(writer);
        uint32_t info = 0;
        const uint32_t length = rig.reader.GetVLCBits(&info);
        if (dataBits <= 24) {
            EXPECT_EQ(length, 2 * dataBits + 1);
            EXPECT_EQ(info, (1u << (dataBits - 1)) | 1);
        } else {
            EXPECT_EQ(length, 0u) << "an over-long word is invalid";
        }
    }
    VistrelBitWriter nothing;
    BitReaderRig empty(nothing);
    uint32_t info = 0;
    EXPECT_EQ(empty.reader.GetVLCBits(&info), 0u) << "zero pairs past the end stop";
}

TEST(VistrelBitReaderTest, StartCodeSearches)
{
    // The search may shift seven times, so seven leading zeros still match and end at bit 24,
    // while eight fail and put the position back to 0.
    for (uint32_t zeros = 0; zeros <= 8; ++zeros) {
        VistrelBitWriter writer;
        writer.zeros(zeros).bits(1, 17).bits(0b101, 3);
        BitReaderRig rig(writer);
        const bool found = rig.reader.SearchBits_IgnoreOnly0(17, 1, 7);
        EXPECT_EQ(found, zeros <= 7) << zeros;
        EXPECT_EQ(rig.reader.GetBsOffset(), found ? zeros + 17 : 0);
    }
    VistrelBitWriter withOne;
    // The one bit reaches the top of the 17-bit window after two shifts and stops the zero-only
    // search. The plain search needs three shifts and ends at 3 + 17 = 20, which also relies on
    // the failed search having restored the position.
    withOne.bits(0b001, 3).bits(1, 17);
    BitReaderRig rig(withOne);
    EXPECT_FALSE(rig.reader.SearchBits_IgnoreOnly0(17, 1, 7)) << "a one bit may not be skipped";
    EXPECT_EQ(rig.reader.GetBsOffset(), 0u);
    EXPECT_TRUE(rig.reader.SearchBits(17, 1, 7)) << "the plain search skips any bit";
    EXPECT_EQ(rig.reader.GetBsOffset(), 20u);

    // With a count of 0 the search is a plain test of whether the next n bits are zero: they are
    // consumed if so and left unread if not.
    for (uint32_t n = 1; n <= 7; ++n) {
        VistrelBitWriter zeroFirst;
        zeroFirst.zeros(n).bits(0xFF, 8);
        BitReaderRig zeroRig(zeroFirst);
        EXPECT_TRUE(zeroRig.reader.SearchBits(n, 0, 0));
        EXPECT_EQ(zeroRig.reader.GetBsOffset(), n);
        VistrelBitWriter oneFirst;
        oneFirst.bits(1, 1).zeros(n);
        BitReaderRig oneRig(oneFirst);
        EXPECT_FALSE(oneRig.reader.SearchBits(n, 0, 0));
        EXPECT_EQ(oneRig.reader.GetBsOffset(), 0u);
    }
}

TEST(VistrelBitReaderTest, QuantiserChanges)
{
    // Two-bit codes give a change that depends on the previous quantiser, as 10 with code 10 gives
    // 9 but 11 with code 11 gives 13. The six-bit entry is a 0 followed by the new value itself,
    // 10110 = 22, whatever the previous one was.
    struct Case {
        uint32_t prev;
        uint32_t bits;
        uint32_t count;
        uint8_t expected;
    } cases[] = {
        {31, 0b11, 2, 26}, {1, 0b10, 2, 3}, {1, 0b11, 2, 2}, {0, 0b11, 2, 0}, {10, 0b10, 2, 9}, {11, 0b11, 2, 13},
        {28, 0b11, 2, 31}, {29, 0b11, 2, 31}, {30, 0b11, 2, 31}, {30, 0b10, 2, 27}, {2, 0b10, 2, 1},
        {7, 0b010110, 6, 22},
    };
    for (const Case& c : cases) {
        VistrelBitWriter writer;
        writer.bits(c.bits, c.count);
        BitReaderRig rig(writer);
        uint8_t q = 0;
        rig.reader.GetDQUANT(q, c.prev, 1);
        EXPECT_EQ(q, c.expected) << c.prev << " " << c.bits;
        EXPECT_EQ(rig.reader.GetBsOffset(), c.count);
    }
}

TEST(VistrelBitReaderTest, MacroblockNumberAndResamplingIndexWidths)
{
    // Counts come in pairs around each change of width. The width is not simply what the largest
    // number needs: 100 macroblocks would fit in 7 bits but take 9.
    struct Case {
        uint32_t count, bits;
    } cases[] = {{1, 6}, {48, 6}, {49, 7}, {99, 7}, {100, 9}, {396, 9}, {397, 11}, {1584, 11}, {1585, 13}, {6336, 13},
                 {6337, 14}, {9216, 14}};
    for (const Case& c : cases) {
        EXPECT_EQ(macroblockNumberBits(c.count), c.bits) << c.count;
    }
    // Indexed by the count; the final 0 shows that nine entries, one more than the largest count
    // with a width, yield no index bits.
    const uint32_t indexBits[] = {0, 1, 1, 2, 2, 3, 3, 3, 3, 0};
    for (uint32_t count = 0; count < 10; ++count) {
        EXPECT_EQ(resamplingIndexBits(count), indexBits[count]);
    }
    int status = 0;
    CVistrelBs reader(23, status);
    // The 36x20 picture shows rounding up to whole 16-pixel macroblocks: 3 columns and 2 rows.
    for (auto [w, h, cols, rows] : {std::array<uint32_t, 4>{176, 144, 11, 9}, {1408, 1152, 88, 72}, {36, 20, 3, 2}}) {
        PictureHeader header;
        header.width = w, header.height = h;
        reader.SetDimensions(header);
        EXPECT_EQ(reader.mbCols(), cols);
        EXPECT_EQ(reader.mbRows(), rows);
    }
}

}  // namespace
}  // namespace vistrel
