/*
 * Checks the intra mode tables and decoders against fixed values, hand-made bit strings and round
 * trips. The support writer turns a context (edge flags, left column, above row) and sixteen modes
 * into bits; the rig places that same context where the decoders look for it, and a cursor reads
 * the bits back. Modes, return values and the final bit position are then compared. The hand-made
 * cases pin what a round trip cannot reach: ranks that are not allowed, code numbers past the
 * table and the stop at mode 9.
 */
#include "framework/codecs/video/recon/intra_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "tests/support/vistrel/vistrel_code_writer.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelBitWriter;
using vistrel_writer::VistrelIntraContext;

// Decoder inputs built from a writer context, so that both sides work from the same neighbours.
// The modes array is input as well as output: it carries the left macroblock's column in before
// decoding overwrites it.
struct IntraModeRig {
    DecoderMBInfo mb;
    std::array<uint8_t, 4> above{};
    std::array<uint8_t, 16> modes{};

    explicit IntraModeRig(const VistrelIntraContext& context)
    {
        mb.edgeFlags = context.edgeFlags;
        above = context.aboveRow;
        // Entries 3, 7, 11 and 15 take the left column, the place a previous macroblock's right
        // column would occupy; the other entries stay 0, which lets a test see where decoding
        // stopped.
        for (int r = 0; r < 4; ++r) {
            modes[4 * r + 3] = context.leftColumn[r];
        }
    }
};

// The cursor points into the writer's own bytes, so the writer must outlive it, and a cursor made
// before more bits are appended must be made again.
BitCursor intraCursor(const VistrelBitWriter& bits)
{
    return BitCursor{bits.bytes().data(), static_cast<uint32_t>(bits.bytes().size()), 0};
}

