// Loss concealment: the scan order, the candidate vectors and their average, the clamped copy,
// the true-intra test with its relabelling, the spatial estimates and the result rules.
#include "framework/codecs/video/filters/loss_concealment.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel {
namespace {

// A picture of cols x rows macroblocks with one pitch for all planes, its records and vectors,
// and optional forward and backward references of the same layout.
struct ConcealTestPicture {
    ConcealTestPicture(uint32_t cols, uint32_t rows, uint32_t picType)
        : cols(cols), rows(rows), pitch(int32_t(cols) * 16 + 8), mbInfo(cols * rows), mv(cols * rows * 16)
    {
        for (auto* planes : {&cur, &fwd, &bwd}) {
            planes->assign(size_t(pitch) * rows * 16 * 2, 0);
        }
        frame.width = int32_t(cols) * 16;
        frame.height = int32_t(rows) * 16;
        frame.pitch = pitch;
        frame.mbCols = cols;
        frame.mbRows = rows;
        frame.picType = picType;
        frame.mvStride = cols * 4;
        frame.current = planesOf(cur);
    }
    ConcealPlanes planesOf(std::vector<uint8_t>& p) const
    {
        uint8_t* base = p.data();
        const size_t luma = size_t(pitch) * rows * 16;
        return {base, base + luma, base + luma + size_t(pitch) * rows * 8};
    }
    void withForward() { frame.forward = planesOf(fwd); }
    void withBackward() { frame.backward = planesOf(bwd); }
    uint8_t& y(std::vector<uint8_t>& p, int x, int yy) { return p[size_t(yy) * pitch + x]; }
    // Fills the luma of a plane set from f(x, y) and its chroma with 100.
    template <typename F>
    void paint(std::vector<uint8_t>& p, F f)
    {
        for (int yy = 0; yy < int(rows) * 16; ++yy) {
            for (int x = 0; x < int(cols) * 16; ++x) {
                y(p, x, yy) = uint8_t(f(x, yy));
            }
        }
        std::fill(p.begin() + long(pitch) * rows * 16, p.end(), 100);
    }
    void lose(std::initializer_list<uint32_t> indexes)
    {
        for (uint32_t i : indexes) {
            mbInfo[i].missing = 1;
            mbInfo[i].mbType = MB_SKIP;
        }
    }
    DecoderPackedMotionVector& vector(uint32_t mb, int bx, int by)
    {
        return mv[(mb / cols * 4 + uint32_t(by)) * cols * 4 + mb % cols * 4 + uint32_t(bx)];
    }
    void setVectors(uint32_t mb, int16_t x, int16_t yv)
    {
        for (int by = 0; by < 4; ++by) {
            for (int bx = 0; bx < 4; ++bx) {
                vector(mb, bx, by) = {x, yv};
            }
        }
    }
    uint32_t conceal(LossConcealment& c, uint32_t lost, uint32_t forcedKey = 0)
    {
        return c.Conceal(frame, forcedKey, lost, mbInfo.data(), mv.data());
    }

    uint32_t cols, rows;
    int32_t pitch;
    std::vector<uint8_t> cur, fwd, bwd;
    std::vector<DecoderMBInfo> mbInfo;
    std::vector<DecoderPackedMotionVector> mv;
    ConcealFrame frame;
};

TEST(VistrelLossConcealmentTest, NothingLostChangesNothing)
{
    ConcealTestPicture p(2, 2, PIC_P);
    p.withForward();
    p.paint(p.cur, [](int x, int y) { return x * 3 + y; });
    const std::vector<uint8_t> before = p.cur;
    LossConcealment c(23);
    EXPECT_EQ(p.conceal(c, 0), 0u);
    EXPECT_EQ(p.cur, before);
}

TEST(VistrelLossConcealmentTest, FormatIdChoosesTheRules)
{
    LossConcealment c(19);
    EXPECT_EQ(c.tw910, 0u);
    for (uint32_t fid : {21u, 22u, 23u}) {
        c.SetFID(fid);
        EXPECT_EQ(c.tw910, 1u) << fid;
    }
    c.SetFID(24);
    EXPECT_EQ(c.tw910, 0u);
}

TEST(VistrelLossConcealmentTest, AWholePictureLostWithoutReferenceGrowsFromTheFirstMacroblock)
{
    ConcealTestPicture p(3, 2, PIC_I);
    p.paint(p.cur, [](int x, int y) { return x < 16 && y < 16 ? 100 + (y * 5) % 50 + x % 2 : 0; });
    const std::vector<uint8_t> before = p.cur;
    p.lose({0, 1, 2, 3, 4, 5});
    LossConcealment c(23);
    EXPECT_EQ(p.conceal(c, 6), 100u);
    for (const DecoderMBInfo& mb : p.mbInfo) {
        EXPECT_EQ(mb.missing, 0);
    }
    // Macroblock 0 keeps its content and its type.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(p.y(p.cur, x, y), before[size_t(y) * p.pitch + x]);
        }
    }
    EXPECT_EQ(p.mbInfo[0].mbType, MB_SKIP);
    // Macroblock 1 sees only its left neighbour: the repetition of its last four columns wins
    // over keeping, then the extrapolated last column fits better still.
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            EXPECT_EQ(p.y(p.cur, x, y), before[size_t(y) * p.pitch + 15]) << x << "," << y;
        }
    }
    for (uint32_t i = 1; i < 6; ++i) {
        EXPECT_EQ(p.mbInfo[i].mbType, MB_INTRA) << i;
    }
}

