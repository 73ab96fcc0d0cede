/*
 * Builds regions from rectangles and polygons, combines them, and fills, joins or transforms the
 * border lists that go with them. Polygons and combinations pass through the shape memory, so a
 * shape repeated on another tile can be copied instead of recomputed. The functions that take a
 * list pointer accept null and then leave the border work out.
 */
#include "framework/site/transitions/transition_shape_helpers.h"

#include <algorithm>
#include <new>
#include <vector>

#include "framework/site/transitions/transition_shape_memory.h"

stQZRegion* TransitionRect(int x1, int y1, int x2, int y2)
{
    // Catches empty and reversed ranges before they turn into a zero or negative width or height.
    if (x2 <= x1 || y2 <= y1)
        return QZCreateRegion();
    return QZCreateRectRegion(x1, y1, x2 - x1, y2 - y1);
}

stQZRegion* TransitionPolygon(const QZxPoint* points, int count)
{
    return RememberedPolygonRegion(points, count, 2);
}

stQZRegion* TransitionPolygon(std::initializer_list<QZxPoint> points)
{
    return TransitionPolygon(points.begin(), static_cast<int>(points.size()));
}

stQZRegion* TransitionOutlinePolygon(const QZxPoint* points, int count, int sides, tranLines* lines)
{
    if (lines) {
        // sides may be smaller than count, which leaves the later vertices out of the outline, but
        // must not exceed it. The modulo closes the outline: with 4 sides, the last segment runs
        // from point 3 to point 0.
        std::vector<LineSegment> segments(static_cast<size_t>(std::max(sides, 0)));
        for (int j = 0; j < sides; ++j) {
            const QZxPoint& a = points[j];
            const QZxPoint& b = points[(j + 1) % sides];
            segments[j] = {a.x, a.y, b.x, b.y};
        }
        SetTransitionLines(lines, segments.data(), sides);
    }
    return TransitionPolygon(points, count);
}

stQZRegion* CombineTransitionRegions(stQZRegion* a, stQZRegion* b, unsigned mode)
{
    // With a null b, a comes back unchanged; with a null a, b is still freed, so the caller gives
    // up b in every case.
    if (a && b)
        RememberedCombineRegions(a, b, mode);
    QZDestroyRegion(b);
    return a;
}

void SetTransitionLines(tranLines* lines, const LineSegment* segments, int count)
{
    if (!lines)
        return;
    // The old array goes before the new one is filled, so segments must not point into this same
    // list.
    lines->Destroy();
    if (count <= 0)
        return;
    lines->segments = new (std::nothrow) LineSegment[count];
    if (!lines->segments)
        return;
    std::copy(segments, segments + count, lines->segments);
    lines->count = count;
}

void SetTransitionLines(tranLines* lines, std::initializer_list<LineSegment> segments)
{
    SetTransitionLines(lines, segments.begin(), static_cast<int>(segments.size()));
}

void AppendTransitionLines(tranLines* lines, std::initializer_list<LineSegment> segments)
{
    if (!lines)
        return;
    // If the temporary list gets no memory it stays empty, and the join below then leaves the
    // target as it was.
    tranLines tail;
    SetTransitionLines(&tail, segments);
    ConcatTransitionLines(lines, tail);
}

void ConcatTransitionLines(tranLines* lines, const tranLines& other)
{
    if (!lines || other.count == 0)
        return;
    // The sum is complete before the list is destroyed, so other may be the same list. If the sum
    // gets no memory, the list ends up empty.
    tranLines sum = *lines + other;
    lines->Destroy();
    lines->count = sum.count;
    lines->segments = sum.segments;
    // The list now owns the array; detaching it keeps the destructor of sum from deleting it.
    sum.count = 0;
    sum.segments = nullptr;
}

void AppendMirroredLinesX(tranLines* lines, int left, int right, int32_t first)
{
    if (!lines)
        return;
    tranLines copy;
    // Works on a separate copy, since joining replaces the source array. A list of 3 with first 1
    // ends with 5 segments.
    SetTransitionLines(&copy, lines->segments + first, lines->count - first);
    MirrorTransitionLinesX(&copy, left, right);
    ConcatTransitionLines(lines, copy);
}

namespace {

// Takes twice the axis, so an axis between two pixels can be given in whole numbers. Ends are not
// reordered: with 200, a segment from 10 to 30 becomes 190 to 170.
void ReflectLinesX(tranLines* lines, int axis2, int32_t first)
{
    if (!lines)
        return;
    for (int32_t i = first; i < lines->count; ++i) {
        lines->segments[i].x1 = axis2 - lines->segments[i].x1;
        lines->segments[i].x2 = axis2 - lines->segments[i].x2;
    }
}

void ReflectLinesY(tranLines* lines, int axis2, int32_t first)
{
    if (!lines)
        return;
    for (int32_t i = first; i < lines->count; ++i) {
        lines->segments[i].y1 = axis2 - lines->segments[i].y1;
        lines->segments[i].y2 = axis2 - lines->segments[i].y2;
    }
}

}  // namespace

void MirrorTransitionLinesX(tranLines* lines, int left, int right, int32_t first)
{
    // Rounds the middle down before doubling, so left 0 and right 101 reflect about 50 and x 30
    // becomes 70.
    ReflectLinesX(lines, 2 * ((left + right) / 2), first);
}

void MirrorTransitionLinesY(tranLines* lines, int top, int bottom, int32_t first)
{
    ReflectLinesY(lines, 2 * ((top + bottom) / 2), first);
}

void ReflectTransitionLinesX(tranLines* lines, int axis)
{
    // Here the axis itself is passed and doubled, as in MirrorVertical; the Y counterpart takes
    // the doubled value, as MirrorHorizontalAbout does.
    ReflectLinesX(lines, 2 * axis, 0);
}

void ReflectTransitionLinesY(tranLines* lines, int axis2)
{
    ReflectLinesY(lines, axis2, 0);
}

void OffsetTransitionLines(tranLines* lines, int dx, int dy, int32_t first)
{
    if (!lines)
        return;
    // Segments before first stay put, so a caller can move just the ones it appended last.
    for (int32_t i = first; i < lines->count; ++i) {
        lines->segments[i].x1 += dx;
        lines->segments[i].x2 += dx;
        lines->segments[i].y1 += dy;
        lines->segments[i].y2 += dy;
    }
}
