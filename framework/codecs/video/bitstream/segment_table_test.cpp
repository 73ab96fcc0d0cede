/*
 * Checks how CVistrelBs uses the table of segment offsets: where slices may start, which segments
 * count as intact, and where reading resumes after a loss. The table holds byte offsets, while the
 * reader's position counts bits, so offset 10 is bit 80. The small tests place the position
 * directly and compare both the result and where the reader ends up. Two larger ones parse written
 * pictures, first with a damaged slice and then with cut, flipped and filled data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace vistrel {
namespace {

using namespace vistrel_writer;

// Hands over the table and then the data, and keeps the bytes for as long as the reader needs
// them.
struct SegmentRig {
    std::vector<uint8_t> bytes;
    int status = 0;
    CVistrelBs reader{23, status};

    SegmentRig(std::vector<uint8_t> data, const std::vector<ILVC_Segment_Info>& table) : bytes(std::move(data))
    {
        reader.PutSliceOffsets(uint32_t(table.size()), table.data());
        reader.InitDecClumpedFrames(bytes.data(), uint32_t(bytes.size()));
    }
    // Sets the position outright, so each case is independent of where the one before it stopped.
    void at(uint64_t bit) { reader.cursor().pos = bit; }
};

// A slice starts at a segment's first bit or in zero bits that run up to it. The segments begin at
// bits 16, 80 and 160: from 76 only zeros are left, so the reader moves to 80, but bit 75 is a
// one, so it stays. A result of 0 never moves the position.
TEST(VistrelSegmentTableTest, SliceStartsAtSegmentsAndOverZeroPadding)
{
    std::vector<uint8_t> data(30, 0xFF);
    data[9] = 0xF0;  // the last 4 bits before segment 2 are padding zeros
    data[19] = 0xFE;  // one zero bit before segment 3
    SegmentRig rig(data, {{1, 2}, {1, 10}, {1, 20}});
    struct Case {
        uint64_t bit;
        int result;
        uint64_t after;
    } cases[] = {
        {8, 0, 8}, {16, 1, 16}, {17, 0, 17}, {76, 1, 80}, {75, 0, 75}, {80, 1, 80}, {159, 1, 160}, {158, 0, 158},
        {200, 0, 200}, {240, 0, 240}, {400, 0, 400},
    };
    for (const Case& c : cases) {
        rig.at(c.bit);
        EXPECT_EQ(rig.reader.GetSSC(), c.result) << c.bit;
        EXPECT_EQ(rig.reader.GetBsOffset(), c.after) << c.bit;
        // GetSSC may have moved the reader, so the TW8 call gets the same start again.
        rig.at(c.bit);
        EXPECT_EQ(rig.reader.GetSSC_TW8(), c.result) << c.bit;
    }
}

// IsSegmentValid also steps over padding before it answers: 76 moves to 80, inside the segment
// marked invalid. In the last byte only bit 232 is set, so 233 runs to the end at 240 and nothing
// valid is left.
TEST(VistrelSegmentTableTest, ValidityRecoveryAndTheLastSegment)
{
    std::vector<uint8_t> data(30, 0xFF);
    data[9] = 0xF0;
    data[29] = 0x80;
    SegmentRig rig(data, {{1, 0}, {0, 10}, {1, 20}});
    struct Case {
        uint64_t bit;
        int valid;
        uint64_t after;
    } cases[] = {{0, 1, 0}, {76, 0, 80}, {100, 0, 100}, {160, 1, 160}, {232, 1, 232}, {233, 0, 240}, {240, 0, 240}};
    for (const Case& c : cases) {
        rig.at(c.bit);
        EXPECT_EQ(rig.reader.IsSegmentValid(), c.valid) << c.bit;
        EXPECT_EQ(rig.reader.GetBsOffset(), c.after) << c.bit;
    }
    // A result of 1 means that an intact segment can still be reached, 2 that none is left. Only
    // with skip set does the reader move: from 0 it passes the invalid segment and lands at 160,
    // from 170 it goes to the end at 240.
    struct Recovery {
        uint64_t bit;
        int skip;
        int result;
        uint64_t after;
    } recoveries[] = {{0, 1, 1, 160}, {90, 0, 1, 90}, {90, 1, 1, 160}, {160, 1, 1, 160}, {170, 1, 2, 240}, {170, 0, 2, 170}};
    for (const Recovery& r : recoveries) {
        rig.at(r.bit);
        EXPECT_EQ(rig.reader.LossRecovery(r.skip), r.result) << r.bit;
        EXPECT_EQ(rig.reader.GetBsOffset(), r.after) << r.bit;
    }
}

TEST(VistrelSegmentTableTest, OneEntryIsValidUntilOnlyPaddingIsLeft)
{
    // The last byte has two ones, so data ends after 16 + 2 = 18 bits and the rest is padding.
    std::vector<uint8_t> data = {0xFF, 0xFF, 0xC0};
    SegmentRig rig(data, {{1, 0}});
    for (uint64_t bit = 0; bit < 24; ++bit) {
        rig.at(bit);
        EXPECT_EQ(rig.reader.IsSegmentValid(), bit < 18 ? 1 : 0) << bit;
    }
}

TEST(VistrelSegmentTableTest, TablesAreCopiedFilteredAndReplaced)
{
    std::vector<uint8_t> data(20, 0xFF);
    // Offsets 0, 8 and 12 remain. The second 8 repeats, 5 goes backwards, and 20 and 90 lie
    // outside a frame of 20 bytes.
    std::vector<ILVC_Segment_Info> table = {{1, 0}, {1, 8}, {1, 8}, {1, 5}, {1, 12}, {1, 20}, {1, 90}};
    SegmentRig rig(data, table);
    // Wipes the caller's table, so the checks below can pass only if the reader no longer depends
    // on it.
    table.assign(table.size(), {0, 0});
    ASSERT_EQ(rig.reader.segments().size(), 3u) << "repeated, decreasing and outside offsets are dropped";
    EXPECT_EQ(rig.reader.segments()[1].offset, 8u);
    EXPECT_EQ(rig.reader.segments()[2].offset, 12u);
    rig.at(64);
    EXPECT_EQ(rig.reader.GetSSC(), 1) << "the reader kept its own copy";

    rig.reader.PutSliceOffsets(5, nullptr);
    EXPECT_TRUE(rig.reader.segments().empty()) << "a refused table leaves none";
    rig.at(0);
    EXPECT_EQ(rig.reader.GetSSC(), 1) << "without a table the frame is one intact segment";
    rig.at(64);
    EXPECT_EQ(rig.reader.GetSSC(), 0);
    EXPECT_EQ(rig.reader.IsSegmentValid(), 1);
    // Without a table there is nothing to recover to, which gives 0 instead of the 1 or 2 seen
    // with one.
    EXPECT_EQ(rig.reader.LossRecovery(1), 0);

    rig.reader.PutSliceOffsets(1, table.data());
    rig.reader.Reset();
    EXPECT_TRUE(rig.reader.segments().empty());
}

// The first slice is marked damaged, so the picture header has to come from the second, whose
// first macroblock is 33. The caller gets that number and not 0, which shows that the macroblocks
// before it are absent.
TEST(VistrelSegmentTableTest, DamagedSegmentIsSkippedByThePictureHeader)
{
    VistrelSimplePicture picture;
    picture.picType = 1;
    picture.slices = 3;
    picture.damagedSlices = {0};
    picture.temporalRef = 77;
    const VistrelSegmentedFrame frame = writeSegmentedPicture(picture);
    std::vector<ILVC_Segment_Info> table;
    for (const auto& s : frame.segments) {
        table.push_back({s.isValid, s.offset});
    }
    SegmentRig rig(frame.data, table);
    PictureHeader header;
    ASSERT_EQ(rig.reader.GetPictureHeader(&header), 0);
    EXPECT_EQ(header.temporalRef, 77u);
    int firstMB = 0, tail = 0, quant = 0;
    rig.reader.GetSliceHeader(1, firstMB, tail, quant, &header);
    EXPECT_EQ(firstMB, 33) << "the picture starts at the first intact slice";
}

// Every prefix of real frames, zero runs and all-ones data: the readers stay inside the buffer
// (run under the address sanitizer) and come back.
TEST(VistrelSegmentTableTest, DamagedBuffersAreReadSafely)
{
    std::vector<std::vector<uint8_t>> samples;
    for (bool tw8 : {false, true}) {
        VistrelSimplePicture picture;
        picture.tw8 = tw8;
        picture.slices = 2;
        samples.push_back(writeSegmentedPicture(picture).data);
        samples.push_back(writeStartCodePicture(picture));
    }
    samples.push_back(allOnes(40));
    // Samples 0 and 1 are the segmented and start-code pictures of the first loop pass, so the
    // samples derived from them rely on that order.
    samples.push_back(withZeroRun(samples[0], 2, 20));
    for (uint64_t bit = 0; bit < 48; bit += 5) {
        samples.push_back(withBitFlipped(samples[0], bit));
        samples.push_back(withBitFlipped(samples[1], bit));
    }
    for (const auto& sample : samples) {
        // Includes length 0 and the full length, so headers are cut at each byte.
        for (size_t size = 0; size <= sample.size(); ++size) {
            const std::vector<uint8_t> cut = truncated(sample, size);
            // Each sample goes through both forms and both variants, including those it wasn't
            // written for. Return values are ignored, as only staying inside the buffer and
            // returning matter.
            for (int32_t fid : {19, 23}) {
                for (bool tw8 : {false, true}) {
                    int status = 0;
                    CVistrelBs reader(fid, status);
                    // Short cuts also leave some of these offsets outside the data, so the
                    // filtering runs too.
                    const std::vector<ILVC_Segment_Info> table = {{1, 0}, {0, 3}, {1, 9}};
                    reader.PutSliceOffsets(3, table.data());
                    reader.InitDecClumpedFrames(cut.data(), uint32_t(cut.size()));
                    PictureHeader header;
                    header.width = 176, header.height = 144;
                    tw8 ? reader.GetPictureHeader_TW8(&header) : reader.GetPictureHeader(&header);
                    int firstMB = 0, tail = 0, quant = 0;
                    tw8 ? reader.GetSliceHeader_TW8(0, firstMB, tail, quant, &header)
                        : reader.GetSliceHeader(0, firstMB, tail, quant, &header);
                    // Called even when the headers failed, so these reads start from wherever the
                    // damaged data left the reader.
                    reader.GetSuperCBP(1, 10);
                    int32_t levels[16];
                    reader.DecodeSuperSubBlockCoefficients(levels, 2, false, 10);
                    reader.IsSegmentValid();
                    reader.LossRecovery(1);
                    tw8 ? reader.GetSSC_TW8() : reader.GetSSC();
                }
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
