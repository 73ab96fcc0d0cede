// The iris and shape wipes: a shape grows from the rectangle's centre until it covers it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/site/transitions/iris_shape_builders.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

// The members that are full at 1000 give the whole rectangle there and no borders.
bool FullAtEnd(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, tranLines* lines,
               stQZRegion** region)
{
    // Values above 1000 count as finished too. On a false result *region is left untouched, so a
    // caller may use it only after true.
    if (completeness < 1000)
        return false;
    // A list reused from an earlier call may still hold segments; without this the finished
    // picture would keep the old borders.
    if (lines)
        lines->Destroy();
    *region = TransitionRect(left, top, right, bottom);
    return true;
}

// A convex polygon in the square box whose half side grows with the completeness.
stQZRegion* SquareBoxConvex(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, int sides,
                            int start, int scale, tranLines* lines)
{
    stQZRegion* whole = nullptr;
    if (FullAtEnd(left, top, right, bottom, completeness, lines, &whole))
        return whole;
    const int w = right - left;
    const int h = bottom - top;
    const int qx = left + w / 2;
    const int qy = top + h / 2;
    // The completeness enters twice, here in the box and again in CreateConvexPoly's radii, so the
    // size grows with its square. For a diamond in 200 by 200 at 500, s is 50, the box is 100 wide
    // and the radius 100 * 0.5 = 50, a quarter of the 200 that the formula tends to at the end.
    const int s = TransitionTrunc(completeness * (std::max(w, h) / 2000.0));
    return CreateConvexPoly(sides, start, qx - s, qy - s, qx + s, qy + s, completeness, scale, 360, 0, lines);
}

// A star in a square box whose half side is k percent of the shorter side at the end. As in
// SquareBoxConvex, the completeness counts twice, once for the box and once for the radii.
stQZRegion* StarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, int points,
                     int k, int start, tranLines* lines)
{
    stQZRegion* whole = nullptr;
    if (FullAtEnd(left, top, right, bottom, completeness, lines, &whole))
        return whole;
    const int w = right - left;
    const int h = bottom - top;
    const int qx = left + w / 2;
    const int qy = top + h / 2;
    const int s = TransitionTrunc((std::min(w, h) * k / 100) * completeness / 1000.0);
    // Scale 50 turns the box's full extent into its half side, so the inner radius is s *
    // completeness / 1000 and the tips lie at twice that.
    return CreateConcavePoly(points, start, qx - s, qy - s, qx + s, qy + s, completeness, 50, lines);
}

// The vertices from index 29 down to 1 reflected about the vertical line x = axis.
void AppendMirroredOutline(std::vector<QZxPoint>& vertices, int axis)
{
    // The list must already hold at least 30 vertices, with vertex 0 on the axis. Vertex 0 is
    // skipped because its mirror image would repeat it, and walking backwards from 29 lets the
    // right half join on where the left half ended, so the ring does not cross itself there.
    for (int j = 0; j < 29; ++j) {
        const QZxPoint& v = vertices[29 - j];
        vertices.push_back({2 * axis - v.x, v.y});
    }
}

stQZRegion* ClosedOutline(const std::vector<QZxPoint>& vertices, tranLines* lines)
{
    const int n = static_cast<int>(vertices.size());
    return TransitionOutlinePolygon(vertices.data(), n, n, lines);
}

}  // namespace

stQZRegion* RectangleIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                          IUnknown* /*context*/, tranLines* lines)
{
    // Starting at 45 degrees puts the four vertices at the corners. Each lies 0.75 * sin 45, about
    // 0.53 of the extent, from the centre, just over the half that is needed, so the rectangle is
    // covered at 1000 without FullAtEnd. The box is fixed, so growth is linear here.
    return CreateConvexPoly(4, 45, left, top, right, bottom, completeness, 75, 360, 0, lines);
}

stQZRegion* DiamondIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                        IUnknown* /*context*/, tranLines* lines)
{
    return SquareBoxConvex(left, top, right, bottom, completeness, 4, 0, 100, lines);
}

// The wipes made from this macro differ in three numbers: sides, the direction of the first
// vertex, and the radius as a percentage of the box's side.
#define SQUARE_BOX_IRIS(name, sides, start, scale)                                                            \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,          \
                     IUnknown* /*context*/, tranLines* lines)                                                 \
    {                                                                                                         \
        return SquareBoxConvex(left, top, right, bottom, completeness, sides, start, scale, lines);           \
    }

// A triangle's flat sides are half as far from its centre as its vertices, hence the large 140. A
// start of 30 gives the hexagon vertices at left and right, 60 gives it vertices at top and
// bottom. Some scales, such as the circle's 60, stop short of a square's corners, and FullAtEnd
// supplies the rest at 1000.
SQUARE_BOX_IRIS(TriangleIris, 3, 0, 140)
SQUARE_BOX_IRIS(TriangleRightIris, 3, 90, 140)
SQUARE_BOX_IRIS(TriangleUpsideDownIris, 3, 180, 140)
SQUARE_BOX_IRIS(TriangleLeftIris, 3, 270, 140)
SQUARE_BOX_IRIS(PentagonIris, 5, 0, 66)
SQUARE_BOX_IRIS(PentagonUpsideDownLeftIris, 5, 180, 66)
SQUARE_BOX_IRIS(HexagonSideIris, 6, 30, 85)
SQUARE_BOX_IRIS(HexagonIris, 6, 60, 85)
SQUARE_BOX_IRIS(CircleIris, 50, 0, 60)

