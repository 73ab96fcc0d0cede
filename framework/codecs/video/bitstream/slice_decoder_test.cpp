#include "framework/codecs/video/bitstream/slice_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/codecs/video/neon/vector_kernels.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/kernel_table.h"
#include "tests/support/vistrel/vistrel_code_writer.h"
#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace vistrel {
namespace {

using namespace vistrel_writer;

// Padded planes (pitch width + 32, 16 luma and 8 chroma border samples) filled with one value.
struct SlicePlaneBuffer {
    std::vector<uint8_t> memory;
    SlicePlanes planes;

    SlicePlaneBuffer(uint32_t width, uint32_t height, uint8_t value, uint32_t tr = 0)
        : memory(size_t(width + 32) * (height + 32 + height + 32), value)
    {
        const uint32_t pitch = width + 32;
        planes.y = memory.data() + 16 * pitch + 16;
        planes.u = planes.y + size_t(height + 24) * pitch;
        planes.v = planes.u + size_t(height / 2 + 16) * pitch;
        planes.temporalRef = tr;
    }
};

// A slice decoder over its own records, planes and one reader.
struct SliceLoopRig {
    uint32_t width, height, cols, rows;
    int status = 0;
    CVistrelBs reader{kSegmentedFid, status};
    VistrelKernelTable kernels;
    SlicePlaneBuffer current, older, newer;
    std::vector<DecoderMBInfo> mbInfo, mbInfoIP;
    std::vector<DecoderPackedMotionVector> mv, mvIP, backward;
    std::vector<uint8_t> above;
    SliceDecoder s;
    VistrelSegmentedFrame frame;
    std::vector<ILVC_Segment_Info> segments;

    SliceLoopRig(uint32_t w, uint32_t h, bool tw8 = false)
        : width(w), height(h), cols(w / 16), rows(h / 16), current(w, h, 0), older(w, h, 77, 0), newer(w, h, 99, 2),
          mbInfo(cols * rows), mbInfoIP(cols * rows), mv(16 * cols * rows), mvIP(16 * cols * rows),
          backward(cols * rows), above(4 * cols)
    {
        installScalarKernels(kernels, kClassBuild);
        s.reader = &reader;
        s.kernels = &kernels;
        s.tw8 = tw8;
        s.width = w;
        s.height = h;
        s.pitch = w + 32;
        s.current = current.planes;
        s.mbInfo = mbInfo.data();
        s.mv = mv.data();
        s.mbInfoIP = mbInfoIP.data();
        s.mvIP = mvIP.data();
        s.backward = backward.data();
        s.aboveIntraModes = above.data();
        s.startNextFrame();
    }

    // Reads the picture header of a frame, as the decoder does, and parses the picture.
    int decode(const std::vector<VistrelSegment>& parts, uint32_t picType)
    {
        frame = assembleFrame(parts);
        segments.clear();
        for (const auto& e : frame.segments) {
            segments.push_back({e.isValid, e.offset});
        }
        reader.PutSliceOffsets(uint32_t(segments.size()), segments.data());
        reader.Reset(frame.data.data(), uint32_t(frame.data.size()));
        PictureHeader header;
        header.width = width;
        header.height = height;
        EXPECT_EQ(s.tw8 ? reader.GetPictureHeader_TW8(&header) : reader.GetPictureHeader(&header), 0);
        s.header = header;
        s.older = picType == PIC_I ? SlicePlanes{} : older.planes;
        s.newer = picType == PIC_B ? newer.planes : SlicePlanes{};
        s.startNextFrame();
        return s.parseBitStream();
    }

    // A segment: slice header for firstMB, then the payload.
    VistrelSegment segment(uint32_t ptype, uint32_t firstMB, const VistrelBitWriter& payload, bool valid = true,
                           uint32_t quant = 16, bool deblockOff = false) const
    {
        VistrelBitWriter w;
        VistrelSegmentedSlice header;
        header.tw8 = s.tw8;
        header.ptype = ptype;
        header.quant = quant;
        header.deblockOff = deblockOff;
        header.firstMB = firstMB;
        header.mbNumberBits = vistrelMbNumberBits(width, height);
        header.width = width;
        header.height = height;
        header.temporalRef = 1;
        writeSegmentedSliceHeader(w, header);
        const Bytes& bytes = payload.bytes();
        for (uint64_t i = 0; i < payload.bitCount(); ++i) {
            w.bit((bytes[size_t(i / 8)] >> (7 - i % 8)) & 1);
        }
        w.alignWithZeros();
        return VistrelSegment{w.bytes(), valid, false};
    }

