// The edge wipes of bars, boxes, corners, barn doors and diagonals: straight edges that move
// across the rectangle; the region is the area they have passed.
#include <algorithm>

#include "framework/site/transitions/iris_shape_builders.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

// The middle values of a rectangle, in double precision.
struct EdgeMids {
    // The sum is formed in int32_t and halved as a double, so an odd extent keeps its half: left 0
    // and right 201 give mx = 100.5. The wipes below truncate after adding their offset to this
    // value, not before.
    EdgeMids(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : mx((left + right) * 0.5), my((top + bottom) * 0.5), hw((right - left) * 0.5), hh((bottom - top) * 0.5)
    {
    }
    // mx and my are the centre, hw and hh half the width and height, so mx - hw is the left edge
    // and mx + hw the right one.
    double mx;
    double my;
    double hw;
    double hh;
};

// A box grown from the corner (ox, oy) towards (sx, sy) by the completeness in integer steps.
stQZRegion* CornerBox(int32_t ox, int32_t oy, int sx, int sy, int32_t w, int32_t h, int32_t completeness,
                      tranLines* lines)
{
    // Multiplying before dividing keeps the small steps: 200 * 333 / 1000 is 66, while 333 / 1000
    // on its own would be 0. The remainder is dropped before sx and sy are applied, so the four
    // corners advance by equal steps; from right = 200 the edge stands at 200 - 66 = 134.
    const int dx = (w * completeness) / 1000;
    const int dy = (h * completeness) / 1000;
    const int ex = ox + sx * dx;
    const int ey = oy + sy * dy;
    // The borders are the two moving edges; the two sides that lie on the rectangle's own edges
    // are left out.
    SetTransitionLines(lines, {{ox, ey, ex, ey}, {ex, ey, ex, oy}});
    return TransitionPolygon({{ox, oy}, {ox, ey}, {ex, ey}, {ex, oy}});
}

using QuadrantWipe = stQZRegion* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, IUnknown*, tranLines*);

// The four quadrants, each with its own generator, united; borders in quadrant order.
stQZRegion* FourQuadrants(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                          const QuadrantWipe (&wipes)[4], tranLines* lines)
{
    // The quadrants share qx and qy, so they meet without a gap. With an odd size the right or
    // lower one takes the extra pixel: a width of 201 splits into 100 and 101.
    const int qx = left + (right - left) / 2;
    const int qy = top + (bottom - top) / 2;
    // Clockwise from the top left. A caller's wipes array has to follow the same order, because
    // wipes[i] is run on boxes[i].
    const int boxes[4][4] = {{left, top, qx, qy}, {qx, top, right, qy}, {qx, qy, right, bottom}, {left, qy, qx, bottom}};
    stQZRegion* region = nullptr;
    // Cleared once before the loop, since the loop appends; clearing inside it would leave just
    // the last quadrant's borders.
    if (lines)
        lines->Destroy();
    for (int i = 0; i < 4; ++i) {
        // Each quadrant gets a fresh list because the generators replace the contents of the list
        // they are given. Handing them lines directly would lose the borders of the quadrants
        // before.
        tranLines part;
        stQZRegion* quarter =
            wipes[i](boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], completeness, nullptr, lines ? &part : nullptr);
        ConcatTransitionLines(lines, part);
        // The first quarter becomes the region as it is, so no empty starting region is needed for
        // the union.
        region = region ? CombineTransitionRegions(region, quarter, kTransitionUnion) : quarter;
    }
    return region;
}

// Grows a box out of the centre with the rectangle's proportions. It has the signature of
// QuadrantWipe so that FourBoxEdgeWipe can run it on each quadrant.
stQZRegion* BoxEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                        IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    // hw is a double, so the whole expression is computed in floating point and truncated once.
    // For a 100 x 50 box at 500 the sides are x = 25 and 75, and y1 is 25 - 12.5 = 12.5, cut to
    // 12.
    const int x1 = TransitionTrunc(m.mx - m.hw * completeness / 1000);
    const int x2 = TransitionTrunc(m.mx + m.hw * completeness / 1000);
    const int y1 = TransitionTrunc(m.my - m.hh * completeness / 1000);
    const int y2 = TransitionTrunc(m.my + m.hh * completeness / 1000);
    // The four sides run head to tail from the top-left corner: top, right, bottom, left.
    SetTransitionLines(lines, {{x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}});
    return TransitionRect(x1, y1, x2, y2);
}

}  // namespace

