// The double-fan, double-sweep, saloon-door and windshield wipes: two or more hands at once.
#include "framework/site/transitions/clock_sweeps.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

// The exclusive or of sweeps about the centre from six and twelve by base -/+ c/4.
stQZRegion* DoubleFan(int base, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                      tranLines* lines)
{
    // The sweeps below append their hands to the list, so segments from an earlier call have to go
    // first.
    if (lines)
        lines->Destroy();
    // q runs from 0 to 250. With base 500 and completeness 400 it is 100, so each starting hour
    // gets one sweep of 400 and one of 600.
    const int q = completeness / 4;
    stQZRegion* region = nullptr;
    for (const auto& [hour, share] : {std::pair{6, base - q}, std::pair{6, base + q}, std::pair{12, base - q},
                                      std::pair{12, base + q}}) {
        stQZRegion* sweep = SweepAppendingHand(lines, hour, share, SweepPivot::Centre, left, top, right, bottom);
        // The exclusive or cancels what the short and the long sweep from one hour share and
        // leaves the wedge between their hands. At completeness 0 both shares equal base, so the
        // sweeps cancel in pairs. A null region marks the first pass, where there is nothing to
        // combine with yet.
        region = region ? CombineTransitionRegions(region, sweep, kTransitionXor) : sweep;
    }
    return region;
}

// A sweep whose hand is clipped to a box before it joins the list.
stQZRegion* SweepWithClippedHand(tranLines* lines, int hour, int completeness, SweepPivot pivot, int32_t left,
                                 int32_t top, int32_t right, int32_t bottom, int dx, int dy, const int (&clip)[4])
{
    // A list of its own keeps the clip away from segments that earlier calls have already put in
    // lines. When the caller wants no lines it stays empty.
    tranLines hand;
    stQZRegion* region =
        SweepAppendingHand(lines ? &hand : nullptr, hour, completeness, pivot, left, top, right, bottom, dx, dy);
    // The box applies to the hand alone; the region is returned unclipped.
    hand.Clip(clip[0], clip[1], clip[2], clip[3]);
    ConcatTransitionLines(lines, hand);
    return region;
}

// Two windshield blades about the centre. a is the first sweep, or the rectangle minus it;
// b likewise; each moved, with its hand and a fixed radius moved along and clipped.
struct WindshieldBlade {
    int hour;
    int completeness;
    bool inverted;
    // The offset is applied after any inversion, to the region, the hand and the radius alike.
    int dx;
    int dy;
    // Given in the unmoved position, from the centre outwards, because it is shifted together with
    // the hand.
    LineSegment radius;
    // Left, top, right and bottom in final coordinates, because the clip comes after the shift.
    int clip[4];
};

stQZRegion* WindshieldBladeRegion(const WindshieldBlade& blade, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, tranLines* lines)
{
    tranLines part;
    tranLines* partList = lines ? &part : nullptr;
    stQZRegion* region =
        ClockSweep(blade.hour, blade.completeness, SweepPivot::Centre, left, top, right, bottom, partList);
    // The inversion has to come before the offset: it is taken against the unmoved rectangle and
    // its result is then shifted as a whole. Inverting after the move would also fill the strip
    // that the move leaves open.
    if (blade.inverted)
        region = InvertRGN(region, left, top, right, bottom);
    if (region)
        QZOffsetRegion(region, blade.dx, blade.dy);
    // The radius joins the hand before the shift, so one offset moves both and they still meet at
    // the moved pivot.
    AppendTransitionLines(partList, {blade.radius});
    OffsetTransitionLines(partList, blade.dx, blade.dy);
    part.Clip(blade.clip[0], blade.clip[1], blade.clip[2], blade.clip[3]);
    ConcatTransitionLines(lines, part);
    return region;
}

