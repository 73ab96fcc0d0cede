// Regions: sets of pixels kept as a sorted array of 16-bit boxes grouped in horizontal bands
// (bands in increasing y, boxes of a band in increasing x, none overlapping). Plain functions
// over caller-owned records; nothing locks. Memory comes from the C allocation functions
// through a replaceable allocator, so that tests can make any allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/interfaces/site_geometry.h"

// Covers x1 <= x < x2 and y1 <= y < y2.
struct QZRegionBox {
    int16_t x1;
    int16_t x2;
    int16_t y1;
    int16_t y2;
};

struct stQZRegion {
    // Boxes the array can hold; 0 only after an allocation failed (then boxes is null).
    int32_t capacity;
    int32_t count;
    QZRegionBox* boxes;
    // Bounding box of the boxes; all zero when count is 0.
    QZRegionBox extents;
};

// A view of a region's boxes (not owned) handed across site and surface interfaces.
struct QZxRegion {
    QZRegionBox* boxes;
    int32_t count;
};

struct QZRegionRect {
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};

stQZRegion* QZCreateRegion();
void QZDestroyRegion(stQZRegion* region);
int QZZeroOutRegion(stQZRegion* region);
bool QZEmptyRegion(const stQZRegion* region);
bool QZEqualRegion(const stQZRegion* a, const stQZRegion* b);
int QZOffsetRegion(stQZRegion* region, int dx, int dy);
bool QZPointInRegion(const stQZRegion* region, int x, int y);
int QZUnionRectWithRegion(const QZRegionRect* rect, stQZRegion* src, stQZRegion* dst);
stQZRegion* QZCreateRectRegion(int x, int y, int width, int height);

// dst may be either source.
int QZUnionRegion(stQZRegion* a, stQZRegion* b, stQZRegion* dst);
int QZIntersectRegion(stQZRegion* a, stQZRegion* b, stQZRegion* dst);
int QZSubtractRegion(stQZRegion* minuend, stQZRegion* subtrahend, stQZRegion* dst);
int QZXorRegion(stQZRegion* a, stQZRegion* b, stQZRegion* dst);
// Mode 0 subtract, 1 intersect, 2 union, 3 xor; other modes do nothing.
int QZCombineRgn(stQZRegion* dst, stQZRegion* a, stQZRegion* b, unsigned mode);

// Rule 1 is even-odd, any other value non-zero winding. Null when memory runs out.
stQZRegion* QZPolygonRegion(const QZxPoint* points, int count, int rule);

void miRegionCopy(stQZRegion* dst, const stQZRegion* src);
void CopyRegion(stQZRegion* dst, const stQZRegion* src);

// qsort comparator of boxes: by y1, then by x1.
int CompareRects(const void* a, const void* b);

// The allocation functions regions use; null restores the C library's.
struct QZRegionAllocator {
    void* (*allocate)(size_t bytes);
    void* (*resize)(void* block, size_t bytes);
    void (*release)(void* block);
};
void QZSetRegionAllocator(const QZRegionAllocator* allocator);
