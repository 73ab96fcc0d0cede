/*
 * Runs the vector predictors and the vector split over small picture fields and compares the
 * results with worked numbers and with the model in vistrel_writer. A VectorFieldRig owns the
 * vector and type arrays, its context points the predictors at them, and model() copies their
 * present state into the model's own field. A test therefore fills the rig first, then predicts,
 * then asks the model. The type and edge flags of the macroblock under test travel in a
 * DecoderMBInfo passed beside the context, either a separate object or the rig's own entry. The
 * given cases pin single rules, and the random test covers their combinations.
 */
#include "framework/codecs/video/recon/mv_prediction.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/vistrel/vistrel_recon_model.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelModelVector;
using vistrel_writer::VistrelModelVectorField;

// A picture's vector field for the predictors, mirrored into the model's field.
struct VectorFieldRig {
    // Both are counted in macroblocks, not in samples or 4x4 blocks.
    int cols, rows;
    // Raster order over the whole picture, 4 * cols entries per row, so the entries of one
    // macroblock are not contiguous.
    std::vector<DecoderPackedMotionVector> blocks;
    std::vector<DecoderPackedMotionVector> backward;
    std::vector<DecoderMBInfo> info;
    // Holds raw pointers into info and backward. Those vectors must not be resized after
    // construction, and a copied rig would still read the arrays of the one it was copied from.
    VectorPredictionContext context;

    // All vectors start at zero, so a test has to set just the neighbours it is about, and an
    // entry it leaves alone acts as a zero candidate.
    VectorFieldRig(int c, int r, bool procedural)
        : cols(c), rows(r), blocks(static_cast<size_t>(16 * c * r)), backward(static_cast<size_t>(c * r)),
          info(static_cast<size_t>(c * r))
    {
        context.procedural = procedural;
        context.mvStride = static_cast<uint32_t>(4 * c);
        context.mbCols = static_cast<uint32_t>(c);
        context.mbInfo = info.data();
        context.backward = backward.data();
    }

    // There is no range check on x. With x = -1 the index falls on the last entry of the row
    // before, which the tests for a one-macroblock-wide picture and for the extended types depend
    // on.
    DecoderPackedMotionVector& block(int x, int y) { return blocks[static_cast<size_t>(y * 4 * cols + x)]; }
    // bx and by count 4x4 blocks from the macroblock's first entry and may leave the macroblock.
    // With cols = 3, entryOf(4, 4, -1) is block (8, 3), the bottom-left entry of macroblock 2,
    // above and to the right.
    DecoderPackedMotionVector* entryOf(int mb, int bx = 0, int by = 0)
    {
        return &block(4 * (mb % cols) + bx, 4 * (mb / cols) + by);
    }

    // The result is a snapshot by value. It has to be taken again after a type, flag or vector
    // changes, or the model would predict from old neighbours.
    VistrelModelVectorField model() const
    {
        VistrelModelVectorField field(cols, rows);
        for (size_t i = 0; i < blocks.size(); ++i) {
            field.blocks[i] = {blocks[i].x, blocks[i].y};
        }
        for (size_t i = 0; i < info.size(); ++i) {
            field.backward[i] = {backward[i].x, backward[i].y};
            field.types[i] = info[i].mbType;
            field.edges[i] = info[i].edgeFlags;
        }
        return field;
    }
};