TEST(VistrelLossConcealmentTest, EdgeAveragesTakeTheFallbackPairOnlyWhenNeeded)
{
    // Macroblock 0 with its right and lower neighbours usable: the top-left quadrant falls back to
    // the row below and the column to the right, the top-right one keeps its one first choice
    // (the column), the bottom-left one its row, and the bottom-right one averages both.
    ConcealTestPicture p(3, 3, PIC_I);
    p.paint(p.cur, [](int x, int y) { return (x + 2 * y) % 200; });
    p.lose({0});
    LossConcealment c(23);
    c.Conceal(p.frame, 0, 0, p.mbInfo.data(), p.mv.data());
    c.PreEstimate(0);
    EXPECT_EQ(c.usableCount, 2u);
    c.EdgeExtrapolAndAverage();
    auto at = [&](int x, int y) { return int(p.y(p.cur, x, y)); };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int want = x >= 8 && y < 8 ? at(16, y) : x < 8 && y >= 8 ? at(x, 16) : (at(x, 16) + at(16, y)) >> 1;
            EXPECT_EQ(at(x, y), want) << x << "," << y;
        }
    }
    // Only the left neighbour: every quadrant repeats the column to the left.
    p.lose({1, 4, 2});
    c.PreEstimate(1);
    EXPECT_EQ(c.usableCount, 0u);
    p.mbInfo[0].missing = 0;
    c.PreEstimate(1);
    c.EdgeExtrapolAndAverage();
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            EXPECT_EQ(at(x, y), at(15, y)) << x << "," << y;
        }
    }
}

TEST(VistrelLossConcealmentTest, EqualCandidatesAverageToOneMore)
{
    ConcealTestPicture p(3, 3, PIC_P);
    p.withForward();
    p.lose({4});
    p.mbInfo[1].mbType = MB_P16x16;
    p.setVectors(1, 6, -6);
    p.mbInfo[3].mbType = MB_B_DIRECT;
    p.setVectors(3, 40, 40);
    LossConcealment c(23);
    c.Conceal(p.frame, 0, 0, p.mbInfo.data(), p.mv.data());
    c.PreEstimate(4);
    c.SelectCandidMVs();
    ASSERT_EQ(c.candidateCount, 2);
    EXPECT_EQ(c.candidates[0].x, 6);
    EXPECT_EQ(c.candidates[0].y, -6);
    EXPECT_EQ(c.candidates[1].x, 6);
    EXPECT_EQ(c.candidates[1].y, -5);
    EXPECT_EQ(c.candidates[1].refKind, MB_P16x16);
}

TEST(VistrelLossConcealmentTest, BackwardCandidatesAverageWhenTheyAreMore)
{
    ConcealTestPicture p(3, 3, PIC_B);
    p.withForward();
    p.withBackward();
    p.lose({4});
    p.mbInfo[1].mbType = MB_B_BACKWARD;
    p.setVectors(1, 5, -5);
    p.mbInfo[7].mbType = MB_B_BACKWARD;
    p.setVectors(7, 0, 0);
    p.mbInfo[3].mbType = MB_B_FORWARD;
    p.setVectors(3, 1, 1);
    LossConcealment c(23);
    c.Conceal(p.frame, 0, 0, p.mbInfo.data(), p.mv.data());
    c.PreEstimate(4);
    c.SelectCandidMVs();
    // (5, -5), (0, 0), (1, 1) forward; the average of the 8 backward ones: (20+7)/8, (-20+7)/8.
    ASSERT_EQ(c.candidateCount, 4);
    EXPECT_EQ(c.candidates[3].x, 3);
    EXPECT_EQ(c.candidates[3].y, -1);
    EXPECT_EQ(c.candidates[3].refKind, MB_B_BACKWARD);
    EXPECT_EQ(c.candidates[2].refKind, MB_B_FORWARD);
}

