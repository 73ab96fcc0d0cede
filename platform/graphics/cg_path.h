#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/cg_geometry.h"

// A path of straight segments: a list of subpaths, each a list of points, closed or open. Nothing
// rasterises it; shape layers and recorded drawings keep it for what they would draw.
class CGPath {
public:
    struct Subpath {
        std::vector<CGPoint> points;
        bool closed = false;
        bool operator==(const Subpath&) const = default;
    };

    const std::vector<Subpath>& subpaths() const { return subpaths_; }
    // True when the path has no points.
    bool isEmpty() const;
    // The smallest rectangle holding every point; CGRectNull for an empty path.
    CGRect boundingBox() const;
    // The points of every subpath in order.
    std::vector<CGPoint> points() const;

    // Starts a new subpath at the point.
    void moveToPoint(const CGPoint& point);
    // Adds a straight segment from the current point (a first point starts a subpath).
    void addLineToPoint(const CGPoint& point);
    // Closes the current subpath; the next segment starts a new one at the same first point.
    void closeSubpath();
    // Adds the rectangle as a closed subpath, corners clockwise from the origin.
    void addRect(const CGRect& rect);

    bool operator==(const CGPath&) const = default;

private:
    std::vector<Subpath> subpaths_;
};

using CGPathRef = std::shared_ptr<const CGPath>;
using CGMutablePathRef = std::shared_ptr<CGPath>;

CGMutablePathRef CGPathCreateMutable();
CGPathRef CGPathCreateWithRect(const CGRect& rect);
void CGPathMoveToPoint(const CGMutablePathRef& path, double x, double y);
void CGPathAddLineToPoint(const CGMutablePathRef& path, double x, double y);
void CGPathCloseSubpath(const CGMutablePathRef& path);
void CGPathAddRect(const CGMutablePathRef& path, const CGRect& rect);
bool CGPathIsEmpty(const CGPathRef& path);
CGRect CGPathGetBoundingBox(const CGPathRef& path);
