#include "framework/site/transitions/transition_shape_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "framework/site/region_memory.h"

namespace {

// Enough for the polygons and combinations of a frame of the widest transitions over tiles of
// two sizes.
constexpr size_t kRememberedShapes = 32;
// Polygon vertices within this range give boxes whose 16-bit coordinates cannot wrap, before
// or after a move.
constexpr int32_t kRememberedCoordinateLimit = 32000;
// Larger shapes come from tiles too big for many to share a frame, and would hold much memory.
constexpr size_t kRememberedBoxLimit = 4096;
constexpr int32_t kRememberedFewestBoxes = 8;

struct RememberedPolygon {
    // The vertices less the first one.
    std::vector<QZxPoint> shape;
    int rule = 0;
    QZxPoint origin;
    std::vector<QZRegionBox> boxes;
    QZRegionBox extents{};
    uint64_t lastUse = 0;
};

struct RememberedRegion {
    std::vector<QZRegionBox> boxes;
    QZRegionBox extents{};

    void Keep(const stQZRegion* region)
    {
        boxes.assign(region->boxes, region->boxes + region->count);
        extents = region->extents;
    }
    // Whether the region is this one moved by (dx, dy).
    bool MovedIs(const stQZRegion* region, int dx, int dy) const
    {
        auto moved = [dx, dy](const QZRegionBox& was, const QZRegionBox& is) {
            return is.x1 == was.x1 + dx && is.x2 == was.x2 + dx && is.y1 == was.y1 + dy && is.y2 == was.y2 + dy;
        };
        if (static_cast<size_t>(region->count) != boxes.size() || !moved(extents, region->extents))
            return false;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (!moved(boxes[i], region->boxes[i]))
                return false;
        }
        return true;
    }
    // Makes the region a copy of this one moved by (dx, dy); an empty one keeps zero bounds.
    void CopyMovedInto(stQZRegion* region, int dx, int dy)
    {
        stQZRegion kept = {static_cast<int32_t>(boxes.size()), static_cast<int32_t>(boxes.size()), boxes.data(), extents};
        miRegionCopy(region, &kept);
        if (region->count > 0)
            QZOffsetRegion(region, dx, dy);
    }
};

struct RememberedCombination {
    unsigned mode = 0;
    RememberedRegion a;
    RememberedRegion b;
    RememberedRegion result;
    uint64_t lastUse = 0;
};

struct ShapeMemory {
    std::array<RememberedPolygon, kRememberedShapes> polygons;
    std::array<RememberedCombination, kRememberedShapes> combinations;
    uint64_t clock = 0;
};

thread_local ShapeMemory t_shapeMemory;

bool PolygonInRange(const QZxPoint* points, int count)
{
    return std::all_of(points, points + count, [](const QZxPoint& p) {
        return p.x >= -kRememberedCoordinateLimit && p.x <= kRememberedCoordinateLimit &&
               p.y >= -kRememberedCoordinateLimit && p.y <= kRememberedCoordinateLimit;
    });
}

bool SameShape(const RememberedPolygon& entry, const QZxPoint* points, int count, int rule)
{
    if (entry.boxes.empty() || entry.rule != rule || static_cast<int>(entry.shape.size()) != count - 1)
        return false;
    for (int i = 1; i < count; ++i) {
        const QZxPoint& s = entry.shape[i - 1];
        if (points[i].x - points[0].x != s.x || points[i].y - points[0].y != s.y)
            return false;
    }
    return true;
}

template <typename Entry, size_t N>
Entry& Oldest(std::array<Entry, N>& entries)
{
    return *std::min_element(entries.begin(), entries.end(),
                             [](const Entry& x, const Entry& y) { return x.lastUse < y.lastUse; });
}

}  // namespace

stQZRegion* RememberedPolygonRegion(const QZxPoint* points, int count, int rule)
{
    if (count < 1 || !PolygonInRange(points, count))
        return QZPolygonRegion(points, count, rule);
    ShapeMemory& memory = t_shapeMemory;
    for (RememberedPolygon& entry : memory.polygons) {
        if (!SameShape(entry, points, count, rule))
            continue;
        entry.lastUse = ++memory.clock;
        stQZRegion* region = QZCreateRegion();
        if (!region)
            return nullptr;
        stQZRegion kept = {static_cast<int32_t>(entry.boxes.size()), static_cast<int32_t>(entry.boxes.size()),
                           entry.boxes.data(), entry.extents};
        miRegionCopy(region, &kept);
        if (region->count > 0)
            QZOffsetRegion(region, points[0].x - entry.origin.x, points[0].y - entry.origin.y);
        return region;
    }
    stQZRegion* region = QZPolygonRegion(points, count, rule);
    // Empty regions are not kept: their bounds do not move with the polygon.
    if (region && region->count > 0 && static_cast<size_t>(region->count) <= kRememberedBoxLimit) {
        RememberedPolygon& entry = Oldest(memory.polygons);
        entry.shape.resize(static_cast<size_t>(count - 1));
        for (int i = 1; i < count; ++i)
            entry.shape[i - 1] = {points[i].x - points[0].x, points[i].y - points[0].y};
        entry.rule = rule;
        entry.origin = points[0];
        entry.boxes.assign(region->boxes, region->boxes + region->count);
        entry.extents = region->extents;
        entry.lastUse = ++memory.clock;
    }
    return region;
}

void RememberedCombineRegions(stQZRegion* a, stQZRegion* b, unsigned mode)
{
    // With a few boxes on one side the band operation costs about what the copies of the
    // memory would; empty regions also have zero bounds wherever they are.
    if (std::min(a->count, b->count) < kRememberedFewestBoxes || static_cast<size_t>(a->count) > kRememberedBoxLimit ||
        static_cast<size_t>(b->count) > kRememberedBoxLimit) {
        QZCombineRgn(a, a, b, mode);
        return;
    }
    ShapeMemory& memory = t_shapeMemory;
    for (RememberedCombination& entry : memory.combinations) {
        if (entry.a.boxes.empty() || entry.mode != mode)
            continue;
        const int dx = a->boxes[0].x1 - entry.a.boxes[0].x1;
        const int dy = a->boxes[0].y1 - entry.a.boxes[0].y1;
        if (entry.a.MovedIs(a, dx, dy) && entry.b.MovedIs(b, dx, dy)) {
            entry.lastUse = ++memory.clock;
            entry.result.CopyMovedInto(a, dx, dy);
            return;
        }
    }
    RememberedCombination& entry = Oldest(memory.combinations);
    entry.a.Keep(a);
    entry.b.Keep(b);
    const uint64_t failures = QZRegionAllocationFailures();
    QZCombineRgn(a, a, b, mode);
    // A combination cut short by a failed allocation is not kept.
    if (QZRegionAllocationFailures() != failures || static_cast<size_t>(a->count) > kRememberedBoxLimit) {
        entry.a.boxes.clear();
        entry.lastUse = 0;
        return;
    }
    entry.mode = mode;
    entry.result.Keep(a);
    entry.lastUse = ++memory.clock;
}
