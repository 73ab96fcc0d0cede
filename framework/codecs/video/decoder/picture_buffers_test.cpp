/*
 * Checks picture memory at two levels: plane layout, border fill and the packed output copy on
 * small buffers, then the parse block and the delayed-output buffers inside real decoder objects.
 * Expected sizes are worked out here from width and height, so a change to a layout formula must
 * be made in these tests too. Some tests are sequences in which an allocation starts from the
 * block the previous one left, so their calls cannot be reordered freely.
 */
#include "framework/codecs/video/decoder/picture_buffers.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "framework/codecs/video/decoder/decoder_context.h"
#include "framework/codecs/video/decoder/decoder_test_rig.h"

namespace vistrel {
namespace {

TEST(VistrelPictureBuffersTest, PlaneLayoutAndAlignment)
{
    // Both sizes are already multiples of 16, so rounding leaves them alone and w and h can be
    // used directly. For 176x144 the block is 208 * 264 + 32 = 54944 bytes.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{176, 144}, {2048, 1152}}) {
        DecodedFrame frame;
        ASSERT_EQ(frame.allocate(w, h), 0);
        EXPECT_EQ(frame.allocationSize, (w + 32) * (3 * h / 2 + 48) + 32);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.alignedBase) % 32, 0u);
        EXPECT_EQ(frame.pitch, w + 32);
        EXPECT_EQ(frame.yPlane - frame.alignedBase, ptrdiff_t(16 * frame.pitch + 16));
        // h + 40 rows pass 16 border rows, the luma, 16 more border rows and 8 chroma border rows;
        // the final 8 skips the left chroma border.
        EXPECT_EQ(frame.uPlane - frame.alignedBase, ptrdiff_t((h + 40) * frame.pitch + 8));
        // U and V lie side by side in the same rows, each with 8 border samples left and right, so
        // V starts half a pitch after U: 88 + 16 = 104 of 208.
        EXPECT_EQ(frame.vPlane - frame.uPlane, ptrdiff_t(w / 2 + 16));
        EXPECT_EQ(frame.mbCols, w / 16);
        EXPECT_EQ(frame.blockCols, w / 4);
        EXPECT_EQ(frame.mbInfoCopySize, 12 * (w / 16) * (h / 16));
        // The last chroma border row still lies inside the block.
        const uint8_t* lastByte = frame.vPlane + size_t(h / 2 + 7) * frame.pitch + w / 2 + 7;
        // For 176x144 this byte is column 207 of row 263, the end of the 208 * 264 bytes counted
        // from the aligned base. The 32 extra bytes let that base move up by as much as 31.
        EXPECT_LT(lastByte, frame.allocation + frame.allocationSize);
        EXPECT_TRUE(std::all_of(frame.allocation, frame.allocation + frame.allocationSize, [](uint8_t b) { return b == 0; }))
            << "new blocks are cleared";
    }
    DecoderYUVWorkSpace workspace;
    ASSERT_EQ(workspace.allocate(100, 60), 0);
    EXPECT_EQ(workspace.width, 112u) << "work spaces round up to whole macroblocks";
    EXPECT_EQ(workspace.height, 64u);
    uint8_t* block = workspace.allocation;
    ASSERT_EQ(workspace.allocate(96, 48), 0);
    EXPECT_EQ(workspace.allocation, block) << "a large enough block is reused";
    // 90x40 rounds up to 96x48, the current size, so the block stays. 112x48 differs in width and
    // frees it, although the block was first allocated for 112x64 and would be large enough.
    workspace.conditionalDeallocate(90, 40);
    EXPECT_NE(workspace.allocation, nullptr) << "same rounded size";
    workspace.conditionalDeallocate(112, 48);
    EXPECT_EQ(workspace.allocation, nullptr);
}