TEST(VistrelLossConcealmentTest, CopiesAreClampedInsideTheReference)
{
    ConcealTestPicture p(4, 2, PIC_P);
    p.withForward();
    p.paint(p.fwd, [](int x, int) { return x; });
    LossConcealment c(23);
    c.Conceal(p.frame, 0, 0, p.mbInfo.data(), p.mv.data());
    c.PreEstimate(2);
    const T_MVD used = c.MvCompensate({-400, 0, MB_P16x16});
    EXPECT_EQ(used.x, -64);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(p.y(p.cur, 32 + x, 5), 16 + x);
    }
    // Far right and below: x = 2 (width - X) - 32.
    const T_MVD right = c.MvCompensate({400, 400, MB_P16x16});
    EXPECT_EQ(right.x, 2 * (64 - 32) - 32);
    EXPECT_EQ(right.y, 2 * (32 - 0) - 32);
    EXPECT_EQ(p.y(p.cur, 32, 0), 40);
}

TEST(VistrelLossConcealmentTest, AnIntraNeighbourLikeItsReferenceIsRelabelled)
{
    for (uint32_t picType : {uint32_t(PIC_P), uint32_t(PIC_B)}) {
        ConcealTestPicture p(3, 1, picType);
        p.withForward();
        p.withBackward();
        p.paint(p.cur, [](int x, int y) { return 50 + x + y; });
        p.fwd = p.cur;
        p.lose({1});
        p.mbInfo[0].mbType = MB_INTRA;
        p.mbInfo[2].mbType = MB_INTRA16x16;
        LossConcealment c(23);
        c.Conceal(p.frame, 0, 0, p.mbInfo.data(), p.mv.data());
        c.PreEstimate(1);
        EXPECT_EQ(c.SpatialPeriodicExtrapol(SIDE_LEFT), 0u);
        EXPECT_EQ(p.mbInfo[0].mbType, picType == PIC_B ? MB_B_FORWARD : MB_P16x16);
        // Unlike either reference: a true intra neighbour, repeated.
        std::fill(p.bwd.begin(), p.bwd.end(), 255);
        for (int y = 0; y < 16; ++y) {
            for (int x = 32; x < 48; ++x) {
                p.y(p.fwd, x, y) = 255;
            }
        }
        EXPECT_EQ(c.SpatialPeriodicExtrapol(SIDE_RIGHT), 1u);
        EXPECT_EQ(p.mbInfo[2].mbType, MB_INTRA16x16);
        EXPECT_EQ(p.y(p.cur, 16 + 5, 3), p.y(p.cur, 32 + 1, 3));
    }
}

TEST(VistrelLossConcealmentTest, AForcedKeyPictureIsConcealedAsP)
{
    // An intra neighbour 2000 away from the reference: above the I threshold, within the P one.
    for (uint32_t forcedKey : {0u, 1u}) {
        ConcealTestPicture p(2, 1, PIC_I);
        p.withForward();
        p.paint(p.cur, [](int x, int y) { return 60 + (x * 5 + y * 3) % 80; });
        p.fwd = p.cur;
        for (int k = 0; k < 250; ++k) {
            p.y(p.fwd, k % 16, k / 16) += 8;
        }
        p.lose({1});
        LossConcealment c(23);
        p.conceal(c, 1, forcedKey);
        EXPECT_EQ(p.mbInfo[0].mbType, forcedKey ? MB_P16x16 : MB_INTRA) << forcedKey;
    }
}

TEST(VistrelLossConcealmentTest, AGoodTemporalFitTakesTheVectorAndType)
{
    // The picture is a gentle ramp moved 4 samples right; the neighbours carry (-16, 0). The copy
    // along it fits within 16 per side.
    ConcealTestPicture p(3, 3, PIC_P);
    p.withForward();
    auto texture = [](int x, int) { return 40 + x / 2; };
    p.paint(p.fwd, texture);
    p.paint(p.cur, [&](int x, int y) { return texture(x - 4 < 0 ? 0 : x - 4, y); });
    for (uint32_t i = 0; i < 9; ++i) {
        p.mbInfo[i].mbType = MB_P16x16;
        p.setVectors(i, -16, 0);
    }
    p.lose({4});
    p.setVectors(4, 0, 0);
    for (int y = 16; y < 32; ++y) {
        for (int x = 16; x < 32; ++x) {
            p.y(p.cur, x, y) = p.y(p.fwd, x, y);
        }
    }
    LossConcealment c(23);
    p.conceal(c, 1);
    EXPECT_EQ(p.mbInfo[4].mbType, MB_P16x16);
    EXPECT_EQ(p.vector(4, 3, 3).x, -16);
    for (int y = 16; y < 32; ++y) {
        for (int x = 16; x < 32; ++x) {
            EXPECT_EQ(p.y(p.cur, x, y), texture(x - 4, y));
        }
    }
}

TEST(VistrelLossConcealmentTest, ACountAboveTheMarksEnds)
{
    ConcealTestPicture p(3, 3, PIC_P);
    p.withForward();
    p.lose({2, 6});
    LossConcealment c(23);
    EXPECT_EQ(p.conceal(c, 7), 77u);
    EXPECT_EQ(p.mbInfo[2].missing, 0);
    EXPECT_EQ(p.mbInfo[6].missing, 0);
}

}  // namespace
}  // namespace vistrel