    // Points the reader at bits for a direct macroblock parse.
    void readFrom(const VistrelBitWriter& w, uint32_t picType)
    {
        frame.data = w.bytes();
        reader.PutSliceOffsets(0, nullptr);
        reader.Reset(frame.data.data(), uint32_t(frame.data.size()));
        s.header.picType = picType;
        s.runningQuant = 16;
        s.tableQuant = 16;
        s.skipRun = 0;
    }

    uint32_t missingCount() const
    {
        uint32_t n = 0;
        for (const DecoderMBInfo& mb : mbInfo) {
            n += mb.missing;
        }
        return n;
    }
};

VistrelBitWriter skippedRun(uint32_t count)
{
    VistrelBitWriter w;
    w.codeValue(count + 1);
    return w;
}

TEST(VistrelMacroblockTypeTest, SkipRunsAndTypeRows)
{
    SliceLoopRig rig(64, 48);
    // A first run value of 4: three skipped macroblocks, the fourth's type read in the same pass.
    VistrelBitWriter w;
    w.codeValue(4).bit(1);  // the skipped left neighbour chooses row 2, where type 2 is 1
    rig.readFrom(w, PIC_P);
    uint32_t run = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.s.decodeMacroBlockType(rig.mbInfo[k], k, run), 0);
        EXPECT_EQ(rig.mbInfo[k].mbType, k < 3 ? MB_SKIP : MB_P16x16) << k;
    }
    EXPECT_EQ(rig.reader.GetBsOffset(), w.bitCount());

    // Macroblock 5 (row 1, column 1): all four neighbours skipped count as P16x16 (row 2).
    for (uint32_t k : {0u, 1u, 2u, 4u}) {
        rig.mbInfo[k].mbType = MB_SKIP;
    }
    struct Case {
        std::string name;
        uint8_t left, above;
        const char* code;
        uint8_t type;
    } cases[] = {
        {"all skipped: row 2", MB_SKIP, MB_SKIP, "000", MB_P8x16},
        {"tie goes to the lowest type: row 2", MB_P16x16, MB_P8x8, "0100", MB_P8x8},
        {"intra 16x16 neighbours: row 1", MB_INTRA16x16, MB_INTRA16x16, "0001", MB_P16x16_DC},
    };
    for (const Case& c : cases) {
        rig.mbInfo[4].mbType = c.left;
        rig.mbInfo[0].mbType = c.left;
        rig.mbInfo[1].mbType = c.above;
        rig.mbInfo[2].mbType = c.above;
        VistrelBitWriter bits;
        bits.codeValue(1);
        for (const char* p = c.code; *p; ++p) {
            bits.bit(*p == '1');
        }
        rig.readFrom(bits, PIC_P);
        run = 0;
        EXPECT_EQ(rig.s.decodeMacroBlockType(rig.mbInfo[5], 5, run), 0) << c.name;
        EXPECT_EQ(rig.mbInfo[5].mbType, c.type) << c.name;
    }

    // The escape, then a type: a quantiser change; the escape twice: invalid.
    VistrelBitWriter escape;
    escape.codeValue(1).bits(0, 7).bits(1, 1).bit(0).bits(9, 5);
    rig.readFrom(escape, PIC_P);
    run = 0;
    EXPECT_EQ(rig.s.decodeMacroBlockType(rig.mbInfo[0], 0, run), 0);
    EXPECT_EQ(rig.mbInfo[0].mbType, MB_INTRA);
    EXPECT_EQ(rig.mbInfo[0].qp, 9);
    VistrelBitWriter twice;
    twice.codeValue(1).bits(0, 7).bits(0, 7);
    rig.readFrom(twice, PIC_P);
    run = 0;
    EXPECT_EQ(rig.s.decodeMacroBlockType(rig.mbInfo[0], 0, run), 1);
}

