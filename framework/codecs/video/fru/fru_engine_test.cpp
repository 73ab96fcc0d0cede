// The interpolation engine: the state machine with its hysteresis, the subsampled SSDs and the
// median, the block moves and blends, the post-filter, and the protected-block limit.
#include "framework/codecs/video/fru/fru_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vistrel {
namespace {

// Two pictures P and C of cols x rows macroblocks (one pitch for all planes), an output and an
// engine state set up over them.
struct FruEngineRig {
    FruEngineRig(uint32_t cols, uint32_t rows) : width(cols * 16), height(rows * 16), pitch(width + 16)
    {
        for (auto* p : {&P, &C, &out}) {
            p->assign(size_t(pitch) * height * 2, 0);
        }
        EXPECT_EQ(QZ_FRU_Init(&state, width, height, pitch, pitch), 0);
        field.mbCols = cols;
        field.mbRows = rows;
        field.hasVector.assign(size_t(cols) * rows, 1);
        field.vectors.assign(size_t(cols) * rows, {});
    }
    ~FruEngineRig() { TemporalInterpolateFree(&state); }
    const uint8_t* plane(const std::vector<uint8_t>& p, int k) const
    {
        return p.data() + (k == 0 ? 0 : size_t(pitch) * height + (k == 2 ? size_t(pitch) * height / 2 : 0));
    }
    uint8_t* outPlane(int k) { return const_cast<uint8_t*>(plane(out, k)); }
    template <typename F>
    void paint(std::vector<uint8_t>& p, F f)
    {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                p[size_t(y) * pitch + x] = uint8_t(f(int(x), int(y)));
            }
        }
        for (size_t k = size_t(pitch) * height; k < p.size(); ++k) {
            p[k] = 128;
        }
    }
    int32_t setup(uint32_t qp, uint32_t kind, uint32_t diff)
    {
        const uint8_t* const prev[3] = {plane(P, 0), plane(P, 1), plane(P, 2)};
        const uint8_t* const cur[3] = {plane(C, 0), plane(C, 1), plane(C, 2)};
        return QZ_FRU_Setup(state, 4, prev, cur, qp, kind, diff, &field);
    }
    int32_t frame(uint32_t phase)
    {
        uint8_t* const planes[3] = {outPlane(0), outPlane(1), outPlane(2)};
        return QZ_FRU_GetFrame(state, phase, planes);
    }
    uint8_t at(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) const { return p[size_t(y) * pitch + x]; }

    uint32_t width, height, pitch;
    std::vector<uint8_t> P, C, out;
    tag_FRU_STATS* state = nullptr;
    tag_FRU_MV_INFO field;
};

int fruTestTexture(int x, int y)
{
    return 60 + (x * 7 + y * 3) % 50 + ((x / 5 + y / 3) % 2) * 30;
}

TEST(VistrelFruEngineTest, SubsampledSumsAndTheirEarlyStop)
{
    std::vector<uint8_t> a(16 * 16, 10), b(16 * 16, 13);
    EXPECT_EQ(SSD8x8Half(a.data(), b.data(), 16, 1 << 30), 2 * 32 * 9);
    EXPECT_EQ(SSD16x16Half(a.data(), b.data(), 16, 1 << 30), 2 * 128 * 9);
    EXPECT_EQ(SSD16x16Low(a.data(), b.data(), 16, 1 << 30), 4 * 64 * 9);
    // Each stops after the first row whose estimate passes the limit.
    EXPECT_EQ(SSD8x8Half(a.data(), b.data(), 16, 40), 2 * 4 * 9);
    EXPECT_EQ(SSD16x16Half(a.data(), b.data(), 16, 200), 2 * 16 * 9);
    EXPECT_EQ(SSD16x16Low(a.data(), b.data(), 16, 100), 4 * 4 * 9);
    // The half pattern skips odd columns of even rows.
    b.assign(b.size(), 10);
    b[1] = 100;
    EXPECT_EQ(SSD8x8Half(a.data(), b.data(), 16, 1 << 30), 0);
    b[16 + 1] = 100;
    EXPECT_EQ(SSD8x8Half(a.data(), b.data(), 16, 1 << 30), 2 * 90 * 90);
}

TEST(VistrelFruEngineTest, MedianCases)
{
    const int32_t none[1] = {0};
    EXPECT_EQ(Median(0, none), 0);
    const int32_t one[1] = {-7};
    EXPECT_EQ(Median(1, one), -7);
    const int32_t two[2] = {5, -3};
    EXPECT_EQ(Median(2, two), -3);
    const int32_t tie[2] = {4, -4};
    EXPECT_EQ(Median(2, tie), -4);
    const int32_t three[3] = {9, -2, 4};
    EXPECT_EQ(Median(3, three), 4);
    const int32_t five[5] = {8, 1, 7, 3, 5};
    EXPECT_EQ(Median(5, five), 5);
    // An even count takes a 0 in: {6, 7, 8, 9, 0} -> 7.
    const int32_t four[4] = {9, 6, 8, 7};
    EXPECT_EQ(Median(4, four), 7);
}

