// Pixel sets of transition regions, for comparing generator output with expected shapes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/site/region.h"
#include "framework/site/transitions/transition_lines.h"

struct TransitionTestRegionDeleter {
    void operator()(stQZRegion* r) const { QZDestroyRegion(r); }
};
using TransitionTestRegion = std::unique_ptr<stQZRegion, TransitionTestRegionDeleter>;

// The pixels of a box, one flag each; pixels outside the box read as not set.
struct TransitionPixelGrid {
    TransitionPixelGrid(int w, int h) : width(w), height(h), bits(static_cast<size_t>(w) * h, 0) {}
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && bits[y * width + x]; }
    void Set(int x, int y) { bits[y * width + x] = 1; }
    long Count() const { return static_cast<long>(std::count(bits.begin(), bits.end(), 1)); }
    bool operator==(const TransitionPixelGrid& other) const = default;

    int width;
    int height;
    std::vector<uint8_t> bits;
};

// The region's pixels inside the box x1..x2 by y1..y2 (exclusive), relative to (x1, y1).
inline TransitionPixelGrid TransitionPixelsIn(const stQZRegion* region, int x1, int y1, int x2, int y2)
{
    TransitionPixelGrid pixels(x2 - x1, y2 - y1);
    for (int i = 0; region && i < region->count; ++i) {
        const QZRegionBox& b = region->boxes[i];
        for (int y = std::max<int>(b.y1, y1); y < std::min<int>(b.y2, y2); ++y)
            for (int x = std::max<int>(b.x1, x1); x < std::min<int>(b.x2, x2); ++x)
                pixels.Set(x - x1, y - y1);
    }
    return pixels;
}

// The number of the region's pixels inside the box.
inline long TransitionAreaIn(const stQZRegion* region, int x1, int y1, int x2, int y2)
{
    long area = 0;
    for (int i = 0; region && i < region->count; ++i) {
        const QZRegionBox& b = region->boxes[i];
        const long w = std::min<int>(b.x2, x2) - std::max<int>(b.x1, x1);
        const long h = std::min<int>(b.y2, y2) - std::max<int>(b.y1, y1);
        if (w > 0 && h > 0)
            area += w * h;
    }
    return area;
}

inline bool TransitionTestIsRect(const stQZRegion* region, int x1, int y1, int x2, int y2)
{
    return region && region->count == 1 && region->boxes[0].x1 == x1 && region->boxes[0].y1 == y1 &&
           region->boxes[0].x2 == x2 && region->boxes[0].y2 == y2;
}

inline bool TransitionSegmentIs(const LineSegment& s, int x1, int y1, int x2, int y2)
{
    return s.x1 == x1 && s.y1 == y1 && s.x2 == x2 && s.y2 == y2;
}
