/*
 * Checks the scalar kernels against independent arithmetic and hand-picked values. The transforms
 * are compared with a plain 64-bit matrix product on seeded random blocks, and the DC shortcut
 * with the full transform. Adds and copies run on small buffers whose contents reveal a wrong
 * pitch or a write outside the block. The packed and clamp tables are compared with the scalar
 * tables and clampSample they derive from.
 */
#include "framework/codecs/video/recon/block_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace vistrel {
namespace {

using CoefBlock = std::array<int32_t, 16>;

// The transform as a matrix product: rows then columns of M = [13 17 13 7; 13 7 -13 -17;
// 13 -7 -13 17; 13 -17 13 -7] applied to (x0, x1, x2, x3).
const int32_t kTransformMatrix[4][4] = {{13, 17, 13, 7}, {13, 7, -13, -17}, {13, -7, -13, 17}, {13, -17, 13, -7}};

// Reference for both transforms: row r of the matrix produces output r, first along the rows and
// then down the columns. dcBlock selects the final scaling, (3 * sum) >> 11 without rounding, or
// (sum + 512) >> 10.
CoefBlock matrixTransform(const CoefBlock& in, bool dcBlock)
{
    // 64-bit sums keep the reference free of overflow, so a mismatch on large levels points at the
    // 32-bit kernel.
    int64_t rows[16];
    for (int r = 0; r < 4; ++r) {
        for (int o = 0; o < 4; ++o) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i) {
                sum += int64_t{kTransformMatrix[o][i]} * in[4 * r + i];
            }
            rows[4 * r + o] = sum;
        }
    }
    CoefBlock out{};
    for (int c = 0; c < 4; ++c) {
        for (int o = 0; o < 4; ++o) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i) {
                sum += kTransformMatrix[o][i] * rows[4 * i + c];
            }
            out[4 * o + c] = static_cast<int32_t>(dcBlock ? (3 * sum) >> 11 : (sum + 512) >> 10);
        }
    }
    return out;
}

TEST(VistrelBlockKernelsTest, DequantisationRoundsDownAndPicksTheMultiplierByPosition)
{
    CoefBlock zero{};
    EXPECT_EQ(C_Dequant4x4(zero.data(), 0, 0), 0);
    EXPECT_EQ(zero, CoefBlock{});

    CoefBlock one{};
    one[5] = -1;
    // The two quantisers are far apart, so using the wrong one shows. Position 5 takes B[0] = 60,
    // and (-60 + 8) >> 4 is -4, where division towards zero would give -3.
    EXPECT_EQ(C_Dequant4x4(one.data(), 31, 0), 1);
    EXPECT_EQ(one[5], -4);

    CoefBlock dc{};
    dc[0] = 3;
    dc[1] = 3;
    // Position 0 uses B[5] and yields 332 >> 4 = 20; position 1 uses B[9] and yields 521 >> 4 =
    // 32.
    C_Dequant4x4(dc.data(), 5, 9);
    EXPECT_EQ(dc[0], (3 * 108 + 8) >> 4);
    EXPECT_EQ(dc[1], (3 * 171 + 8) >> 4);

    CoefBlock intra{};
    intra.fill(2);
    EXPECT_EQ(C_Dequant4x4_Intra16x16(intra.data(), 20, 2), 1);
    for (int i = 0; i < 16; ++i) {
        const bool dcPosition = i == dec_single_scan[0] || i == dec_single_scan[1] || i == dec_single_scan[2];
        EXPECT_EQ(intra[i], (2 * (dcPosition ? 606 : 76) + 8) >> 4) << i;
    }
    // Positions 4 and 2 are spelled out because they separate the DC set {0, 1, 4} from the first
    // raster positions {0, 1, 2}.
    EXPECT_EQ(intra[4], (2 * 606 + 8) >> 4);
    EXPECT_EQ(intra[2], (2 * 76 + 8) >> 4);
}