// The casts are needed because brace initialisation does not accept a narrowing from int to
// int16_t. Values must fit 16 bits to survive unchanged.
DecoderPackedMotionVector packedVector(int x, int y)
{
    return DecoderPackedMotionVector{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

TEST(VistrelVectorPredictionTest, SplitsRoundTowardMinusInfinity)
{
    // third selects the split by 3 instead of 4. The negative rows matter most: -5 gives floor(-5
    // / 4) = -2 and phase -5 + 8 = 3, where plain integer division would give -1 and phase -1. By
    // 3 the same -5 gives -2 and phase 1.
    struct SplitCase {
        int32_t component, integer, phase;
        bool third;
    } cases[] = {{-1, -1, 3, false}, {7, 1, 3, false}, {-5, -2, 3, false}, {8, 2, 0, false}, {0, 0, 0, false},
                 {-1, -1, 2, true},  {-5, -2, 1, true}, {5, 1, 2, true},   {-6, -2, 0, true}};
    for (const SplitCase& c : cases) {
        // 99 is no expected value in the table, so an output that is not written shows up, even
        // for component 0.
        int32_t integer = 99, phase = 99;
        if (c.third) {
            MV_Sub2FullPels_TW8(c.component, integer, phase);
            int32_t i2, p2;
            OPT_MV_Sub2FullPels_TW8(c.component, i2, p2);
            EXPECT_EQ(i2, integer);
            EXPECT_EQ(p2, phase);
        } else {
            MV_Sub2FullPels(c.component, integer, phase);
            // These functions share one signature and must agree with the plain split, so one set
            // of expected numbers serves all four.
            for (auto twin : {OPT_MV_Sub2FullPels, MV_Sub2FullPels_B, MV_Sub2FullPels_BC}) {
                int32_t i2, p2;
                twin(c.component, i2, p2);
                EXPECT_EQ(i2, integer);
                EXPECT_EQ(p2, phase);
            }
        }
        EXPECT_EQ(integer, c.integer) << c.component;
        EXPECT_EQ(phase, c.phase) << c.component;
    }
}

TEST(VistrelVectorPredictionTest, GivenPCases)
{
    // A 3x3-macroblock picture; macroblock 4 is the centre.
    VectorFieldRig rig(3, 3, false);
    // x depends on the column alone and y on the row alone, so a prediction taken from a wrong
    // entry can be traced back to its place.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            rig.block(x, y) = packedVector(x * 3 - 7, y * 5 - 20);
        }
    }
    int32_t px = 0, py = 0;
    DecoderMBInfo mb;
    mb.mbType = MB_P16x16;

    mb.edgeFlags = MB_EDGE_LEFT | MB_EDGE_TOP;
    // At the top-left corner no candidate is left for vector 0, so the result is (0, 0) although
    // the entries around macroblock 4 are not all zero.
    for (uint8_t type : {MB_P16x16, MB_P8x8, MB_P16x8, MB_P8x16, MB_P16x16_DC}) {
        mb.mbType = type;
        EXPECT_EQ(computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4), 0, px, py), 0);
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
    }

    // On the top edge the left vector is taken as it is. The entry is (2, 0), and a median with
    // two zero candidates would have turned the 2 into 0.
    mb.edgeFlags = MB_EDGE_TOP;
    mb.mbType = MB_P16x16;
    computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4), 0, px, py);
    EXPECT_EQ(px, rig.block(3, 4).x);
    EXPECT_EQ(py, rig.block(3, 4).y);

    // P8x8 block 3 uses blocks 2 (left), 1 (above) and 0 (above-left) of its own macroblock.
    mb.edgeFlags = 0;
    mb.mbType = MB_P8x8;
    // (the entries next to block 3's top-left entry: the blocks' vectors are replicated)
    *rig.entryOf(4, 1, 2) = packedVector(1, 10);
    *rig.entryOf(4, 2, 1) = packedVector(5, 30);
    *rig.entryOf(4, 1, 1) = packedVector(9, 20);
    // The medians are 5 from (1, 5, 9) and 20 from (10, 30, 20). The two components come from
    // different blocks, which shows that each is sorted on its own.
    computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4, 2, 2), 3, px, py);
    EXPECT_EQ(px, 5);
    EXPECT_EQ(py, 20);

    // P16x8 bottom half: above = the top half's vector, third = the entry left of it.
    mb.mbType = MB_P16x8;
    *rig.entryOf(4, 0, 1) = packedVector(40, 40);
    *rig.entryOf(4, -1, 1) = packedVector(-40, 2);
    *rig.entryOf(4, -1, 2) = packedVector(3, -3);
    // x is median(3, 40, -40) = 3 and y is median(-3, 40, 2) = 2, again from two different
    // candidates.
    computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4, 0, 2), 1, px, py);
    EXPECT_EQ(px, 3);
    EXPECT_EQ(py, 2);
    // The left edge removes the left entry and the third one too, since both lie in the
    // neighbouring macroblock. Only the 40 from the top half is not zero.
    mb.edgeFlags = MB_EDGE_LEFT;
    computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4, 0, 2), 1, px, py);
    EXPECT_EQ(px, 0);  // median(0, 40, 0)
    EXPECT_EQ(py, 0);

    // Types without a rule.
    for (uint8_t type : {MB_INTRA, MB_INTRA16x16, MB_SKIP, MB_B_DIRECT, MB_EXT_P16x16}) {
        mb.mbType = type;
        // The outputs start at 7 to show that a type without a rule still has (0, 0) written to
        // them.
        px = py = 7;
        EXPECT_EQ(computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4), 0, px, py), 1);
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
    }
    mb.mbType = MB_P16x8;
    // MB_P16x8 has a rule in TW9/10, as used above, but none in TW8.
    EXPECT_EQ(computeMotionVectorPredictors_TW8(rig.context, mb, rig.entryOf(4), 0, px, py), 1);
}

