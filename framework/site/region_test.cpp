/*
 * Builds regions from small rectangles and polygons, turns their boxes into plain sets of pixels
 * and compares those with answers worked out independently. Set operations are judged by pixel
 * membership, by the order and merging of the boxes and by the extents, while polygon fills are
 * judged by known shapes and by crossing and winding numbers. A second group of tests swaps in an
 * allocator that fails at a chosen call and checks what the regions hold afterwards. That
 * allocator keeps its counters in static state, so the fixture has to disarm it after each test.
 */
#include "framework/site/region.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using RegionPixels = std::set<std::pair<int, int>>;

// Random boxes start at -3 to 18 and are at most 8 wide and high, so no edge lies beyond 26.
// OraclePixels scans from -13 to 33, which leaves a margin where stray pixels of the sources would
// show up.
constexpr int kRegionOracleMin = -3;
constexpr int kRegionOracleMax = 24;

// Boxes are half-open: {0, 5, 0, 4} gives x 0 to 4 and y 0 to 3, which is 20 pixels. Being a set,
// the result hides overlapping boxes, so a pixel comparison alone does not prove a proper layout;
// ExpectBanded covers that.
RegionPixels PixelsOf(const stQZRegion* region)
{
    RegionPixels pixels;
    for (int i = 0; i < region->count; ++i) {
        const QZRegionBox& b = region->boxes[i];
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                pixels.insert({x, y});
    }
    return pixels;
}

// Checks the banded form and, for results of the set operations, that no two boxes of a band
// touch and no two touching bands have the same spans.
void ExpectBanded(const stQZRegion* region, bool canonical)
{
    // A failing ASSERT returns from this helper only. The calling test is marked as failed but
    // runs on.
    ASSERT_GE(region->capacity, region->count);
    int bandStart = 0;
    int prevBandStart = -1;
    for (int i = 0; i < region->count; ++i) {
        const QZRegionBox& b = region->boxes[i];
        ASSERT_LT(b.x1, b.x2);
        ASSERT_LT(b.y1, b.y2);
        // A box belongs to the current band when its top equals that of the band's first box. The
        // test on i keeps box 0 from being compared with itself and with a box before the array.
        if (i > bandStart && b.y1 == region->boxes[bandStart].y1) {
            ASSERT_EQ(b.y2, region->boxes[bandStart].y2);
            const QZRegionBox& left = region->boxes[i - 1];
            // Spans 0 to 5 and 5 to 8 cover the same pixels as one span 0 to 8. The canonical form
            // demands the single box, while polygon results may keep the two.
            if (canonical)
                ASSERT_LT(left.x2, b.x1) << "touching boxes in a band";
            else
                ASSERT_LE(left.x2, b.x1);
            continue;
        }
        // bandStart still names the previous band at this point, so the overlap check has to come
        // before it moves on. A band ending at 3 may be followed by one starting at 3, since
        // bottoms are exclusive.
        if (i > 0) {
            ASSERT_LE(region->boxes[bandStart].y2, b.y1) << "bands overlap";
            prevBandStart = bandStart;
            bandStart = i;
        }
        (void)prevBandStart;
    }
    if (!canonical || region->count == 0)
        return;
    // No two vertically touching bands with identical spans.
    std::vector<std::pair<int, int>> bands;
    // Each pair is a half-open index range of one band. A square with a hole, stored as four
    // boxes, gives {0, 1}, {1, 3} and {3, 4}.
    for (int i = 0; i < region->count;) {
        int j = i;
        while (j < region->count && region->boxes[j].y1 == region->boxes[i].y1)
            ++j;
        bands.push_back({i, j});
        i = j;
    }
    for (size_t k = 1; k < bands.size(); ++k) {
        const auto [p0, p1] = bands[k - 1];
        const auto [c0, c1] = bands[k];
        // Only bands that meet without a gap and hold equally many boxes could be merged, and the
        // equal count also lets the loop below index both bands with the same n.
        if (region->boxes[p0].y2 != region->boxes[c0].y1 || p1 - p0 != c1 - c0)
            continue;
        bool same = true;
        for (int n = 0; n < p1 - p0; ++n)
            same = same && region->boxes[p0 + n].x1 == region->boxes[c0 + n].x1 &&
                   region->boxes[p0 + n].x2 == region->boxes[c0 + n].x2;
        ASSERT_FALSE(same) << "mergeable bands at " << c0;
    }
}

