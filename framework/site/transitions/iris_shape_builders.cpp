/*
 * Turns a box or centre, an angle and a completeness into a ring of integer vertices, then hands
 * the ring to TransitionOutlinePolygon, which yields the region and fills the optional line list.
 * Three builders place their vertices by sine and cosine about the box's centre; RoundRectCalc
 * mirrors one quarter arc into four corners. No state is kept between calls, and the caller's
 * lines pointer is passed straight through.
 */
#include "framework/site/transitions/iris_shape_builders.h"

#include <cmath>
#include <vector>

#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

constexpr double kPi = 3.141592653589793;

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

stQZRegion* OutlinePolygon(const std::vector<QZxPoint>& vertices, tranLines* lines)
{
    const int n = static_cast<int>(vertices.size());
    return TransitionOutlinePolygon(vertices.data(), n, n, lines);
}

}  // namespace

stQZRegion* CreateConvexPoly(int sides, int startAngle, int x1, int y1, int x2, int y2, int completeness, int scale,
                             int sweep, int extraVertices, tranLines* lines)
{
    // The radius is taken from the full extent, not half of it: a scale of 50 at completeness 1000
    // gives the ellipse inscribed in the box, and larger scales reach beyond it.
    const double rx = (static_cast<double>(x2 - x1) * completeness / 1000) * scale / 100;
    const double ry = (static_cast<double>(y2 - y1) * completeness / 1000) * scale / 100;
    const int bx = (x1 + x2) / 2;
    const int by = (y1 + y2) / 2;
    const int n = sides + extraVertices;
    // The sweep is shared among sides alone, so extraVertices continue past its end at the same
    // spacing.
    const double step = static_cast<double>(sweep) / sides;
    std::vector<QZxPoint> vertices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double theta = Radians(startAngle + step * i);
        vertices[i] = {TransitionTrunc(bx + std::sin(theta) * rx), TransitionTrunc(by - std::cos(theta) * ry)};
    }
    return TransitionOutlinePolygon(vertices.data(), n, sides, lines);
}

stQZRegion* CreateConcavePoly(int points, int startAngle, int x1, int y1, int x2, int y2, int completeness, int scale,
                              tranLines* lines)
{
    const double rx = (static_cast<double>(x2 - x1) * completeness / 1000) * scale / 100;
    const double ry = (static_cast<double>(y2 - y1) * completeness / 1000) * scale / 100;
    const int bx = (x1 + x2) / 2;
    const int by = (y1 + y2) / 2;
    const int n = 2 * points;
    const double step = 360.0 / n;
    std::vector<QZxPoint> vertices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double theta = Radians(startAngle + step * i);
        // Even vertices get factor 1 and odd ones 2, so the first tip lies one step after
        // startAngle.
        const double m = (i % 2) + 1;
        vertices[i] = {TransitionTrunc(bx + (std::sin(theta) * rx) * m), TransitionTrunc(by - (std::cos(theta) * ry) * m)};
    }
    return OutlinePolygon(vertices, lines);
}

stQZRegion* CreateArrowHeadPoly(int rotation, int left, int top, int right, int bottom, int completeness, int scale,
                                tranLines* lines)
{
    const double rx = (static_cast<double>(right - left) * completeness / 1000) * scale / 100;
    const double ry = (static_cast<double>(bottom - top) * completeness / 1000) * scale / 100;
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    auto at = [&](int degrees, double factor) {
        const double theta = Radians(rotation + degrees);
        return QZxPoint{TransitionTrunc(cx + std::sin(theta) * rx * factor),
                        TransitionTrunc(cy - std::cos(theta) * ry * factor)};
    };
    // Tip, one barb, the notch a third of the radius behind the centre, then the other barb. The
    // notch makes the outline concave.
    const std::vector<QZxPoint> vertices = {at(0, 1.0), at(140, 1.0), at(180, 0.3333), at(220, 1.0)};
    return OutlinePolygon(vertices, lines);
}

stQZRegion* RoundRectCalc(int x0, int y0, int w, int h, int radius, tranLines* lines)
{
    const int x1 = x0 - w / 2;
    const int y1 = y0 - h / 2;
    const int hw = w / 2;
    const int hh = h / 2;
    std::vector<QZxPoint> vertices(60);
    // Fifteen steps of 6 degrees run from 90 to 174 degrees, so k is zero or negative and s zero
    // or positive. Indices 29 - i and 59 - i fill backwards to keep the four arcs in one
    // continuous ring: top left, bottom left, bottom right, top right.
    double theta = 1.570796;
    for (int i = 0; i < 15; ++i) {
        const int s = TransitionTrunc(std::sin(theta) * radius);
        const int k = TransitionTrunc(std::cos(theta) * radius);
        vertices[i] = {x1 + k, y1 - s};
        vertices[29 - i] = {x1 + k, y0 + hh + s};
        vertices[30 + i] = {x0 + hw - k, y0 + hh + s};
        vertices[59 - i] = {x0 + hw - k, y1 - s};
        theta += 0.10472;
    }
    return OutlinePolygon(vertices, lines);
}
