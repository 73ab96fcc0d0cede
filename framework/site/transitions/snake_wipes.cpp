// The diagonal snakes, which fill the rectangle along 16 diagonal strips back and forth, and
// the two- and four-box snakes, which join spirals on halves and quarters of the rectangle.
#include "framework/site/transitions/snake_wipes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/site/transitions/matrix_wipes.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

void GetDiagonalStripCoords(QZxPoint s0, QZxPoint s1, QZxPoint s2, QZxPoint s3, QZxPoint* p, QZxPoint* q,
                            int fraction)
{
    // The strip's extent is measured vertically, at whichever end is taller.
    const int thickness = std::max(s2.y - s1.y, s3.y - s0.y);
    // Gives the offset between the two ends of the cut: v across, and t to be taken off the
    // thickness downwards. At 45 degrees and thickness 10, r is 7, t is 4 and v is 5, so q lies 5
    // right of p and 6 below it.
    auto step = [thickness](double theta, int* v, int* t) {
        const double r = TransitionTrunc(std::sin(theta) * thickness);
        *t = TransitionTrunc(std::sin(theta) * r);
        *v = TransitionTrunc(std::cos(theta) * r + 1);
    };
    int v = 0;
    int t = 0;
    // The longer edge sets the direction. In the first strip s0 and s1 are the same corner, and in
    // the last one s2 and s3 are, so dividing by the width of that edge would be a division by
    // zero.
    if (s2.x - s3.x < s1.x - s0.x) {
        const double theta = std::atan(static_cast<double>(s0.y - s1.y) / (s1.x - s0.x));
        const int dx = s1.x - s0.x;
        const int dy = s0.y - s1.y;
        const int n = TransitionTrunc(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        // The distance travelled along the edge, from the lower left end at fraction 0 to the
        // upper right end at 1000.
        const int a = TransitionTrunc((fraction * n) / 1000.0);
        step(theta, &v, &t);
        *p = {TransitionTrunc(s0.x + std::cos(theta) * a), TransitionTrunc(s0.y - std::sin(theta) * a)};
        *q = {p->x + v, thickness + p->y - t};
    } else {
        // Here the cut is found from its q end on the s3-s2 edge, and p is worked back with the
        // same offsets.
        const double theta = std::atan(static_cast<double>(s3.y - s2.y) / (s2.x - s3.x));
        const int dx = s2.x - s3.x;
        const int dy = s3.y - s2.y;
        const int n = TransitionTrunc(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        const int a = TransitionTrunc((fraction * n) / 1000.0);
        step(theta, &v, &t);
        *q = {TransitionTrunc(s3.x + std::cos(theta) * a + 1), TransitionTrunc(s3.y - std::sin(theta) * a)};
        *p = {q->x - v, q->y + t - thickness};
    }
}

int GetTopLeftDiagonalCoords(int left, int top, int right, int bottom, int completeness, QZxPoint* corners,
                             IUnknown* /*context*/, tranLines* lines)
{
    const int w = right - left;
    const int h = bottom - top;
    const double cw = w * 0.125;
    const double ch = h * 0.125;
    const int64_t area = static_cast<int64_t>(h) * w;
    // The product in 64 bits: in 32 it overflows above 2,147,483 pixels.
    const int64_t target = static_cast<int64_t>((area * completeness) / 1000.0);
    // The area covered once strip i is full. Up to strip 7 it is a triangle at the top left; after
    // that it is the rectangle minus the triangle left at the bottom right. For 160 by 80, strip 0
    // ends at 100, strip 7 at 6400, strip 8 at 7900 and strip 15 at 12800.
    auto covered = [&](int i) -> int64_t {
        if (i <= 7)
            return static_cast<int64_t>(((i + 1) * cw) * ((i + 1) * ch) * 0.5);
        return area - static_cast<int64_t>(((15 - i) * cw) * ((15 - i) * ch) * 0.5);
    };
    int strip = -1;
    for (int i = 0; i < 16; ++i) {
        // The test is strict, so a target exactly at the end of a strip belongs to the next one.
        // At completeness 1000 the target equals the whole area and no strip is found, which is
        // also what happens for an empty rectangle.
        if (target < covered(i)) {
            strip = i;
            break;
        }
    }
    if (strip < 0) {
        corners[0] = {left, top};
        corners[1] = {right, top};
        corners[2] = {right, bottom};
        corners[3] = {left, bottom};
        if (lines)
            lines->Destroy();
        return 4;
    }
    // The search guarantees that end is above the target and prev is not, so the difference
    // divided by below is not zero.
    const int64_t end = covered(strip);
    const int64_t prev = strip == 0 ? 0 : covered(strip - 1);
    // u is the share of the strip still to fill. For 160 by 80 at completeness 50 the target is
    // 640, in strip 2 between 400 and 900, so u is 520.
    const int u = TransitionTrunc(static_cast<double>(end - target) / static_cast<double>(end - prev) * 1000);
    const bool odd = strip % 2 == 1;
    // This makes the snake turn back: in even strips the cut climbs from lower left to upper right
    // as f rises from 0, and in odd strips it comes back down as f falls from 1000. In the example
    // strip 2 is even and f is 480.
    const int f = odd ? u : 1000 - u;
    QZxPoint s0;
    QZxPoint s1;
    QZxPoint s2;
    QZxPoint s3;
    // The first eight strips run from the left side to the top; the others run from the bottom to
    // the right side.
    if (strip <= 7) {
        s0 = {left, TransitionTrunc(top + strip * ch)};
        s1 = {TransitionTrunc(left + strip * cw), top};
        s2 = {TransitionTrunc(left + (strip + 1) * cw), top};
        s3 = {left, TransitionTrunc(top + (strip + 1) * ch)};
    } else {
        s0 = {TransitionTrunc(left + (strip - 8) * cw), bottom};
        s1 = {right, TransitionTrunc(top + (strip - 8) * ch)};
        s2 = {right, TransitionTrunc(top + (strip - 7) * ch)};
        s3 = {TransitionTrunc(left + (strip - 7) * cw), bottom};
    }
    QZxPoint p;
    QZxPoint q;
    GetDiagonalStripCoords(s0, s1, s2, s3, &p, &q, f);
    int count = 0;
    if (strip <= 7) {
        corners[0] = {left, top};
        // An odd strip fills from its upper right end, so the outline follows the outer edge down
        // to q, crosses to p and goes on along the inner edge. An even strip fills from the other
        // end and takes the inner edge first.
        if (odd) {
            corners[1] = {TransitionTrunc(left + strip * cw + cw), top};
            corners[2] = q;
            corners[3] = p;
            corners[4] = {left, TransitionTrunc(top + strip * ch)};
        } else {
            corners[1] = {TransitionTrunc(left + strip * cw), top};
            corners[2] = p;
            corners[3] = q;
            corners[4] = {left, TransitionTrunc(top + strip * ch + ch)};
        }
        count = 5;
    } else {
        // Past the middle the polygon also contains the top right and bottom left corners, which
        // makes seven points. j counts the strips from the middle diagonal.
        const int j = strip - 8;
        corners[0] = {left, top};
        corners[1] = {right, top};
        if (odd) {
            corners[2] = {right, TransitionTrunc(top + j * ch + ch)};
            corners[3] = q;
            corners[4] = p;
            corners[5] = {TransitionTrunc(left + j * cw), bottom};
        } else {
            corners[2] = {right, TransitionTrunc(top + j * ch)};
            corners[3] = p;
            corners[4] = q;
            corners[5] = {TransitionTrunc(left + j * cw + cw), bottom};
        }
        corners[6] = {left, bottom};
        count = 7;
    }
    // The frontier starts after the fixed corners at the front, one or two of them, and runs
    // through the next four points: along one strip edge, across the cut and along the other edge.
    const int first = strip <= 7 ? 1 : 2;
    SetTransitionLines(lines, {{corners[first].x, corners[first].y, corners[first + 1].x, corners[first + 1].y},
                               {corners[first + 1].x, corners[first + 1].y, corners[first + 2].x, corners[first + 2].y},
                               {corners[first + 2].x, corners[first + 2].y, corners[first + 3].x, corners[first + 3].y}});
    return count;
}

stQZRegion* TopLeftDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                  IUnknown* context, tranLines* lines)
{
    QZxPoint corners[7];
    const int count = GetTopLeftDiagonalCoords(left, top, right, bottom, completeness, corners, context, lines);
    return TransitionPolygon(corners, count);
}

stQZRegion* TopRightDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* context, tranLines* lines)
{
    // The same x0 is passed twice, and the list goes along with the region so that both are
    // reflected together.
    const int x0 = MatrixReflectionX0(left, right);
    return MatrixReflectX(TopLeftDiagonalMatrix(left, top, right, bottom, completeness, context, lines), lines, x0, x0);
}