// Expects the extents to be the tight bounding box, and exactly zero on all four sides when there
// are no boxes.
void ExpectExtents(const stQZRegion* region)
{
    if (region->count == 0) {
        EXPECT_EQ(region->extents.x1, 0);
        EXPECT_EQ(region->extents.x2, 0);
        EXPECT_EQ(region->extents.y1, 0);
        EXPECT_EQ(region->extents.y2, 0);
        return;
    }
    // The starting values lie far outside the 16-bit range, so the first box replaces both of
    // them.
    int x1 = 1 << 20, x2 = -(1 << 20);
    for (int i = 0; i < region->count; ++i) {
        x1 = std::min<int>(x1, region->boxes[i].x1);
        x2 = std::max<int>(x2, region->boxes[i].x2);
    }
    EXPECT_EQ(region->extents.x1, x1);
    EXPECT_EQ(region->extents.x2, x2);
    // Top and bottom need no search: with bands in order, the first box has the smallest top and
    // the last box the largest bottom. This relies on the order that ExpectBanded checks.
    EXPECT_EQ(region->extents.y1, region->boxes[0].y1);
    EXPECT_EQ(region->extents.y2, region->boxes[region->count - 1].y2);
}

struct RegionBoxSpec {
    int x, y, w, h;
};

// Adds the rectangles one at a time, with the same region as source and destination, so
// overlapping and repeated rectangles fuse. An empty list gives an empty region. The caller has to
// destroy the result.
stQZRegion* RegionOfBoxes(const std::vector<RegionBoxSpec>& specs)
{
    stQZRegion* region = QZCreateRegion();
    for (const RegionBoxSpec& s : specs) {
        // Positions are narrowed to signed and sizes to unsigned 16 bits, so the specs must stay
        // within those ranges to mean what they say.
        QZRegionRect rect{static_cast<int16_t>(s.x), static_cast<int16_t>(s.y), static_cast<uint16_t>(s.w),
                          static_cast<uint16_t>(s.h)};
        QZUnionRectWithRegion(&rect, region, region);
    }
    return region;
}

std::vector<RegionBoxSpec> RandomRegionBoxes(std::mt19937& rng)
{
    std::uniform_int_distribution<int> count(0, 5);
    std::uniform_int_distribution<int> pos(kRegionOracleMin, kRegionOracleMax - 6);
    std::uniform_int_distribution<int> size(1, 8);
    std::vector<RegionBoxSpec> specs;
    // A count of 0 is possible, so empty regions take part as sources too. The braces fix the
    // order of the draws as x, y, width, height, which keeps a seed's boxes from depending on
    // argument evaluation order.
    for (int n = count(rng); n > 0; --n)
        specs.push_back({pos(rng), pos(rng), size(rng), size(rng)});
    return specs;
}

// Decides each pixel by itself from its membership in the two sets: mode 0 is a without b, 1 the
// intersection, 2 the union, and other values the exclusive or. Pixels outside the scanned square
// are never reported, so sources must fit inside it.
RegionPixels OraclePixels(const RegionPixels& a, const RegionPixels& b, unsigned mode)
{
    RegionPixels out;
    for (int y = kRegionOracleMin - 10; y < kRegionOracleMax + 10; ++y) {
        for (int x = kRegionOracleMin - 10; x < kRegionOracleMax + 10; ++x) {
            const bool inA = a.count({x, y}) > 0;
            const bool inB = b.count({x, y}) > 0;
            const bool in = mode == 0 ? (inA && !inB) : mode == 1 ? (inA && inB) : mode == 2 ? (inA || inB) : (inA != inB);
            if (in)
                out.insert({x, y});
        }
    }
    return out;
}