TEST(VistrelPictureBuffersTest, ExpandPlaneFillsBordersAndCorners)
{
    constexpr uint32_t kWidth = 8, kHeight = 4, kBorder = 4, kPitch = kWidth + 2 * kBorder;
    std::vector<uint8_t> storage(kPitch * (kHeight + 2 * kBorder), 0);
    uint8_t* plane = storage.data() + kBorder * kPitch + kBorder;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            // The values run from 1 to 38 without repeats, so a border sample still at 0 or taken
            // from the wrong place cannot match by chance.
            plane[y * kPitch + x] = uint8_t(10 * y + x + 1);
        }
    }
    ExpandPlane(plane, kWidth, kHeight, kPitch, kBorder);
    // kPitch is cast to int because y may be negative; an unsigned product would wrap instead of
    // reaching above the plane.
    auto at = [&](int x, int y) { return plane[y * int(kPitch) + x]; };
    // A border sample equals the nearest picture sample, with x clamped to 0..7 and y to 0..3:
    // (11, -1) takes (7, 0), which holds 8.
    EXPECT_EQ(at(-4, -4), at(0, 0));
    EXPECT_EQ(at(11, -1), at(7, 0));
    EXPECT_EQ(at(-1, 7), at(0, 3));
    EXPECT_EQ(at(11, 7), at(7, 3));
    EXPECT_EQ(at(3, -2), at(3, 0));
    EXPECT_EQ(at(5, 6), at(5, 3));
    EXPECT_EQ(at(-3, 2), at(0, 2));
    EXPECT_EQ(at(9, 1), at(7, 1));
}

TEST(VistrelPictureBuffersTest, OutputCopyWritesContiguousPlanes)
{
    struct Case {
        uint32_t width, height;
        // Height 1 gives luma only; height 2 adds one row of 4 samples for each of U and V, 16 + 8
        // = 24 bytes.
        size_t bytes;
    } cases[] = {{8, 1, 8}, {8, 2, 8 * 2 + 2 * 4}, {8, 4, 32 + 2 * 8}};
    for (const Case& c : cases) {
        constexpr uint32_t kPitch = 16;
        std::vector<uint8_t> y(kPitch * 4, 1), u(kPitch * 2, 2), v(kPitch * 2, 3);
        // The largest case writes 48 bytes, so the 0xEE bytes left behind c.bytes reveal a write
        // past the end.
        std::vector<uint8_t> out(64, 0xEE);
        // V is passed before U, but U comes first in the output; the fill values 2 and 3 make a
        // swap visible.
        C_YUV12ToYUV(y.data(), v.data(), u.data(), c.width, c.height, kPitch, kPitch, 0, out.data());
        const size_t luma = size_t(c.width) * c.height;
        for (size_t i = 0; i < out.size(); ++i) {
            uint8_t expected = 0xEE;
            if (i < luma) {
                expected = 1;
            } else if (i < c.bytes) {
                expected = i < luma + (c.bytes - luma) / 2 ? 2 : 3;
            }
            ASSERT_EQ(out[i], expected) << c.height << " at " << i;
        }
    }
}

TEST(VistrelPictureBuffersTest, ParseBlockRegionsAndGrowth)
{
    DecoderTestRig rig(kFidSegmentedStream, 176, 144);
    Decoder& d = *rig.decoder;
    const uint32_t mbCount = 99, blocks = 16 * 99, mbCols = 11;
    // With 11 * 9 macroblocks and 1584 blocks of 4x4 samples this comes to 56069 bytes.
    const uint32_t required = blocks + 12 * mbCount + 1032 * mbCols + 3184 * 8 + 8 * blocks + 2613 + 12 * mbCount;
    EXPECT_EQ(d.parsedDataSize, required);
    const std::vector<uint8_t*> order = {
        d.regions.rowAreas[0], d.regions.rowAreas[1], d.regions.smallAreas[0], d.regions.smallAreas[1],
        reinterpret_cast<uint8_t*>(d.regions.mvIP), reinterpret_cast<uint8_t*>(d.regions.mvB), d.regions.mvBackward,
        d.regions.batchAreas[0], d.regions.batchAreas[5], d.regions.columnAreas[0], d.regions.columnAreas[1],
        reinterpret_cast<uint8_t*>(d.regions.mbInfoIP), reinterpret_cast<uint8_t*>(d.regions.mbInfoB)};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.regions.rowAreas[0]) % 32, 0u);
    EXPECT_EQ(d.regions.rowAreas[1] - d.regions.rowAreas[0], ptrdiff_t(32 * 176 + 1024));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(d.regions.mvB) - reinterpret_cast<uint8_t*>(d.regions.mvIP), ptrdiff_t(4 * blocks));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.regions.mbInfoIP) % 8, 0u);
    EXPECT_LE(reinterpret_cast<uint8_t*>(d.regions.mbInfoB + mbCount), d.parsedData + d.parsedDataSize);

    // The last argument decides whether a larger block may stay: with false it is replaced only
    // when too small, with true it is sized to the picture even if that shrinks it.
    uint8_t* block = d.parsedData;
    EXPECT_EQ(d.allocateParsedData(160, 128, false), 0);
    EXPECT_EQ(d.parsedData, block) << "a smaller picture while decoding keeps the block";
    EXPECT_EQ(d.parsedWidth, 160u);
    EXPECT_EQ(d.allocateParsedData(352, 288, false), 0);
    EXPECT_GT(d.parsedDataSize, required) << "a larger one grows it";
    const uint32_t grown = d.parsedDataSize;
    EXPECT_EQ(d.allocateParsedData(176, 144, true), 0);
    EXPECT_EQ(d.parsedDataSize, required) << "sequence start sizes it exactly";
    EXPECT_LT(d.parsedDataSize, grown);
}

