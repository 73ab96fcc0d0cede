/*
 * Feeds packets built by KaldorImageMapPacket to CMap and checks what it makes of them: region
 * times, shapes scaled to a site, the region under a point, and refusal of packets that end too
 * early. Rect, Circle and Polygon describe the regions to be written, and MapOf turns a packet
 * into a filled map whose regions stand in packet order. The hit tests sync the time before they
 * look for a region, because FindRegion goes by the active flag that OnTimeSync sets.
 */
#include "framework/video/imagemap/image_map.h"

#include <gtest/gtest.h>

#include "framework/video/imagemap/image_map_renderer.h"
#include "tests/support/kaldor_writer.h"

namespace {

const uint16_t kMapArea[4] = {0, 0, 320, 240};

// Shape 1 is read back as a CImageMapRegionRect. Start and end keep their defaults, which lets the
// region take the map's times.
KaldorImageMapRegion Rect(uint16_t l, uint16_t t, uint16_t r, uint16_t b, uint16_t action = 3, uint32_t seek = 0)
{
    KaldorImageMapRegion region;
    region.shape = 1;
    region.coords = {l, t, r, b};
    region.action = action;
    region.seekTime = seek;
    return region;
}

KaldorImageMapRegion Circle(uint16_t x, uint16_t y, uint16_t radius)
{
    KaldorImageMapRegion region;
    region.shape = 2;
    region.coords = {x, y, radius};
    return region;
}

// The coordinates are x, y pairs: six values make three points.
KaldorImageMapRegion Polygon(std::vector<uint16_t> coords)
{
    KaldorImageMapRegion region;
    region.shape = 3;
    region.coords = std::move(coords);
    return region;
}

// A map filled from a packet, with no renderer behind it (no click reaches one).
std::unique_ptr<CMap> MapOf(const KaldorByteVector& packet)
{
    auto map = std::make_unique<CMap>(nullptr, nullptr);
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void; a refused packet
    // fails the test but the map is still returned.
    EXPECT_TRUE(map->OnRawData(packet.data(), uint32_t(packet.size())));
    return map;
}

TEST(ImageMapTest, MapAndRegionTimes)
{
    // An end of 0 means no end, so a start of 1000 is still active at 0xFFFFFF00. Both bounds are
    // inclusive: 2000 is in, 2001 is out.
    struct Case {
        uint32_t start, end, time;
        bool active;
    } cases[] = {{1000, 0, 999, false}, {1000, 0, 1000, true},  {1000, 0, 0xFFFFFF00, true},
                 {1000, 2000, 1000, true}, {1000, 2000, 2000, true}, {1000, 2000, 2001, false}};
    for (const Case& c : cases) {
        auto map = MapOf(KaldorImageMapPacket(1, c.start, c.end, kMapArea, {Rect(0, 0, 10, 10)}));
        EXPECT_EQ(map->IsMapActiveAtTime(c.time), c.active) << c.start << "-" << c.end << " at " << c.time;
        map->OnTimeSync(c.time);
        EXPECT_EQ(map->regions[0]->active, c.active);
    }
    KaldorImageMapRegion own = Rect(0, 0, 10, 10);
    // A region with its own start keeps its own end too: the 0 stays 0 and is not replaced by the
    // map's 2000.
    own.start = 1500;
    own.end = 0;
    auto map = MapOf(KaldorImageMapPacket(1, 1000, 2000, kMapArea, {Rect(0, 0, 10, 10), own}));
    EXPECT_EQ(map->regions[0]->start, 1000u);
    EXPECT_EQ(map->regions[0]->end, 2000u);
    EXPECT_EQ(map->regions[1]->start, 1500u);
    EXPECT_EQ(map->regions[1]->end, 0u);
}

TEST(ImageMapTest, ScalingToTheSite)
{
    KaldorImageMapRegion poly = Polygon({10, 10, 50, 10, 30, 40});
    auto map = MapOf(KaldorImageMapPacket(1, 0, 0, kMapArea, {Rect(10, 20, 30, 40), Circle(100, 100, 10), poly}));
    const QZxRect video{0, 0, 320, 240};
    // The site is twice the video's size, so each coordinate doubles: the polygon's third point
    // (30, 40) becomes (60, 80).
    map->OnSized(&video, 640, 480);
    map->OnSized(&video, 640, 480);  // repeated calls do not accumulate
    auto* rect = static_cast<CImageMapRegionRect*>(map->regions[0].get());
    EXPECT_EQ(rect->scaled.left, 20);
    EXPECT_EQ(rect->scaled.top, 40);
    EXPECT_EQ(rect->scaled.right, 60);
    EXPECT_EQ(rect->scaled.bottom, 80);
    auto* circle = static_cast<CImageMapRegionCircle*>(map->regions[1].get());
    EXPECT_EQ(circle->scaledX, 200);
    EXPECT_EQ(circle->scaledY, 200);
    EXPECT_EQ(circle->scaledRadius, 20);
    // Must come from the scaled radius, 20 * 20, not from the packet's 10.
    EXPECT_EQ(circle->radiusSquared, 400u);
    auto* polygon = static_cast<CImageMapRegionPolygon*>(map->regions[2].get());
    ASSERT_EQ(polygon->scaled.size(), 3u);
    EXPECT_EQ(polygon->scaled[2].x, 60);
    EXPECT_EQ(polygon->scaled[2].y, 80);
    EXPECT_EQ(map->scaled.right, 640);
    EXPECT_EQ(map->scaled.bottom, 480);
    // A video without a size yet leaves the map as it came.
    const QZxRect empty{0, 0, 0, 0};
    // The map was doubled before this call, so it has to go back to the packet's values: the
    // rectangle's right edge from 60 to 30.
    map->OnSized(&empty, 640, 480);
    EXPECT_EQ(rect->scaled.right, 30);
    EXPECT_EQ(circle->scaledRadius, 10);
    EXPECT_EQ(map->scaled.right, 320);
}

TEST(ImageMapTest, HitTests)
{
    auto map = MapOf(KaldorImageMapPacket(1, 0, 0, kMapArea,
                                          {Rect(10, 10, 20, 20), Circle(100, 100, 10), Polygon({200, 10, 300, 10}),
                                           Polygon({200, 100, 300, 100, 250, 200})}));
    map->IsMapActiveAtTime(0);
    map->OnTimeSync(0);
    // On the circle, (108, 106) gives 8 * 8 + 6 * 6 = 100, exactly the radius squared, and hits;
    // (108, 107) gives 113 and misses. (210, 190) is within the triangle's bounding box but left
    // of its slanted side, which is at x = 245 there.
    struct Case {
        uint16_t x, y;
        int region;  // -1: none
    } cases[] = {
        {10, 10, 0},   {20, 20, 0},  {21, 20, -1},  {15, 9, -1},    // rectangle edges
        {110, 100, 1}, {100, 90, 1}, {108, 106, 1}, {108, 107, -1},  // circle edge (distance 10)
        {250, 10, -1},                                              // two points never hit
        {250, 150, 3}, {250, 99, -1}, {210, 190, -1}, {330, 10, -1}, // inside and outside a triangle, outside the area
    };
    for (const Case& c : cases) {
        CImageMapRegion* hit = map->FindRegion(c.x, c.y);
        CImageMapRegion* expected = c.region < 0 ? nullptr : map->regions[size_t(c.region)].get();
        EXPECT_EQ(hit, expected) << c.x << "," << c.y;
    }
    map->OnTimeSync(0xFFFFFFFF);
    // (15, 15) lies in this rectangle alone, so clearing its flag must leave nothing to find.
    map->regions[0]->active = false;
    EXPECT_EQ(map->FindRegion(15, 15), nullptr);
}

TEST(ImageMapTest, RecordsPastThePacketAreRefused)
{
    KaldorImageMapRegion withTexts = Rect(1, 2, 3, 4, 1);
    withTexts.url = "http://example.invalid/page";
    withTexts.status = "status";
    const KaldorByteVector whole = KaldorImageMapPacket(1, 0, 0, kMapArea, {withTexts, Circle(5, 5, 5)});
    CMap map(nullptr, nullptr);
    ASSERT_TRUE(map.OnRawData(whole.data(), uint32_t(whole.size())));
    EXPECT_EQ(map.regions[0]->text, "http://example.invalid/page");
    EXPECT_EQ(map.regions[0]->secondText, "status");
    // Tries each shorter length down to one byte, so the cut falls in turn inside both regions,
    // their texts and the map's own fields.
    for (size_t cut = 1; cut < whole.size(); ++cut)
        EXPECT_FALSE(map.OnRawData(whole.data(), uint32_t(whole.size() - cut))) << cut;
    // A count that claims more regions than the packet holds; a rectangle with two coordinates.
    KaldorByteVector more = whole;
    // The packet holds two regions; a count of 3 sends the reader past its end for a third.
    more[3] = 3;
    EXPECT_FALSE(map.OnRawData(more.data(), uint32_t(more.size())));
    KaldorImageMapRegion shortRect = Rect(1, 2, 3, 4);
    shortRect.coords = {1, 2};
    const KaldorByteVector bad = KaldorImageMapPacket(1, 0, 0, kMapArea, {shortRect});
    EXPECT_FALSE(map.OnRawData(bad.data(), uint32_t(bad.size())));
    // A region of an unknown shape is skipped; the ones after it are read.
    KaldorImageMapRegion odd = Polygon({1, 2, 3, 4});
    // Skipping still has to step over the whole record, or the circle behind it would be read from
    // the wrong place.
    odd.shape = 9;
    const KaldorByteVector skipped = KaldorImageMapPacket(1, 0, 0, kMapArea, {odd, Circle(5, 5, 5)});
    ASSERT_TRUE(map.OnRawData(skipped.data(), uint32_t(skipped.size())));
    // The same map took two regions earlier; a size of 1 shows that none of them remain.
    ASSERT_EQ(map.regions.size(), 1u);
    EXPECT_NE(dynamic_cast<CImageMapRegionCircle*>(map.regions[0].get()), nullptr);
}

}  // namespace
