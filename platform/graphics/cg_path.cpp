/*
 * Builds paths as a list of point lists and answers questions about them by walking those lists.
 * Lines go to the last subpath, so call order decides the shape: a move opens a subpath, lines
 * extend it, and closing it makes the next line open another. The free functions forward to the
 * class and accept a null path, which the editing ones ignore and the queries treat as empty.
 */
#include "platform/graphics/cg_path.h"

#include <algorithm>

bool CGPath::isEmpty() const {
    // A path without subpaths is empty too, since all_of is true for an empty range.
    return std::all_of(subpaths_.begin(), subpaths_.end(), [](const Subpath& s) { return s.points.empty(); });
}

CGRect CGPath::boundingBox() const {
    CGRect box = CGRectNull;
    for (const auto& point : points()) box = CGRectUnion(box, CGRect{point, {0, 0}});
    return box;
}

std::vector<CGPoint> CGPath::points() const {
    std::vector<CGPoint> all;
    for (const auto& subpath : subpaths_) all.insert(all.end(), subpath.points.begin(), subpath.points.end());
    return all;
}

void CGPath::moveToPoint(const CGPoint& point) {
    subpaths_.push_back(Subpath{{point}, false});
}

void CGPath::addLineToPoint(const CGPoint& point) {
    if (subpaths_.empty()) {
        moveToPoint(point);
        return;
    }
    // A closed subpath is not extended: after closing (0,0), (4,0), (4,3), a line to (9,9) leaves
    // it alone and opens (0,0), (9,9). Taking the front point is valid because a subpath is marked
    // closed only when it has points.
    if (subpaths_.back().closed) {
        const CGPoint start = subpaths_.back().points.front();
        moveToPoint(start);
    }
    subpaths_.back().points.push_back(point);
}

void CGPath::closeSubpath() {
    if (!subpaths_.empty() && !subpaths_.back().points.empty()) subpaths_.back().closed = true;
}

void CGPath::addRect(const CGRect& rect) {
    // A negative size is turned round first: origin x 10 with width -4 becomes origin x 6 with
    // width 4, so the corner order stays the same.
    const CGRect r = CGRectStandardize(rect);
    subpaths_.push_back(Subpath{{r.origin,
                                 {r.origin.x + r.size.width, r.origin.y},
                                 {r.origin.x + r.size.width, r.origin.y + r.size.height},
                                 {r.origin.x, r.origin.y + r.size.height}},
                                true});
}

CGMutablePathRef CGPathCreateMutable() { return std::make_shared<CGPath>(); }

CGPathRef CGPathCreateWithRect(const CGRect& rect) {
    auto path = std::make_shared<CGPath>();
    path->addRect(rect);
    return path;
}

void CGPathMoveToPoint(const CGMutablePathRef& path, double x, double y) {
    if (path) path->moveToPoint({x, y});
}

void CGPathAddLineToPoint(const CGMutablePathRef& path, double x, double y) {
    if (path) path->addLineToPoint({x, y});
}

void CGPathCloseSubpath(const CGMutablePathRef& path) {
    if (path) path->closeSubpath();
}

void CGPathAddRect(const CGMutablePathRef& path, const CGRect& rect) {
    if (path) path->addRect(rect);
}

bool CGPathIsEmpty(const CGPathRef& path) { return !path || path->isEmpty(); }

CGRect CGPathGetBoundingBox(const CGPathRef& path) { return path ? path->boundingBox() : CGRectNull; }