TEST(RegionAlgebra, EveryCombineModeMatchesThePixelOracleOnRandomBoxes)
{
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may give other numbers with another one.
    std::mt19937 rng(20261217);
    for (int round = 0; round < 120; ++round) {
        const auto specsA = RandomRegionBoxes(rng);
        const auto specsB = RandomRegionBoxes(rng);
        for (unsigned mode = 0; mode < 4; ++mode) {
            // Separate destination, then the destination being either source.
            for (int target = 0; target < 3; ++target) {
                // Both sources are built anew for every case, because with target 1 or 2 the
                // previous combine has overwritten one of them.
                stQZRegion* a = RegionOfBoxes(specsA);
                stQZRegion* b = RegionOfBoxes(specsB);
                // The expected pixels must be taken before the combine, as afterwards a or b may
                // already hold the result.
                const RegionPixels expected = OraclePixels(PixelsOf(a), PixelsOf(b), mode);
                stQZRegion* separate = QZCreateRegion();
                // dst is only another name for one of the three regions, so destroying a, b and
                // separate frees everything exactly once.
                stQZRegion* dst = target == 0 ? separate : target == 1 ? a : b;
                QZCombineRgn(dst, a, b, mode);
                ASSERT_EQ(PixelsOf(dst), expected) << "round " << round << " mode " << mode << " target " << target;
                ExpectBanded(dst, true);
                if (mode != 2)
                    ExpectExtents(dst);
                QZDestroyRegion(a);
                QZDestroyRegion(b);
                QZDestroyRegion(separate);
            }
        }
    }
}

// With equal sources, modes 0 and 3 must give an empty region and modes 1 and 2 the source itself.
// The first pair therefore also exercises the rule that empty results have zero extents.
TEST(RegionAlgebra, EveryCombineModeWithOneRegionAsBothSources)
{
    std::mt19937 rng(20261229);
    for (int round = 0; round < 60; ++round) {
        const auto specs = RandomRegionBoxes(rng);
        for (unsigned mode = 0; mode < 4; ++mode) {
            // Into a separate destination, then into the source itself.
            for (const bool inPlace : {false, true}) {
                stQZRegion* r = RegionOfBoxes(specs);
                // Taken before the combine, since the in-place case replaces the contents of r.
                const RegionPixels pixels = PixelsOf(r);
                const RegionPixels expected = OraclePixels(pixels, pixels, mode);
                stQZRegion* separate = QZCreateRegion();
                stQZRegion* dst = inPlace ? r : separate;
                QZCombineRgn(dst, r, r, mode);
                ASSERT_EQ(PixelsOf(dst), expected) << "round " << round << " mode " << mode << " in place " << inPlace;
                ExpectBanded(dst, true);
                ExpectExtents(dst);
                QZDestroyRegion(r);
                QZDestroyRegion(separate);
            }
        }
    }
}

