/*
 * Checks the matrix and snake wipes by rendering them at chosen completeness values and comparing
 * areas, single pixels and border segments with numbers worked out by hand. The matrix tests also
 * read the shared schedules directly, to see that the steps cover the grid and that threads get
 * the same object. One test feeds the line-cutting helper alone with one case for each way two
 * segments can lie. The snake tests compare corners, frontier and region of the diagonal wipe with
 * each other, and check large pictures and the double diagonal.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "framework/site/transitions/matrix_transition.h"
#include "framework/site/transitions/matrix_wipes.h"
#include "framework/site/transitions/snake_wipes.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_test_pixels.h"

namespace {

// A size that 8 and 4 divide evenly: blocks are 80 x 60 in the snakes and spirals, so block
// borders need no rounding in the expected areas.
constexpr int kMatrixW = 640;  // the grid's picture
constexpr int kMatrixH = 480;

// The grid has 64 steps, so completeness 500 is 500 * 64 / 1000 = step 32 at progress 0, with four
// rows of eight blocks finished.
TEST(MatrixWipes, HorizontalSnakeSteps)
{
    TransitionTestRegion start(HorizontalMatrix(0, 0, kMatrixW, kMatrixH, 0, nullptr, nullptr));
    EXPECT_TRUE(QZEmptyRegion(start.get()));
    TransitionTestRegion half(HorizontalMatrix(0, 0, kMatrixW, kMatrixH, 500, nullptr, nullptr));
    EXPECT_TRUE(TransitionTestIsRect(half.get(), 0, 0, kMatrixW, 240));  // rows 0 to 3; row 4's first block at progress 0
    // Step 63 at progress 360: the last block, row 7 column 0, is reversed and shows its right
    // 36 %: x from trunc(80 * 0.64) = 51 to 80.
    TransitionTestRegion late(HorizontalMatrix(0, 0, kMatrixW, kMatrixH, 990, nullptr, nullptr));
    // All that is missing is the closed left part of the last block, 51 pixels wide and 60 high.
    // The two points below sit on either side of that edge.
    EXPECT_EQ(TransitionAreaIn(late.get(), 0, 0, kMatrixW, kMatrixH), kMatrixW * kMatrixH - 51 * 60);
    EXPECT_FALSE(QZPointInRegion(late.get(), 50, 470));
    EXPECT_TRUE(QZPointInRegion(late.get(), 51, 470));
    TransitionTestRegion end(HorizontalMatrix(0, 0, kMatrixW, kMatrixH, 1000, nullptr, nullptr));
    EXPECT_TRUE(TransitionTestIsRect(end.get(), 0, 0, kMatrixW, kMatrixH));
}

// Covers schedules of four steps, where a step lasts 250 units: completeness times 4 gives the
// step in the thousands and the progress in the rest.
TEST(MatrixWipes, FourStepSchedulesAndReversedBlocks)
{
    // Step 0 at progress 996: columns 0 and 7 nearly down; at 250, step 1 at progress 0.
    TransitionTestRegion before(VerticalStartTopMatrix(0, 0, kMatrixW, kMatrixH, 249, nullptr, nullptr));
    // 249 * 4 = 996, and 480 * 0.996 = 478.08 is cut to 478 rows.
    EXPECT_EQ(TransitionAreaIn(before.get(), 0, 0, 80, kMatrixH), 80 * 478);
    TransitionTestRegion at(VerticalStartTopMatrix(0, 0, kMatrixW, kMatrixH, 250, nullptr, nullptr));
    // The finished pair stays whole while the reversed pair of step 1 adds nothing at progress 0:
    // its complement is taken of a full wipe.
    EXPECT_EQ(TransitionAreaIn(at.get(), 0, 0, kMatrixW, kMatrixH), 2 * 80 * kMatrixH);
    EXPECT_EQ(TransitionAreaIn(at.get(), 560, 0, kMatrixW, kMatrixH), 80 * kMatrixH);

    // Step 1 of the horizontal parallel snakes is reversed: at progress 300 rows 1 and 6
    // show their right 30 %.
    TransitionTestRegion reversed(HorizontalStartLeftMatrix(0, 0, kMatrixW, kMatrixH, 325, nullptr, nullptr));
    // 325 * 4 = 1300 is step 1 at progress 300. The wipe at the remaining 700 covers 640 * 0.7 =
    // 448 columns, and its complement leaves the 192 on the right.
    EXPECT_EQ(TransitionAreaIn(reversed.get(), 0, 60, kMatrixW, 120), (kMatrixW - 448) * 60);
    EXPECT_TRUE(QZPointInRegion(reversed.get(), 448, 70));
    EXPECT_FALSE(QZPointInRegion(reversed.get(), 447, 70));

    // Opposite snakes: column 0 opens downwards, column 7 upwards.
    TransitionTestRegion opposite(VerticalStartTopOppositeMatrix(0, 0, kMatrixW, kMatrixH, 125, nullptr, nullptr));
    // 125 * 4 = 500 is half of step 0, so both columns show 240 rows: column 0 the upper ones and
    // the reversed column 7 the lower ones.
    EXPECT_EQ(TransitionAreaIn(opposite.get(), 0, 0, 80, 240), 80 * 240);
    EXPECT_EQ(TransitionAreaIn(opposite.get(), 0, 240, 80, kMatrixH), 0);
    EXPECT_EQ(TransitionAreaIn(opposite.get(), 560, 240, kMatrixW, kMatrixH), 80 * 240);
    EXPECT_EQ(TransitionAreaIn(opposite.get(), 560, 0, kMatrixW, 240), 0);
}

TEST(MatrixWipes, EveryScheduleListsEveryBlockInExactlyOneStep)
{
    // The bound names the last enumerator, so a kind added after it is not visited until the bound
    // is moved.
    for (int kind = 0; kind <= static_cast<int>(MatrixScheduleKind::VerticalParallelOpposite); ++kind) {
        MatrixTransitionData* schedule = MatrixBaseSchedule(static_cast<MatrixScheduleKind>(kind));
        ASSERT_NE(schedule, nullptr);
        std::multiset<int> blocks;
        for (int k = 0; k < schedule->stepCount; ++k) {
            MatrixBlockTransitionList* list = schedule->GetTransactionListPtr(k);
            ASSERT_NE(list, nullptr);
            for (int e = 0; e < list->entryCount; ++e)
                blocks.insert(list->GetListPtr(e)->blockNumber);
        }
        // The multiset counts all entries, repeats included, and the set on the next line counts
        // distinct ones. Equal sizes rule out a block that opens twice.
        EXPECT_EQ(blocks.size(), static_cast<size_t>(schedule->blocksWide * schedule->blocksHigh)) << kind;
        EXPECT_EQ(std::set<int>(blocks.begin(), blocks.end()).size(), blocks.size()) << kind;
        EXPECT_EQ(schedule->GetTransactionListPtr(schedule->stepCount), nullptr);
    }
    // The innermost rings of the spirals.
    MatrixTransitionData* cw = MatrixBaseSchedule(MatrixScheduleKind::ClockwiseSpiral);
    MatrixTransitionData* ccw = MatrixBaseSchedule(MatrixScheduleKind::CounterClockwiseSpiral);
    // Pairs of block number and reverse flag for steps 60 to 63, after outer rings of 28 + 20 + 12
    // blocks. Block 27 is row 3, column 3, and the four pairs go round the middle of the grid in
    // opposite directions.
    const int cwRing[4][2] = {{27, 0}, {28, 0}, {36, 1}, {35, 1}};
    const int ccwRing[4][2] = {{27, 0}, {35, 0}, {36, 1}, {28, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cw->steps[60 + i].entries[0].blockNumber, cwRing[i][0]);
        EXPECT_EQ(cw->steps[60 + i].entries[0].reverse, cwRing[i][1]);
        EXPECT_EQ(ccw->steps[60 + i].entries[0].blockNumber, ccwRing[i][0]);
        EXPECT_EQ(ccw->steps[60 + i].entries[0].reverse, ccwRing[i][1]);
    }
}

TEST(MatrixWipes, FirstCallsFromSeveralThreadsShareOneSchedule)
{
    // Sized before the threads start, and each thread writes just its own slot, so no lock is
    // needed. The slots are read after the joins.
    std::vector<MatrixTransitionData*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] {
            seen[i] = MatrixBaseSchedule(MatrixScheduleKind::VerticalWaterfall);
            // Rendering makes the threads read the schedule at the same time as others may still
            // be asking for it.
            QZDestroyRegion(VerticalWaterfallLeftMatrix(0, 0, 80, 40, 500, nullptr, nullptr));
        });
    for (std::thread& t : threads)
        t.join();
    for (MatrixTransitionData* s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST(MatrixWipes, OutlinesLeaveTheBorderAndSharedEdgesOut)
{
    for (TransitionFunc generator : {&HorizontalMatrix, &ClockwiseTopLeftMatrix, &HorizontalWaterfallLeftMatrix,
                                     &CounterClockwiseBottomRightMatrix}) {
        // These values fall inside a step: with 64 steps 130 is step 8 at progress 320, and with
        // the 11 of the waterfall it is step 1 at progress 430. A wipe edge is therefore present
        // as segment 0.
        for (int c : {130, 420, 777}) {
            tranLines lines;
            TransitionTestRegion r(generator(0, 0, kMatrixW, kMatrixH, c, nullptr, &lines));
            // The first segment is the current block's wipe edge; the rest is the outline.
            for (int i = 1; i < lines.count; ++i) {
                const LineSegment& s = lines.segments[i];
                const bool onBorder = (s.x1 == s.x2 && (s.x1 == 0 || s.x1 == kMatrixW)) ||
                                      (s.y1 == s.y2 && (s.y1 == 0 || s.y1 == kMatrixH));
                EXPECT_FALSE(onBorder) << c << " segment " << i;
                for (int j = 1; j < i; ++j) {
                    const LineSegment& o = lines.segments[j];
                    // Two segments clash when they lie on the same line and share more than a
                    // point. The strict comparison lets pieces meet end to end.
                    const bool sameRow = s.y1 == s.y2 && o.y1 == o.y2 && s.y1 == o.y1 &&
                                         std::min(s.x2, o.x2) > std::max(s.x1, o.x1);
                    const bool sameColumn = s.x1 == s.x2 && o.x1 == o.x2 && s.x1 == o.x1 &&
                                            std::min(s.y2, o.y2) > std::max(s.y1, o.y1);
                    EXPECT_FALSE(sameRow || sameColumn) << c << " segments " << j << " and " << i;
                }
            }
        }
    }
    // Half way through the horizontal snake the outline is the one edge below row 3.
    tranLines lines;
    TransitionTestRegion half(HorizontalMatrix(0, 0, kMatrixW, kMatrixH, 500, nullptr, &lines));
    // One wipe edge and one outline segment: the edges between the finished blocks of rows 0 to 3
    // have cancelled out.
    ASSERT_EQ(lines.count, 2);
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[1], 0, 240, kMatrixW, 240));
}

TEST(MatrixWipes, CalcMatrixLinesCases)
{
    // The order of out matters, since the pieces are compared one by one.
    struct Case {
        LineSegment seg;
        LineSegment other;
        int overlap;
        std::vector<LineSegment> out;
    };
    const Case cases[] = {
        {{0, 5, 10, 5}, {-3, 5, 4, 5}, 1, {{4, 5, 10, 5}}},                 // covers the start
        {{0, 5, 10, 5}, {6, 5, 12, 5}, 1, {{0, 5, 6, 5}}},                  // covers the end
        {{0, 5, 10, 5}, {3, 5, 6, 5}, 1, {{6, 5, 10, 5}, {0, 5, 3, 5}}},    // inside: the end piece first
        {{0, 5, 10, 5}, {-1, 5, 11, 5}, 1, {}},                             // covers all
        {{0, 5, 10, 5}, {12, 5, 20, 5}, 0, {{0, 5, 10, 5}}},                // disjoint
        {{7, 0, 7, 10}, {7, 2, 7, 4}, 1, {{7, 4, 7, 10}, {7, 0, 7, 2}}},    // vertical, inside
    };
    for (const Case& c : cases) {
        tranLines out;
        // The function takes pointers to non-const segments, so it gets copies and the table stays
        // as written.
        LineSegment seg = c.seg;
        LineSegment other = c.other;
        // Neither 0 nor 1, so the check fails if the function leaves the flag unset.
        int overlap = -1;
        CalcMatrixLines(&out, &seg, &other, &overlap);
        EXPECT_EQ(overlap, c.overlap);
        ASSERT_EQ(out.count, static_cast<int>(c.out.size()));
        for (int i = 0; i < out.count; ++i) {
            const LineSegment& e = c.out[i];
            EXPECT_TRUE(TransitionSegmentIs(out.segments[i], e.x1, e.y1, e.x2, e.y2)) << i;
        }
    }
}

TEST(SnakeWipes, DiagonalSnakeCornersAndFrontier)
{
    struct Case {
        int completeness;
        std::vector<QZxPoint> corners;
        // Index of the corner where the frontier starts; its three segments join four corners in a
        // row. -1 means that no frontier is expected.
        int frontierFrom;
    };
    // The corners enclose roughly the share asked for: those for 250 enclose 76,637.5 pixels,
    // against 307,200 / 4 = 76,800.
    const Case cases[] = {
        {250, {{0, 0}, {480, 0}, {174, 229}, {145, 190}, {0, 300}}, 1},
        {750, {{0, 0}, {640, 0}, {640, 120}, {334, 349}, {363, 388}, {240, 480}, {0, 480}}, 2},
        {0, {{0, 0}, {0, 0}, {-28, 21}, {1, 60}, {0, 60}}, 1},
        {1000, {{0, 0}, {640, 0}, {640, 480}, {0, 480}}, -1},
    };
    for (const Case& c : cases) {
        // Seven is the largest corner count in the table, reached at 750.
        QZxPoint corners[7];
        tranLines lines;
        const int n = GetTopLeftDiagonalCoords(0, 0, kMatrixW, kMatrixH, c.completeness, corners, nullptr, &lines);
        ASSERT_EQ(n, static_cast<int>(c.corners.size())) << c.completeness;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(corners[i].x, c.corners[i].x) << c.completeness << " corner " << i;
            EXPECT_EQ(corners[i].y, c.corners[i].y) << c.completeness << " corner " << i;
        }
        if (c.frontierFrom < 0) {
            EXPECT_EQ(lines.count, 0);
            continue;
        }
        ASSERT_EQ(lines.count, 3);
        for (int i = 0; i < 3; ++i) {
            const QZxPoint& a = c.corners[c.frontierFrom + i];
            const QZxPoint& b = c.corners[c.frontierFrom + i + 1];
            EXPECT_TRUE(TransitionSegmentIs(lines.segments[i], a.x, a.y, b.x, b.y)) << c.completeness << " " << i;
        }
        TransitionTestRegion region(TopLeftDiagonalMatrix(0, 0, kMatrixW, kMatrixH, c.completeness, nullptr, nullptr));
        // Built from the expected corners, not the computed ones, so the generator is checked
        // against the table itself.
        TransitionTestRegion expected(QZPolygonRegion(c.corners.data(), n, 2));
        EXPECT_TRUE(QZEqualRegion(region.get(), expected.get()));
    }
}

// Takes one value on each side of the 32-bit limit: 2,304,000 * 500 = 1,152,000,000 still fits,
// 2,304,000 * 950 = 2,188,800,000 does not. The tolerance of one percent, 23,040 pixels, absorbs
// corners rounded to whole pixels.
TEST(SnakeWipes, LargePicturesDoNotOverflowTheTargetArea)
{
    // 1920 x 1200 is 2,304,000 pixels: area times completeness needs more than 32 bits from
    // 933 on.
    TransitionTestRegion half(TopLeftDiagonalMatrix(0, 0, 1920, 1200, 500, nullptr, nullptr));
    EXPECT_NEAR(TransitionAreaIn(half.get(), 0, 0, 1920, 1200), 1920 * 1200 / 2, 1920 * 1200 / 100);
    TransitionTestRegion late(TopLeftDiagonalMatrix(0, 0, 1920, 1200, 950, nullptr, nullptr));
    EXPECT_NEAR(TransitionAreaIn(late.get(), 0, 0, 1920, 1200), 1920 * 1200 * 95 / 100, 1920 * 1200 / 100);
}

TEST(SnakeWipes, DoubleDiagonalIsEmptyAtTheStartAndMirroredBorders)
{
    tranLines lines;
    // Put in beforehand so that a call at completeness 0 that clears or extends the list is
    // noticed.
    lines += LineSegment{1, 2, 3, 4};
    TransitionTestRegion none(DoubleDiagonalBottom(0, 0, kMatrixW, kMatrixH, 0, nullptr, &lines));
    EXPECT_TRUE(QZEmptyRegion(none.get()));
    EXPECT_EQ(lines.count, 1);  // left alone
    TransitionTestRegion band(DoubleDiagonalBottom(0, 0, kMatrixW, kMatrixH, 400, nullptr, &lines));
    ASSERT_EQ(lines.count, 6);
    // The fourth segment starts where the first one does after a half turn about the middle: x
    // becomes 640 - x and y becomes 480 - y.
    EXPECT_EQ(lines.segments[3].x1, kMatrixW - lines.segments[0].x1);
    EXPECT_EQ(lines.segments[3].y1, kMatrixH - lines.segments[0].y1);
    // At 400 the band covers the middle of the picture, while the top left and bottom right
    // corners are still closed.
    EXPECT_TRUE(QZPointInRegion(band.get(), 320, 240));
    EXPECT_FALSE(QZPointInRegion(band.get(), 2, 2));
    EXPECT_FALSE(QZPointInRegion(band.get(), kMatrixW - 2, kMatrixH - 2));
}

}  // namespace