// The blades stand for what is still uncovered, hence the inversion at the end. In
// RotatingDoubleCenterRightRadial at completeness 0, one blade is a full sweep and the other the
// inverse of an empty one; moved a quarter up and down they cover the rectangle between them, and
// nothing is left. At 1000 both blades are empty and the inversion gives the whole rectangle.
stQZRegion* Windshield(const WindshieldBlade& a, const WindshieldBlade& b, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, int32_t completeness, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    stQZRegion* first = WindshieldBladeRegion(a, left, top, right, bottom, lines);
    stQZRegion* second = WindshieldBladeRegion(b, left, top, right, bottom, lines);
    // Inverting a union leaves what neither blade covers, while inverting an intersection leaves
    // everything but their overlap. 750 still takes the union, 751 the intersection.
    stQZRegion* c =
        CombineTransitionRegions(first, second, completeness <= 750 ? kTransitionUnion : kTransitionIntersect);
    return InvertRGN(c, left, top, right, bottom);
}

// A blade and its mirror images in y and then in x, united.
stQZRegion* MirroredBlades(int hour, int dx, int dy, const int (&clip)[4], int32_t left, int32_t top, int32_t right,
                           int32_t bottom, int32_t completeness, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    // Half the completeness is enough, 500 at the end, because a mirrored blade turning the other
    // way covers the other half turn.
    stQZRegion* a = SweepWithClippedHand(lines, hour, completeness / 2, SweepPivot::Centre, left, top, right, bottom,
                                         dx, dy, clip);
    if (!a)
        return a;
    // The mirror gets a copy because the original is still needed as the other operand of the
    // union. If no region can be created, the wipe carries on with the unmirrored part.
    stQZRegion* copy = QZCreateRegion();
    if (copy) {
        CopyRegion(copy, a);
        a = CombineTransitionRegions(a, MirrorHorizontal(copy, top, bottom), kTransitionUnion);
    }
    if (lines) {
        // The list is copied first because mirroring changes segments in place. Afterwards it
        // holds the hands of both blades, which the x mirror further down repeats.
        tranLines mirrored;
        mirrored.Copy(*lines);
        MirrorTransitionLinesY(&mirrored, top, bottom);
        ConcatTransitionLines(lines, mirrored);
    }
    // By now a holds the blade and its y image, so one mirror in x makes four blades out of two.
    copy = QZCreateRegion();
    if (copy) {
        CopyRegion(copy, a);
        a = CombineTransitionRegions(a, MirrorVertical(copy, (left + right) / 2), kTransitionUnion);
    }
    AppendMirroredLinesX(lines, left, right);
    return a;
}

}  // namespace

stQZRegion* topBottom90Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* /*context*/, tranLines* lines)
{
    // 500 from six ends at twelve and the other way round, so the fans open about the vertical. At
    // completeness 1000 the shares are 250 and 750, and the two fans meet.
    return DoubleFan(500, left, top, right, bottom, completeness, lines);
}

stQZRegion* RightToLeft90Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* /*context*/, tranLines* lines)
{
    // 250 is a quarter turn from either hour, so the fans open about the horizontal instead. At
    // completeness 1000 the shares are 0 and 500.
    return DoubleFan(250, left, top, right, bottom, completeness, lines);
}

stQZRegion* OpenVTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* context, tranLines* lines)
{
    stQZRegion* a = OpenVBottomRadial(left, top, right, bottom, completeness, context, lines);
    // The second wipe writes to its own list, so whatever it does to the list it is given cannot
    // disturb the lines of the first.
    tranLines second;
    stQZRegion* b = OpenVTopRadial(left, top, right, bottom, completeness, context, lines ? &second : nullptr);
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, kTransitionIntersect);
}

stQZRegion* OpenVLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* context, tranLines* lines)
{
    stQZRegion* a = OpenVLeftRadial(left, top, right, bottom, completeness, context, lines);
    tranLines second;
    // The same wipe is generated again and then mirrored. Region and lines both have to be
    // mirrored, or the borders would stay on the left.
    stQZRegion* b = OpenVLeftRadial(left, top, right, bottom, completeness, context, lines ? &second : nullptr);
    b = MirrorVertical(b, (left + right) / 2);
    MirrorTransitionLinesX(&second, left, right);
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, kTransitionIntersect);
}

stQZRegion* CounterRotatingTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    stQZRegion* a = SweepAppendingHand(lines, 3, completeness / 4, SweepPivot::TopMiddle, left, top, right, bottom);
    // The height passed as dy carries the top-middle pivot down to the bottom middle. Each sweep
    // ends at 250, a quarter turn.
    stQZRegion* b = SweepAppendingHand(lines, 9, completeness / 4, SweepPivot::TopMiddle, left, top, right, bottom, 0,
                                       bottom - top);
    return CombineTransitionRegions(a, b, kTransitionUnion);
}