TEST(RegionAlgebra, HandPickedShapesComeOutInExactBands)
{
    // Side by side in one band: one box.
    stQZRegion* sideBySide = RegionOfBoxes({{0, 0, 5, 4}, {5, 0, 3, 4}});
    // The first box ends at 0 + 5 = 5, where the second begins, so the two fuse into one that ends
    // at 5 + 3 = 8.
    ASSERT_EQ(sideBySide->count, 1);
    EXPECT_EQ(sideBySide->boxes[0].x1, 0);
    EXPECT_EQ(sideBySide->boxes[0].x2, 8);
    // Equal widths stacked: one box.
    stQZRegion* stacked = RegionOfBoxes({{2, 0, 6, 3}, {2, 3, 6, 5}});
    ASSERT_EQ(stacked->count, 1);
    EXPECT_EQ(stacked->boxes[0].y2, 8);

    // A hole in the middle: top band, left and right in one band, bottom band.
    stQZRegion* outer = QZCreateRectRegion(0, 0, 10, 10);
    stQZRegion* inner = QZCreateRectRegion(3, 3, 4, 4);
    stQZRegion* ring = QZCreateRegion();
    QZSubtractRegion(outer, inner, ring);
    ASSERT_EQ(ring->count, 4);
    // The fields of a box run x1, x2, y1, y2. The inner square covers 3 to 7 both ways, so the
    // middle band has the spans 0 to 3 and 7 to 10, with full-width bands above and below.
    const QZRegionBox expected[4] = {{0, 10, 0, 3}, {0, 3, 3, 7}, {7, 10, 3, 7}, {0, 10, 7, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ring->boxes[i].x1, expected[i].x1) << i;
        EXPECT_EQ(ring->boxes[i].x2, expected[i].x2) << i;
        EXPECT_EQ(ring->boxes[i].y1, expected[i].y1) << i;
        EXPECT_EQ(ring->boxes[i].y2, expected[i].y2) << i;
    }

    // A single box containing the other source: an exact copy of it.
    stQZRegion* unionCopy = QZCreateRegion();
    QZUnionRegion(ring, outer, unionCopy);
    EXPECT_TRUE(QZEqualRegion(unionCopy, outer));

    // Extents that only touch: empty with zero extents.
    stQZRegion* right = QZCreateRectRegion(10, 0, 5, 10);
    stQZRegion* meet = QZCreateRegion();
    // outer ends at x = 10 and right begins there. As right edges are exclusive, they share no
    // pixel.
    QZIntersectRegion(outer, right, meet);
    EXPECT_TRUE(QZEmptyRegion(meet));
    EXPECT_EQ(meet->extents.x2, 0);

    // Mode 4 leaves the destination as it was.
    QZCombineRgn(meet, outer, right, 4);
    EXPECT_EQ(meet->count, 0);
    // meet was empty already, so the unknown mode is tried on ring as well, where a cleared or
    // overwritten destination would change the count of 4.
    QZCombineRgn(ring, outer, right, 4);
    EXPECT_EQ(ring->count, 4);

    for (stQZRegion* r : {sideBySide, stacked, outer, inner, ring, unionCopy, right, meet})
        QZDestroyRegion(r);
}

TEST(RegionAlgebra, EqualityOffsetRectanglesAndPoints)
{
    stQZRegion* a = QZCreateRectRegion(0, 0, 4, 4);
    stQZRegion* b = QZCreateRectRegion(0, 0, 4, 4);
    EXPECT_TRUE(QZEqualRegion(a, b));
    // Only the box changes while count and extents stay equal, so the comparison has to look at
    // the boxes themselves.
    b->boxes[0].x2 = 5;
    EXPECT_FALSE(QZEqualRegion(a, b));
    stQZRegion* emptyA = QZCreateRegion();
    stQZRegion* emptyB = QZCreateRegion();
    // Two regions without boxes are equal even when their extents differ.
    emptyB->extents = {1, 2, 3, 4};
    EXPECT_TRUE(QZEqualRegion(emptyA, emptyB));
    EXPECT_FALSE(QZEqualRegion(a, emptyA));

    // Offsets wrap in 16 bits.
    stQZRegion* far = QZCreateRectRegion(32760, 0, 5, 5);
    // 32760 + 10 = 32770 becomes -32766, and the right extent 32765 + 10 = 32775 becomes -32761.
    // The call still returns 1.
    EXPECT_EQ(QZOffsetRegion(far, 10, 0), 1);
    EXPECT_EQ(far->boxes[0].x1, static_cast<int16_t>(32770));
    EXPECT_EQ(far->extents.x2, static_cast<int16_t>(32775));

    // The width's low 16 bits are 0: empty.
    stQZRegion* wide = QZCreateRectRegion(0, 0, 65536, 10);
    EXPECT_TRUE(QZEmptyRegion(wide));
    EXPECT_TRUE(QZEmptyRegion(nullptr));

    QZRegionRect flat{0, 0, 0, 5};
    // A rectangle of width 0 makes the call return 0 and leaves the destination without boxes; it
    // does not receive a copy of a.
    EXPECT_EQ(QZUnionRectWithRegion(&flat, a, emptyA), 0);
    EXPECT_EQ(emptyA->count, 0);

    EXPECT_TRUE(QZPointInRegion(a, 0, 0));
    // (3, 3) is the last pixel of the 4 by 4 square; x = 4 is already outside.
    EXPECT_TRUE(QZPointInRegion(a, 3, 3));
    EXPECT_FALSE(QZPointInRegion(a, 4, 0));
    EXPECT_FALSE(QZPointInRegion(emptyA, 0, 0));

    // Zeroing keeps room for one box, so the region has an array to be filled again.
    EXPECT_EQ(QZZeroOutRegion(a), 1);
    EXPECT_EQ(a->capacity, 1);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(QZZeroOutRegion(nullptr), 0);

    for (stQZRegion* r : {a, b, emptyA, emptyB, far, wide})
        QZDestroyRegion(r);
}

