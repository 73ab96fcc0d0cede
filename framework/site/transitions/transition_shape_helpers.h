// Small building blocks the transition generators share: rectangles and polygons as regions,
// region combination, and filling, mirroring and moving border lists.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "framework/site/region.h"
#include "framework/site/transitions/transition_lines.h"
#include "framework/site/transitions/transition_regions.h"

// QZCombineRgn modes.
enum TransitionCombineMode : unsigned {
    kTransitionSubtract = 0,
    kTransitionIntersect = 1,
    kTransitionUnion = 2,
    kTransitionXor = 3,
};

// Truncation toward zero of a computed coordinate.
inline int32_t TransitionTrunc(double v)
{
    return static_cast<int32_t>(v);
}

// The range x1..x2 by y1..y2 (right and bottom exclusive); empty when either range is.
stQZRegion* TransitionRect(int x1, int y1, int x2, int y2);
// The polygon's inside by the winding rule, vertices in the order given.
stQZRegion* TransitionPolygon(const QZxPoint* points, int count);
stQZRegion* TransitionPolygon(std::initializer_list<QZxPoint> points);
// The polygon of count vertices; the list, when given, gets the outline of the first sides
// vertices: each to the next, the last back to the first.
stQZRegion* TransitionOutlinePolygon(const QZxPoint* points, int count, int sides, tranLines* lines);
// a becomes a op b; b is freed. Returns a (null when a was null).
stQZRegion* CombineTransitionRegions(stQZRegion* a, stQZRegion* b, unsigned mode);

// Replaces the list's segments (nothing when lines is null); a list that cannot get its
// array is left empty.
void SetTransitionLines(tranLines* lines, const LineSegment* segments, int count);
void SetTransitionLines(tranLines* lines, std::initializer_list<LineSegment> segments);
// Appends the segments to what the list holds.
void AppendTransitionLines(tranLines* lines, std::initializer_list<LineSegment> segments);
// The list becomes its own segments followed by the other's.
void ConcatTransitionLines(tranLines* lines, const tranLines& other);
// Appends a copy of the list's segments from index first on, mirrored as the regions are.
void AppendMirroredLinesX(tranLines* lines, int left, int right, int32_t first = 0);
// Mirror the list's segments from index first on: x becomes 2*((left+right)/2) - x, or
// y becomes 2*((top+bottom)/2) - y.
void MirrorTransitionLinesX(tranLines* lines, int left, int right, int32_t first = 0);
void MirrorTransitionLinesY(tranLines* lines, int top, int bottom, int32_t first = 0);
// Reflect the list's segments: x becomes 2*axis - x, or y becomes axis2 - y.
void ReflectTransitionLinesX(tranLines* lines, int axis);
void ReflectTransitionLinesY(tranLines* lines, int axis2);
void OffsetTransitionLines(tranLines* lines, int dx, int dy, int32_t first = 0);
