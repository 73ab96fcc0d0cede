// The clock, pin-wheel, single-sweep and fan wipes: a hand turns about the centre, an edge's
// middle or a corner, and the region is the sector it has swept.
#include "framework/site/transitions/clock_sweeps.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

// A sweep about the centre followed by its fixed radius.
stQZRegion* ClockFace(int hour, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                      const LineSegment& radius, tranLines* lines)
{
    // The calls below append, so segments left from an earlier call have to go first.
    if (lines)
        lines->Destroy();
    stQZRegion* region = SweepAppendingHand(lines, hour, completeness, SweepPivot::Centre, left, top, right, bottom);
    // Added after the hand, so segment 0 moves with completeness and segment 1 stays at the
    // starting hour.
    AppendTransitionLines(lines, {radius});
    return region;
}

// The union of sweeps about the centre from each hour by the same share, hands in hour order.
stQZRegion* Blades(std::initializer_list<int> hours, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t share, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    stQZRegion* region = nullptr;
    // The first blade becomes the region and later ones are united with it; an empty hour list
    // would give null. The callers divide completeness by the number of hours, so the blades
    // together make one turn at 1000.
    for (int hour : hours) {
        stQZRegion* blade = SweepAppendingHand(lines, hour, share, SweepPivot::Centre, left, top, right, bottom);
        region = region ? CombineTransitionRegions(region, blade, kTransitionUnion) : blade;
    }
    return region;
}

// One sweep about a pivot on the tile, moved by (dx, dy); the list holds its hand alone.
stQZRegion* SingleSweep(int hour, int32_t completeness, SweepPivot pivot, int32_t left, int32_t top, int32_t right,
                        int32_t bottom, int dx, int dy, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    return SweepAppendingHand(lines, hour, completeness, pivot, left, top, right, bottom, dx, dy);
}

// The rectangle minus a sweep from the hour by 1000 - c/4 about a corner: a hand turning
// counter-clockwise.
stQZRegion* CounterSweep(int hour, int32_t completeness, SweepPivot pivot, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, tranLines* lines)
{
    // At 0 the sweep is a full turn and its complement is empty. At 1000 it is 750, which leaves
    // the quarter turn just before the hour. The division drops remainders, so 4 to 7 all sweep
    // 999.
    stQZRegion* sweep = SingleSweep(hour, 1000 - completeness / 4, pivot, left, top, right, bottom, 0, 0, lines);
    return InvertRGN(sweep, left, top, right, bottom);
}

// A fan about the centre opening from the hour: the rectangle less the sweep by 1000 - c/2,
// united with the sweep by c/2.
stQZRegion* CentreFan(int hour, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                      tranLines* lines)
{
    if (lines)
        lines->Destroy();
    // This sweep stops short of the hour, so its complement is the half of the fan lying before
    // the hour. At 500 it runs to 750 and leaves a quarter turn.
    stQZRegion* rest = InvertRGN(
        SweepAppendingHand(lines, hour, 1000 - completeness / 2, SweepPivot::Centre, left, top, right, bottom), left,
        top, right, bottom);
    // The other half opens clockwise from the hour by the same c/2, which keeps the fan symmetric.
    // At 1000 both halves are 500 and fill the tile. Its hand follows the first half's in the
    // list.
    stQZRegion* opened =
        SweepAppendingHand(lines, hour, completeness / 2, SweepPivot::Centre, left, top, right, bottom);
    return CombineTransitionRegions(rest, opened, kTransitionUnion);
}

}  // namespace

// The hand leaves the fixed radius at twelve and is back on it at 1000, when the whole tile is
// covered.
stQZRegion* RotatingTopRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    return ClockFace(12, left, top, right, bottom, completeness, {cx, cy, cx, top}, lines);
}

// Starting at three, the sweep passes twelve from 751 on and is then built from two pieces.
stQZRegion* RotatingRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    return ClockFace(3, left, top, right, bottom, completeness, {cx, cy, right, cy}, lines);
}

