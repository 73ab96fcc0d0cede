#include "platform/uikit/ui_geometry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The numbers of a text such as "{1, 2, 3, 4}" or "{{1, 2}, {3, 4}}", in order.
std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> numbers;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double value = std::strtod(p, &end);
            if (end == p) {
                ++p;
                continue;
            }
            numbers.push_back(value);
            p = end;
        } else {
            ++p;
        }
    }
    return numbers;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

UIEdgeInsets UIEdgeInsetsFromString(const std::string& text) {
    auto numbers = numbersIn(text);
    if (numbers.size() != 4) return UIEdgeInsetsZero;
    return UIEdgeInsets{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& insets) {
    return "{" + number(insets.top) + ", " + number(insets.left) + ", " + number(insets.bottom) + ", " +
           number(insets.right) + "}";
}