stQZRegion* CounterRotatingLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    stQZRegion* a = SweepAppendingHand(lines, 12, completeness / 4, SweepPivot::LeftMiddle, left, top, right, bottom);
    // Here the width as dx moves the left-middle pivot to the right middle.
    stQZRegion* b = SweepAppendingHand(lines, 6, completeness / 4, SweepPivot::LeftMiddle, left, top, right, bottom,
                                       right - left, 0);
    return CombineTransitionRegions(a, b, kTransitionUnion);
}

stQZRegion* DoubleRotatingTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    const int cy = (top + bottom) / 2;
    const int lowerHalf[4] = {left, cy, right, bottom};
    const int upperHalf[4] = {left, top, right, cy};
    // This sweep runs backwards: its share falls from 500 to 0, and the inversion turns that into
    // a growing area. At completeness 400 it is 300, while the upper sweep is at 200.
    stQZRegion* a = InvertRGN(SweepWithClippedHand(lines, 9, (1000 - completeness) / 2, SweepPivot::TopMiddle, left,
                                                   top, right, bottom, 0, bottom - top, lowerHalf),
                              left, top, right, bottom);
    stQZRegion* b = SweepWithClippedHand(lines, 3, completeness / 2, SweepPivot::TopMiddle, left, top, right, bottom, 0,
                                         0, upperHalf);
    // At 500 both shares are 250, both hands lie on the vertical middle line and the two regions
    // cover the same side. Union and intersection agree there, so the change of mode causes no
    // jump.
    return CombineTransitionRegions(a, b, completeness <= 500 ? kTransitionUnion : kTransitionIntersect);
}

stQZRegion* DoubleRotatingLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    const int cx = (left + right) / 2;
    const int rightHalf[4] = {cx, top, right, bottom};
    const int leftHalf[4] = {left, top, cx, bottom};
    stQZRegion* a = InvertRGN(SweepWithClippedHand(lines, 6, (1000 - completeness) / 2, SweepPivot::LeftMiddle, left,
                                                   top, right, bottom, right - left, 0, rightHalf),
                              left, top, right, bottom);
    stQZRegion* b = SweepWithClippedHand(lines, 12, completeness / 2, SweepPivot::LeftMiddle, left, top, right, bottom,
                                         0, 0, leftHalf);
    // As in the top-bottom form, the two regions coincide at 500, this time along the horizontal
    // middle line.
    return CombineTransitionRegions(a, b, completeness <= 500 ? kTransitionUnion : kTransitionIntersect);
}

stQZRegion* RotatingTopLeftBottomRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                             int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    const double f = completeness / 1000.0;
    const int h = bottom - top;
    // y1 slides down the right side while y2 slides up the left. For a rectangle from 0 to 400 at
    // completeness 250, y1 is 100 and y2 is 300.
    const int y1 = TransitionTrunc(bottom - h * (1 - f));
    const int y2 = TransitionTrunc(bottom - h * f);
    AppendTransitionLines(lines, {{left, top, right, y1}, {right, bottom, left, y2}});
    // Both triangles are flat at completeness 0. At 1000 they meet along the diagonal from top
    // left to bottom right and fill the rectangle.
    stQZRegion* a = TransitionPolygon({{left, top}, {right, y1}, {right, top}});
    stQZRegion* b = TransitionPolygon({{right, bottom}, {left, y2}, {left, bottom}});
    return CombineTransitionRegions(a, b, kTransitionUnion);
}

stQZRegion* RotatingBottomLeftTopRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                             int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    // x1 moves right along the top and x2 left along the bottom. For a width from 0 to 200 at
    // completeness 250 they are 50 and 150; at 1000 the triangles meet on the other diagonal.
    const int x1 = TransitionTrunc(left + w * completeness / 1000.0);
    const int x2 = TransitionTrunc(right - w * completeness / 1000.0);
    AppendTransitionLines(lines, {{left, bottom, x1, top}, {right, top, x2, bottom}});
    stQZRegion* a = TransitionPolygon({{left, bottom}, {x1, top}, {left, top}});
    stQZRegion* b = TransitionPolygon({{right, top}, {x2, bottom}, {right, bottom}});
    return CombineTransitionRegions(a, b, kTransitionUnion);
}

