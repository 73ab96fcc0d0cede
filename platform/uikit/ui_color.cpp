/*
 * Gives UIColor its bridge from a platform colour, where null in yields null out, and its text
 * form in short %g numbers.
 */
#include "platform/uikit/ui_color.h"

#include <cstdio>

std::shared_ptr<UIColor> UIColor::colorWithCGColor(const CGColorRef& color) {
    if (!color) return nullptr;
    return colorWithRGBA(color->red, color->green, color->blue, color->alpha);
}

std::string UIColor::description() const {
    char text[80];
    std::snprintf(text, sizeof text, "UIColor(%g, %g, %g, %g)", red_, green_, blue_, alpha_);
    return text;
}