TEST(VistrelFruEngineTest, TheStateMachine)
{
    FruEngineRig rig(4, 4);
    rig.paint(rig.P, fruTestTexture);
    rig.paint(rig.C, fruTestTexture);
    // Both states start as scene changes: the first pair is declined, whatever it is.
    EXPECT_EQ(rig.setup(10, 1, 66), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_LOW_MOTION));
    EXPECT_EQ(rig.setup(10, 1, 66), 0);
    // qp 3: the limit is clamp(60, 70, 300) = 70 < 80.
    EXPECT_EQ(rig.setup(3, 1, 80), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_REJECT));
    // One macroblock of 16 without a vector passes; two (more than one in 15) reject.
    rig.field.hasVector[0] = 0;
    EXPECT_EQ(rig.setup(10, 1, 66), 0);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_LOW_MOTION));
    rig.field.hasVector[1] = 0;
    rig.setup(10, 1, 66);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_REJECT));
    rig.field.hasVector.assign(rig.field.hasVector.size(), 1);
    // A different later intra picture: a scene change; two in a row decline the next pair.
    rig.paint(rig.C, [](int x, int y) { return 255 - fruTestTexture(x, y); });
    EXPECT_EQ(rig.setup(10, 0, 66), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_SCENE_CHANGE));
    EXPECT_EQ(rig.setup(10, 0, 66), kFruDeclined);
    rig.paint(rig.C, fruTestTexture);
    EXPECT_EQ(rig.setup(10, 1, 66), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_LOW_MOTION));
    EXPECT_EQ(rig.setup(10, 1, 66), 0);
    // A like intra picture within 80 ms is cross-faded; beyond it, rejected.
    EXPECT_EQ(rig.setup(10, 0, 70), 0);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_INTRA));
    EXPECT_EQ(rig.setup(10, 0, 90), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_REJECT));
    // No input without a quantiser.
    EXPECT_EQ(rig.setup(0, 1, 66), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_NO_INPUT));
    EXPECT_EQ(rig.frame(128), kFruDeclined);
}

TEST(VistrelFruEngineTest, CrossFadeAtAPhase)
{
    FruEngineRig rig(2, 2);
    rig.paint(rig.P, [](int, int) { return 50; });
    rig.paint(rig.C, [](int, int) { return 150; });
    rig.setup(10, 1, 66);
    ASSERT_EQ(rig.setup(10, 1, 66), 0);
    ASSERT_EQ(rig.frame(128), 0);
    EXPECT_EQ(rig.at(rig.out, 5, 5), 25 + 75);
    ASSERT_EQ(rig.frame(85), 0);
    EXPECT_EQ(rig.at(rig.out, 5, 5), ((128 + 50 * 171) >> 8) + ((127 + 150 * 85) >> 8));
}

TEST(VistrelFruEngineTest, BlocksMoveFromTheNearFrameOrTheFar)
{
    FruEngineRig rig(2, 2);
    rig.paint(rig.P, [](int x, int y) { return x + 4 * y; });
    rig.paint(rig.C, [](int x, int y) { return 200 - x - y; });
    rig.setup(10, 1, 66);
    tag_FRU_STATS& s = *rig.state;
    const FruBlendTables t85(85);
    uint8_t* const out[3] = {rig.outPlane(0), rig.outPlane(1), rig.outPlane(2)};
    // Phase 85 takes P with d = (85 v) / 256: (8, 0) half samples gives 2 (one full sample).
    s.blockVectors[s.blockAt(2, 2)] = {8, 0};
    MoveBlock(85, 2, 2, t85, out, s);
    EXPECT_EQ(rig.at(rig.out, 8, 8), rig.at(rig.P, 9, 8));
    // Near the left edge a vector to the left leaves the picture: the far frame C (d = -171 v
    // / 256 = +21 half samples), still inside.
    s.blockVectors[s.blockAt(1, 1)] = {-32, 0};
    MoveBlock(85, 1, 1, t85, out, s);
    EXPECT_EQ(rig.at(rig.out, 0, 0), (int(rig.at(rig.C, 10, 0)) + rig.at(rig.C, 11, 0)) >> 1);
    // Leaving both ways: the horizontal displacement drops to 0.
    s.blockVectors[s.blockAt(1, 1)] = {-128, 2};
    const FruBlendTables t128(128);
    MoveBlock(128, 1, 1, t128, out, s);
    EXPECT_EQ(rig.at(rig.out, 3, 2), rig.at(rig.C, 3, 2));
    // Phase 128 averages the two displaced blocks by their plain mean.
    s.blockVectors[s.blockAt(2, 2)] = {8, 0};
    MoveAndAvgBlock(128, 2, 2, t128, out, s);
    EXPECT_EQ(rig.at(rig.out, 9, 9), (rig.at(rig.P, 11, 9) + rig.at(rig.C, 7, 9)) >> 1);
}