TEST(VistrelMacroblockParseTest, TW8TypeCodes)
{
    SliceLoopRig rig(64, 48, true);
    const VistrelCoefWriter coefficients;
    // Code 6: a quantiser change, then MB_P16x16 with its vector and pattern.
    VistrelBitWriter six;
    six.codeNumber(6).bit(0).bits(20, 5).signedCode(3).signedCode(-3);
    coefficients.writeCbp(six, 0, 16, 0);
    rig.readFrom(six, PIC_P);
    EXPECT_EQ(rig.s.parseMacroblock(0, 0), 0);
    EXPECT_EQ(rig.mbInfo[0].mbType, MB_P16x16);
    EXPECT_EQ(rig.mbInfo[0].qp, 20);
    EXPECT_EQ(rig.mv[0].x, 3);
    EXPECT_EQ(rig.mv[0].y, -3);
    for (uint32_t bad : {3u, 11u, 12u}) {
        VistrelBitWriter w;
        w.codeNumber(bad);
        rig.readFrom(w, PIC_P);
        EXPECT_EQ(rig.s.parseMacroblock(0, 0), 1) << bad;
    }
    VistrelBitWriter backward;
    backward.codeNumber(3).signedCode(1).signedCode(2);
    coefficients.writeCbp(backward, 0, 16, 0);
    rig.readFrom(backward, PIC_B);
    EXPECT_EQ(rig.s.parseMacroblock(0, 0), 0);
    EXPECT_EQ(rig.mbInfo[0].mbType, MB_B_BACKWARD);
}

TEST(VistrelMacroblockParseTest, VectorCodesOfSeventeenBitsPassAndLongerFail)
{
    SliceLoopRig rig(64, 48);
    const VistrelCoefWriter coefficients;
    for (uint32_t info : {255u, 254u}) {
        VistrelBitWriter w;
        w.codeValue(1).bits(0b001, 3).codeWord(info, 8).codeValue(1);
        coefficients.writeCbp(w, 0, 16, 0);
        rig.readFrom(w, PIC_P);
        EXPECT_EQ(rig.s.parseMacroblock(0, 0), 0);
        EXPECT_EQ(rig.mv[0].x, info == 255 ? -255 : 255);
    }
    VistrelBitWriter w;
    w.codeValue(1).bits(0b001, 3).codeWord(0, 9).codeValue(1);
    rig.readFrom(w, PIC_P);
    EXPECT_EQ(rig.s.parseMacroblock(0, 0), 1);
}

TEST(VistrelMacroblockParseTest, VectorStorageByType)
{
    SliceLoopRig rig(64, 48);
    const uint32_t stride = 16;
    const VistrelCoefWriter coefficients;
    auto parse = [&](uint32_t picType, uint32_t k, const char* type, std::vector<int> differences) {
        VistrelBitWriter w;
        w.codeValue(1);
        for (const char* p = type; *p; ++p) {
            w.bit(*p == '1');
        }
        for (int d : differences) {
            w.signedCode(d);
        }
        coefficients.writeCbp(w, 0, 16, 0);
        rig.readFrom(w, picType);
        return rig.s.parseMacroblock(k, 0);
    };
    auto at = [&](uint32_t bx, uint32_t by) { return rig.mv[by * stride + bx]; };
    // P8x8 at macroblock 0 (row 0: type 3 is 000001): quarters in raster order; each later
    // predictor sees the earlier vectors (the differences below give 8, 16, 24, 32 in x).
    ASSERT_EQ(parse(PIC_P, 0, "000001", {8, 0, 8, 0, 16, 0, 16, 0}), 0);
    EXPECT_EQ(at(0, 0).x, 8);
    EXPECT_EQ(at(1, 1).x, 8);
    EXPECT_EQ(at(2, 0).x, 16);
    EXPECT_EQ(at(3, 1).x, 16);
    EXPECT_EQ(at(0, 2).x, 24);
    EXPECT_EQ(at(3, 3).x, 32);
    // P16x8 (row 0: 00001): rows 0-1 and 2-3; P8x16 (0001): columns 0-1 and 2-3.
    ASSERT_EQ(parse(PIC_P, 0, "00001", {4, 0, 12, 0}), 0);
    EXPECT_EQ(at(3, 1).x, 4);
    EXPECT_EQ(at(0, 2).x, 12);
    ASSERT_EQ(parse(PIC_P, 0, "0001", {4, 0, 4, 0}), 0);
    EXPECT_EQ(at(1, 3).x, 4);
    EXPECT_EQ(at(2, 0).x, 8);
    // Bidirectional (B row 0: 10001): the forward vector in the blocks, the backward one only
    // in the backward array; a backward macroblock (11) in both.
    rig.backward[0] = {};
    ASSERT_EQ(parse(PIC_B, 0, "10001", {5, 6, 7, 8}), 0);
    EXPECT_EQ(at(3, 3).x, 5);
    EXPECT_EQ(rig.backward[0].x, 7);
    EXPECT_EQ(rig.backward[0].y, 8);
    ASSERT_EQ(parse(PIC_B, 0, "11", {-2, 3}), 0);
    EXPECT_EQ(rig.mbInfo[0].mbType, MB_B_BACKWARD);
    EXPECT_EQ(at(2, 2).x, -2);
    EXPECT_EQ(rig.backward[0].y, 3);
}

