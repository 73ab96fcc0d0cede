// The interpolation engine: the state machine with its hysteresis, the subsampled SSDs and the
// median, the refinement of the field (probes, consensus, neighbourhood medians), the block
// moves and blends, the post-filter, and the protected blocks with their clean-up passes.
#include "framework/codecs/video/fru/fru_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Small noise on a later picture, so that matching blocks cost a little.
int fruTestNoise(int x, int y)
{
    return (x * 13 + y * 7) % 5 - 2;
}

// A texture without repeats, so that only the true displacement matches.
int fruRandomTexture(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 40 + int(h % 170);
}

TEST(VistrelFruEngineTest, TheProbesGlobalVectorReplacesVectorsThatDoNotFit)
{
    // C is P moved by (-3, -2) samples, except in the corners named per case, which move
    // otherwise. The decoder's vectors all say (20, 20): the global vector the agreeing probes
    // give, (-6, -4), fits every macroblock, so it replaces them; with no two probes agreeing
    // the global vector is zero, which fits nothing, and the vectors stay.
    struct Case {
        const char* name;
        // Corners (0 upper left, 1 upper right, 2 lower left, 3 lower right) moved by (3, 0).
        std::vector<int> otherCorners;
        FruVector expected;
    };
    const std::vector<Case> cases = {
        {"all four agree", {}, {-6, -4}},
        {"the upper right disagrees: the left pair", {1}, {-6, -4}},
        {"the upper left disagrees: the right pair", {0}, {-6, -4}},
        {"only diagonal corners agree: no global vector", {1, 2}, {20, 20}},
    };
    for (const Case& c : cases) {
        FruEngineRig rig(8, 6);
        const int w = int(rig.width), h = int(rig.height);
        auto corner = [&](int x, int y) { return (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0); };
        auto near = [&](int x, int y) {
            return std::abs(x - (x < w / 2 ? 16 : w - 16)) < 24 && std::abs(y - (y < h / 2 ? 16 : h - 16)) < 24;
        };
        rig.paint(rig.P, fruTestTexture);
        rig.paint(rig.C, [&](int x, int y) {
            const bool other = near(x, y) && std::count(c.otherCorners.begin(), c.otherCorners.end(), corner(x, y));
            return other ? fruTestTexture(x + 3, y) : fruTestTexture(x - 3, y - 2);
        });
        for (auto& v : rig.field.vectors) {
            v = {20, 20};
        }
        rig.setup(16, 1, 66);
        tag_FRU_STATS& s = *rig.state;
        MVCopy(s, rig.field);
        MVFilter(s);
        // The middle macroblocks, away from the corners that move otherwise.
        for (uint32_t r = 3; r <= 4; ++r) {
            for (uint32_t col = 3; col <= 6; ++col) {
                EXPECT_EQ(s.mbVectors[s.mbAt(col, r)], c.expected) << c.name << " at " << col << ", " << r;
            }
        }
    }
}

TEST(VistrelFruEngineTest, AnOutlierTakesTheMedianOfItsAgreeingNeighbours)
{
    // C is P moved by (4, 2) samples with noise; the decoder's vectors say (8, 4) except for
    // one interior macroblock's (16, 4), within the global vector's reach, so only the
    // neighbourhood fixes it: the agreeing neighbours and the global vector cost little, the
    // outlier much, and the median of the cheap ones is (8, 4). Its error is the cheapest cost.
    FruEngineRig rig(8, 6);
    rig.paint(rig.P, fruTestTexture);
    rig.paint(rig.C, [](int x, int y) { return fruTestTexture(x + 4, y + 2) + fruTestNoise(x, y); });
    for (auto& v : rig.field.vectors) {
        v = {8, 4};
    }
    rig.field.vectors[2 * 8 + 3] = {16, 4};
    rig.setup(16, 1, 66);
    tag_FRU_STATS& s = *rig.state;
    MVCopy(s, rig.field);
    MVFilter(s);
    for (uint32_t r = 1; r <= 6; ++r) {
        for (uint32_t c = 1; c <= 8; ++c) {
            EXPECT_EQ(s.mbVectors[s.mbAt(c, r)], (FruVector{8, 4})) << c << ", " << r;
        }
    }
    const int32_t outlierError = s.mbError[s.mbAt(4, 3)];
    EXPECT_GT(outlierError, 0);
    EXPECT_LT(outlierError, 12800) << "the error is that of the cheap candidates, not the outlier's own";
}

