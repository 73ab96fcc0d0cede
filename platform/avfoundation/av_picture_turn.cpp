#include "platform/avfoundation/av_picture_turn.h"

#include <algorithm>
#include <cmath>

namespace {

int signOf(double value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

}  // namespace

AVPictureTurn AVPictureTurn::ofTransform(const CGAffineTransform& t) {
    if (!std::isfinite(t.a) || !std::isfinite(t.b) || !std::isfinite(t.c) || !std::isfinite(t.d)) return {};
    AVPictureTurn turn;
    if (std::abs(t.a) + std::abs(t.d) >= std::abs(t.b) + std::abs(t.c))
        turn = {signOf(t.a), 0, 0, signOf(t.d)};
    else
        turn = {0, signOf(t.b), signOf(t.c), 0};
    // A transform that flattens the picture turns nothing.
    return turn.a * turn.d - turn.b * turn.c == 0 ? AVPictureTurn{} : turn;
}

CGPoint AVPictureTurn::storedPointOf(CGPoint shown) const {
    // The unit square through the turn lies at (minX, minY), one unit wide and high.
    const double minX = std::min(0, a) + std::min(0, c);
    const double minY = std::min(0, b) + std::min(0, d);
    const double x = shown.x + minX, y = shown.y + minY;
    if (swapsSides()) return {y / b, x / c};
    return {x / a, y / d};
}