TEST(VistrelIntraModeTablesTest, Tw8RowsAsGivenAndPermutationsElsewhere)
{
    const uint8_t example[9] = {0, 2, 1, 6, 4, 8, 5, 7, 3};
    EXPECT_TRUE(std::equal(example, example + 9, dec_aic_prob_tw8[1][1]));
    struct Row {
        int top, left;
        std::array<uint8_t, 9> modes;
    } given[] = {
        {0, 0, {0, 9, 9, 9, 9, 9, 9, 9, 9}}, {0, 1, {0, 2, 9, 9, 9, 9, 9, 9, 9}}, {0, 3, {2, 0, 9, 9, 9, 9, 9, 9, 9}},
        {1, 0, {0, 1, 9, 9, 9, 9, 9, 9, 9}}, {2, 0, {1, 0, 9, 9, 9, 9, 9, 9, 9}}, {0, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {5, 0, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    // Index 0 in either position means a missing neighbour, and 9 fills the ranks without a mode.
    // With top missing and left mode 0, row (0, 1) leaves just modes 0 and 2.
    for (const Row& row : given) {
        EXPECT_TRUE(std::equal(row.modes.begin(), row.modes.end(), dec_aic_prob_tw8[row.top][row.left]))
            << row.top << " " << row.left;
    }
    // With both neighbours present a row must be a permutation of 0..8: any rank then gives a
    // valid mode, and any mode has exactly one rank.
    for (int top = 1; top < 10; ++top) {
        for (int left = 1; left < 10; ++left) {
            std::array<uint8_t, 9> sorted;
            std::copy(dec_aic_prob_tw8[top][left], dec_aic_prob_tw8[top][left] + 9, sorted.begin());
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::array<uint8_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        }
    }
    // Entry 80 is the last real pair, ranks (8, 8); the entries from 81 on fall back to (0, 0).
    EXPECT_EQ(dec_iprob_tw8[80][0], 8);
    EXPECT_EQ(dec_iprob_tw8[80][1], 8);
    EXPECT_EQ(dec_iprob_tw8[87][0], 0);
    // The single code of left 0, top 0 as given, and the codes with a missing neighbour.
    const uint8_t left0Top0[9] = {0b11, 0b10001, 0b101, 0b10010001, 0b10000, 0b1001001, 0b10011, 0b10010000, 0b100101};
    // This table is indexed left first, the reverse of dec_aic_prob_tw8. Dropping the leading 1
    // gives the code: 0b11 is the single bit 1 for mode 0, 0b10001 is 0001 for mode 1.
    EXPECT_TRUE(std::equal(left0Top0, left0Top0 + 9, aic_1mode_vlc[1][1]));
    EXPECT_EQ(aic_1mode_vlc[0][0][0], 0b11);
    EXPECT_LT(aic_1mode_vlc[0][0][1], 2);
    // Left missing, top mode 1: mode 1 is the single bit 0. The next line is the mirrored case,
    // left mode 2 with top missing.
    EXPECT_EQ(aic_1mode_vlc[0][2][1], 0b10);
    EXPECT_EQ(aic_1mode_vlc[3][0][2], 0b10);
    // No mode has a code here, so a decoder reaching this context can only give mode 9 without
    // reading a bit.
    EXPECT_TRUE(std::all_of(aic_1mode_vlc[0][3], aic_1mode_vlc[0][3] + 9, [](uint8_t c) { return c < 2; }));
    EXPECT_TRUE(std::all_of(aic_1mode_vlc[2][0], aic_1mode_vlc[2][0] + 9, [](uint8_t c) { return c < 2; }));
}

VistrelIntraContext randomContext(std::mt19937& random)
{
    VistrelIntraContext context;
    // The two edge bits are drawn independently, so about a quarter of the contexts have neither
    // set.
    context.edgeFlags = static_cast<uint8_t>((random() & 1) | ((random() & 1) << 2));
    for (int i = 0; i < 4; ++i) {
        context.leftColumn[i] = static_cast<uint8_t>(random() % 9);
        context.aboveRow[i] = static_cast<uint8_t>(random() % 9);
    }
    return context;
}

// Each set of random modes is written and read back in both syntaxes from the same context. The
// fixed seed makes a failing round repeatable.
TEST(VistrelIntraModeTest, RandomModesRoundTripInBothSyntaxes)
{
    std::mt19937 random(3);
    int written[2] = {0, 0};
    for (int round = 0; round < 3000; ++round) {
        const VistrelIntraContext context = randomContext(random);
        std::array<uint8_t, 16> modes;
        for (uint8_t& m : modes) {
            m = static_cast<uint8_t>(random() % 9);
        }
        for (int tw8 = 0; tw8 < 2; ++tw8) {
            VistrelBitWriter bits;
            const bool ok = tw8 ? vistrel_writer::writeIntraModes_TW8(bits, context, modes)
                                : vistrel_writer::writeIntraModes(bits, context, modes);
            // Near an edge many mode sets have no code, and the writer reports that by returning
            // false; such a round is skipped for that syntax alone.
            if (!ok) {
                continue;
            }
            ++written[tw8];
            IntraModeRig rig(context);
            BitCursor cursor = intraCursor(bits);
            const int result = tw8 ? decodeIntraTypes_TW8(rig.mb, rig.above.data(), rig.modes.data(), cursor)
                                   : decodeIntraTypes(rig.mb, rig.above.data(), rig.modes.data(), cursor);
            ASSERT_EQ(result, 0);
            ASSERT_EQ(rig.modes, modes) << "tw8 " << tw8 << " round " << round;
            // Equal positions prove that the decoder consumed exactly the written bits, which
            // equal modes alone would not show.
            ASSERT_EQ(cursor.pos, bits.bitCount());
        }
    }
    // Guards against a writer that refuses nearly everything, which would let the loop pass
    // without testing much. About 750 of the 3000 rounds have no missing neighbour.
    EXPECT_GT(written[0], 500);
    EXPECT_GT(written[1], 500);
}

TEST(VistrelIntraModeTest, Tw8ContextsRanksAndCodeNumbers)
{
    // Code number 2 = ranks (1, 0) at the top-left corner: rank 1 is not allowed there.
    VistrelIntraContext corner;
    corner.edgeFlags = MB_EDGE_LEFT | MB_EDGE_TOP;
    IntraModeRig rig(corner);
    VistrelBitWriter bits;
    bits.codeNumber(2);
    BitCursor cursor = intraCursor(bits);
    EXPECT_EQ(decodeIntraTypes_TW8(rig.mb, rig.above.data(), rig.modes.data(), cursor), 10);
    // The first rank of the pair is looked up in row (0, 0), where rank 1 holds 9; that 9 is
    // stored before the decoder returns 10.
    EXPECT_EQ(rig.modes[0], 9);

    struct Case {
        uint32_t codeNumber;
        int result;
    } cases[] = {{80, 0}, {81, 0}, {87, 0}, {88, 10}, {4000, 10}};
    // Both sides of each limit: 80 is the last real rank pair, 81 and 87 bound the (0, 0) entries,
    // and 88 is the first number past the 88-entry table.
    for (const Case& c : cases) {
        VistrelIntraContext inside;
        inside.leftColumn = {0, 0, 0, 0};
        IntraModeRig insideRig(inside);
        VistrelBitWriter codes;
        // One code number covers two blocks, so eight fill the macroblock.
        for (int pair = 0; pair < 8; ++pair) {
            codes.codeNumber(c.codeNumber);
        }
        BitCursor at = intraCursor(codes);
        EXPECT_EQ(decodeIntraTypes_TW8(insideRig.mb, insideRig.above.data(), insideRig.modes.data(), at), c.result)
            << c.codeNumber;
    }
    // An over-long code word is an invalid code.
    VistrelBitWriter overLong;
    overLong.zeroPairs(30);
    BitCursor longCursor = intraCursor(overLong);
    IntraModeRig longRig(VistrelIntraContext{});
    EXPECT_EQ(decodeIntraTypes_TW8(longRig.mb, longRig.above.data(), longRig.modes.data(), longCursor), 10);
}

TEST(VistrelIntraModeTest, Tw8LeftContextComesFromColumnThreeOfTheLeftMacroblock)
{
    VistrelIntraContext context;
    context.leftColumn = {1, 5, 7, 3};
    context.aboveRow = {2, 2, 2, 2};
    std::array<uint8_t, 16> modes{};
    // Builds the expected modes with the rank 0 entry throughout, in raster order because later
    // blocks use earlier results as context. Block 0 has top mode 2 and left mode 1, so it reads
    // row [3][2]; block 4 has modes[0] above and left mode 5, so it reads [1 + modes[0]][6].
    for (int b = 0; b < 16; ++b) {
        modes[b] = dec_aic_prob_tw8[1 + (b < 4 ? 2 : modes[b - 4])][1 + ((b & 3) ? modes[b - 1] : context.leftColumn[b >> 2])][0];
    }
    IntraModeRig rig(context);
    VistrelBitWriter bits;
    for (int pair = 0; pair < 8; ++pair) {
        bits.codeNumber(0);
    }
    BitCursor cursor = intraCursor(bits);
    ASSERT_EQ(decodeIntraTypes_TW8(rig.mb, rig.above.data(), rig.modes.data(), cursor), 0);
    EXPECT_EQ(rig.modes, modes);
}

TEST(VistrelIntraModeTest, Tw910TopRowPairAtColumnTwoLeftEdgeAndTheModeNineStop)
{
    {
        // Top-left macroblock: symbol 9 = 1001 gives modes 2 0 0 2 on row 0.
        VistrelIntraContext corner;
        corner.edgeFlags = MB_EDGE_LEFT | MB_EDGE_TOP;
        IntraModeRig rig(corner);
        VistrelBitWriter bits;
        bits.bits(0b0111100, 7);
        BitCursor cursor = intraCursor(bits);
        // Only seven bits were written, enough for row 0, so neither the return value nor the
        // later rows are checked.
        decodeIntraTypes(rig.mb, rig.above.data(), rig.modes.data(), cursor);
        EXPECT_EQ((std::array<uint8_t, 4>{rig.modes[0], rig.modes[1], rig.modes[2], rig.modes[3]}),
                  (std::array<uint8_t, 4>{2, 0, 0, 2}));
        EXPECT_GE(cursor.pos, 7u);
    }
    {
        // Left edge, row 1: above mode 1 -> one bit (0 = mode 1); above mode 2 -> mode 9, no bit.
        VistrelIntraContext edge;
        edge.edgeFlags = MB_EDGE_LEFT | MB_EDGE_TOP;
        IntraModeRig rig(edge);
        VistrelBitWriter bits;
        bits.bits(0b1, 1);  // top row code for symbol 0: modes 0 0 0 0
        BitCursor cursor = intraCursor(bits);
        // Row 1, block 4: left missing, top mode 0: single code "1" = mode 0 (next bit 0 -> mode 1).
        bits.bit(0);
        // Rebuilt because the first cursor was made before the second bit was appended.
        cursor = intraCursor(bits);
        decodeIntraTypes(rig.mb, rig.above.data(), rig.modes.data(), cursor);
        EXPECT_EQ(rig.modes[4], 1);

        // Above row present with mode 2, left missing: the context [0][3] that has no codes at
        // all. Sixteen 1 bits are on offer, so an unwanted read would move the position.
        VistrelIntraContext noTop;
        noTop.edgeFlags = MB_EDGE_LEFT;
        noTop.aboveRow = {2, 2, 2, 2};
        IntraModeRig stopRig(noTop);
        VistrelBitWriter none;
        none.bits(0xFFFF, 16);
        BitCursor stop = intraCursor(none);
        EXPECT_EQ(decodeIntraTypes(stopRig.mb, stopRig.above.data(), stopRig.modes.data(), stop), 0);
        EXPECT_EQ(stopRig.modes[0], 9);
        EXPECT_EQ(stop.pos, 0u) << "no bit is read for a block without code";
        EXPECT_EQ(stopRig.modes[1], 0) << "decoding stops at the first mode 9";
    }
    {
        // Row 1 with (left, top, above-right) = (0, 2, 2) at column 2: pattern 22 reads blocks 2 and 3
        // of the row together.
        VistrelIntraContext context;
        context.leftColumn = {0, 0, 0, 0};
        context.aboveRow = {0, 0, 0, 0};
        std::array<uint8_t, 16> modes{};
        // For block 6 the pattern is above-right 2 + 10 * top 2 + 100 * left 0 = 22. Its pair,
        // modes 4 and 5, differs from the neighbours, so a copied context would be noticed.
        modes[4] = 0, modes[5] = 0;
        modes[2] = 2, modes[3] = 2;
        modes[6] = 4, modes[7] = 5;
        VistrelBitWriter bits;
        ASSERT_TRUE(vistrel_writer::writeIntraModes(bits, context, modes));
        IntraModeRig rig(context);
        BitCursor cursor = intraCursor(bits);
        decodeIntraTypes(rig.mb, rig.above.data(), rig.modes.data(), cursor);
        EXPECT_EQ(rig.modes, modes);
    }
}

TEST(VistrelIntraModeTest, Intra16x16ReadsTwoBitsInEverySlot)
{
    VistrelBitWriter bits;
    // The second pair, 01, must stay unread: one 2-bit value serves all sixteen entries.
    bits.bits(0b11, 2).bits(0b01, 2);
    BitCursor cursor = intraCursor(bits);
    std::array<uint8_t, 16> modes{};
    decodeIntra16x16Type(modes.data(), cursor);
    EXPECT_EQ(cursor.pos, 2u);
    EXPECT_TRUE(std::all_of(modes.begin(), modes.end(), [](uint8_t m) { return m == 3; }));
}

}  // namespace
}  // namespace vistrel