// A single upright edge travels from left to right. At 0 it stands on left and the region has no
// width; at 1000 it stands on right and the region is the whole rectangle. For a width of 200, 250
// gives x = 50.
stQZRegion* EdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                     IUnknown* /*context*/, tranLines* lines)
{
    const int x = TransitionTrunc(left + (right - left) * (completeness / 1000.0));
    SetTransitionLines(lines, {{x, top, x, bottom}});
    return TransitionRect(left, top, x, bottom);
}

// The same bar turned by a quarter: a level edge moves from top to bottom and the region lies
// above it.
stQZRegion* SlideVerticalEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                  IUnknown* /*context*/, tranLines* lines)
{
    const int y = TransitionTrunc(top + (bottom - top) * (completeness / 1000.0));
    SetTransitionLines(lines, {{left, y, right, y}});
    return TransitionRect(left, top, right, y);
}

// The four corner wipes differ just in the starting corner and the signs of growth; CornerBox does
// the arithmetic and the borders.
stQZRegion* TopLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                            IUnknown* /*context*/, tranLines* lines)
{
    return CornerBox(left, top, 1, 1, right - left, bottom - top, completeness, lines);
}

stQZRegion* TopRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                             IUnknown* /*context*/, tranLines* lines)
{
    return CornerBox(right, top, -1, 1, right - left, bottom - top, completeness, lines);
}

// Starts at (right, bottom) with both signs negative, so the box grows up and to the left: in 200
// x 100 at 500 it covers (100, 50) to (200, 100).
stQZRegion* BottomRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* /*context*/, tranLines* lines)
{
    return CornerBox(right, bottom, -1, -1, right - left, bottom - top, completeness, lines);
}

stQZRegion* BottomLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    return CornerBox(left, bottom, 1, -1, right - left, bottom - top, completeness, lines);
}

// A box hangs from the middle of the top edge, widening both ways by half the width while it drops
// by the full height, so all its moving edges arrive together at 1000. For (100, 100, 300, 300) at
// 500: x from 150 to 250, y from 100 to 200.
stQZRegion* TopCenterEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    const double f = completeness / 1000.0;
    const int x1 = TransitionTrunc(m.mx - m.hw * f);
    const int x2 = TransitionTrunc(m.mx + m.hw * f);
    const int y = TransitionTrunc(top + (bottom - top) * f);
    // Three borders are enough, drawn down, across and back up; the fourth side lies on the top
    // edge. The three other side-centred wipes leave out their fixed side in the same way.
    SetTransitionLines(lines, {{x1, top, x1, y}, {x1, y, x2, y}, {x2, y, x2, top}});
    return TransitionRect(x1, top, x2, y);
}

stQZRegion* CenterRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    const double f = completeness / 1000.0;
    const int y1 = TransitionTrunc(m.my - m.hh * f);
    const int y2 = TransitionTrunc(m.my + m.hh * f);
    // Measured from left with 1 - f, so x starts on right at 0 and reaches left at 1000. In a
    // width of 200 at 250 it is 150.
    const int x = TransitionTrunc(left + (right - left) * (1 - f));
    SetTransitionLines(lines, {{right, y1, x, y1}, {x, y1, x, y2}, {x, y2, right, y2}});
    return TransitionRect(x, y1, right, y2);
}

stQZRegion* BottomCenterEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    const double f = completeness / 1000.0;
    const int x1 = TransitionTrunc(m.mx - m.hw * f);
    const int x2 = TransitionTrunc(m.mx + m.hw * f);
    // The moving edge is measured back from bottom, so it starts there and rises to top at 1000.
    const int y = TransitionTrunc(bottom - (bottom - top) * f);
    SetTransitionLines(lines, {{x1, bottom, x1, y}, {x1, y, x2, y}, {x2, y, x2, bottom}});
    return TransitionRect(x1, y, x2, bottom);
}

