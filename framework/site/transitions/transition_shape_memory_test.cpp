/*
 * Checks the per-thread shape memory against the region routines themselves: each remembered
 * answer is compared with one worked out afresh from the same input. The loops repeat a shape at
 * other offsets, so that later passes can be answered from an earlier one. Regions returned by
 * either route belong to the test, which destroys them. The last test swaps the region allocator
 * for a failing one and must put the default back before it goes on.
 */
#include "framework/site/transitions/transition_shape_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<QZxPoint> Moved(const std::vector<QZxPoint>& points, int dx, int dy)
{
    std::vector<QZxPoint> moved = points;
    for (QZxPoint& p : moved)
        p = {p.x + dx, p.y + dy};
    return moved;
}

// A sweep as the clock wipes make it: from the centre up, round two corners and out to a hand
// far past the tile.
const std::vector<QZxPoint> kSweep = {{80, 45}, {80, 0}, {160, 0}, {160, 90}, {-150, 250}};

TEST(TransitionShapeMemory, AMovedPolygonGetsTheScanOfItsOwnVertices)
{
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{160, 0}, std::pair{-37, 211}, std::pair{160, 0}}) {
        const std::vector<QZxPoint> points = Moved(kSweep, dx, dy);
        stQZRegion* remembered = RememberedPolygonRegion(points.data(), static_cast<int>(points.size()), 2);
        stQZRegion* scanned = QZPolygonRegion(points.data(), static_cast<int>(points.size()), 2);
        ASSERT_TRUE(remembered && scanned);
        // The slanted edges give well over a hundred boxes, so the equality below compares a real
        // scan and not a rectangle.
        EXPECT_GT(scanned->count, 100);
        EXPECT_TRUE(QZEqualRegion(remembered, scanned)) << dx << "," << dy;
        EXPECT_EQ(remembered->extents.y1, scanned->extents.y1);
        QZDestroyRegion(remembered);
        QZDestroyRegion(scanned);
    }
    // The same shape under the other rule, and an empty one, are not taken for it.
    const std::vector<QZxPoint> star = {{0, 0}, {40, 30}, {0, 30}, {40, 0}, {20, 40}};
    // The vertices stay the same while the rule goes 1, 2, 1, so an answer kept without its rule
    // would show on the second or third pass.
    for (int rule : {1, 2, 1}) {
        stQZRegion* remembered = RememberedPolygonRegion(star.data(), 5, rule);
        stQZRegion* scanned = QZPolygonRegion(star.data(), 5, rule);
        EXPECT_TRUE(QZEqualRegion(remembered, scanned)) << rule;
        QZDestroyRegion(remembered);
        QZDestroyRegion(scanned);
    }
    const std::vector<QZxPoint> line = {{5, 5}, {9, 9}, {13, 13}};
    // Collinear points enclose nothing. On the second pass the extents must stay at zero: shifting
    // them along with the shape would give an x2 of 3.
    for (int d : {0, 3}) {
        const std::vector<QZxPoint> points = Moved(line, d, d);
        stQZRegion* remembered = RememberedPolygonRegion(points.data(), 3, 2);
        EXPECT_EQ(remembered->count, 0);
        EXPECT_EQ(remembered->extents.x2, 0);
        QZDestroyRegion(remembered);
    }
}

// Scans directly, without the polygon memory, so the operands of the combination tests do not
// depend on it. The caller destroys the region.
stQZRegion* SweepAt(int dx, int dy)
{
    const std::vector<QZxPoint> points = Moved(kSweep, dx, dy);
    return QZPolygonRegion(points.data(), static_cast<int>(points.size()), 2);
}

TEST(TransitionShapeMemory, MovedCombinationsGetTheBandOperationsOwnResult)
{
    for (unsigned mode = 0; mode < 4; ++mode) {
        // On the first two passes b lies 40 columns and 20 rows from a. On the last, a is moved
        // down 91 rows and b 110, so they are 19 rows apart and an answer kept for 20 would be
        // wrong.
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{160, 90}, std::pair{160, 91}}) {
            stQZRegion* a = SweepAt(dx, dy);
            stQZRegion* b = SweepAt(dx + 40, dy + 20);
            // b moved by one more line than a on the last pass: not the same combination.
            if (dy == 91)
                QZOffsetRegion(b, 0, -1);
            stQZRegion* expected = QZCreateRegion();
            // The reference has to be worked out first, because the next call overwrites a.
            QZCombineRgn(expected, a, b, mode);
            RememberedCombineRegions(a, b, mode);
            EXPECT_TRUE(QZEqualRegion(a, expected)) << mode << " at " << dx << "," << dy;
            for (stQZRegion* r : {a, b, expected})
                QZDestroyRegion(r);
        }
    }
}

// Fails every allocation from the n-th on while armed.
struct ShapeMemoryFailingAllocator {
    static inline int s_countdown = 0;
    // A countdown of 2 lets one request through, fails the second and stays at 1, so later
    // requests fail too. Zero means disarmed.
    static bool Fails() { return s_countdown > 0 && --s_countdown == 0 ? (s_countdown = 1, true) : false; }
    static void* Allocate(size_t bytes) { return Fails() ? nullptr : std::malloc(bytes); }
    static void* Resize(void* block, size_t bytes) { return Fails() ? nullptr : std::realloc(block, bytes); }
    static void Release(void* block) { std::free(block); }
};

TEST(TransitionShapeMemory, ACombinationCutShortByMemoryIsNotRemembered)
{
    static const QZRegionAllocator failing = {&ShapeMemoryFailingAllocator::Allocate,
                                              &ShapeMemoryFailingAllocator::Resize,
                                              &ShapeMemoryFailingAllocator::Release};
    // These operands are 50 columns apart, not 40 as in the test above, so nothing remembered
    // there can answer for them.
    stQZRegion* a = SweepAt(-3000, 7);
    stQZRegion* b = SweepAt(-2950, 27);
    QZSetRegionAllocator(&failing);
    // Armed only after both sweeps are built, so the first allocation inside the combination is
    // the one that fails.
    ShapeMemoryFailingAllocator::s_countdown = 1;
    RememberedCombineRegions(a, b, 2);
    ShapeMemoryFailingAllocator::s_countdown = 0;
    QZSetRegionAllocator(nullptr);
    EXPECT_EQ(a->count, 0);
    QZDestroyRegion(a);
    QZDestroyRegion(b);

    // The same operands again: had the empty result of the failed call been kept, it would come
    // back here.
    a = SweepAt(-3000, 7);
    b = SweepAt(-2950, 27);
    stQZRegion* expected = QZCreateRegion();
    QZCombineRgn(expected, a, b, 2);
    RememberedCombineRegions(a, b, 2);
    EXPECT_GT(a->count, 0);
    EXPECT_TRUE(QZEqualRegion(a, expected));
    for (stQZRegion* r : {a, b, expected})
        QZDestroyRegion(r);
}

}  // namespace
