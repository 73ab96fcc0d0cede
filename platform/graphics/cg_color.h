#pragma once

#include <memory>

// A colour of device RGB: red, green, blue and alpha components from 0 to 1.
struct CGColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const CGColor&) const = default;
};
using CGColorRef = std::shared_ptr<const CGColor>;

inline CGColorRef CGColorCreate(double red, double green, double blue, double alpha) {
    return std::make_shared<const CGColor>(CGColor{red, green, blue, alpha});
}

// Equal components; two null colours are equal too.
inline bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}
