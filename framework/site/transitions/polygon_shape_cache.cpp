/*
 * Builds polygon regions and remembers the latest shapes, so that a polygon seen before at another
 * position is copied and moved instead of scanned again. A lookup compares the fill rule and the
 * vertices relative to the first one; a miss builds the region and overwrites the least recently
 * used entry. Each thread has its own memory, so no locking is needed.
 */
#include "framework/site/transitions/polygon_shape_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Enough for the polygons of a frame of the widest transitions over tiles of two sizes.
constexpr size_t kRememberedPolygons = 32;
// Vertices within this range give boxes whose 16-bit coordinates cannot wrap, before or after
// a move.
constexpr int32_t kRememberedCoordinateLimit = 32000;
// Larger results are returned but not remembered, which bounds the memory an entry can hold.
constexpr int32_t kRememberedBoxLimit = 16384;

struct RememberedPolygon {
    // The vertices less the first one.
    std::vector<QZxPoint> shape;
    int rule = 0;
    // First vertex at the time of storing. The boxes keep their absolute position, so a hit moves
    // them by the difference.
    QZxPoint origin;
    std::vector<QZRegionBox> boxes;
    QZRegionBox extents{};
    // Zero until first used, so unused entries are filled before any is replaced.
    uint64_t lastUse = 0;
};

struct PolygonMemory {
    std::array<RememberedPolygon, kRememberedPolygons> entries;
    uint64_t clock = 0;
};

thread_local PolygonMemory t_polygonMemory;

bool PolygonInRange(const QZxPoint* points, int count)
{
    return std::all_of(points, points + count, [](const QZxPoint& p) {
        return p.x >= -kRememberedCoordinateLimit && p.x <= kRememberedCoordinateLimit &&
               p.y >= -kRememberedCoordinateLimit && p.y <= kRememberedCoordinateLimit;
    });
}

// Needs count of at least 1, which the caller checks. Empty boxes mark an unused entry, as empty
// regions are never stored.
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

void Remember(RememberedPolygon& entry, const QZxPoint* points, int count, int rule, const stQZRegion* region)
{
    entry.shape.resize(static_cast<size_t>(count - 1));
    for (int i = 1; i < count; ++i)
        entry.shape[i - 1] = {points[i].x - points[0].x, points[i].y - points[0].y};
    entry.rule = rule;
    entry.origin = points[0];
    entry.boxes.assign(region->boxes, region->boxes + region->count);
    entry.extents = region->extents;
}

}  // namespace

stQZRegion* CachedPolygonRegion(const QZxPoint* points, int count, int rule)
{
    if (count < 1 || !PolygonInRange(points, count))
        return QZPolygonRegion(points, count, rule);
    PolygonMemory& memory = t_polygonMemory;
    RememberedPolygon* oldest = &memory.entries[0];
    for (RememberedPolygon& entry : memory.entries) {
        if (SameShape(entry, points, count, rule)) {
            entry.lastUse = ++memory.clock;
            stQZRegion* region = QZCreateRegion();
            if (!region)
                return nullptr;
            // A view that borrows the entry's boxes for the copy; it must not be destroyed as a
            // region.
            stQZRegion remembered = {static_cast<int32_t>(entry.boxes.size()), static_cast<int32_t>(entry.boxes.size()),
                                     entry.boxes.data(), entry.extents};
            miRegionCopy(region, &remembered);
            // Stored with first vertex (10, 20) and asked for at (110, 20), the copy moves by
            // (100, 0).
            if (region->count > 0)
                QZOffsetRegion(region, points[0].x - entry.origin.x, points[0].y - entry.origin.y);
            return region;
        }
        if (entry.lastUse < oldest->lastUse)
            oldest = &entry;
    }
    stQZRegion* region = QZPolygonRegion(points, count, rule);
    // Empty regions are not kept: their bounds do not move with the polygon.
    if (region && region->count > 0 && region->count <= kRememberedBoxLimit) {
        // Stores a copy of the boxes, so the caller may change or destroy the returned region.
        Remember(*oldest, points, count, rule, region);
        oldest->lastUse = ++memory.clock;
    }
    return region;
}