// The procedural build parses 100 macroblocks at a time on one thread and a row on the pool; the
// pool's pictures keep their vectors and records in their frames.
TEST(VistrelPictureBuffersTest, ProceduralParseBlockFollowsItsBatch)
{
    struct Case {
        // Without threads the batch is the smaller of 100 and the macroblock count (99, then 100
        // of 396); with 4 threads it is one macroblock row, 11 or 22.
        uint32_t width, height, threads, batch;
    } cases[] = {{176, 144, 0, 99}, {352, 288, 0, 100}, {176, 144, 4, 11}, {352, 288, 4, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " threads " << c.threads);
        Vistrel_Decoder_Nestra nestra(c.width, c.height, kFidSegmentedStream);
        int status = -1;
        DecoderContext d(kFidSegmentedStream, &nestra, status);
        ASSERT_EQ(status, 0);
        // Set before the allocation, because the thread count decides both the batch size and
        // whether the block holds the vectors and records.
        d.threadCount = c.threads;
        ASSERT_EQ(d.allocateParsedData(c.width, c.height, true), 0);
        const uint32_t mbCols = c.width / 16, mbCount = mbCols * (c.height / 16), blocks = 16 * mbCount;
        uint32_t required = blocks + 12 * mbCount + 1032 * mbCols + 3184 * c.batch + 8 * blocks + 2613 + 12 * mbCount;
        // 76 bytes are 16 vectors of 4 bytes and one 12-byte record. One such set per macroblock
        // leaves the block, 7524 bytes for 99 macroblocks.
        if (c.threads > 1)
            required -= 76 * mbCount;
        EXPECT_EQ(d.parsedDataSize, required);
    }
}

// With delayed output the class build allocates its two alternating B buffers and the
// upsampled picture; the procedural build, which neither alternates nor upsamples, one B buffer.
TEST(VistrelPictureBuffersTest, DelayedOutputAllocatesTheBuffersOfItsBuild)
{
    const PIA_Image_Format input = PIA_Image_Format::Make(kFidSegmentedStream, 176, 144);
    const PIA_Image_Format output = PIA_Image_Format::Make(kFidYUV420, 176, 144);
    Vistrel_Decoder_Nestra nestra(176, 144, kFidSegmentedStream);
    int status = -1;
    DecoderContext procedural(kFidSegmentedStream, &nestra, status);
    ASSERT_EQ(status, 0);
    // Has to be set before Start_Sequence, which picks the buffers to allocate by it.
    procedural.delayOutput = true;
    ASSERT_EQ(procedural.Start_Sequence(input, output), 0);
    EXPECT_NE(procedural.bBuffers[0].allocation, nullptr);
    EXPECT_EQ(procedural.bBuffers[1].allocation, nullptr);
    EXPECT_EQ(procedural.upsampledFrame.allocation, nullptr);

    DecoderTestRig rig(kFidSegmentedStream, 176, 144, true);
    ASSERT_EQ(rig.startStatus, 0);
    for (const DecodedFrame* frame : {&rig.decoder->bBuffers[0], &rig.decoder->bBuffers[1], &rig.decoder->upsampledFrame})
        EXPECT_NE(frame->allocation, nullptr);
}

}  // namespace
}  // namespace vistrel