TEST(RegionAlgebra, CompareRectsSortsByTopThenLeft)
{
    // In x1, x2, y1, y2 order, the second and fourth entries share top 2 and left 1 and differ
    // only in right and bottom. They compare as equal, and qsort may leave them in either order,
    // so below only their left edges are checked.
    QZRegionBox boxes[] = {{5, 6, 2, 3}, {1, 2, 2, 3}, {0, 9, 0, 1}, {1, 3, 2, 4}};
    std::qsort(boxes, 4, sizeof(QZRegionBox), CompareRects);
    EXPECT_EQ(boxes[0].y1, 0);
    EXPECT_EQ(boxes[1].x1, 1);
    EXPECT_EQ(boxes[2].x1, 1);
    EXPECT_EQ(boxes[3].x1, 5);
    EXPECT_EQ(CompareRects(&boxes[1], &boxes[2]), 0);
}

// Crossing-number and winding-number oracle at pixel centres.
bool PolygonCovers(const std::vector<QZxPoint>& pts, double px, double py, bool evenOdd)
{
    int crossings = 0;
    int winding = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const QZxPoint& a = pts[i];
        // The modulo joins the last point to the first, so the outline need not repeat its
        // starting point.
        const QZxPoint& b = pts[(i + 1) % pts.size()];
        // An edge counts when exactly one of its ends has y at or above the sample line, so a
        // corner shared by two edges is not counted twice. Horizontal edges never pass this test,
        // which also keeps the division below from dividing by zero.
        if ((a.y <= py) != (b.y <= py)) {
            const double x = a.x + (py - a.y) * (b.x - a.x) / double(b.y - a.y);
            // Only crossings to the left of the sample count. Edges running towards larger y add 1
            // to the winding number, the others subtract 1.
            if (x < px) {
                ++crossings;
                winding += b.y > a.y ? 1 : -1;
            }
        }
    }
    // For the star below, the sample (10.5, 10.25) has edges at x of about 4.3 and 6.8 on its
    // left, both running upwards. That makes 2 crossings, outside by even-odd, and winding -2,
    // inside by the winding rule.
    return evenOdd ? (crossings & 1) : winding != 0;
}

TEST(RegionPolygon, RectanglesAsFourFiveAndSixPoints)
{
    const std::vector<QZxPoint> four = {{2, 1}, {9, 1}, {9, 6}, {2, 6}};
    stQZRegion* r4 = QZPolygonRegion(four.data(), 4, 2);
    ASSERT_EQ(r4->count, 1);
    EXPECT_EQ(r4->boxes[0].x1, 2);
    EXPECT_EQ(r4->boxes[0].x2, 9);
    EXPECT_EQ(r4->boxes[0].y1, 1);
    EXPECT_EQ(r4->boxes[0].y2, 6);

    // The closed outline with five points, running the other way round, must give the same boxes.
    const std::vector<QZxPoint> five = {{2, 1}, {2, 6}, {9, 6}, {9, 1}, {2, 1}};
    stQZRegion* r5 = QZPolygonRegion(five.data(), 5, 2);
    EXPECT_TRUE(QZEqualRegion(r4, r5));

    const std::vector<QZxPoint> six = {{2, 1}, {9, 1}, {9, 1}, {9, 6}, {2, 6}, {2, 6}};
    stQZRegion* r6 = QZPolygonRegion(six.data(), 6, 2);
    // Repeated corners are compared by pixels and not by boxes, so the fill may come as several
    // touching bands.
    EXPECT_EQ(PixelsOf(r6), PixelsOf(r4));
    ExpectBanded(r6, false);

    const std::vector<QZxPoint> degenerate = {{3, 1}, {3, 1}, {3, 7}, {3, 7}};
    stQZRegion* flat = QZPolygonRegion(degenerate.data(), 4, 2);
    // Four points on the line x = 3 enclose nothing, yet the extents keep the y range 1 to 7.
    // ExpectExtents, which wants zeros for an empty region, does not apply here.
    EXPECT_EQ(flat->count, 0);
    EXPECT_EQ(flat->extents.y1, 1);
    EXPECT_EQ(flat->extents.y2, 7);

    for (stQZRegion* r : {r4, r5, r6, flat})
        QZDestroyRegion(r);
}

