#pragma once

#include <memory>

#include "platform/foundation/ns_object.h"

// A colour as red, green, blue and alpha components from 0 to 1.
class UIColor : public NSObject {
public:
    UIColor(double red, double green, double blue, double alpha) : red_(red), green_(green), blue_(blue), alpha_(alpha) {}
    static std::shared_ptr<UIColor> colorWithRGBA(double red, double green, double blue, double alpha) {
        return std::make_shared<UIColor>(red, green, blue, alpha);
    }
    static std::shared_ptr<UIColor> blackColor() { return colorWithRGBA(0, 0, 0, 1); }
    static std::shared_ptr<UIColor> whiteColor() { return colorWithRGBA(1, 1, 1, 1); }
    static std::shared_ptr<UIColor> clearColor() { return colorWithRGBA(0, 0, 0, 0); }

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }
    bool operator==(const UIColor& other) const {
        return red_ == other.red_ && green_ == other.green_ && blue_ == other.blue_ && alpha_ == other.alpha_;
    }

private:
    double red_, green_, blue_, alpha_;
};

using UIColorPtr = std::shared_ptr<UIColor>;