stQZRegion* LeftCenterEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    const double f = completeness / 1000.0;
    const int y1 = TransitionTrunc(m.my - m.hh * f);
    const int y2 = TransitionTrunc(m.my + m.hh * f);
    const int x = TransitionTrunc(left + (right - left) * f);
    SetTransitionLines(lines, {{left, y1, x, y1}, {x, y1, x, y2}, {x, y2, left, y2}});
    return TransitionRect(left, y1, x, y2);
}

// Two full-height edges part from the vertical centre line, each travelling half the width: in 200
// x 100 at 500 they stand at x = 50 and 150.
stQZRegion* BarnVerticalEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    const double f = completeness / 1000.0;
    const int x1 = TransitionTrunc(m.mx - m.hw * f);
    const int x2 = TransitionTrunc(m.mx + m.hw * f);
    SetTransitionLines(lines, {{x1, top, x1, bottom}, {x2, top, x2, bottom}});
    return TransitionRect(x1, top, x2, bottom);
}

// The doors open up and down from the horizontal centre line, with y1 and y2 each travelling half
// the height.
stQZRegion* BarnHorizontalEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* /*context*/, tranLines* lines)
{
    const EdgeMids m(left, top, right, bottom);
    const double f = completeness / 1000.0;
    const int y1 = TransitionTrunc(m.my - m.hh * f);
    const int y2 = TransitionTrunc(m.my + m.hh * f);
    SetTransitionLines(lines, {{left, y1, right, y1}, {left, y2, right, y2}});
    return TransitionRect(left, y1, right, y2);
}

stQZRegion* FourCornerEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    // Each quadrant starts at its outer corner, so the boxes grow inwards from the rectangle's
    // four corners and meet at the middle lines at 1000.
    static const QuadrantWipe wipes[4] = {&TopLeftEdgeWipe, &TopRightEdgeWipe, &BottomRightEdgeWipe,
                                          &BottomLeftEdgeWipe};
    return FourQuadrants(left, top, right, bottom, completeness, wipes, lines);
}

stQZRegion* FourBoxEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                            IUnknown* /*context*/, tranLines* lines)
{
    static const QuadrantWipe wipes[4] = {&BoxEdgeWipe, &BoxEdgeWipe, &BoxEdgeWipe, &BoxEdgeWipe};
    return FourQuadrants(left, top, right, bottom, completeness, wipes, lines);
}

stQZRegion* DiagonalLeftDownEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* /*context*/, tranLines* lines)
{
    // Dividing by 500 makes the legs twice the completed share of each side. At 500 the slanted
    // edge joins the top-right and bottom-left corners; at 1000 the legs are 2w and 2h, and the
    // edge passes through the far corner, so the rectangle is filled.
    const int a = ((right - left) * completeness) / 500;
    const int b = ((bottom - top) * completeness) / 500;
    // The border is not clipped like the region: in 200 x 100 at 1000 it still runs from (400, 0)
    // to (0, 200).
    SetTransitionLines(lines, {{left + a, top, left, top + b}});
    stQZRegion* triangle = TransitionPolygon({{left, top}, {left + a, top}, {left, top + b}});
    // Past 500 the triangle sticks out of the rectangle, and the intersection cuts that part away.
    return CombineTransitionRegions(triangle, TransitionRect(left, top, right, bottom), kTransitionIntersect);
}

stQZRegion* DiagonalRightDownEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                      IUnknown* /*context*/, tranLines* lines)
{
    const int a = ((right - left) * completeness) / 500;
    const int b = ((bottom - top) * completeness) / 500;
    SetTransitionLines(lines, {{right - a, top, right, top + b}});
    stQZRegion* triangle = TransitionPolygon({{right, top}, {right - a, top}, {right, top + b}});
    return CombineTransitionRegions(triangle, TransitionRect(left, top, right, bottom), kTransitionIntersect);
}

