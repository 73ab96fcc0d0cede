// Polygons of both fill rules and every combination of their regions, box for box, against
// fingerprints taken before the polygon scan and the band operations were sped up: the
// faster code must give the same boxes in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "framework/site/region.h"
#include "framework/site/region_test_fingerprint.h"

namespace {

// The region's count, boxes and bounds; -1 for none.
void AddRegion(RegionTestFingerprint& hash, const stQZRegion* r)
{
    hash.Add(r ? r->count : -1);
    if (!r)
        return;
    for (const QZRegionBox* b = r->boxes; b != r->boxes + r->count; ++b)
        hash.Add(*b);
    hash.Add(r->extents);
}

// Raw generator output only (the standard distributions differ between libraries).
int RandomIn(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % uint32_t(hi - lo + 1)); }

// Small polygons of 3 to 12 vertices, some reaching far outside the others' box as the
// transitions' sweeps do, some self-crossing.
std::vector<QZxPoint> RandomPolygon(std::mt19937& rng)
{
    std::vector<QZxPoint> points(static_cast<size_t>(RandomIn(rng, 3, 12)));
    const int reach = RandomIn(rng, 0, 3) == 0 ? 400 : 120;
    for (QZxPoint& p : points)
        p = {RandomIn(rng, -reach / 2, reach), RandomIn(rng, -reach / 2, reach)};
    return points;
}

TEST(RegionFingerprints, PolygonsAndTheirCombinationsGiveTheBoxesTheyGaveBefore)
{
    std::mt19937 rng(2026);
    RegionTestFingerprint polygons;
    RegionTestFingerprint combined;
    std::vector<stQZRegion*> regions;
    for (int n = 0; n < 400; ++n) {
        const std::vector<QZxPoint> points = RandomPolygon(rng);
        stQZRegion* r = QZPolygonRegion(points.data(), static_cast<int>(points.size()), 1 + n % 2);
        AddRegion(polygons, r);
        regions.push_back(r);
    }
    for (size_t i = 0; i + 1 < regions.size(); ++i) {
        for (unsigned mode = 0; mode < 4; ++mode) {
            stQZRegion* dst = QZCreateRegion();
            QZCombineRgn(dst, regions[i], regions[i + 1], mode);
            AddRegion(combined, dst);
            // In place, as the generators combine.
            stQZRegion* copy = QZCreateRegion();
            CopyRegion(copy, regions[i]);
            QZCombineRgn(copy, copy, dst, (mode + 1) % 4);
            AddRegion(combined, copy);
            QZDestroyRegion(copy);
            QZDestroyRegion(dst);
        }
    }
    for (stQZRegion* r : regions)
        QZDestroyRegion(r);
    EXPECT_EQ(polygons.value, 0x651f15cd21052025ull);
    EXPECT_EQ(combined.value, 0xf20e2c1f7ba61d60ull);
}

}  // namespace