stQZRegion* RotatingTopLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                       IUnknown* context, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    stQZRegion* a = SweepAppendingHand(lines, 3, completeness / 4, SweepPivot::TopLeft, left, top, right, bottom);
    tranLines second;
    stQZRegion* b = RotatingTopRightRadial(left, top, right, bottom, completeness, context, lines ? &second : nullptr);
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, kTransitionIntersect);
}

stQZRegion* RotatingLeftTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                        IUnknown* context, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    // The part not yet covered is built from the remaining share and inverted at the end. At
    // completeness 300, d is 700 and the first sweep gets 175.
    const int d = 1000 - completeness;
    stQZRegion* a = SweepAppendingHand(lines, 3, d / 4, SweepPivot::TopLeft, left, top, right, bottom);
    tranLines second;
    stQZRegion* b = RotatingBottomLeftRadial(left, top, right, bottom, d, context, lines ? &second : nullptr);
    ConcatTransitionLines(lines, second);
    return InvertRGN(CombineTransitionRegions(a, b, kTransitionUnion), left, top, right, bottom);
}

stQZRegion* RotatingBottomLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t completeness, IUnknown* context, tranLines* lines)
{
    stQZRegion* region = RotatingTopLeftRightRadial(left, top, right, bottom, completeness, context, lines);
    // The lines take the same mirror as the region, which keeps the borders on its edges.
    MirrorTransitionLinesY(lines, top, bottom);
    return MirrorHorizontal(region, top, bottom);
}

stQZRegion* RotatingRightTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                         int32_t completeness, IUnknown* context, tranLines* lines)
{
    stQZRegion* region = RotatingLeftTopBottomRadial(left, top, right, bottom, completeness, context, lines);
    MirrorTransitionLinesX(lines, left, right);
    return MirrorVertical(region, (left + right) / 2);
}

stQZRegion* RotatingDoubleCenterRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                            int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    // With a height of 400 and top at 0, the radius from 200 to 400 moves up by 100 to 100..300,
    // and the clip to the upper half keeps 100..200. The other blade's radius keeps 200..300, so
    // together they join the two pivots.
    const WindshieldBlade a = {6, 1000 - completeness, false, 0, (top - bottom) / 4, {cx, cy, cx, bottom},
                               {left, top, right, cy}};
    const WindshieldBlade b = {12, completeness, true, 0, (bottom - top) / 4, {cx, cy, cx, top},
                               {left, cy, right, bottom}};
    return Windshield(a, b, left, top, right, bottom, completeness, lines);
}

stQZRegion* RotatingDoubleCenterTopRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    // The inverted blade is the first one here and moves right by a quarter of the width; the
    // plain one moves left.
    const WindshieldBlade a = {9, completeness, true, (right - left) / 4, 0, {cx, cy, left, cy},
                               {cx, top, right, bottom}};
    const WindshieldBlade b = {3, 1000 - completeness, false, (left - right) / 4, 0, {cx, cy, right, cy},
                               {left, top, cx, bottom}};
    return Windshield(a, b, left, top, right, bottom, completeness, lines);
}

stQZRegion* RotatingDoubleCenterTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                                int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    const int cy = (top + bottom) / 2;
    const int upperHalf[4] = {left, top, right, cy};
    // The pivot sits a quarter of the height below the top, and the y mirror supplies the lower
    // one.
    return MirroredBlades(12, 0, (top - bottom) / 4, upperHalf, left, top, right, bottom, completeness, lines);
}

stQZRegion* RotatingDoubleCenterLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                                int32_t completeness, IUnknown* /*context*/, tranLines* lines)
{
    const int cx = (left + right) / 2;
    const int leftHalf[4] = {left, top, cx, bottom};
    // The pivot sits a quarter of the width in from the left. The y mirror gives the blade turning
    // the other way about it, and the x mirror gives the right-hand pair.
    return MirroredBlades(9, (left - right) / 4, 0, leftHalf, left, top, right, bottom, completeness, lines);
}