TEST(VistrelBlockKernelsTest, TransformsMatchTheMatrixProductOnRandomBlocks)
{
    std::mt19937 random(75);
    // 74069, the dequantised value of level 536 at the largest multiplier. Odd rounds draw from
    // this range to exercise the intermediate sums, even rounds from small values.
    const int32_t maxLevel = (536 * 2211 + 8) >> 4;
    std::uniform_int_distribution<int32_t> small(-300, 300), large(-maxLevel, maxLevel);
    for (int round = 0; round < 400; ++round) {
        CoefBlock block;
        for (int32_t& value : block) {
            value = round % 2 ? large(random) : small(random);
        }
        for (bool dcBlock : {false, true}) {
            CoefBlock work = block;
            if (dcBlock) {
                C_Intra16x16ITransform4x4(work.data());
            } else {
                C_ITransform4x4(work.data());
            }
            ASSERT_EQ(work, matrixTransform(block, dcBlock)) << round << " " << dcBlock;
        }
    }
}

TEST(VistrelBlockKernelsTest, DcOnlyTransformEqualsTheFullTransform)
{
    // Negative values check that the shortcut rounds like the full transform, since the shift
    // rounds downwards; the large pair is just above the range of the random test.
    for (int32_t dc : {64, -64, 1, -1, 7, 1000, -74070, 74070}) {
        CoefBlock full{}, only{};
        full[0] = only[0] = dc;
        C_ITransform4x4(full.data());
        C_ITransform4x4_DCOnly(only.data());
        EXPECT_EQ(full, only) << dc;
        if (dc == 64) {
            EXPECT_EQ(only[15], 11);
        }
    }
}

TEST(VistrelBlockKernelsTest, AddsClampEverySum)
{
    // The residuals of 40000 lie far beyond both clamp tables, while 128 - 1 and 3 + 250 must pass
    // through unclamped.
    struct AddCase {
        int pred;
        int32_t residual;
        uint8_t expected;
    } cases[] = {{100, -400, 0}, {100, 300, 255}, {0, -40000, 0}, {255, 40000, 255}, {128, -1, 127}, {3, 250, 253}};
    for (const AddCase& c : cases) {
        // The prediction is uniform, so one buffer serves both the pitch 16 and the pitch 4
        // variant.
        std::vector<uint8_t> pred16(64, static_cast<uint8_t>(c.pred));
        CoefBlock coefs;
        coefs.fill(c.residual);
        // Exactly large enough for four rows at pitch 10: three full rows plus the last four
        // samples.
        uint8_t dst[3 * 10 + 4] = {};
        C_Add4x4(pred16.data(), coefs.data(), 10, dst);
        uint8_t dstPacked[3 * 10 + 4] = {};
        C_Add4x4_PredPitch4(pred16.data(), coefs.data(), 10, dstPacked);
        uint8_t direct[3 * 10 + 4];
        std::fill(std::begin(direct), std::end(direct), static_cast<uint8_t>(c.pred));
        C_Add4x4_Direct(direct, coefs.data(), 10);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(dst[10 * r + col], c.expected);
                EXPECT_EQ(dstPacked[10 * r + col], c.expected);
                EXPECT_EQ(direct[10 * r + col], c.expected);
            }
        }
        EXPECT_EQ(dst[4], 0) << "outside the block";
    }
}

