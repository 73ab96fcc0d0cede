#pragma once

#include <algorithm>
#include <cmath>

#include "platform/graphics/cg_geometry.h"

// A 2-D affine transform in row-vector form: a point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty). A video track's preferred transform and
// a layer's transform use it.
struct CGAffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d, double tx, double ty) {
    return CGAffineTransform{a, b, c, d, tx, ty};
}

// Rotation by `angle` radians; positive angles turn the x axis towards the y axis.
inline CGAffineTransform CGAffineTransformMakeRotation(double angle) {
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    return CGAffineTransform{cosine, sine, -sine, cosine, 0, 0};
}

inline CGAffineTransform CGAffineTransformMakeScale(double sx, double sy) {
    return CGAffineTransform{sx, 0, 0, sy, 0, 0};
}

inline CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty) {
    return CGAffineTransform{1, 0, 0, 1, tx, ty};
}

inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t) {
    return t == CGAffineTransformIdentity;
}

// The transform that applies `t1` first and then `t2`.
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return CGAffineTransform{t1.a * t2.a + t1.b * t2.c,
                             t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,
                             t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                             t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

inline CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t) {
    return CGPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// Sizes ignore the translation; a turned size may come out with negative sides.
inline CGSize CGSizeApplyAffineTransform(const CGSize& s, const CGAffineTransform& t) {
    return CGSize{t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0) return t;
    return CGAffineTransform{t.d / det,
                             -t.b / det,
                             -t.c / det,
                             t.a / det,
                             (t.c * t.ty - t.d * t.tx) / det,
                             (t.b * t.tx - t.a * t.ty) / det};
}

// The bounding box of the transformed corners.
inline CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
    const CGPoint corners[] = {CGPointApplyAffineTransform(r.origin, t),
                               CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
                               CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
                               CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t)};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CGRect{{minX, minY}, {maxX - minX, maxY - minY}};
}