#undef SQUARE_BOX_IRIS

stQZRegion* OvalIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                     IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    // The box is twice as wide as the rectangle, so the radii end at 1.2 times its width and 0.6
    // times its height. A corner then satisfies (0.5 / 1.2)^2 + (0.5 / 0.6)^2, about 0.87, which
    // is below 1 and so inside the oval.
    return CreateConvexPoly(50, 0, left - w / 2, top, right + w / 2, bottom, completeness, 60, 360, 0, lines);
}

stQZRegion* OvalSideIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                         IUnknown* /*context*/, tranLines* lines)
{
    const int h = bottom - top;
    // OvalIris with the axes exchanged: here the height is doubled and the oval stands upright.
    return CreateConvexPoly(50, 0, left, top - h / 2, right, bottom + h / 2, completeness, 60, 360, 0, lines);
}

stQZRegion* FourPointStarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* /*context*/, tranLines* lines)
{
    return StarIris(left, top, right, bottom, completeness, 4, 120, 45, lines);
}

stQZRegion* FivePointStarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* /*context*/, tranLines* lines)
{
    // The start of 36 equals the step of 360 / 10, so the tenth vertex, an outer one, falls on 360
    // degrees and a tip points straight up. The four and six point stars choose 45 and 30 by the
    // same rule.
    return StarIris(left, top, right, bottom, completeness, 5, 150, 36, lines);
}

stQZRegion* SixPointStarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                             IUnknown* /*context*/, tranLines* lines)
{
    return StarIris(left, top, right, bottom, completeness, 6, 150, 30, lines);
}

// At scale 200 the radii end at twice the rectangle's extents. The notch is then two thirds of an
// extent behind the centre, beyond the edge at one half, and the slanted sides pass just outside
// the corners, so no FullAtEnd is needed.
#define ARROW_HEAD_IRIS(name, rotation)                                                                       \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,          \
                     IUnknown* /*context*/, tranLines* lines)                                                 \
    {                                                                                                         \
        return CreateArrowHeadPoly(rotation, left, top, right, bottom, completeness, 200, lines);             \
    }

ARROW_HEAD_IRIS(ArrowHeadIris, 0)
ARROW_HEAD_IRIS(ArrowHeadRightIris, 90)
ARROW_HEAD_IRIS(ArrowHeadUpsideDownIris, 180)
ARROW_HEAD_IRIS(ArrowHeadLeftIris, 270)

#undef ARROW_HEAD_IRIS

stQZRegion* CatEyeIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                       IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    const int hgt = bottom - top;
    const int hw = w / 2;
    // The eye is the overlap of two circles centred on the middles of the top and bottom edges. h
    // is the distance from such a centre to an opposite corner, the radius at which both circles
    // reach the whole rectangle.
    const int h = TransitionTrunc(std::sqrt(static_cast<double>(hgt * hgt + hw * hw)));
    // l0 is the share of h, in thousandths, at which the circles would just meet at half height; k
    // then maps 0..1000 onto l0..1000. For 200 by 100, h is 141, l0 is 354 and the first radius
    // 49.9. Rounding down keeps it under 50, so the eye starts empty.
    const int l0 = TransitionTrunc((hgt / 2) / (h / 1000.0));
    const int k = TransitionTrunc(completeness * ((1000 - l0) / 1000.0) + l0);
    // A builder leaves its own outline in the list it is given, so two calls on one list would
    // lose the first circle. The second list holds the top circle until it is joined on after the
    // bottom one. Both outlines are complete circles, not cut to the eye.
    tranLines second;
    tranLines* secondList = lines ? &second : nullptr;
    stQZRegion* a = CreateConvexPoly(51, 0, left + hw - h, top - h, left + hw + h, top + h, k, 50, 360, 0, secondList);
    stQZRegion* b =
        CreateConvexPoly(51, 0, left + hw - h, bottom - h, left + hw + h, bottom + h, k, 50, 360, 0, lines);
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, kTransitionIntersect);
}

stQZRegion* CatEyeSideIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                           IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    const int hgt = bottom - top;
    const int hh = hgt / 2;
    // CatEyeIris turned by a quarter: the centres are the middles of the left and right edges, and
    // the first radius is just under half the width.
    const int h = TransitionTrunc(std::sqrt(static_cast<double>(w * w + hh * hh)));
    const int l0 = TransitionTrunc((w / 2) / (h / 1000.0));
    const int k = TransitionTrunc(completeness * ((1000 - l0) / 1000.0) + l0);
    tranLines second;
    tranLines* secondList = lines ? &second : nullptr;
    // Here the first circle, the left one, writes straight to the caller's list, so its segments
    // come before the right one's.
    stQZRegion* a = CreateConvexPoly(51, 0, left - h, top + hh - h, left + h, top + hh + h, k, 50, 360, 0, lines);
    stQZRegion* b =
        CreateConvexPoly(51, 0, right - h, top + hh - h, right + h, top + hh + h, k, 50, 360, 0, secondList);
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, kTransitionIntersect);
}

