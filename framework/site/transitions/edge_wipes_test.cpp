/*
 * Runs the edge wipes on small rectangles, most often 200 x 100, and checks both results of a
 * call: the returned region, by rectangle, area or single points, and the border segments written
 * to a tranLines. Regions are held in a TransitionTestRegion and read through get(). Within a test
 * one tranLines is passed to call after call, so the expected counts also show that a wipe
 * replaces the borders left by the one before. The helpers turn a border list into text, which
 * lets one comparison cover the number, order and direction of segments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_test_pixels.h"

namespace {


// Copies the segments out of the list, so the result does not change when the next wipe refills
// lines.
std::vector<LineSegment> SegmentsOf(const tranLines& lines)
{
    return std::vector<LineSegment>(lines.segments, lines.segments + lines.count);
}

// Every segment is followed by a blank, the last one too, so the expected strings below end in a
// blank; no segments give an empty string.
std::string SegmentText(const std::vector<LineSegment>& segments)
{
    std::string text;
    for (const LineSegment& s : segments)
        text += "(" + std::to_string(s.x1) + "," + std::to_string(s.y1) + ")->(" + std::to_string(s.x2) + "," +
                std::to_string(s.y2) + ") ";
    return text;
}

TEST(EdgeWipes, BarsBoxesAndCentresOnTheirStatedCases)
{
    tranLines lines;
    lines += LineSegment{1, 2, 3, 4};  // replaced, not appended to
    TransitionTestRegion bar(EdgeWipe(0, 0, 200, 100, 250, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(bar.get(), 0, 0, 50, 100));
    ASSERT_EQ(lines.count, 1);
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 50, 0, 50, 100));

    // 333 does not divide evenly: 66.6 and 33.3 are both cut down, to 66 and 33.
    TransitionTestRegion box(TopLeftEdgeWipe(0, 0, 200, 100, 333, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(box.get(), 0, 0, 66, 33));
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(0,33)->(66,33) (66,33)->(66,0) ");

    TransitionTestRegion corner(BottomRightEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(corner.get(), 100, 50, 200, 100));
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(200,50)->(100,50) (100,50)->(100,100) ");

    // A rectangle away from the origin shows that the offsets are added: half of the 200 height
    // below top = 100 is y = 200.
    TransitionTestRegion centre(TopCenterEdgeWipe(100, 100, 300, 300, 500, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(centre.get(), 150, 100, 250, 200));
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(150,100)->(150,200) (150,200)->(250,200) (250,200)->(250,100) ");
    // The same rectangle moved 400 to the right must give the same box moved by 400. This call
    // also passes null for the borders.
    TransitionTestRegion moved(TopCenterEdgeWipe(500, 100, 700, 300, 500, nullptr, nullptr));
    EXPECT_TRUE(TransitionTestIsRect(moved.get(), 550, 100, 650, 200));

    // At 500 the edge is halfway across, and the height runs a quarter above and below the middle
    // line, from 25 to 75.
    TransitionTestRegion right(CenterRightEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(right.get(), 100, 25, 200, 75));

    TransitionTestRegion barn(BarnVerticalEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(barn.get(), 50, 0, 150, 100));
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(50,0)->(50,100) (150,0)->(150,100) ");
}

TEST(EdgeWipes, FourBoxesJoinTheQuadrantsAndTheirBorders)
{
    tranLines lines;
    TransitionTestRegion in(FourCornerEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    // Each quadrant is 100 x 50, and its corner box at 500 is 50 x 25.
    EXPECT_EQ(TransitionAreaIn(in.get(), 0, 0, 200, 100), 4 * 50 * 25);
    EXPECT_EQ(lines.count, 8);
    EXPECT_TRUE(QZPointInRegion(in.get(), 0, 0));
    EXPECT_TRUE(QZPointInRegion(in.get(), 199, 99));
    // (60, 30) lies in the top-left quadrant but beyond its box, which ends at (50, 25).
    EXPECT_FALSE(QZPointInRegion(in.get(), 60, 30));

    TransitionTestRegion out(FourBoxEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    // Four boxes of four sides. The eight borders of the call before must be gone, or the count
    // would be 24.
    EXPECT_EQ(lines.count, 16);
    EXPECT_TRUE(QZPointInRegion(out.get(), 50, 25));
    EXPECT_FALSE(QZPointInRegion(out.get(), 0, 0));
    // The first box's borders run round it from its top-left corner.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 25, 12, 75, 12));
}

TEST(EdgeWipes, DiagonalsStayInsideAndReachTheFarCorner)
{
    tranLines lines;
    TransitionTestRegion half(DiagonalLeftDownEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    ASSERT_EQ(lines.count, 1);
    // At 500 the edge is exactly the diagonal, so about half of the 20000 pixels are covered; the
    // tolerance allows for the stepped pixels along the slope.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 200, 0, 0, 100));
    const long area = TransitionAreaIn(half.get(), 0, 0, 200, 100);
    EXPECT_NEAR(area, 10000, 150);
    // Counting over a much larger window must find nothing more, which shows that the region is
    // clipped to the rectangle.
    EXPECT_EQ(TransitionAreaIn(half.get(), -1000, -1000, 1000, 1000), area);

    TransitionTestRegion full(DiagonalLeftDownEdgeWipe(0, 0, 200, 100, 1000, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(full.get(), 0, 0, 200, 100));
    // The region is clipped but its border is not: both legs are twice the sides.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 400, 0, 0, 200));

    TransitionTestRegion right(DiagonalRightDownEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    EXPECT_TRUE(QZPointInRegion(right.get(), 199, 0));
    EXPECT_FALSE(QZPointInRegion(right.get(), 0, 60));
}

TEST(EdgeWipes, ZigZagTeethFromTheLeftEdgeToPastTheRight)
{
    tranLines lines;
    TransitionTestRegion start(VerticalZigZagEdgeWipe(0, 0, 200, 100, 0, nullptr, &lines));
    // At 0 the tooth tips just touch x = 0, so the shape has area to the left of the rectangle and
    // none inside.
    EXPECT_EQ(TransitionAreaIn(start.get(), 0, 0, 200, 100), 0);
    EXPECT_GT(TransitionAreaIn(start.get(), -20, 0, 0, 100), 0);
    ASSERT_EQ(lines.count, 10);
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], -10, 0, 0, 10));

    TransitionTestRegion end(VerticalZigZagEdgeWipe(0, 0, 200, 100, 1000, nullptr, &lines));
    EXPECT_EQ(TransitionAreaIn(end.get(), 0, 0, 200, 100), 200 * 100);
    ASSERT_EQ(lines.count, 10);
    // With z = 10 the tips travel 200 + 10 + 1 pixels to x = 211, which puts the notches at 201,
    // past the right edge, and so the whole rectangle is covered.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 201, 0, 211, 10));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[9], 211, 90, 201, 100));

    TransitionTestRegion down(HorizontalZigZagEdgeWipe(0, 0, 200, 100, 1000, nullptr, &lines));
    EXPECT_EQ(TransitionAreaIn(down.get(), 0, 0, 200, 100), 200 * 100);
    // Teeth of a tenth of the width, z = 20.
    EXPECT_EQ(lines.segments[0].x1, 0);
    EXPECT_EQ(lines.segments[0].y1 + 20, lines.segments[0].y2);
}

TEST(EdgeWipes, BandsAreEmptyAtTheStartAndDoubleDiamondWholeAtTheEnd)
{
    using Gen = stQZRegion* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, IUnknown*, tranLines*);
    // The explicit Gen conversions give the list one element type. At 0 both partners are the same
    // shape at 500, so the exclusive-or cancels out.
    for (Gen gen : {Gen(&HollowVEdgeWipe), Gen(&HollowVRightEdgeWipe), Gen(&HollowVBottomEdgeWipe),
                    Gen(&HollowVLeftEdgeWipe), Gen(&VerticalBarnZigZagEdgeWipe), Gen(&HorizontalBarnZigZagEdgeWipe)}) {
        tranLines lines;
        TransitionTestRegion empty(gen(0, 0, 200, 100, 0, nullptr, &lines));
        EXPECT_TRUE(QZEmptyRegion(empty.get()));
        EXPECT_GT(lines.count, 0);  // both partners' edges, coinciding
    }
    tranLines lines;
    TransitionTestRegion whole(DiagonalBoxEdgeWipe(0, 0, 200, 100, 1000, nullptr, &lines));
    EXPECT_TRUE(TransitionTestIsRect(whole.get(), 0, 0, 200, 100));
    EXPECT_EQ(lines.count, 4);  // only the vanished inner diamond's sides
    TransitionTestRegion ring(DiagonalBoxEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    // Four sides of the outer diamond at 750, then four of the inner one at 250.
    EXPECT_EQ(lines.count, 8);
    EXPECT_FALSE(QZPointInRegion(ring.get(), 100, 50));  // the inner diamond is cut out
}

TEST(EdgeWipes, VeesCoverTheRectangleAtTheEndAndMirror)
{
    tranLines lines;
    TransitionTestRegion down(FilledVEdgeWipe(0, 0, 200, 100, 1000, nullptr, &lines));
    EXPECT_EQ(TransitionAreaIn(down.get(), 0, 0, 200, 100), 200 * 100);  // the sides pass through the far corners
    // At 1000 the half-width is 200 around x = 100 and the apex lies 200 below the top; the
    // right-hand side is listed first.
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(300,0)->(100,200) (-100,0)->(100,200) ");

    TransitionTestRegion half(FilledVEdgeWipe(0, 0, 200, 100, 250, nullptr, nullptr));
    TransitionTestRegion up(FilledVBottomEdgeWipe(0, 0, 200, 100, 250, nullptr, &lines));
    const TransitionPixelGrid a = TransitionPixelsIn(half.get(), 0, 0, 200, 100);
    const TransitionPixelGrid b = TransitionPixelsIn(up.get(), 0, 0, 200, 100);
    TransitionPixelGrid flipped(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (b.At(x, y))
                flipped.Set(x, 99 - y);
    EXPECT_TRUE(a == flipped);
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(150,100)->(100,50) (50,100)->(100,50) ");
}

TEST(EdgeWipes, BowTiesTouchAtTheCentreAndClipTheHorizontalBorders)
{
    tranLines lines;
    TransitionTestRegion closed(VerticalBowTieEdgeWipe(0, 0, 200, 100, 0, nullptr, &lines));
    // Each half cuts away its own side up to x = 100, so at most one column of 100 pixels can
    // remain.
    EXPECT_LE(TransitionAreaIn(closed.get(), 0, 0, 200, 100), 100);  // at most the centre column
    EXPECT_EQ(lines.count, 4);

    TransitionTestRegion open(VerticalBowTieEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    EXPECT_TRUE(QZPointInRegion(open.get(), 100, 2));
    EXPECT_TRUE(QZPointInRegion(open.get(), 100, 97));
    EXPECT_FALSE(QZPointInRegion(open.get(), 2, 50));
    EXPECT_FALSE(QZPointInRegion(open.get(), 197, 50));
    EXPECT_EQ(SegmentText(SegmentsOf(lines)), "(0,0)->(100,50) (100,50)->(0,100) (200,0)->(100,50) (100,50)->(200,100) ");

    TransitionTestRegion horizontal(HorizontalBowTieEdgeWipe(0, 0, 200, 100, 500, nullptr, &lines));
    EXPECT_TRUE(QZPointInRegion(horizontal.get(), 2, 50));
    EXPECT_TRUE(QZPointInRegion(horizontal.get(), 197, 50));
    EXPECT_FALSE(QZPointInRegion(horizontal.get(), 100, 2));
    // All four read from left to right. Mirroring alone would leave the second as (100,50)->(0,0);
    // the Clip calls turn it round.
    EXPECT_EQ(SegmentText(SegmentsOf(lines)),
              "(0,100)->(100,50) (0,0)->(100,50) (100,50)->(200,100) (100,50)->(200,0) ");
}

}  // namespace
