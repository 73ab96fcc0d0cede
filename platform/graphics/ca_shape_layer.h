#pragma once

#include <memory>

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_path.h"

// A layer whose content is a path, filled and stroked: fill black, no stroke and line width 1 by default.
class CAShapeLayer : public CALayer {
public:
    const CGPathRef& path() const { return path_; }
    void setPath(CGPathRef path) { path_ = std::move(path); }
    const CGColorRef& fillColor() const { return fillColor_; }
    void setFillColor(CGColorRef color) { fillColor_ = std::move(color); }
    const CGColorRef& strokeColor() const { return strokeColor_; }
    void setStrokeColor(CGColorRef color) { strokeColor_ = std::move(color); }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }

private:
    CGPathRef path_;
    CGColorRef fillColor_ = CGColorCreate(0, 0, 0, 1);
    CGColorRef strokeColor_;
    double lineWidth_ = 1;
};

using CAShapeLayerPtr = std::shared_ptr<CAShapeLayer>;