TEST(VistrelVectorPredictionTest, LastColumnOfAOneMacroblockWidePicture)
{
    // With one column a macroblock is first and last in its row, so both edge flags are set
    // together.
    VectorFieldRig rig(1, 3, false);
    DecoderMBInfo mb;
    mb.mbType = MB_P16x16;
    mb.edgeFlags = MB_EDGE_LEFT | MB_EDGE_RIGHT;
    *rig.entryOf(1, 0, -1) = packedVector(10, 10);  // above
    *rig.entryOf(1, -1, -1) = packedVector(6, 8);   // just before the above entry: the end of row 2
    int32_t px = 0, py = 0;
    // The left edge gives a zero candidate, and the result fits a zero third one as well:
    // median(0, 10, 0) = 0.
    computeMotionVectorPredictors(rig.context, mb, rig.entryOf(1), 0, px, py);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    // TW8 does use the entry before the one above here: median(0, 10, 6) = 6 and median(0, 10, 8)
    // = 8.
    computeMotionVectorPredictors_TW8(rig.context, mb, rig.entryOf(1), 0, px, py);
    EXPECT_EQ(px, 6);
    EXPECT_EQ(py, 8);
}

TEST(VistrelVectorPredictionTest, BPredictorsAverageByBuild)
{
    // The x sum is -45, which separates the two roundings: -22 when halved toward zero, -23 when
    // rounded down. The y sum of 15 gives 7 either way, so only a negative odd sum tells the
    // builds apart.
    for (bool procedural : {false, true}) {
        VectorFieldRig rig(3, 2, procedural);
        rig.info[3].mbType = MB_B_FORWARD;  // left of macroblock 4
        rig.info[1].mbType = MB_B_BIDIR;    // above
        rig.info[2].mbType = MB_INTRA;      // above-right: not usable
        *rig.entryOf(4, -1, 0) = packedVector(-20, 7);
        *rig.entryOf(4, 0, -1) = packedVector(-25, 8);
        DecoderMBInfo mb;
        mb.mbType = MB_B_FORWARD;
        rig.info[4] = mb;
        int32_t px = 0, py = 0;
        computeMotionVectorPredictorsBFrame(rig.context, mb, rig.entryOf(4), px, py, 4);
        EXPECT_EQ(px, procedural ? -23 : -22);
        EXPECT_EQ(py, 7);
        const VistrelModelVector model = vistrel_writer::modelPredictB(rig.model(), 4, procedural);
        EXPECT_EQ(model.x, px);
        EXPECT_EQ(model.y, py);

        // Without left and top neighbours nothing is left to average, and the outputs must be
        // written as zero instead of keeping the last result.
        mb.edgeFlags = MB_EDGE_LEFT | MB_EDGE_TOP;
        computeMotionVectorPredictorsBFrame(rig.context, mb, rig.entryOf(4), px, py, 4);
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
    }
    // The TW8 forward vector is predicted by the spatial median.
    VectorFieldRig rig(3, 2, false);
    *rig.entryOf(4, -1, 0) = packedVector(1, 1);
    *rig.entryOf(4, 0, -1) = packedVector(5, 9);
    *rig.entryOf(4, 4, -1) = packedVector(3, 4);
    DecoderMBInfo mb;
    mb.mbType = MB_B_FORWARD;
    int32_t px = 0, py = 0;
    // median(1, 5, 3) = 3 and median(1, 9, 4) = 4. The neighbour types stay at their defaults, as
    // the spatial rule works on the vectors alone.
    EXPECT_EQ(computeMotionVectorPredictors_TW8(rig.context, mb, rig.entryOf(4), 0, px, py), 0);
    EXPECT_EQ(px, 3);
    EXPECT_EQ(py, 4);
}

