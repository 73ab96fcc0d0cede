/*
 * Builds sweep sectors as polygons. The twelve o'clock sweep draws its sector directly, and the
 * other hours are made by subtracting and uniting twelve o'clock sweeps. ClockSweep moves the
 * pivot by enlarging the rectangle it hands down, and SweepAppendingHand shifts the result and
 * adds its hand to a list that may already hold others. A region can reach far beyond the
 * rectangle, so whoever needs the tile alone has to clip it.
 */
#include "framework/site/transitions/clock_sweeps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

// The sweep from the hour of start thousandths (250 three, 500 six, 750 nine o'clock): the
// twelve o'clock sweep to start plus completeness, less the part before start, wrapping past
// twelve.
stQZRegion* RotatedSweep(int start, int left, int top, int right, int bottom, int completeness, tranLines* lines)
{
    // From nine o'clock (start 750), 250 ends exactly at twelve and needs one subtraction; 251
    // wraps and adds a second piece of 1.
    const bool wraps = completeness > 1000 - start;
    stQZRegion* a =
        InternalRotatingTopRadial(left, top, right, bottom, wraps ? 1000 : completeness + start, lines);
    // Passed no list, because this edge is the fixed start and not the moving border.
    stQZRegion* b = InternalRotatingTopRadial(left, top, right, bottom, start, nullptr);
    a = CombineTransitionRegions(a, b, kTransitionSubtract);
    if (!wraps)
        return a;
    // The hand recorded for the full turn is not the border once the sweep has passed twelve; the
    // last piece supplies it.
    if (lines)
        lines->Destroy();
    stQZRegion* c = InternalRotatingTopRadial(left, top, right, bottom, completeness - (1000 - start), lines);
    return CombineTransitionRegions(a, c, kTransitionUnion);
}

}  // namespace

stQZRegion* InternalRotatingTopRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    std::vector<QZxPoint> vertices = {{cx, cy}, {cx, top}};
    // Between these thresholds the tip stays beyond one side of the rectangle. On an oblong tile
    // the hand may not yet point at the corner being added, but the surplus this gives lies
    // outside the rectangle.
    if (completeness >= 125)
        vertices.push_back({right, top});
    if (completeness >= 375)
        vertices.push_back({right, bottom});
    if (completeness >= 625)
        vertices.push_back({left, bottom});
    if (completeness >= 875)
        vertices.push_back({left, top});
    const double theta = (completeness / 1000.0) * 3.141592653589793 * 2;
    // Twice the longer side keeps the tip outside, so the edge from the last corner to the tip
    // never cuts the rectangle.
    const double radius = 2.0 * std::max(right - left, bottom - top);
    const QZxPoint hand = {cx + TransitionTrunc(std::sin(theta) * radius), cy - TransitionTrunc(std::cos(theta) * radius)};
    vertices.push_back(hand);
    SetTransitionLines(lines, {{cx, cy, hand.x, hand.y}});
    return TransitionPolygon(vertices.data(), static_cast<int>(vertices.size()));
}

stQZRegion* InternalRotatingRightRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines)
{
    return RotatedSweep(250, left, top, right, bottom, completeness, lines);
}

stQZRegion* InternalRotatingBottomRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines)
{
    return RotatedSweep(500, left, top, right, bottom, completeness, lines);
}

stQZRegion* InternalRotatingLeftRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines)
{
    return RotatedSweep(750, left, top, right, bottom, completeness, lines);
}

stQZRegion* ClockSweep(int hour, int completeness, SweepPivot pivot, int left, int top, int right, int bottom,
                       tranLines* lines)
{
    int l = left;
    int t = top;
    int r = right;
    int b = bottom;
    switch (pivot) {
    case SweepPivot::Centre:
        break;
    case SweepPivot::LeftMiddle:
        // Doubling the width leftwards puts the centre on the left edge: 0..100 becomes -100..100,
        // centred on 0. The other cases do the same for their edges.
        l = 2 * left - right;
        break;
    case SweepPivot::TopMiddle:
        t = 2 * top - bottom;
        break;
    case SweepPivot::TopLeft:
        l = 2 * left - right;
        t = 2 * top - bottom;
        break;
    case SweepPivot::BottomRight:
        r = 2 * right - left;
        b = 2 * bottom - top;
        break;
    case SweepPivot::BottomLeft:
        l = 2 * left - right;
        b = 2 * bottom - top;
        break;
    case SweepPivot::TopRight:
        t = 2 * top - bottom;
        r = 2 * right - left;
        break;
    }
    switch (hour) {
    case 3:
        return InternalRotatingRightRadial(l, t, r, b, completeness, lines);
    case 6:
        return InternalRotatingBottomRadial(l, t, r, b, completeness, lines);
    case 9:
        return InternalRotatingLeftRadial(l, t, r, b, completeness, lines);
    default:
        return InternalRotatingTopRadial(l, t, r, b, completeness, lines);
    }
}

stQZRegion* SweepAppendingHand(tranLines* lines, int hour, int completeness, SweepPivot pivot, int left, int top,
                               int right, int bottom, int dx, int dy)
{
    // A sweep replaces what its list holds, so it gets a list of its own and the caller's earlier
    // segments survive.
    tranLines hand;
    stQZRegion* region = ClockSweep(hour, completeness, pivot, left, top, right, bottom, lines ? &hand : nullptr);
    if (region && (dx || dy))
        QZOffsetRegion(region, dx, dy);
    OffsetTransitionLines(&hand, dx, dy);
    ConcatTransitionLines(lines, hand);
    return region;
}
