// The edge wipes with angled or toothed edges: vees, barn vees, zig-zags, barn zig-zags and
// bow ties.
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

using EdgeShape = stQZRegion* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, IUnknown*, tranLines*);

// The band between two shapes: a at completeness ka exclusive-or b at kb; a's borders, then b's.
stQZRegion* ShapeBand(EdgeShape shape, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ka, int32_t kb,
                      tranLines* lines)
{
    // The first shape writes straight into lines. The second needs a list of its own, because it
    // replaces what it finds and would drop the borders of a.
    stQZRegion* a = shape(left, top, right, bottom, ka, nullptr, lines);
    tranLines second;
    stQZRegion* b = shape(left, top, right, bottom, kb, nullptr, lines ? &second : nullptr);
    ConcatTransitionLines(lines, second);
    // The two completeness values give nested shapes, so the exclusive-or leaves the larger
    // without the smaller, whichever is passed first. Equal values leave nothing.
    return CombineTransitionRegions(a, b, kTransitionXor);
}

// Removes a pointed piece on the left side from the rectangle. VerticalBowTieEdgeWipe joins the
// result with its mirror image, so this code has to deal with just one side.
stQZRegion* HalfBowTieEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    const int h = bottom - top;
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    stQZRegion* cut = nullptr;
    if (completeness < 500) {
        // Up to 500 the cut is the left part with an arrow tip on its right, and the whole outline
        // slides left. In 200 x 100 at 250, v = 50 and the tip is at 150; at 0 they are 100 and
        // 200.
        const int v = TransitionTrunc(cx - w * completeness / 1000.0);
        const int tip = v + w / 2;
        SetTransitionLines(lines, {{v, top, tip, cy}, {tip, cy, v, bottom}});
        cut = TransitionPolygon({{left, top}, {v, top}, {tip, cy}, {v, bottom}, {left, bottom}});
    } else {
        // From 500 on the cut is a triangle standing on the left edge that shrinks to a point at
        // mid-height. At 500 it joins the two left corners to the centre, which is where the first
        // branch ends up, so there is no jump; in 200 x 100 at 750 it is (0, 25), (50, 50), (0,
        // 75).
        const int k = completeness - 500;
        const int u1 = TransitionTrunc((w / 2) * k / 500.0);
        const int u2 = TransitionTrunc((h / 2) * k / 500.0);
        SetTransitionLines(lines, {{left, top + u2, cx - u1, cy}, {cx - u1, cy, left, bottom - u2}});
        cut = TransitionPolygon({{left, top + u2}, {cx - u1, cy}, {left, bottom - u2}});
    }
    return CombineTransitionRegions(TransitionRect(left, top, right, bottom), cut, kTransitionSubtract);
}

}  // namespace

// A triangle with its base on the top edge grows downwards. Half its base is w * f and its depth 2
// * h * f, so at 1000 its sides pass through the two bottom corners. In 200 x 100 at 250 it is
// (150, 0), (50, 0), (100, 50).
stQZRegion* FilledVEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                            IUnknown* /*context*/, tranLines* lines)
{
    const double f = completeness / 1000.0;
    // The middle is divided as an integer and then stored as a double, so it is whole and the
    // later cast to int gives the same value.
    const double cx = (left + right) / 2;
    const int w = right - left;
    const int h = bottom - top;
    const int xa = TransitionTrunc(cx - w * f);
    const int xb = TransitionTrunc(cx + w * f);
    const int y = TransitionTrunc(top + 2 * h * f);
    const int icx = static_cast<int>(cx);
    SetTransitionLines(lines, {{xb, top, icx, y}, {xa, top, icx, y}});
    // Not clipped: from a half-base wider than half the width on, the triangle reaches outside the
    // rectangle.
    return TransitionPolygon({{xb, top}, {xa, top}, {icx, y}});
}