TEST(VistrelVectorPredictionTest, RandomFieldsAgreeWithTheModel)
{
    // The fixed seed repeats the same fields from run to run, so a reported round can be
    // reproduced.
    std::mt19937 random(130);
    std::uniform_int_distribution<int> component(-80, 80), edges(0, 7);
    // MB_INTRA is in the list so that the return value for a type without a rule is compared too.
    const uint8_t pTypes[] = {MB_P16x16, MB_P8x8, MB_P16x8, MB_P8x16, MB_P16x16_DC, MB_B_FORWARD, MB_INTRA};
    const uint8_t bTypes[] = {MB_B_FORWARD, MB_B_BACKWARD, MB_B_BIDIR, MB_B_DIRECT, MB_INTRA, MB_SKIP};
    for (int round = 0; round < 200; ++round) {
        const bool procedural = round % 2 == 1;
        VectorFieldRig rig(4, 3, procedural);
        for (auto& v : rig.blocks) {
            v = packedVector(component(random), component(random));
        }
        for (auto& v : rig.backward) {
            v = packedVector(component(random), component(random));
        }
        for (auto& info : rig.info) {
            info.mbType = bTypes[random() % 6];
        }
        // Column 0 is left out and row 1 is chosen, so the left, above and above-left macroblocks
        // exist inside the picture.
        const int mb = 5 + static_cast<int>(random() % 3);  // row 1, columns 1..3
        DecoderMBInfo& current = rig.info[static_cast<size_t>(mb)];
        // The random flags may report an edge in the middle of the picture, and the model gets the
        // same ones. The right flag is forced in the last column, where the macroblock above and
        // to the right does not exist.
        current.edgeFlags = static_cast<uint8_t>(edges(random) | (mb % 4 == 3 ? MB_EDGE_RIGHT : 0));
        for (bool tw8 : {false, true}) {
            current.mbType = pTypes[random() % 7];
            const int vectors = current.mbType == MB_P8x8 ? 4 : 2;
            for (int k = 0; k < vectors; ++k) {
                // Gives the top-left entry of vector k: P8x8 with k = 3 starts at (2, 2), P8x16
                // with k = 1 at (2, 0) and P16x8 with k = 1 at (0, 2). Types with a single vector
                // are asked twice for the same entry, with k as the only difference.
                const int bx = current.mbType == MB_P8x8 ? 2 * (k % 2) : (current.mbType == MB_P8x16 ? 2 * k : 0);
                const int by = current.mbType == MB_P8x8 ? 2 * (k / 2) : (current.mbType == MB_P16x8 ? 2 * k : 0);
                int32_t px = 0, py = 0;
                const int result = tw8 ? computeMotionVectorPredictors_TW8(rig.context, current, rig.entryOf(mb, bx, by),
                                                                           static_cast<uint32_t>(k), px, py)
                                       : computeMotionVectorPredictors(rig.context, current, rig.entryOf(mb, bx, by),
                                                                       static_cast<uint32_t>(k), px, py);
                VistrelModelVector model;
                const bool known = vistrel_writer::modelPredictP(rig.model(), mb, k, tw8, model);
                ASSERT_EQ(result == 0, known) << int{current.mbType} << " tw8 " << tw8;
                ASSERT_EQ(px, model.x) << int{current.mbType} << " k " << k << " tw8 " << tw8;
                ASSERT_EQ(py, model.y);
            }
        }
        for (uint8_t type : {MB_B_FORWARD, MB_B_BACKWARD, MB_B_BIDIR}) {
            // current refers to the entry inside rig.info, so the predictors and the next snapshot
            // both see the new type.
            current.mbType = type;
            for (int k = 0; k < (type == MB_B_BIDIR ? 2 : 1); ++k) {
                int32_t px = 0, py = 0;
                VistrelModelVector model;
                if (type == MB_B_BIDIR) {
                    computeMotionVectorPredictorsBFrameBidir(rig.context, current, rig.entryOf(mb), px, py,
                                                             static_cast<uint32_t>(mb), static_cast<uint32_t>(k));
                    model = vistrel_writer::modelPredictBidir(rig.model(), mb, k, procedural);
                } else {
                    computeMotionVectorPredictorsBFrame(rig.context, current, rig.entryOf(mb), px, py,
                                                        static_cast<uint32_t>(mb));
                    model = vistrel_writer::modelPredictB(rig.model(), mb, procedural);
                }
                ASSERT_EQ(px, model.x) << int{type} << " k " << k;
                ASSERT_EQ(py, model.y);
            }
        }
    }
}