TEST(RegionPolygon, CollinearAndHorizontalOnlyPolygonsAreEmpty)
{
    const std::vector<QZxPoint> collinear = {{0, 0}, {4, 4}, {8, 8}};
    const std::vector<QZxPoint> horizontal = {{0, 3}, {9, 3}, {4, 3}};
    const std::vector<QZxPoint> one = {{1, 1}};
    for (const auto* pts : {&collinear, &horizontal, &one}) {
        stQZRegion* r = QZPolygonRegion(pts->data(), static_cast<int>(pts->size()), 2);
        // A polygon without area gives a real, empty region and not null; the same goes for a
        // single point.
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(QZEmptyRegion(r));
        QZDestroyRegion(r);
    }
}

TEST(RegionPolygon, TriangleCoversItsTopLineAndNotItsBottom)
{
    const std::vector<QZxPoint> triangle = {{0, 0}, {16, 0}, {8, 8}};
    stQZRegion* r = QZPolygonRegion(triangle.data(), 3, 2);
    ASSERT_GT(r->count, 0);
    EXPECT_EQ(r->extents.y1, 0);
    EXPECT_EQ(r->extents.y2, 8);
    EXPECT_TRUE(QZPointInRegion(r, 0, 0));
    // The top line covers x 0 to 15: the right end 16 is exclusive, just as the lowest point at y
    // = 8 is.
    EXPECT_FALSE(QZPointInRegion(r, 16, 0));
    EXPECT_TRUE(QZPointInRegion(r, 15, 0));
    EXPECT_FALSE(QZPointInRegion(r, 8, 8));
    ExpectBanded(r, false);
    QZDestroyRegion(r);
}

TEST(RegionPolygon, StarCentreFollowsTheFillRule)
{
    // A pentagram: its centre is wound twice.
    const std::vector<QZxPoint> star = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    stQZRegion* evenOdd = QZPolygonRegion(star.data(), 5, 1);
    stQZRegion* winding = QZPolygonRegion(star.data(), 5, 2);
    EXPECT_FALSE(QZPointInRegion(evenOdd, 10, 10));
    EXPECT_TRUE(QZPointInRegion(winding, 10, 10));
    // Away from the edges both agree with the crossing and winding numbers.
    for (int y = 1; y < 19; ++y) {
        for (int x = 1; x < 20; ++x) {
            // The quarter offset keeps the sample line off the corners, which have whole y values.
            // Shifts by one pixel keep it off them too.
            const double px = x + 0.5, py = y + 0.25;
            // A pixel is skipped when a step of one pixel in some direction changes the answer
            // under either rule. There an edge is close, and the rounding of the fill may rightly
            // differ from the exact crossing.
            bool nearEdge = false;
            for (double dx : {-1.0, 0.0, 1.0})
                for (double dy : {-1.0, 0.0, 1.0})
                    for (bool rule : {true, false})
                        nearEdge = nearEdge || PolygonCovers(star, px + dx, py + dy, rule) != PolygonCovers(star, px, py, rule);
            if (nearEdge)
                continue;
            EXPECT_EQ(QZPointInRegion(evenOdd, x, y), PolygonCovers(star, px, py, true)) << x << "," << y;
            EXPECT_EQ(QZPointInRegion(winding, x, y), PolygonCovers(star, px, py, false)) << x << "," << y;
        }
    }
    ExpectBanded(evenOdd, false);
    ExpectBanded(winding, false);
    QZDestroyRegion(evenOdd);
    QZDestroyRegion(winding);
}