// The vee on its side: the base grows along the right edge and the apex moves left by up to twice
// the width. In 200 x 100 at 250, y runs from 25 to 75 and the apex is at x = 100.
stQZRegion* FilledVRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    const double f = completeness / 1000.0;
    const double cy = (top + bottom) / 2;
    const int w = right - left;
    const int h = bottom - top;
    const int ya = TransitionTrunc(cy - h * f);
    const int yb = TransitionTrunc(cy + h * f);
    const int x = TransitionTrunc(right - 2 * w * f);
    const int icy = static_cast<int>(cy);
    SetTransitionLines(lines, {{right, yb, x, icy}, {right, ya, x, icy}});
    return TransitionPolygon({{right, yb}, {right, ya}, {x, icy}});
}

stQZRegion* FilledVBottomEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                  IUnknown* context, tranLines* lines)
{
    stQZRegion* region = FilledVEdgeWipe(left, top, right, bottom, completeness, context, lines);
    // The region and its borders are separate data, so both are flipped; the borders must already
    // have been filled by the call above.
    MirrorTransitionLinesY(lines, top, bottom);
    return MirrorHorizontal(region, top, bottom);
}

stQZRegion* FilledVLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* context, tranLines* lines)
{
    stQZRegion* region = FilledVRightEdgeWipe(left, top, right, bottom, completeness, context, lines);
    MirrorTransitionLinesX(lines, left, right);
    // MirrorVertical takes the middle column, while MirrorHorizontal in the bottom variants takes
    // both edges.
    return MirrorVertical(region, (left + right) / 2);
}

// The band opens from the vee at 500 in both directions: empty at 0, between the vees at 750 and
// 250 at 500, and the full vee at 1000.
stQZRegion* HollowVEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                            IUnknown* /*context*/, tranLines* lines)
{
    return ShapeBand(&FilledVEdgeWipe, left, top, right, bottom, 500 + completeness / 2, 500 - completeness / 2, lines);
}

stQZRegion* HollowVRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    return ShapeBand(&FilledVRightEdgeWipe, left, top, right, bottom, 500 + completeness / 2, 500 - completeness / 2,
                     lines);
}

stQZRegion* HollowVBottomEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                  IUnknown* context, tranLines* lines)
{
    stQZRegion* region = HollowVEdgeWipe(left, top, right, bottom, completeness, context, lines);
    MirrorTransitionLinesY(lines, top, bottom);
    return MirrorHorizontal(region, top, bottom);
}

stQZRegion* HollowVLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* context, tranLines* lines)
{
    stQZRegion* region = HollowVRightEdgeWipe(left, top, right, bottom, completeness, context, lines);
    MirrorTransitionLinesX(lines, left, right);
    return MirrorVertical(region, (left + right) / 2);
}

// A toothed edge moves to the right, with everything from left - z up to it filled. At 0 the tips
// touch left, and at 1000 the notches are just past right, so the rectangle starts empty and ends
// full.
stQZRegion* VerticalZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    const int h = bottom - top;
    // A tenth of the height, rounded: 100 gives 10.6, cut to 10. It is both the height and the
    // depth of a tooth.
    const int z = TransitionTrunc(static_cast<double>(static_cast<float>(h + 1)) / 10.0 + 0.5);
    // Keeps the divisions below defined for a rectangle of no width.
    const int wd = w == 0 ? 1 : w;
    // Stretches the completeness so that the tips cover w + z + 1 pixels instead of w. For w = 200
    // and z = 10, 1000 becomes 1055 and x = left + 211.
    const float d = static_cast<float>(completeness) * static_cast<float>(w + z + 1) / static_cast<float>(wd);
    const int hStep = TransitionTrunc(static_cast<double>(d) + 0.5);
    const int x = left + (hStep * wd) / 1000;
    QZxPoint vertices[13];
    vertices[0] = {left - z, top};
    vertices[1] = {x - z, top};
    // Even i is a tip at x, odd i a notch at x - z, each one tooth height lower; vertices 0 and 12
    // close the shape behind the edge.
    for (int i = 0; i < 10; ++i)
        vertices[2 + i] = {(i % 2) ? x - z : x, top + (i + 1) * z};
    vertices[12] = {left - z, bottom};
    LineSegment teeth[10];
    // Joins vertices 1 to 11, the toothed edge itself; the closing sides are not borders.
    for (int i = 0; i < 10; ++i)
        teeth[i] = {vertices[1 + i].x, vertices[1 + i].y, vertices[2 + i].x, vertices[2 + i].y};
    SetTransitionLines(lines, teeth, 10);
    return TransitionPolygon(vertices, 13);
}

