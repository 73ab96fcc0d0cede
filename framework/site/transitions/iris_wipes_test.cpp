/*
 * Checks the iris wipes by calling them on small rectangles and looking at both results: the
 * region, through point tests and pixel areas, and the line list, through exact segments. Expected
 * coordinates follow from the builders' formulas with fractions cut toward zero, so a change of
 * rounding or vertex order shows up here. Several tests reuse one list across calls and thereby
 * rely on a wipe replacing its contents.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/site/transitions/iris_shape_builders.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_test_pixels.h"

namespace {

TEST(IrisWipes, CircleCoversTheCornersOnlyAtTheEnd)
{
    // At 999 the box's half side is 49 and the radius 98 * 0.999 * 0.6, about 58.7: past the edge
    // middles at 50 but short of the corners at about 70.
    TransitionTestRegion almost(CircleIris(0, 0, 100, 100, 999, nullptr, nullptr));
    EXPECT_TRUE(QZPointInRegion(almost.get(), 50, 50));
    EXPECT_TRUE(QZPointInRegion(almost.get(), 50, 0));
    EXPECT_FALSE(QZPointInRegion(almost.get(), 0, 0));
    EXPECT_FALSE(QZPointInRegion(almost.get(), 99, 99));
    tranLines lines;
    // The list starts non-empty so that the count of 0 below proves the finished wipe cleared it.
    lines += LineSegment{};
    TransitionTestRegion full(CircleIris(0, 0, 100, 100, 1000, nullptr, &lines));
    EXPECT_EQ(TransitionAreaIn(full.get(), -50, -50, 150, 150), 100 * 100);
    EXPECT_EQ(lines.count, 0);
}

TEST(IrisWipes, RectangleReachesBeyondTheEdgesAtTheEnd)
{
    tranLines lines;
    TransitionTestRegion rect(RectangleIris(0, 0, 200, 100, 1000, nullptr, &lines));
    ASSERT_EQ(lines.count, 4);
    // The radii are 150 and 75, so a corner lies 106.07 and 53.03 from the centre (100, 50).
    // Segment i runs from vertex i to the next, and the last one closes the ring.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 206, -3, 206, 103));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[1], 206, 103, -6, 103));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[2], -6, 103, -6, -3));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[3], -6, -3, 206, -3));
    EXPECT_EQ(TransitionAreaIn(rect.get(), 0, 0, 200, 100), 200 * 100);
}

TEST(IrisWipes, FivePointStarAlternatesInnerAndOuterVertices)
{
    tranLines lines;
    TransitionTestRegion star(FivePointStarIris(0, 0, 200, 100, 500, nullptr, &lines));
    // Each of the five points takes an inner and an outer vertex.
    ASSERT_EQ(lines.count, 10);
    // Box half side 75, radii 37.5; the first inner vertex at 36 degrees, the first outer one
    // at 72 degrees and twice the radius.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 122, 19, 171, 26));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[9], 99, -25, 122, 19));  // sin 360 lies just below 0
    EXPECT_TRUE(QZPointInRegion(star.get(), 100, 50));
}

TEST(IrisWipes, EyesStartAsTwoSeparateCirclesAndGrowToTheCorners)
{
    tranLines lines;
    TransitionTestRegion closed(CatEyeIris(0, 0, 200, 100, 0, nullptr, &lines));
    EXPECT_TRUE(QZEmptyRegion(closed.get()));
    // Two circles of 51 sides each; the second one begins at index 51.
    ASSERT_EQ(lines.count, 102);
    // The bottom circle's outline first: radius 49.9 about (100, 100); then the top one's.
    EXPECT_EQ(lines.segments[0].x1, 100);
    EXPECT_EQ(lines.segments[0].y1, 50);
    EXPECT_EQ(lines.segments[51].y1, -49);  // the top of the circle about (100, 0)

    TransitionTestRegion open(CatEyeIris(0, 0, 200, 100, 1000, nullptr, &lines));
    EXPECT_EQ(lines.segments[0].y1, 100 - 141);
    const long area = TransitionAreaIn(open.get(), 0, 0, 200, 100);
    // The radius is cut from 141.42 to 141 and a 51-sided polygon lies slightly inside its circle,
    // so the far corners may miss a few pixels.
    EXPECT_GT(area, 200 * 100 * 98 / 100);
    EXPECT_TRUE(QZPointInRegion(open.get(), 100, 50));

    TransitionTestRegion side(CatEyeSideIris(0, 0, 100, 200, 0, nullptr, nullptr));
    EXPECT_TRUE(QZEmptyRegion(side.get()));
}

TEST(IrisWipes, RoundRectVerticalHalfWay)
{
    tranLines lines;
    TransitionTestRegion rr(RoundRectVeritical(0, 0, 100, 300, 500, nullptr, &lines));
    ASSERT_EQ(lines.count, 60);
    // f = 75: inner 75 by 150 about (50, 150), corner radius 37.
    const QZRegionBox& e = rr->extents;
    // The tolerance of 1 absorbs truncation and the arcs stopping at 174 degrees, just short of
    // the full radius sideways.
    EXPECT_NEAR(e.x1, 50 - 37 - 37, 1);
    EXPECT_NEAR(e.x2, 50 + 37 + 37, 1);
    EXPECT_NEAR(e.y1, 150 - 75 - 37, 1);
    EXPECT_NEAR(e.y2, 150 + 75 + 37, 1);
    EXPECT_TRUE(QZPointInRegion(rr.get(), 50, 150));
    EXPECT_FALSE(QZPointInRegion(rr.get(), e.x1, e.y1));  // the corner is round
}

TEST(IrisWipes, HeartIsSymmetricWithItsPointOnTheAxis)
{
    tranLines lines;
    TransitionTestRegion heart(HeartIris(0, 0, 200, 200, 600, nullptr, &lines));
    ASSERT_EQ(lines.count, 60);
    const int ax = 100;
    // Indices 0 to 29 are the left lobe, 30 is the point, and 31 to 59 mirror 29 down to 1.
    EXPECT_EQ(lines.segments[30].x1, ax);
    for (int i = 0; i < 60; ++i) {
        if (i != 30) {
            EXPECT_LT(lines.segments[i].y1, lines.segments[30].y1) << i;
        }
    }
    for (int j = 0; j < 29; ++j) {
        EXPECT_EQ(lines.segments[31 + j].x1, 2 * ax - lines.segments[29 - j].x1);
        EXPECT_EQ(lines.segments[31 + j].y1, lines.segments[29 - j].y1);
    }
    const TransitionPixelGrid pixels = TransitionPixelsIn(heart.get(), 0, 0, 200, 200);
    long unmatched = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            unmatched += pixels.At(x, y) && !pixels.At(2 * ax - 1 - x, y);
    EXPECT_LT(unmatched, pixels.Count() / 50);

    TransitionTestRegion keyhole(KeyHoleIris(0, 0, 200, 200, 500, nullptr, &lines));
    EXPECT_EQ(lines.count, 61);
}

TEST(IrisWipes, SquareBoxShapesGrowWithTheSquareOfTheCompleteness)
{
    TransitionTestRegion quarter(DiamondIris(0, 0, 200, 200, 500, nullptr, nullptr));
    // 999 stands in for the end because 1000 would return the plain rectangle. The radii are 50
    // and about 197.8, and the window from -500 to 700 holds the part of the diamond outside the
    // rectangle.
    TransitionTestRegion full(DiamondIris(0, 0, 200, 200, 999, nullptr, nullptr));
    const double ratio = static_cast<double>(TransitionAreaIn(quarter.get(), -500, -500, 700, 700)) /
                         static_cast<double>(TransitionAreaIn(full.get(), -500, -500, 700, 700));
    EXPECT_NEAR(ratio, 1.0 / 16.0, 0.01);  // a quarter of the size is a sixteenth of the area
}

}  // namespace