TEST(VistrelFruEngineTest, BlocksMovingAgainstTheirNeighboursAreIrregular)
{
    // Groups of 2x2 macroblocks in a checkerboard move by 12 samples left or right, the
    // decoder's vectors say so, and the refinement keeps them (each macroblock has three
    // agreeing neighbours): the neighbour differences exceed the quadrant limit, so the pair is
    // irregular and not interpolated.
    FruEngineRig rig(8, 6);
    auto shift = [](int x, int y) { return ((x / 32 + y / 32) % 2) ? 12 : -12; };
    rig.paint(rig.P, fruRandomTexture);
    rig.paint(rig.C, [&](int x, int y) { return fruRandomTexture(x + shift(x, y), y) + fruTestNoise(x, y); });
    for (uint32_t r = 0; r < 6; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
            rig.field.vectors[r * 8 + c] = {2 * shift(int(c) * 16, int(r) * 16), 0};
        }
    }
    rig.setup(16, 1, 66);
    EXPECT_EQ(rig.setup(16, 1, 66), kFruDeclined);
    EXPECT_EQ(rig.state->state, uint32_t(FRU_IRREGULAR));
    EXPECT_EQ(rig.state->mbVectors[rig.state->mbAt(3, 3)], (FruVector{-24, 0}));
    EXPECT_EQ(rig.state->mbVectors[rig.state->mbAt(5, 3)], (FruVector{24, 0}));
}

TEST(VistrelFruEngineTest, ProtectedBlocksAreCleanedUpAndRemembered)
{
    // Striped blocks (edges in both pictures) are marked, on a flat ground that matches. An
    // isolated mark is dropped; a gap between two marks, or the corner of an L of three, is
    // filled. Scene changes count a block's marks in its history; a block marked in two of them
    // stays still afterwards even where nothing marks it.
    FruEngineRig rig(8, 6);
    const std::vector<std::pair<int, int>> striped = {{3, 3},  {6, 3},  {7, 3},  {9, 3},
                                                      {10, 3}, {13, 8}, {12, 9}, {13, 9}};
    auto isStriped = [&](int x, int y) {
        return std::count(striped.begin(), striped.end(), std::make_pair(x / 8 + 1, y / 8 + 1)) > 0;
    };
    auto stripes = [](int x, int y) { return ((x / 2 + y / 2) % 2) ? 230 : 20; };
    rig.paint(rig.P, [&](int x, int y) { return isStriped(x, y) ? stripes(x, y) : 90; });
    rig.paint(rig.C, [&](int x, int y) { return isStriped(x, y) ? (stripes(x, y) == 230 ? 240 : 10) : 90; });
    rig.setup(10, 1, 66);
    tag_FRU_STATS& s = *rig.state;
    auto moveAll = [&] {
        for (auto* grid : {&s.blockVectors, &s.mbVectors}) {
            for (auto& v : *grid) {
                v = {6, 6};
            }
        }
    };
    moveAll();
    ASSERT_EQ(FindEdges(s, 1), 0);
    auto mark = [&](uint32_t i, uint32_t j) { return s.blockMarks[s.blockAt(i, j)]; };
    EXPECT_EQ(mark(3, 3), 0) << "isolated";
    EXPECT_EQ(mark(7, 3), 1);
    EXPECT_EQ(mark(8, 3), 1) << "between left and right";
    EXPECT_EQ(mark(9, 3), 1);
    EXPECT_EQ(mark(12, 8), 1) << "the corner of right, lower and lower-right";
    EXPECT_EQ(mark(11, 8), 0);
    EXPECT_EQ(s.blockClass[s.blockAt(12, 8)], 1);
    EXPECT_EQ(s.blockVectors[s.blockAt(12, 8)], FruVector{}) << "protected blocks do not move";

    // Two scene changes mark the same blocks; then a pair where the stripes are gone and nothing
    // matches: only the remembered blocks keep still.
    ResetStats(s);
    EXPECT_EQ(FindEdges(s, 5), 0);
    EXPECT_EQ(FindEdges(s, 5), 0);
    EXPECT_EQ(s.blockHistory[s.blockAt(7, 3)], 2);
    EXPECT_EQ(s.blockHistory[s.blockAt(3, 3)], 0);
    rig.paint(rig.P, [](int x, int y) { return 40 + (x + y) % 7; });
    rig.paint(rig.C, [](int x, int y) { return 200 + (x * 3 + y) % 7; });
    ResetStats(s);
    moveAll();
    ASSERT_EQ(FindEdges(s, 1), 0);
    EXPECT_EQ(s.blockVectors[s.blockAt(7, 3)], FruVector{});
    EXPECT_EQ(s.blockVectors[s.blockAt(8, 3)], FruVector{});
    EXPECT_EQ(s.blockVectors[s.blockAt(5, 5)], (FruVector{6, 6}));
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
