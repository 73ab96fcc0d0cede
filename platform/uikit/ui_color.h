/*
 * Defines a colour as a shared object whose four components are set in the constructor and have no
 * setters, so a variation such as colorWithAlphaComponent builds a new object. The grey and named
 * factories end in colorWithRGBA, which allocates afresh on each call. Two calls to redColor
 * therefore give different pointers, and UIColorsEqual is the way to compare such pointers by
 * value.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_color.h"

// A colour as red, green, blue and alpha components from 0 to 1.
class UIColor : public NSObject {
public:
    // Components are stored as given, without clamping; the 0 to 1 range is the caller's to keep.
    UIColor(double red, double green, double blue, double alpha) : red_(red), green_(green), blue_(blue), alpha_(alpha) {}
    static std::shared_ptr<UIColor> colorWithRGBA(double red, double green, double blue, double alpha) {
        return std::make_shared<UIColor>(red, green, blue, alpha);
    }
    static std::shared_ptr<UIColor> colorWithWhite(double white, double alpha) {
        return colorWithRGBA(white, white, white, alpha);
    }
    static std::shared_ptr<UIColor> colorWithCGColor(const CGColorRef& color);

    // The platform's named colours.
    static std::shared_ptr<UIColor> blackColor() { return colorWithWhite(0, 1); }
    static std::shared_ptr<UIColor> darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
    static std::shared_ptr<UIColor> grayColor() { return colorWithWhite(0.5, 1); }
    static std::shared_ptr<UIColor> lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
    static std::shared_ptr<UIColor> whiteColor() { return colorWithWhite(1, 1); }
    // Black at zero alpha, so it does not equal white at zero alpha although neither shows.
    static std::shared_ptr<UIColor> clearColor() { return colorWithWhite(0, 0); }
    static std::shared_ptr<UIColor> redColor() { return colorWithRGBA(1, 0, 0, 1); }
    static std::shared_ptr<UIColor> greenColor() { return colorWithRGBA(0, 1, 0, 1); }
    static std::shared_ptr<UIColor> blueColor() { return colorWithRGBA(0, 0, 1, 1); }
    static std::shared_ptr<UIColor> yellowColor() { return colorWithRGBA(1, 1, 0, 1); }
    static std::shared_ptr<UIColor> orangeColor() { return colorWithRGBA(1, 0.5, 0, 1); }
    // The default tint of controls.
    static std::shared_ptr<UIColor> systemTintColor() { return colorWithRGBA(0, 122.0 / 255.0, 1, 1); }

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }
    std::shared_ptr<UIColor> colorWithAlphaComponent(double alpha) const { return colorWithRGBA(red_, green_, blue_, alpha); }
    CGColorRef CGColor() const { return CGColorCreate(red_, green_, blue_, alpha_); }
    std::string description() const override;

    bool operator==(const UIColor& other) const {
        // Exact comparison of doubles: 122.0 / 255.0 matches the tint's green, a rounded 0.478
        // does not.
        return red_ == other.red_ && green_ == other.green_ && blue_ == other.blue_ && alpha_ == other.alpha_;
    }

private:
    double red_, green_, blue_, alpha_;
};

using UIColorPtr = std::shared_ptr<UIColor>;

// Equal components; two null colours are equal too.
inline bool UIColorsEqual(const UIColorPtr& a, const UIColorPtr& b) {
    // Past this line both pointers are set, so the dereference has two colours to read; one null
    // against a colour gives false.
    if (!a || !b) return !a && !b;
    return *a == *b;
}