TEST(VistrelFruEngineTest, ThePostFilter)
{
    FruEngineRig rig(2, 1);
    rig.paint(rig.P, [](int, int) { return 100; });
    rig.paint(rig.C, [](int, int) { return 100; });
    rig.setup(4, 1, 66);
    tag_FRU_STATS& s = *rig.state;
    uint8_t* const out[3] = {rig.outPlane(0), rig.outPlane(1), rig.outPlane(2)};
    auto paintOut = [&] {
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                rig.out[size_t(y) * rig.pitch + x] = x < 16 ? 40 : 200;
            }
        }
    };
    // Equal vectors, one macroblock flagged for averaging: the macroblock edge is filtered, but
    // not at qp 4.
    s.averageFlags[s.mbAt(1, 1)] = 1;
    paintOut();
    TmpInterpPF(128, out, s);
    EXPECT_EQ(rig.at(rig.out, 15, 3), 40);
    s.qp = 10;
    TmpInterpPF(128, out, s);
    EXPECT_GT(rig.at(rig.out, 15, 3), 40);
    EXPECT_LT(rig.at(rig.out, 16, 3), 200);
    // An inner block edge with equal vectors stays.
    EXPECT_EQ(rig.at(rig.out, 7, 3), 40);
}

TEST(VistrelFruEngineTest, AMovingPartIsShownHalfway)
{
    // The inner part of the picture moves by (4, 2) samples (with a little noise), the decoder's
    // vectors say so: the pair is motion, and the picture at phase 128 shows the inner part
    // moved by (2, 1).
    FruEngineRig rig(16, 12);
    auto inner = [](int x, int y) { return x >= 32 && x < 224 && y >= 32 && y < 160; };
    rig.paint(rig.P, fruTestTexture);
    rig.paint(rig.C, [&](int x, int y) {
        const int noise = (x * 13 + y * 7) % 5 - 2;
        return (inner(x, y) ? fruTestTexture(x - 4, y - 2) : fruTestTexture(x, y)) + noise;
    });
    for (uint32_t r = 2; r < 10; ++r) {
        for (uint32_t c = 2; c < 14; ++c) {
            rig.field.vectors[r * 16 + c] = {-8, -4};
        }
    }
    rig.setup(16, 1, 66);
    ASSERT_EQ(rig.setup(16, 1, 66), 0);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_MOTION));
    ASSERT_EQ(rig.frame(128), 0);
    int moved = 0, total = 0;
    for (uint32_t y = 64; y < 128; ++y) {
        for (uint32_t x = 64; x < 192; ++x) {
            ++total;
            // Blocks averaged from both pictures carry half the later one's noise.
            moved += std::abs(int(rig.at(rig.out, x, y)) - int(rig.at(rig.P, x - 2, y - 1))) <= 1 ? 1 : 0;
        }
    }
    EXPECT_GT(moved, total * 9 / 10);
}

TEST(VistrelFruEngineTest, TooManyProtectedBlocksDecline)
{
    // Hard stripes that stay put in both pictures while the field says everything moves: every
    // block scores as an edge, far more than 30 of them.
    FruEngineRig rig(8, 6);
    auto stripes = [](int x, int y) { return ((x / 2 + y / 2) % 2) ? 230 : 20; };
    rig.paint(rig.P, stripes);
    rig.paint(rig.C, [&](int x, int y) { return stripes(x, y) == 230 ? 240 : 10; });
    tag_FRU_STATS& s = *rig.state;
    rig.setup(10, 1, 66);
    for (auto& v : s.blockVectors) {
        v = {6, 6};
    }
    for (auto& v : s.mbVectors) {
        v = {6, 6};
    }
    EXPECT_EQ(FindEdges(s, 1), kFruDeclined);
    // A calm pair finds nothing to protect.
    rig.paint(rig.P, [](int, int) { return 90; });
    rig.paint(rig.C, [](int, int) { return 90; });
    EXPECT_EQ(FindEdges(s, 1), 0);
}

}  // namespace
}  // namespace vistrel
