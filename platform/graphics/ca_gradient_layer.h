#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_geometry.h"

// A layer filled with a linear gradient over its colours, evenly spaced from the start point to the end
// point (unit coordinates of the bounds; top centre to bottom centre by default). Drawn over the
// background, under the contents picture.
class CAGradientLayer : public CALayer {
public:
    const std::vector<CGColorRef>& colors() const { return colors_; }
    void setColors(std::vector<CGColorRef> colors) {
        colors_ = std::move(colors);
        markChanged();
    }
    const CGPoint& startPoint() const { return startPoint_; }
    void setStartPoint(const CGPoint& point) {
        startPoint_ = point;
        markChanged();
    }
    const CGPoint& endPoint() const { return endPoint_; }
    void setEndPoint(const CGPoint& point) {
        endPoint_ = point;
        markChanged();
    }

private:
    std::vector<CGColorRef> colors_;
    CGPoint startPoint_{0.5, 0};
    CGPoint endPoint_{0.5, 1};
};

using CAGradientLayerPtr = std::shared_ptr<CAGradientLayer>;