TEST(VistrelMacroblockParseTest, CodedBlockPatternsAndResidual)
{
    SliceLoopRig rig(64, 48);
    const VistrelCoefWriter coefficients;
    // MB_P16x16_DC (row 0: 0000001) with luma pattern 0: residual from the DC block in every
    // block, stored pattern with bits 0..15; U coded only (V read not at all).
    VistrelBitWriter w;
    w.codeValue(1).bits(1, 7).signedCode(0).signedCode(0);
    coefficients.writeCbp(w, 2, 16, 1u << 17);
    std::array<int32_t, 16> dc{};
    dc[0] = 12;
    coefficients.writeBlock(w, 3, false, 16, dc);
    std::array<int32_t, 16> chroma{};
    chroma[0] = 3;
    coefficients.writeBlock(w, 0, true, 16, chroma);
    rig.readFrom(w, PIC_P);
    ASSERT_EQ(rig.s.parseMacroblock(0, 0), 0);
    EXPECT_EQ(rig.mbInfo[0].mbType, MB_P16x16_DC);
    EXPECT_EQ(rig.mbInfo[0].cbp, 0xFFFFu | (1u << 17));
    EXPECT_EQ(rig.reader.GetBsOffset(), w.bitCount());
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(rig.s.batch[0].blockEmpty[n], 0) << n;
    }
    for (int n = 16; n < 24; ++n) {
        EXPECT_EQ(rig.s.batch[0].blockEmpty[n], n == 17 ? 0 : 1) << n;
    }
    // An intra macroblock's stored pattern is 0xFFFFFF whatever it coded.
    VistrelBitWriter intra;
    intra.bit(1).bits(0, 2);
    coefficients.writeCbp(intra, 2, 16, 1);
    std::array<int32_t, 16> one{};
    one[1] = 1;
    coefficients.writeBlock(intra, 3, false, 16, dc);
    coefficients.writeBlock(intra, 2, false, 16, one);
    rig.readFrom(intra, PIC_I);
    ASSERT_EQ(rig.s.parseMacroblock(0, 0), 0);
    EXPECT_EQ(rig.mbInfo[0].cbp, 0xFFFFFFu);
    EXPECT_EQ(rig.reader.GetBsOffset(), intra.bitCount());
}

TEST(VistrelMacroblockParseTest, TableQuantiser)
{
    EXPECT_EQ(tableQuantFor(20, 2, kClassBuild), 25u);
    EXPECT_EQ(tableQuantFor(26, 2, kClassBuild), 26u);
    EXPECT_EQ(tableQuantFor(18, 2, kClassBuild), 28u);
    EXPECT_EQ(tableQuantFor(25, 1, kClassBuild), 30u);
    EXPECT_EQ(tableQuantFor(7, 3, kClassBuild), 7u);
    EXPECT_EQ(tableQuantFor(7, 3, kProceduralBuild), 24u);
}

