/*
 * Clips single border segments to a box and keeps lists of them in owned heap arrays. Appending
 * and joining build a new array and copy into it, while clipping a list compacts it in place
 * through the single-segment clip. The array pointer and the count change together, so an empty
 * list holds a null array. When an allocation fails, the list being built ends up empty and
 * nothing is thrown.
 */
#include "framework/site/transitions/transition_lines.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// A new array of count segments, or null (count 0 or no memory).
LineSegment* NewTransitionSegments(int32_t count)
{
    return count > 0 ? new (std::nothrow) LineSegment[count] : nullptr;
}

bool SegmentInsideBox(const LineSegment& s, int minX, int minY, int maxX, int maxY)
{
    auto inside = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    return inside(s.x1, minX, maxX) && inside(s.x2, minX, maxX) && inside(s.y1, minY, maxY) &&
           inside(s.y2, minY, maxY);
}

}  // namespace

int LineSegment::Clip(int minX, int minY, int maxX, int maxY)
{
    // Both coordinates swap together, so the line stays the same but its end order may change;
    // from here on x1 <= x2.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 > maxX || x2 < minX)
        return 0;
    if ((y1 < minY && y2 < minY) || (y1 > maxY && y2 > maxY))
        return 0;
    // The +1 counts both inclusive ends and keeps the divisor at least 1, even for a vertical
    // segment. For (-20,0)-(179,99) the slope is 100/200 = 0.5, so clipping to minX 0 moves the
    // first end to (0,10).
    const double slope = static_cast<double>(y2 + 1 - y1) / static_cast<double>(x2 + 1 - x1);
    if (x1 < minX) {
        y1 += static_cast<int32_t>((minX - x1) * slope);
        x1 = minX;
    }
    // The remaining steps divide by the slope: a flat one (the second end one row above the
    // first) cannot be clipped vertically and is rejected.
    const bool needsDivision = y1 > maxY || y1 < minY || y2 > maxY || y2 < minY;
    if (needsDivision && slope == 0.0)
        return 0;
    // The sign of the slope makes one formula serve both directions: for (0,120)-(99,21) and maxY
    // 100 the slope is -0.98, so x1 moves right by 20.
    if (y1 > maxY) {
        x1 -= static_cast<int32_t>((y1 - maxY) / slope);
        y1 = maxY;
    }
    if (y1 < minY) {
        x1 += static_cast<int32_t>((minY - y1) / slope);
        y1 = minY;
    }
    if (x2 > maxX) {
        y2 -= static_cast<int32_t>((x2 - maxX) * slope);
        x2 = maxX;
    }
    if (y2 > maxY) {
        x2 -= static_cast<int32_t>((y2 - maxY) / slope);
        y2 = maxY;
    }
    if (y2 < minY) {
        x2 += static_cast<int32_t>((minY - y2) / slope);
        y2 = minY;
    }
    // A segment can pass the early tests and still miss the box at a corner. The coordinates have
    // been changed by then even if the result is 0.
    return SegmentInsideBox(*this, minX, minY, maxX, maxY) ? 1 : 0;
}

tranLines::tranLines(tranLines&& other) noexcept : count(other.count), segments(other.segments)
{
    // Leaves the source empty, so its destructor does not delete the array taken over here.
    other.count = 0;
    other.segments = nullptr;
}

void tranLines::Destroy()
{
    delete[] segments;
    segments = nullptr;
    count = 0;
}

void tranLines::Copy(const tranLines& other)
{
    // Without this test a self-copy would delete the segments before reading them.
    if (&other == this)
        return;
    Destroy();
    segments = NewTransitionSegments(other.count);
    if (segments) {
        std::copy(other.segments, other.segments + other.count, segments);
        count = other.count;
    }
}

tranLines& tranLines::operator+=(const LineSegment& segment)
{
    LineSegment* grown = NewTransitionSegments(count + 1);
    if (!grown) {
        Destroy();
        return *this;
    }
    // The old array is deleted only after both copies, so the appended segment may itself be an
    // element of this list.
    std::copy(segments, segments + count, grown);
    grown[count] = segment;
    delete[] segments;
    segments = grown;
    ++count;
    return *this;
}

void tranLines::Clip(int minX, int minY, int maxX, int maxY)
{
    // kept never runs ahead of i, so no unread segment is overwritten. The array keeps its
    // allocated size when only count shrinks.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        LineSegment segment = segments[i];
        if (segment.Clip(minX, minY, maxX, maxY))
            segments[kept++] = segment;
    }
    count = kept;
    if (count == 0)
        Destroy();
}

tranLines operator+(const tranLines& a, const tranLines& b)
{
    tranLines sum;
    sum.segments = NewTransitionSegments(a.count + b.count);
    if (sum.segments) {
        std::copy(a.segments, a.segments + a.count, sum.segments);
        std::copy(b.segments, b.segments + b.count, sum.segments + a.count);
        sum.count = a.count + b.count;
    }
    return sum;
}
