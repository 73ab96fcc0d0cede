/*
 * Inverts and reflects regions by working on their boxes. The reflections rewrite coordinates in
 * place and return the same pointer, then re-sort the boxes and rebuild the extents, because
 * mirroring reverses the order that band operations rely on. Inversion instead consumes its
 * argument and returns a new region.
 */
#include "framework/site/transitions/transition_regions.h"

#include <algorithm>
#include <utility>

#include "framework/site/transitions/transition_shape_memory.h"

namespace {

// Re-sorts the boxes into band order and recomputes the bounding box.
void ReorderMirroredRegion(stQZRegion* region)
{
    // An empty region has no first box to start the bounds from, so it gets zero bounds.
    if (region->count == 0) {
        region->extents = {0, 0, 0, 0};
        return;
    }
    // Stable, as the C library's merge sort that sorted these before.
    std::stable_sort(region->boxes, region->boxes + region->count, [](const QZRegionBox& a, const QZRegionBox& b) {
        return CompareRects(&a, &b) < 0;
    });
    QZRegionBox bounds = region->boxes[0];
    for (int32_t i = 1; i < region->count; ++i) {
        const QZRegionBox& box = region->boxes[i];
        bounds.x1 = std::min(bounds.x1, box.x1);
        bounds.y1 = std::min(bounds.y1, box.y1);
        bounds.x2 = std::max(bounds.x2, box.x2);
        bounds.y2 = std::max(bounds.y2, box.y2);
    }
    region->extents = bounds;
}

}  // namespace

stQZRegion* InvertRGN(stQZRegion* region, int left, int top, int right, int bottom)
{
    // A null region leaves the whole rectangle. If the rectangle cannot be created, the argument
    // is still freed and null is returned.
    stQZRegion* whole = QZCreateRectRegion(left, top, right - left, bottom - top);
    if (whole && region)
        RememberedCombineRegions(whole, region, 0);
    QZDestroyRegion(region);
    return whole;
}

stQZRegion* MirrorVertical(stQZRegion* region, int axis)
{
    if (!region)
        return region;
    for (int32_t i = 0; i < region->count; ++i) {
        QZRegionBox& box = region->boxes[i];
        // With axis 100 the box [10, 30) becomes [170, 190), then [169, 190) after the widening
        // below.
        int left = 2 * axis - box.x2;
        int right = 2 * axis - box.x1;
        if (left > right)
            std::swap(left, right);
        if (left != 0)
            --left;
        box.x1 = static_cast<int16_t>(left);
        box.x2 = static_cast<int16_t>(right);
    }
    ReorderMirroredRegion(region);
    return region;
}

stQZRegion* MirrorHorizontal(stQZRegion* region, int top, int bottom)
{
    // The middle is truncated before doubling: top 0 and bottom 101 give 100, so the band [0, 10)
    // lands on [90, 100).
    return MirrorHorizontalAbout(region, 2 * ((top + bottom) / 2));
}

stQZRegion* MirrorHorizontalAbout(stQZRegion* region, int axis2)
{
    if (!region)
        return region;
    for (int32_t i = 0; i < region->count; ++i) {
        QZRegionBox& box = region->boxes[i];
        int y1 = axis2 - box.y2;
        int y2 = axis2 - box.y1;
        if (y1 > y2)
            std::swap(y1, y2);
        // The arithmetic is done in int and narrowed here, so reflected edges must fit in 16 bits.
        box.y1 = static_cast<int16_t>(y1);
        box.y2 = static_cast<int16_t>(y2);
    }
    ReorderMirroredRegion(region);
    return region;
}