TEST(VistrelSliceLoopTest, EdgeFlagsOfSlicesAndNarrowPictures)
{
    SliceLoopRig rig(176, 48);
    ASSERT_EQ(rig.cols, 11u);
    rig.s.setSliceEdgeTypes(14);
    EXPECT_EQ(rig.mbInfo[14].edgeFlags & (MB_EDGE_LEFT | MB_EDGE_TOP), MB_EDGE_LEFT | MB_EDGE_TOP);
    for (uint32_t k = 15; k <= 24; ++k) {
        EXPECT_TRUE(rig.mbInfo[k].edgeFlags & MB_EDGE_TOP) << k;
    }
    EXPECT_FALSE(rig.mbInfo[25].edgeFlags & MB_EDGE_TOP);
    EXPECT_FALSE(rig.mbInfo[13].edgeFlags & MB_EDGE_TOP);

    SliceLoopRig narrow(16, 48);
    for (const DecoderMBInfo& mb : narrow.mbInfo) {
        EXPECT_EQ(mb.edgeFlags & (MB_EDGE_LEFT | MB_EDGE_RIGHT), MB_EDGE_LEFT | MB_EDGE_RIGHT);
    }
    EXPECT_TRUE(narrow.mbInfo[0].edgeFlags & MB_EDGE_TOP);
    EXPECT_TRUE(narrow.mbInfo[2].edgeFlags & MB_EDGE_BOTTOM);
}

TEST(VistrelSliceLoopTest, MotionEdgeMarks)
{
    SliceLoopRig rig(64, 48);
    rig.s.header.picType = PIC_P;
    DecoderMBInfo& mb = rig.mbInfo[5];
    mb.mbType = MB_P16x16;
    auto fill = [&](uint32_t k, int16_t x, int16_t y) {
        for (uint32_t b = 0; b < 16; ++b) {
            rig.mv[(4 * (k / 4) + b / 4) * 16 + 4 * (k % 4) + b % 4] = {x, y};
        }
    };
    fill(4, 0, 0);
    fill(1, 0, 0);
    fill(5, 4, 0);
    mb.deblockBits = 0;
    rig.s.setDeblockCoefs(mb, 5, MB_SKIP);
    // Left edges of blocks 0, 4, 8, 12 and the top edges of blocks 0..3.
    EXPECT_EQ(mb.deblockBits, 0x1111u | 0xFu);
    fill(5, 3, -3);
    mb.deblockBits = 0;
    rig.s.setDeblockCoefs(mb, 5, MB_SKIP);
    EXPECT_EQ(mb.deblockBits, 0u);

    // TW8: a vertical motion edge at block 4 sets cbp bit 4 and the left macroblock's bit 7.
    SliceLoopRig tw8(64, 48, true);
    tw8.s.header.picType = PIC_P;
    DecoderMBInfo& m = tw8.mbInfo[5];
    m.mbType = MB_P16x16;
    tw8.mv[(4 + 1) * 16 + 3] = {8, 0};  // block 7 of macroblock 4
    tw8.s.setDeblockCoefs_TW8(m, 5, MB_SKIP);
    EXPECT_EQ(m.cbp, 1u << 4);
    EXPECT_EQ(tw8.mbInfo[4].cbp, 1u << 7);
}

TEST(VistrelSliceLoopTest, LostAndAbsentSlicesAreMissing)
{
    // P pictures of skipped macroblocks: segment 0 holds 0..2, segment 1 starts at 5.
    {
        SliceLoopRig rig(64, 48);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, skippedRun(3)), rig.segment(2, 5, skippedRun(7))}, PIC_P), 0);
        EXPECT_EQ(rig.s.lostMBCount, 2u);
        EXPECT_EQ(rig.mbInfo[3].missing + rig.mbInfo[4].missing, 2);
        EXPECT_EQ(rig.mbInfo[5].edgeFlags & (MB_EDGE_LEFT | MB_EDGE_TOP), MB_EDGE_LEFT | MB_EDGE_TOP);
        EXPECT_EQ(rig.current.planes.y[3 * 16], 77) << "copied from the older reference";
    }
    // Every segment after the first damaged.
    {
        SliceLoopRig rig(64, 48);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, skippedRun(3)), rig.segment(2, 3, skippedRun(4), false),
                              rig.segment(2, 7, skippedRun(5), false)},
                             PIC_P),
                  0);
        EXPECT_EQ(rig.s.lostMBCount, 9u);
        EXPECT_EQ(rig.missingCount(), 9u);
    }
    // A restart at an earlier macroblock: the count is of the marks still set.
    {
        SliceLoopRig rig(64, 48);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, skippedRun(3)), rig.segment(2, 6, skippedRun(3)),
                              rig.segment(2, 4, skippedRun(8))},
                             PIC_P),
                  0);
        EXPECT_EQ(rig.s.lostMBCount, rig.missingCount());
        EXPECT_EQ(rig.missingCount(), 1u);
        EXPECT_EQ(rig.mbInfo[3].missing, 1);
    }
}

