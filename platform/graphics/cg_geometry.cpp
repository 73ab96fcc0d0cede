#include "platform/graphics/cg_geometry.h"

#include <charconv>

namespace {

std::string shortest(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string NSStringFromCGSize(const CGSize& size) {
    return "{" + shortest(size.width) + ", " + shortest(size.height) + "}";
}

std::string NSStringFromCGPoint(const CGPoint& point) {
    return "{" + shortest(point.x) + ", " + shortest(point.y) + "}";
}

std::string NSStringFromCGRect(const CGRect& rect) {
    return "{" + NSStringFromCGPoint(rect.origin) + ", " + NSStringFromCGSize(rect.size) + "}";
}