TEST(RegionPolygon, LargePolygonFillsSeveralPointBlocks)
{
    // 150 lines with two crossings each need more than one block of points.
    const std::vector<QZxPoint> tall = {{0, 0}, {40, 0}, {90, 150}, {10, 150}};
    stQZRegion* r = QZPolygonRegion(tall.data(), 4, 2);
    ASSERT_GT(r->count, 0);
    EXPECT_EQ(r->extents.y1, 0);
    EXPECT_EQ(r->extents.y2, 150);
    // The probe stays well inside: at y = 147 it is at x = 49, while the sides are near 9.8 and
    // 89.
    for (int y = 0; y < 150; y += 7)
        EXPECT_TRUE(QZPointInRegion(r, 20 + y / 5, y)) << y;
    ExpectBanded(r, false);
    QZDestroyRegion(r);
}

// Fails the n-th allocation from arming on (counting from 1); 0 disarms.
struct RegionFailingAllocator {
    static inline int s_countdown = 0;
    static inline int s_calls = 0;
    static bool Fails()
    {
        ++s_calls;
        // With 2 armed, the first call lowers the count to 1 and succeeds, the second reaches 0
        // and fails, and later calls succeed again. At 0 the short circuit leaves the count alone,
        // so it cannot run negative.
        return s_countdown > 0 && --s_countdown == 0;
    }
    static void* Allocate(size_t bytes) { return Fails() ? nullptr : std::malloc(bytes); }
    // Shares the count with Allocate. A refused resize does not touch the old block, just as a
    // failed realloc leaves it valid and still owned by the caller.
    static void* Resize(void* block, size_t bytes) { return Fails() ? nullptr : std::realloc(block, bytes); }
    static void Release(void* block) { std::free(block); }
};

class RegionAllocationFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so that the table whose address is handed over outlives SetUp.
        static const QZRegionAllocator failing = {&RegionFailingAllocator::Allocate, &RegionFailingAllocator::Resize,
                                                  &RegionFailingAllocator::Release};
        QZSetRegionAllocator(&failing);
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a leftover count cannot reach the next test.
        RegionFailingAllocator::s_countdown = 0;
        QZSetRegionAllocator(nullptr);
    }
    static void Arm(int n)
    {
        // The call count restarts as well, because tests compare it with n to tell whether the
        // n-th allocation was reached.
        RegionFailingAllocator::s_calls = 0;
        RegionFailingAllocator::s_countdown = n;
    }
};

TEST_F(RegionAllocationFailures, EveryFailingStepLeavesASubsetAndTheRegionsStayUsable)
{
    std::mt19937 rng(7);
    for (unsigned mode = 0; mode < 4; ++mode) {
        // Each pass lets a later allocation of the same operation fail, until the operation
        // finishes with fewer than step allocations and the loop ends.
        for (int step = 1; step < 40; ++step) {
            stQZRegion* a = RegionOfBoxes({{0, 0, 10, 3}, {12, 0, 4, 3}, {0, 3, 2, 2}, {5, 5, 8, 4}, {1, 9, 2, 1}});
            stQZRegion* b = RegionOfBoxes({{3, 1, 2, 6}, {8, 2, 9, 2}, {0, 8, 20, 1}});
            const RegionPixels full = OraclePixels(PixelsOf(a), PixelsOf(b), mode);
            stQZRegion* dst = QZCreateRegion();
            // Armed only after the sources and dst exist, so step counts the allocations of the
            // combine alone.
            Arm(step);
            QZCombineRgn(dst, a, b, mode);
            // If the combine makes two allocations and step is 3, the countdown stops at 1 and
            // nothing failed, so the result has to be complete.
            const bool failed = RegionFailingAllocator::s_countdown == 0 && RegionFailingAllocator::s_calls >= step;
            Arm(0);
            const RegionPixels got = PixelsOf(dst);
            // A failure may lose pixels but must not add any that the full result lacks.
            for (const auto& p : got)
                ASSERT_TRUE(full.count(p)) << "mode " << mode << " step " << step;
            if (!failed) {
                EXPECT_EQ(got, full);
            }
            if (dst->capacity == 0) {
                EXPECT_EQ(dst->count, 0);
                EXPECT_EQ(dst->boxes, nullptr);
            }
            // A region left without an array works again as a destination and as a source.
            QZOffsetRegion(dst, 1, 1);
            EXPECT_FALSE(QZPointInRegion(dst, 1000, 1000));
            // a takes in whatever dst holds, then dst is rebuilt from b and a. The expected union
            // is therefore taken from the changed a.
            QZCombineRgn(a, a, dst, 2);
            QZUnionRegion(b, a, dst);
            EXPECT_EQ(PixelsOf(dst), OraclePixels(PixelsOf(a), PixelsOf(b), 2));
            QZDestroyRegion(a);
            QZDestroyRegion(b);
            QZDestroyRegion(dst);
            if (!failed)
                break;
        }
    }
}