// Starting at six, the sweep covers the left half at 500 and passes twelve from 501 on.
stQZRegion* RotatingBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    return ClockFace(6, left, top, right, bottom, completeness, {cx, cy, cx, bottom}, lines);
}

// A quarter turn from nine covers the upper left quadrant at 250; from 251 on the hand belongs to
// the piece after twelve.
stQZRegion* RotatingLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    return ClockFace(9, left, top, right, bottom, completeness, {cx, cy, left, cy}, lines);
}

// Two blades half a turn apart sweep up to 500 each. At 500 both have done 250, filling the upper
// right and lower left quadrants.
stQZRegion* RotatingTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                    IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    stQZRegion* region = Blades({12, 6}, left, top, right, bottom, completeness / 2, lines);
    // Both blades start on the vertical centre line, so one segment serves as the fixed edge of
    // both.
    AppendTransitionLines(lines, {{cx, top, cx, bottom}});
    return region;
}

// The same pair turned to nine and three: at 500 the upper left and lower right quadrants are
// filled.
stQZRegion* RotatingLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                    IUnknown* /*context*/, tranLines* lines)
{
    const int cy = (top + bottom) / 2;
    stQZRegion* region = Blades({9, 3}, left, top, right, bottom, completeness / 2, lines);
    AppendTransitionLines(lines, {{left, cy, right, cy}});
    return region;
}

// Four blades of at most a quarter turn. The list ends with six segments: the hands from 9, 3, 12
// and 6, then the vertical and the horizontal centre line.
stQZRegion* RotatingQuadrantRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    stQZRegion* region = Blades({9, 3, 12, 6}, left, top, right, bottom, completeness / 4, lines);
    AppendTransitionLines(lines, {{cx, top, cx, bottom}, {left, cy, right, cy}});
    return region;
}

// Seen from the middle of the top edge, the tile spans only the half turn from three through six
// to nine, so completeness is halved. At 500 the hand points straight down and the right half is
// covered.
stQZRegion* Top180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                         IUnknown* /*context*/, tranLines* lines)
{
    return SingleSweep(3, completeness / 2, SweepPivot::TopMiddle, left, top, right, bottom, 0, 0, lines);
}

// SweepPivot has no right-middle entry. The sweep from six through nine to twelve about the left
// edge fills the virtual rectangle's left half, and moving it by the tile's width lays it on the
// tile with its pivot on the right edge.
stQZRegion* Right180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                           IUnknown* /*context*/, tranLines* lines)
{
    return SingleSweep(6, completeness / 2, SweepPivot::LeftMiddle, left, top, right, bottom, right - left, 0, lines);
}

// Sweeps from nine through twelve to three above the top edge, then moves down by the height so
// that the pivot sits on the bottom edge. It passes twelve from 502 on, when the halved share
// first exceeds 250.
stQZRegion* Bottom180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                            IUnknown* /*context*/, tranLines* lines)
{
    return SingleSweep(9, completeness / 2, SweepPivot::TopMiddle, left, top, right, bottom, 0, bottom - top, lines);
}

// The half turn from twelve through three to six already lies on the tile, so no move is needed.
stQZRegion* Left180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                          IUnknown* /*context*/, tranLines* lines)
{
    return SingleSweep(12, completeness / 2, SweepPivot::LeftMiddle, left, top, right, bottom, 0, 0, lines);
}

// From a corner the tile spans a quarter turn, hence the division by 4: the hand goes from the top
// edge at three to the left edge at six.
stQZRegion* RotatingTopLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                  IUnknown* /*context*/, tranLines* lines)
{
    return SingleSweep(3, completeness / 4, SweepPivot::TopLeft, left, top, right, bottom, 0, 0, lines);
}