TEST(VistrelVectorPredictionTest, ExtendedTypesLookFourRowsUp)
{
    // Macroblock 4 starts the third row, yet its left flag stays clear. Its left neighbour is then
    // macroblock 3 and its left entry the last one of row 7, both directly before it in memory.
    VectorFieldRig rig(2, 3, true);
    rig.context.extFlagA = true;
    DecoderMBInfo mb;
    mb.mbType = MB_EXT_P16x8;
    *rig.entryOf(4, -1, 0) = packedVector(0, 0);
    *rig.entryOf(4, 0, -1) = packedVector(50, 50);   // one row up: not used with D = 4
    *rig.entryOf(4, 0, -4) = packedVector(8, 8);     // four rows up
    *rig.entryOf(4, 4, -4) = packedVector(4, 4);
    int32_t px = 0, py = 0;
    // median(0, 8, 4) = 4. One row up the candidates would be 0, 50 and 0, which give 0.
    EXPECT_EQ(computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4), 0, px, py), 0);
    EXPECT_EQ(px, 4);
    mb.mbType = MB_EXT_P16x16;
    computeMotionVectorPredictors(rig.context, mb, rig.entryOf(4), 0, px, py);
    EXPECT_EQ(px, 0);  // median(0, 50, right block of row -1 = 0)

    // B groups: an MB_EXT_B17 neighbour counts for forward vectors; a backward-group candidate
    // that is not bidirectional comes from the block vector array.
    rig.info[2].mbType = MB_EXT_B17;
    rig.info[3].mbType = MB_B_BACKWARD;
    rig.info[0].mbType = MB_INTRA;
    rig.info[1].mbType = MB_INTRA;
    mb.mbType = MB_B_FORWARD;
    // With the top edge set only the left neighbour counts, so the result is its vector or zero.
    // Macroblock 2 above has a type that is usable for forward, but the flag takes it out.
    mb.edgeFlags = MB_EDGE_TOP;
    *rig.entryOf(4, -1, 0) = packedVector(-9, -9);
    computeMotionVectorPredictorsBFrame(rig.context, mb, rig.entryOf(4), px, py, 4);
    EXPECT_EQ(px, 0) << "the left neighbour (backward type) is not usable for forward";
    rig.info[3].mbType = MB_EXT_B17;
    computeMotionVectorPredictorsBFrame(rig.context, mb, rig.entryOf(4), px, py, 4);
    EXPECT_EQ(px, -9);
    mb.mbType = MB_EXT_B16;
    rig.info[3].mbType = MB_EXT_B18;
    // 77 differs from the -9 in the block array, so the result tells which of the two arrays was
    // read.
    rig.backward[3] = packedVector(77, 77);
    computeMotionVectorPredictorsBFrame(rig.context, mb, rig.entryOf(4), px, py, 4);
    EXPECT_EQ(px, -9) << "from the block vector array";
    rig.info[3].mbType = MB_B_BIDIR;
    computeMotionVectorPredictorsBFrame(rig.context, mb, rig.entryOf(4), px, py, 4);
    EXPECT_EQ(px, 77) << "a bidirectional neighbour gives its backward vector";
}

}  // namespace
}  // namespace vistrel