stQZRegion* HorizontalZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* /*context*/, tranLines* lines)
{
    const int h = bottom - top;
    const double width = static_cast<double>(static_cast<float>(right) - static_cast<float>(left));
    // Here the tooth size comes from the width: 200 gives 20.5, cut to 20.
    const int z = TransitionTrunc(width / 10.0 + 0.5);
    const int hd = h == 0 ? 1 : h;
    // The same stretch as in the vertical form: for h = 100 and z = 20, 1000 becomes 1210 and y =
    // top + 121, so the notches at 101 are past the bottom.
    const int q = ((h + z + 1) * completeness) / hd;
    const int y = top + TransitionTrunc(static_cast<double>(static_cast<float>(q) * static_cast<float>(hd)) / 1000.0 + 0.5);
    QZxPoint vertices[13];
    vertices[0] = {left, top - z};
    vertices[1] = {left, y - z};
    for (int i = 0; i < 10; ++i)
        vertices[2 + i] = {left + (i + 1) * z, (i % 2) ? y - z : y};
    vertices[12] = {right, top - z};
    LineSegment teeth[10];
    for (int i = 0; i < 10; ++i)
        teeth[i] = {vertices[1 + i].x, vertices[1 + i].y, vertices[2 + i].x, vertices[2 + i].y};
    SetTransitionLines(lines, teeth, 10);
    return TransitionPolygon(vertices, 13);
}

stQZRegion* VerticalBarnZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                       IUnknown* /*context*/, tranLines* lines)
{
    // The first value is truncated after the subtraction, so odd values open at once: 333 gives
    // 333 and 666, and 1 gives 499 and 500. The smaller shape comes first, and so do its borders.
    return ShapeBand(&VerticalZigZagEdgeWipe, left, top, right, bottom, TransitionTrunc(completeness * -0.5 + 500.0),
                     500 + completeness / 2, lines);
}

stQZRegion* HorizontalBarnZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                         IUnknown* /*context*/, tranLines* lines)
{
    return ShapeBand(&HorizontalZigZagEdgeWipe, left, top, right, bottom, TransitionTrunc(completeness * -0.5 + 500.0),
                     500 + completeness / 2, lines);
}

stQZRegion* VerticalBowTieEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* context, tranLines* lines)
{
    // The half is built twice, once kept and once mirrored. The borders are taken from one of the
    // two calls, still unmirrored.
    stQZRegion* a = HalfBowTieEdgeWipe(left, top, right, bottom, completeness, context, nullptr);
    stQZRegion* b = MirrorVertical(HalfBowTieEdgeWipe(left, top, right, bottom, completeness, context, lines),
                                   (left + right) / 2);
    // Has to follow the call that fills lines, as that call replaces the list. It adds the
    // right-hand pair to the left-hand one, making four.
    AppendMirroredLinesX(lines, left, right);
    return CombineTransitionRegions(a, b, kTransitionIntersect);
}

stQZRegion* HorizontalBowTieEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* context, tranLines* lines)
{
    // The horizontal tie is what the vertical one leaves free at the opposite completeness: 250
    // here is the vertical tie at 750, turned inside out by InvertRGN below.
    stQZRegion* tie = VerticalBowTieEdgeWipe(left, top, right, bottom, 1000 - completeness, context, lines);
    if (lines && lines->count == 4) {
        // The tie is symmetric about mid-height, so the flipped borders still fit the region;
        // their order and direction change.
        MirrorTransitionLinesY(lines, top, bottom);
        const int mx = (left + right) / 2;
        // When this wipe is past 500, the sides of each cut run beyond the centre into the other
        // cut. At 750 in 200 x 100 a left side reaches x = 150, so the left pair is clipped at the
        // middle and the right pair likewise.
        lines->segments[0].Clip(left, top, mx, bottom);
        lines->segments[1].Clip(left, top, mx, bottom);
        lines->segments[2].Clip(mx, top, right, bottom);
        lines->segments[3].Clip(mx, top, right, bottom);
    }
    return InvertRGN(tie, left, top, right, bottom);
}