// Also clockwise: the hand rises from the bottom edge at nine to the right edge at twelve.
stQZRegion* RotatingBottomRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                      IUnknown* /*context*/, tranLines* lines)
{
    return SingleSweep(9, completeness / 4, SweepPivot::BottomRight, left, top, right, bottom, 0, 0, lines);
}

// The hand rises from the bottom edge to the left edge. The quarter left before three o'clock is
// twelve to three, where the tile lies as seen from this corner.
stQZRegion* RotatingBottomLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* /*context*/, tranLines* lines)
{
    return CounterSweep(3, completeness, SweepPivot::BottomLeft, left, top, right, bottom, lines);
}

// The hand drops from the top edge to the right edge. At 500 the sweep is 875, leaving the 45
// degrees just below the top edge.
stQZRegion* RotatingTopRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* /*context*/, tranLines* lines)
{
    return CounterSweep(9, completeness, SweepPivot::TopRight, left, top, right, bottom, lines);
}

// Opens to both sides of twelve: the upper half is covered at 500, and the hands meet at six at
// 1000.
stQZRegion* TopBottom180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    return CentreFan(12, left, top, right, bottom, completeness, lines);
}

// Opens to both sides of three: the right half is covered at 500, and the hands meet at nine.
stQZRegion* RightToLeft180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    return CentreFan(3, left, top, right, bottom, completeness, lines);
}

stQZRegion* OpenVLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                            IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    // The lower arm: it opens downwards from the horizontal and fills the lower half at 1000.
    stQZRegion* a = SweepAppendingHand(lines, 3, completeness / 4, SweepPivot::LeftMiddle, left, top, right, bottom);
    stQZRegion* b =
        SweepAppendingHand(lines, 12, 250 - completeness / 4, SweepPivot::LeftMiddle, left, top, right, bottom);
    // The upper wedge is the upper half less the part from twelve down to the upper arm. At 0 that
    // part is 250 and nothing remains; at 500 it is 125, leaving 45 degrees above the horizontal
    // to match the lower arm.
    stQZRegion* upper = TransitionRect(left, top, right, top + (bottom - top) / 2);
    upper = CombineTransitionRegions(upper, b, kTransitionSubtract);
    return CombineTransitionRegions(upper, a, kTransitionUnion);
}

stQZRegion* OpenVBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    const int h = bottom - top;
    // Measures from nine up to the left arm, so taking it from the left half leaves the wedge
    // beside twelve. The move by h brings the pivot from the top edge to the middle of the bottom
    // edge.
    stQZRegion* a =
        SweepAppendingHand(lines, 9, 250 - completeness / 4, SweepPivot::TopMiddle, left, top, right, bottom, 0, h);
    // The right wedge opens clockwise from twelve by the share the left one has gained, so the V
    // stays symmetric. Its hand comes second in the list.
    stQZRegion* b = SweepAppendingHand(lines, 12, completeness / 4, SweepPivot::TopMiddle, left, top, right, bottom, 0, h);
    stQZRegion* leftHalf = TransitionRect(left, top, left + (right - left) / 2, bottom);
    leftHalf = CombineTransitionRegions(leftHalf, a, kTransitionSubtract);
    return CombineTransitionRegions(leftHalf, b, kTransitionUnion);
}

stQZRegion* OpenVRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                             IUnknown* context, tranLines* lines)
{
    stQZRegion* region = OpenVLeftRadial(left, top, right, bottom, completeness, context, lines);
    // The left-hand V has already cleared and filled the list, so its segments are mirrored in
    // place along with the region.
    MirrorTransitionLinesX(lines, left, right);
    return MirrorVertical(region, (left + right) / 2);
}

stQZRegion* OpenVTopRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                           IUnknown* context, tranLines* lines)
{
    stQZRegion* region = OpenVBottomRadial(left, top, right, bottom, completeness, context, lines);
    MirrorTransitionLinesY(lines, top, bottom);
    // Takes both edges, whereas MirrorVertical above takes the middle coordinate.
    return MirrorHorizontal(region, top, bottom);
}
