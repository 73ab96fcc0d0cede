/*
 * Converts edge insets to and from text, using the order top, left, bottom, right both ways.
 */
#include "platform/uikit/ui_geometry.h"

#include <cstdio>

namespace {

std::string number(double value) {
    char text[32];
    // Six significant digits without trailing zeros: 10.0 gives "10", 0.1234567 gives "0.123457".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

UIEdgeInsets UIEdgeInsetsFromString(const std::string& text) {
    const auto numbers = CGNumbersInString(text);
    if (numbers.size() != 4) return UIEdgeInsetsZero;
    return UIEdgeInsets{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& insets) {
    return "{" + number(insets.top) + ", " + number(insets.left) + ", " + number(insets.bottom) + ", " +
           number(insets.right) + "}";
}