TEST(VistrelSliceLoopTest, FailingMacroblocksEndTheirSlice)
{
    // Macroblock 1 has a vector code of 19 bits.
    VistrelBitWriter failing;
    failing.codeValue(2).bits(0b001, 3).codeWord(0, 9);
    {
        SliceLoopRig rig(64, 48);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, failing)}, PIC_P), 0);
        EXPECT_EQ(rig.mbInfo[0].missing, 0);
        EXPECT_EQ(rig.s.lostMBCount, 11u);
    }
    {
        SliceLoopRig rig(64, 48);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, failing), rig.segment(2, 6, skippedRun(6))}, PIC_P), 0);
        EXPECT_EQ(rig.s.lostMBCount, 5u);
        EXPECT_EQ(rig.mbInfo[6].missing, 0);
        EXPECT_EQ(rig.mbInfo[5].missing, 1);
    }
    // A vector far outside the reference: the reconstruction fails and ends the slice there.
    {
        SliceLoopRig rig(64, 48);
        VistrelBitWriter far;
        far.codeValue(1).bits(0b001, 3).signedCode(-255).signedCode(-255);
        VistrelCoefWriter().writeCbp(far, 0, 16, 0);
        far.codeValue(12);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, far)}, PIC_P), 0);
        EXPECT_EQ(rig.s.lostMBCount, 12u);
    }
    // The failing macroblock's batch is parsed before it is reconstructed: a batch of 100 (the
    // procedural build on one thread) reaches the next slice, whose start then follows the
    // failure; the class build's batch of 8 stops inside the slice and loses the picture's rest.
    for (const auto& [batchSize, lost] : {std::pair{kClassBatchSize, 12u}, std::pair{kProceduralBatchSize, 10u}}) {
        SliceLoopRig rig(64, 48);
        rig.s.batchSize = batchSize;
        VistrelBitWriter far;
        far.codeValue(1).bits(0b001, 3).signedCode(-255).signedCode(-255);
        VistrelCoefWriter().writeCbp(far, 0, 16, 0);
        // Eight skipped macroblocks, then macroblock 9: P16x16 (row 2 of skipped neighbours),
        // vector (0, 0), no residual.
        far.codeValue(9).bit(1).signedCode(0).signedCode(0);
        VistrelCoefWriter().writeCbp(far, 0, 16, 0);
        ASSERT_EQ(rig.decode({rig.segment(2, 0, far), rig.segment(2, 10, skippedRun(2))}, PIC_P), 0);
        EXPECT_EQ(rig.s.lostMBCount, lost) << batchSize;
        EXPECT_EQ(rig.mbInfo[10].missing, lost == 12u ? 1 : 0) << batchSize;
    }
    // An intra 16x16 mode that needs a missing neighbour (vertical without the row above,
    // horizontal without the left column, plane without either) is a reconstruction error in
    // both builds, with the procedural build's vector kernels too: the picture ends there.
    for (const bool procedural : {false, true}) {
        for (const auto& [mode, lost] :
             {std::pair{0u, 0u}, std::pair{1u, 12u}, std::pair{2u, 12u}, std::pair{3u, 12u}}) {
            SliceLoopRig rig(64, 48);
            if (procedural) {
                installScalarKernels(rig.kernels, kProceduralBuild);
                installVectorKernels(rig.kernels);
                rig.s.traits = kProceduralBuild;
            }
            VistrelBitWriter intra;
            for (uint32_t k = 0; k < 12; ++k) {
                intra.bit(1).bits(k == 0 ? mode : 0, 2);
                VistrelCoefWriter().writeCbp(intra, 2, 16, 0);
                VistrelCoefWriter().writeBlock(intra, 3, false, 16, std::array<int32_t, 16>{});
            }
            ASSERT_EQ(rig.decode({rig.segment(0, 0, intra)}, PIC_I), 0);
            EXPECT_EQ(rig.s.lostMBCount, lost) << "mode " << mode << (procedural ? ", procedural" : ", class");
        }
    }
    // A picture type other than I, P and B.
    SliceLoopRig rig(64, 48);
    rig.s.header.picType = 3;
    EXPECT_EQ(rig.s.parseBitStream(), 3);
}

}  // namespace
}  // namespace vistrel