stQZRegion* BottomLeftDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* context, tranLines* lines)
{
    return MatrixReflectY(TopLeftDiagonalMatrix(left, top, right, bottom, completeness, context, lines), lines,
                          MatrixReflectionA0(top, bottom));
}

stQZRegion* BottomRightDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                      IUnknown* context, tranLines* lines)
{
    const int x0 = MatrixReflectionX0(left, right);
    // Reflecting in x and then in y turns the snake half round, so it starts from the opposite
    // corner.
    stQZRegion* region =
        MatrixReflectX(TopLeftDiagonalMatrix(left, top, right, bottom, completeness, context, lines), lines, x0, x0);
    return MatrixReflectY(region, lines, MatrixReflectionA0(top, bottom));
}

stQZRegion* DoubleDiagonalBottom(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                 IUnknown* context, tranLines* lines)
{
    // Returns before the corners are computed, so the caller's list is not touched.
    if (completeness < 1)
        return QZCreateRegion();
    QZxPoint corners[7];
    // The single snake is used from its halfway point on: 0 to 1000 becomes 500 to 1000. Its
    // polygon intersected with the same polygon turned half round is a band about the middle
    // diagonal that grows outwards on both sides.
    const int count =
        GetTopLeftDiagonalCoords(left, top, right, bottom, completeness / 2 + 500, corners, context, lines);
    const int mx = (left + right) / 2;
    // a2 is twice the middle height, whereas mx is the middle itself. The lines below use the same
    // two values, which keeps them on the edges of the turned region.
    const int a2 = 2 * (top + (bottom - top) / 2);
    stQZRegion* region = TransitionPolygon(corners, count);
    stQZRegion* turned = MirrorHorizontalAbout(MirrorVertical(TransitionPolygon(corners, count), mx), a2);
    region = CombineTransitionRegions(region, turned, kTransitionIntersect);
    if (lines) {
        tranLines copy;
        copy.Copy(*lines);
        ReflectTransitionLinesX(&copy, mx);
        ReflectTransitionLinesY(&copy, a2);
        ConcatTransitionLines(lines, copy);
    }
    // Up to 119 the snake was asked for at most 559, which lies in strip 8, so corners[3] is p.
    // The rectangle ends at the height where p lands after the half turn: with p 60 below the top
    // of an 80 high rectangle, only the upper 20 rows stay.
    if (completeness <= 119)
        region = CombineTransitionRegions(region, TransitionRect(left, top, right, bottom - (corners[3].y - top)),
                                          kTransitionIntersect);
    return region;
}