// Widens a band around the diagonal from the top-right to the bottom-left corner. At 0 all six
// vertices fall on the ends of that diagonal and enclose nothing; at 1000 they reach the other two
// corners. In 200 x 100 at 500 the borders are (100, 0) to (0, 50) and (200, 50) to (100, 100).
stQZRegion* DiagonaLeftOutEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* /*context*/, tranLines* lines)
{
    const double f = completeness / 1000.0;
    const int w = right - left;
    const int h = bottom - top;
    const int m = TransitionTrunc(left + w * f);
    const int t2 = TransitionTrunc(top + h * f);
    const int wy = TransitionTrunc(bottom - h * f);
    const int x0 = TransitionTrunc(right - w * f);
    SetTransitionLines(lines, {{x0, top, left, wy}, {right, t2, m, bottom}});
    return TransitionPolygon({{x0, top}, {right, top}, {right, t2}, {m, bottom}, {left, bottom}, {left, wy}});
}

stQZRegion* DiagonaRightOutEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                    IUnknown* context, tranLines* lines)
{
    // The borders have to be filled by this call before they can be mirrored. Region and borders
    // are mirrored separately, so a change to one needs the matching change to the other.
    stQZRegion* region = DiagonaLeftOutEdgeWipe(left, top, right, bottom, completeness, context, lines);
    MirrorTransitionLinesX(lines, left, right);
    return MirrorVertical(region, (left + right) / 2);
}

// Starts as the two diagonals and thickens them until the four notches between the arms close at
// the middles of the sides. The tips of the notches start at the centre and move outwards, while
// their mouths narrow from the corners.
stQZRegion* DiagonaCrossEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* /*context*/, tranLines* lines)
{
    // At 1000 dx and dy reach half the width and height. In 200 x 100 at 500 they are 50 and 25,
    // so the top notch runs (50, 0), (100, 25), (150, 0).
    const int dx = TransitionTrunc(((right - left) / 2000.0) * completeness);
    const int dy = TransitionTrunc(((bottom - top) / 2000.0) * completeness);
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    AppendTransitionLines(lines, {{left + dx, top, cx, cy - dy},
                                  {right - dx, top, cx, cy - dy},
                                  {right, top + dy, cx + dx, cy},
                                  {right, bottom - dy, cx + dx, cy},
                                  {right - dx, bottom, cx, cy + dy},
                                  {left + dx, bottom, cx, cy + dy},
                                  {left, bottom - dy, cx - dx, cy},
                                  {left, top + dy, cx - dx, cy}});
    // One closed outline, clockwise, going round notch and corner in turn; the order of the
    // vertices is what keeps it from crossing itself.
    return TransitionPolygon({{left + dx, top},
                              {cx, cy - dy},
                              {right - dx, top},
                              {right, top},
                              {right, top + dy},
                              {cx + dx, cy},
                              {right, bottom - dy},
                              {right, bottom},
                              {right - dx, bottom},
                              {cx, cy + dy},
                              {left + dx, bottom},
                              {left, bottom},
                              {left, bottom - dy},
                              {cx - dx, cy},
                              {left, top + dy},
                              {left, top}});
}

stQZRegion* DiagonalBoxEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    const int h = bottom - top;
    // The outer and inner sizes move apart from 500 in equal steps, so they are equal at 0, where
    // the exclusive-or is empty. Completeness 500 gives 750 and 250.
    const int k1 = 500 + completeness / 2;
    const int k2 = 500 - completeness / 2;
    const int longest = std::max(w, h);
    const int qx = left + w / 2;
    const int qy = top + h / 2;
    // s scales with the longer side, so the diamond's box is square even in an oblong rectangle:
    // with a longest side of 200, k = 750 gives s = 75.
    auto diamond = [&](int k, tranLines* into) {
        const int s = TransitionTrunc(k * (longest / 2000.0));
        return CreateConvexPoly(4, 0, qx - s, qy - s, qx + s, qy + s, k, 100, 360, 0, into);
    };
    // Needed even though diamond fills the list, because at the end the outer shape is a plain
    // rectangle and no diamond call touches lines.
    if (lines)
        lines->Destroy();
    // At full completeness the rectangle stands in for the outer diamond, so its corners are
    // covered too. That case adds no outer borders, leaving those of the inner diamond.
    stQZRegion* a = k1 >= 1000 ? TransitionRect(left, top, right, bottom) : diamond(k1, lines);
    tranLines second;
    stQZRegion* b = diamond(k2, lines ? &second : nullptr);
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, kTransitionXor);
}