TEST_F(RegionAllocationFailures, FirstAllocationOfABandOperationEmptiesTheDestination)
{
    stQZRegion* a = QZCreateRectRegion(0, 0, 10, 10);
    stQZRegion* b = QZCreateRectRegion(5, 5, 10, 10);
    // The old box at (40, 40) makes sure that an empty dst afterwards comes from the failed
    // operation and not from its starting state.
    stQZRegion* dst = QZCreateRectRegion(40, 40, 2, 2);
    Arm(1);
    QZIntersectRegion(a, b, dst);
    EXPECT_EQ(dst->capacity, 0);
    EXPECT_TRUE(QZEmptyRegion(dst));
    EXPECT_EQ(dst->extents.x2, 0);
    // Copying into it and zeroing it out give it an array again.
    miRegionCopy(dst, a);
    EXPECT_TRUE(QZEqualRegion(dst, a));
    Arm(1);
    // Zeroing a region needs an allocation here, and when that is refused it returns 0 and leaves
    // no array. The failure is then used up, so the copy that follows succeeds.
    EXPECT_EQ(QZZeroOutRegion(dst), 0);
    EXPECT_EQ(dst->capacity, 0);
    CopyRegion(dst, b);
    EXPECT_TRUE(QZEqualRegion(dst, b));
    for (stQZRegion* r : {a, b, dst})
        QZDestroyRegion(r);
}

TEST_F(RegionAllocationFailures, CreationXorAndPolygonsReportFailuresWithoutHarm)
{
    Arm(1);
    EXPECT_EQ(QZCreateRegion(), nullptr);
    Arm(2);
    // Creating a rectangle takes a second allocation, and when that one fails the caller gets null
    // and not a half-built region.
    EXPECT_EQ(QZCreateRectRegion(0, 0, 3, 3), nullptr);

    stQZRegion* a = QZCreateRectRegion(0, 0, 10, 10);
    stQZRegion* b = QZCreateRectRegion(5, 5, 10, 10);
    stQZRegion* dst = QZCreateRectRegion(1, 1, 1, 1);
    Arm(1);
    EXPECT_EQ(QZXorRegion(a, b, dst), 0);
    // Unlike the intersection, a failed exclusive or keeps the destination's old box.
    EXPECT_EQ(dst->count, 1);

    const std::vector<QZxPoint> tall = {{0, 0}, {40, 0}, {90, 300}, {10, 300}};
    for (int step = 1; step < 12; ++step) {
        Arm(step);
        stQZRegion* r = QZPolygonRegion(tall.data(), 4, 2);
        Arm(0);
        if (r) {
            // A failed fill may give null, an empty region or a usable one. At y = 150 the sides
            // are at x = 5 and 65, so a region with boxes must contain x = 40.
            EXPECT_TRUE(r->count == 0 || QZPointInRegion(r, 40, 150));
            ExpectBanded(r, false);
        }
        QZDestroyRegion(r);
    }
    for (stQZRegion* r : {a, b, dst})
        QZDestroyRegion(r);
}

}  // namespace