TEST(VistrelBlockKernelsTest, AddsAndCopiesUseTheirPitches)
{
    std::vector<uint8_t> pred(64);
    for (int i = 0; i < 64; ++i) {
        // Each sample equals its offset, so an expected value such as 16 * r + col shows directly
        // which pitch was used.
        pred[i] = static_cast<uint8_t>(i);
    }
    CoefBlock coefs;
    for (int i = 0; i < 16; ++i) {
        coefs[i] = i * 10 - 70;
    }
    // The 0xEE filler marks untouched bytes; offset 12 * r + 4 is the first one to the right of
    // row r.
    std::vector<uint8_t> a(64, 0xEE), b(64, 0xEE), c(64, 0xEE), d(64, 0xEE);
    C_Add4x4(pred.data(), coefs.data(), 12, a.data());
    C_Add4x4_PredPitch4(pred.data(), coefs.data(), 12, b.data());
    C_Copy4x4(pred.data(), 12, c.data());
    C_Copy4x4_PredPitch4(pred.data(), 12, d.data());
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(a[12 * r + col], clampSample(16 * r + col + coefs[4 * r + col]));
            EXPECT_EQ(b[12 * r + col], clampSample(4 * r + col + coefs[4 * r + col]));
            EXPECT_EQ(c[12 * r + col], 16 * r + col);
            EXPECT_EQ(d[12 * r + col], 4 * r + col);
        }
        EXPECT_EQ(a[12 * r + 4], 0xEE);
    }
    std::vector<uint8_t> e(64, 0xEE);
    // An odd start and an odd pitch show that these copies need no alignment and, unlike the
    // macroblock copies, use the pitch unchanged.
    C_Copy4x4_SrcDstPitch(pred.data() + 1, 9, e.data() + 1);
    OPT_C_Copy4x4_SrcDstPitch(pred.data() + 1, 9, e.data() + 1);
    EXPECT_EQ(e[1 + 9 * 3 + 3], pred[1 + 9 * 3 + 3]);
    EXPECT_EQ(e[0], 0xEE);
    EXPECT_EQ(e[5], 0xEE);
}

TEST(VistrelBlockKernelsTest, MacroblockCopiesMoveAlignedRows)
{
    std::vector<uint8_t> src(40 * 17), dst(40 * 17, 0);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // Pitch 37 is reduced to 36, so rows are expected at 36 * r, and the byte after each row of 16
    // must remain zero.
    C_CopyMBLuma(dst.data(), src.data(), 37);
    for (int r = 0; r < 16; ++r) {
        for (int col = 0; col < 16; ++col) {
            ASSERT_EQ(dst[36 * r + col], src[36 * r + col]);
        }
        EXPECT_EQ(dst[36 * r + 16], 0);
    }
    std::vector<uint8_t> chroma(40 * 9, 0);
    // Pitch 19 is reduced to 16, which puts the last byte of the 8x8 block at 16 * 7 + 7.
    C_CopyMBChroma(chroma.data(), src.data(), 19);
    EXPECT_EQ(chroma[16 * 7 + 7], src[16 * 7 + 7]);
    EXPECT_EQ(chroma[8], 0);
}

TEST(VistrelBlockKernelsTest, PackedAndClampTables)
{
    // Entry 18 maps its DC index to 17 but leaves the other at 18, so swapped halves or a missing
    // mapping would fail.
    EXPECT_EQ(LumaQuantIntra16x16[18], (432u << 16) | 481u);
    EXPECT_EQ(ChromaQuant[1], (60u << 16) | 67u);
    for (int q = 0; q < 32; ++q) {
        EXPECT_EQ(LumaQuant[q], (static_cast<uint32_t>(B[q]) << 16) | static_cast<uint32_t>(B[q]));
        EXPECT_EQ(LumaQuantInter16x16[q] >> 16, static_cast<uint32_t>(B[luma_inter_quant_DC[q]]));
        EXPECT_EQ(LumaQuantIntraTW8[q] & 0xFFFF, static_cast<uint32_t>(B[luma_quant_DC_TW8[q]]));
    }
    // The end values -128 and 383 reach the first and last entries of the 512-entry table; -288
    // and 543 do the same for the larger one.
    for (int v : {-128, -1, 0, 77, 255, 256, 383}) {
        EXPECT_EQ(TW30_ClampTbl[v + 128], clampSample(v));
    }
    for (int v : {-288, -1, 0, 255, 543}) {
        EXPECT_EQ(OPT_TW30_ClampTbl[v + 288], clampSample(v));
    }
}

}  // namespace
}  // namespace vistrel
