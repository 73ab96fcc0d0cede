#pragma once

#include <string>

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

inline CGRect CGRectMake(double x, double y, double width, double height) {
    return CGRect{{x, y}, {width, height}};
}

// The size's text, "{width, height}" with each number in its shortest form ("{266.5, 200}").
std::string NSStringFromCGSize(const CGSize& size);