stQZRegion* RoundRectHorizontal(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                IUnknown* /*context*/, tranLines* lines)
{
    stQZRegion* whole = nullptr;
    if (FullAtEnd(left, top, right, bottom, completeness, lines, &whole))
        return whole;
    const int w = right - left;
    const int h = bottom - top;
    // The grown shape is 3f wide and 2f high, since the radius f / 2 is added on each side of the
    // 2f by f core. The last term applies when the rectangle is more than twice as wide as high.
    // For 200 by 100 at 500 it is 0, and f = (6 + 50) * 0.5 = 28.
    const int f = TransitionTrunc((h / 16 + h / 2 + (2 * h < w ? (w - h) / 2 : 0)) * (completeness / 1000.0));
    return RoundRectCalc(left + w / 2, top + h / 2, 2 * f, f, f / 2, lines);
}

stQZRegion* RoundRectVeritical(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                               IUnknown* /*context*/, tranLines* lines)
{
    stQZRegion* whole = nullptr;
    if (FullAtEnd(left, top, right, bottom, completeness, lines, &whole))
        return whole;
    const int w = right - left;
    const int h = bottom - top;
    // The upright counterpart, 2f wide and 3f high, without the extra sixteenth. For 100 by 300 at
    // 500, f = (50 + 100) * 0.5 = 75.
    const int f = TransitionTrunc((w / 2 + (2 * w < h ? (h - w) / 2 : 0)) * (completeness / 1000.0));
    return RoundRectCalc(left + w / 2, top + h / 2, f, 2 * f, f / 2, lines);
}

stQZRegion* HeartIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                      IUnknown* /*context*/, tranLines* lines)
{
    stQZRegion* whole = nullptr;
    if (FullAtEnd(left, top, right, bottom, completeness, lines, &whole))
        return whole;
    const int w = right - left;
    const int h = bottom - top;
    // g is the radius of each lobe and reaches half the height at 750. The lobe centres lie 0.6g
    // above the middle. With a height of 200 at 600, g is 80 and o is 52.
    const int g = TransitionTrunc(((h / 2) / 750.0) * completeness);
    const int ax = left + w / 2;
    const int o = TransitionTrunc((top + h / 2 - g) + 2 * g / 5.0);
    std::vector<QZxPoint> vertices;
    vertices.reserve(60);
    double theta = 0;
    // The left lobe's centre is g left of the axis, so angle 0 falls on the axis, as
    // AppendMirroredOutline needs. Steps of 7.5 degrees go over the top and down to 217.5.
    for (int i = 0; i < 30; ++i) {
        vertices.push_back({ax - g + TransitionTrunc(std::cos(theta) * g), o - TransitionTrunc(std::sin(theta) * g)});
        theta += 0.1309;
    }
    const QZxPoint last = vertices[29];
    // The point is reached from the lobe's end at a slope of 5 to 4, close to the circle's own
    // direction there, so the side runs on without a marked bend. With g = 80 and ax = 100, the
    // arc ends at (-43, 100) and the point is (100, 278).
    vertices.push_back({ax, last.y + (5 * (ax - last.x)) / 4});
    AppendMirroredOutline(vertices, ax);
    return ClosedOutline(vertices, lines);
}

stQZRegion* KeyHoleIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                        IUnknown* /*context*/, tranLines* lines)
{
    stQZRegion* whole = nullptr;
    if (FullAtEnd(left, top, right, bottom, completeness, lines, &whole))
        return whole;
    const int w = right - left;
    const int h = bottom - top;
    const int g = TransitionTrunc(((h / 2) / 450.0) * completeness);
    const int ax = left + w / 2;
    const int o = TransitionTrunc((top + h / 2 - g) + 2 * g / 5.0);
    std::vector<QZxPoint> vertices;
    vertices.reserve(61);
    // The head is one circle centred on the axis. It starts at its top, where the cosine term
    // truncates to 0 and puts vertex 0 on the axis, and runs in steps of 5 degrees down the left
    // side to 235.
    double theta = 1.570796;
    for (int i = 0; i < 30; ++i) {
        vertices.push_back({ax + TransitionTrunc(std::cos(theta) * g), o - TransitionTrunc(std::sin(theta) * g)});
        theta += 0.087266;
    }
    // The foot is as wide as the head and is added whole, left corner then right, so the mirrored
    // half begins at the neck. That makes 30 + 2 + 29 = 61 vertices.
    vertices.push_back({ax - g, o + 3 * g});
    vertices.push_back({ax + g, o + 3 * g});
    AppendMirroredOutline(vertices, ax);
    return ClosedOutline(vertices, lines);
}