stQZRegion* DoubleDiagonalTop(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* context, tranLines* lines)
{
    const int mx = (left + right) / 2;
    return MatrixReflectX(DoubleDiagonalBottom(left, top, right, bottom, completeness, context, lines), lines, mx, mx);
}

namespace {

// a op b, b's segments (reflected by the caller beforehand) appended to the list.
stQZRegion* JoinSnakeParts(stQZRegion* a, stQZRegion* b, tranLines* lines, const tranLines& second, unsigned mode)
{
    ConcatTransitionLines(lines, second);
    return CombineTransitionRegions(a, b, mode);
}

}  // namespace

stQZRegion* DoubleSpiralTopMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                  IUnknown* context, tranLines* lines)
{
    // Rounds the middle to the nearest whole number, halves up: 0 to 101 gives 51. The left box
    // then ends at 50 and the right one starts at 51.
    const int m = TransitionTrunc(0.5 * static_cast<float>(left + right) + 0.5);
    stQZRegion* a = CounterClockwiseTopLeftMatrix(left, top, m - 1, bottom, completeness, context, lines);
    tranLines second;
    tranLines* secondList = lines ? &second : nullptr;
    stQZRegion* b = CounterClockwiseTopLeftMatrix(m, top, right, bottom, completeness, context, secondList);
    // The right spiral is reflected about the middle of its own box, so it stays in its half. The
    // two axis values differ by one when m + right is odd: for 0 to 99 they are 75 and 74.
    b = MatrixReflectX(b, secondList, m + (right - m + 1) / 2, (m + right) / 2);
    // Exclusive or would erase whatever both parts cover, so the boxes are kept apart.
    return JoinSnakeParts(a, b, lines, second, kTransitionXor);
}

stQZRegion* DoubleSpiralBottomMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* context, tranLines* lines)
{
    return MatrixReflectY(DoubleSpiralTopMatrix(left, top, right, bottom, completeness, context, lines), lines,
                          MatrixReflectionA0(top, bottom));
}

stQZRegion* DoubleSpiralLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                   IUnknown* context, tranLines* lines)
{
    const int m = (top + bottom) / 2;
    // The upper box reaches one past the start of the lower one. The union counts a row covered by
    // both once, where an exclusive or would cut it out.
    stQZRegion* a = ClockwiseTopLeftMatrix(left, top, right, m + 1, completeness, context, lines);
    tranLines second;
    stQZRegion* b =
        CounterClockwiseBottomLeftMatrix(left, m, right, bottom, completeness, context, lines ? &second : nullptr);
    return JoinSnakeParts(a, b, lines, second, kTransitionUnion);
}

stQZRegion* DoubleSpiralRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                    IUnknown* context, tranLines* lines)
{
    const int x0 = MatrixReflectionX0(left, right);
    return MatrixReflectX(DoubleSpiralLeftMatrix(left, top, right, bottom, completeness, context, lines), lines, x0,
                          x0);
}

stQZRegion* QuadSpiralVerticalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                     IUnknown* context, tranLines* lines)
{
    const int m = (top + bottom) / 2;
    stQZRegion* a = DoubleSpiralTopMatrix(left, top, right, m + 1, completeness, context, lines);
    tranLines second;
    // The lower half is the bottom form in its own box, already reflected there, so no further
    // reflection is needed.
    stQZRegion* b = DoubleSpiralBottomMatrix(left, m, right, bottom, completeness, context, lines ? &second : nullptr);
    return JoinSnakeParts(a, b, lines, second, kTransitionUnion);
}

stQZRegion* QuadSpiralHorizontalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                       IUnknown* context, tranLines* lines)
{
    const int m = (left + right) / 2;
    stQZRegion* a = DoubleSpiralLeftMatrix(left, top, m, bottom, completeness, context, lines);
    tranLines second;
    tranLines* secondList = lines ? &second : nullptr;
    stQZRegion* b = DoubleSpiralLeftMatrix(m + 1, top, right, bottom, completeness, context, secondList);
    // About the middle of the right-hand box: for 0 to 100, m is 50, the box starts at 51 and g is
    // 76.
    const int g = m + 1 + (right - m) / 2;
    b = MatrixReflectX(b, secondList, g, g);
    return JoinSnakeParts(a, b, lines, second, kTransitionXor);
}
