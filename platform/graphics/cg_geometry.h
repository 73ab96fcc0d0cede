#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Points, sizes and rectangles in points, as the screens lay out views.
struct CGPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width = 0;
    double height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
// The result of intersecting rectangles that do not meet: an origin at infinity and no size.
inline constexpr CGRect CGRectNull{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}, {0, 0}};

inline CGPoint CGPointMake(double x, double y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(double width, double height) { return CGSize{width, height}; }
inline CGRect CGRectMake(double x, double y, double width, double height) {
    return CGRect{{x, y}, {width, height}};
}

// The texts of geometry, each number in its shortest form: "{266.5, 200}" for a size or a point,
// "{{x, y}, {width, height}}" for a rectangle.
std::string NSStringFromCGSize(const CGSize& size);
std::string NSStringFromCGPoint(const CGPoint& point);
std::string NSStringFromCGRect(const CGRect& rect);
// The rectangle of such a text; the zero rectangle when it does not hold four numbers.
CGRect CGRectFromString(const std::string& text);
// The numbers of a geometry text in order ("{{1, 2}, {3, 4}}" holds 1, 2, 3 and 4).
std::vector<double> CGNumbersInString(const std::string& text);

inline bool CGRectIsNull(const CGRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

// The same rectangle with a non-negative width and height.
inline CGRect CGRectStandardize(const CGRect& r) {
    if (CGRectIsNull(r)) return r;
    CGRect s = r;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

inline double CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
inline double CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
inline double CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
inline double CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }
inline double CGRectGetMaxX(const CGRect& r) { return CGRectGetMinX(r) + CGRectGetWidth(r); }
inline double CGRectGetMaxY(const CGRect& r) { return CGRectGetMinY(r) + CGRectGetHeight(r); }
inline double CGRectGetMidX(const CGRect& r) { return CGRectGetMinX(r) + CGRectGetWidth(r) / 2; }
inline double CGRectGetMidY(const CGRect& r) { return CGRectGetMinY(r) + CGRectGetHeight(r) / 2; }

// Null or without area.
inline bool CGRectIsEmpty(const CGRect& r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

// The common part; CGRectNull when the rectangles share no area (rectangles that only touch share none).
inline CGRect CGRectIntersection(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    const double x1 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    const double x2 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const double y1 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const double y2 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (x2 < x1 || y2 < y1) return CGRectNull;
    if ((x2 == x1 || y2 == y1) && !CGRectIsEmpty(a) && !CGRectIsEmpty(b)) return CGRectNull;
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

inline bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) { return !CGRectIsNull(CGRectIntersection(a, b)); }

// The smallest rectangle holding both; a null rectangle adds nothing.
inline CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    const double x1 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    const double y1 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    return CGRectMake(x1, y1, std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)) - x1,
                      std::max(CGRectGetMaxY(a), CGRectGetMaxY(b)) - y1);
}

// Inside the left and top edges, outside the right and bottom ones.
inline bool CGRectContainsPoint(const CGRect& r, const CGPoint& p) {
    return !CGRectIsNull(r) && p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}

inline bool CGRectContainsRect(const CGRect& outer, const CGRect& inner) {
    return !CGRectIsNull(outer) && !CGRectIsNull(inner) && CGRectGetMinX(inner) >= CGRectGetMinX(outer) &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) && CGRectGetMinY(inner) >= CGRectGetMinY(outer) &&
           CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

// Moved in by dx on the left and right and dy on the top and bottom; null when nothing is left.
inline CGRect CGRectInset(const CGRect& r, double dx, double dy) {
    CGRect s = CGRectStandardize(r);
    if (CGRectIsNull(s) || s.size.width < 2 * dx || s.size.height < 2 * dy) return CGRectNull;
    return CGRectMake(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
}

inline CGRect CGRectOffset(const CGRect& r, double dx, double dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

// The smallest rectangle of whole points that holds the rectangle.
inline CGRect CGRectIntegral(const CGRect& r) {
    if (CGRectIsNull(r)) return r;
    const double x1 = std::floor(CGRectGetMinX(r));
    const double y1 = std::floor(CGRectGetMinY(r));
    return CGRectMake(x1, y1, std::ceil(CGRectGetMaxX(r)) - x1, std::ceil(CGRectGetMaxY(r)) - y1);
}
