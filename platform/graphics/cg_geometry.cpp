/*
 * Writes points, sizes and rectangles as brace texts and reads them back by picking out the
 * numbers, whatever stands between them.
 */
#include "platform/graphics/cg_geometry.h"

#include <charconv>
#include <cstdlib>

namespace {

std::string shortest(double value) {
    char text[32];
    // to_chars writes the shortest digits that read back as the same double and adds no
    // terminator, hence the end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string NSStringFromCGSize(const CGSize& size) {
    return "{" + shortest(size.width) + ", " + shortest(size.height) + "}";
}

std::string NSStringFromCGPoint(const CGPoint& point) {
    return "{" + shortest(point.x) + ", " + shortest(point.y) + "}";
}

std::string NSStringFromCGRect(const CGRect& rect) {
    return "{" + NSStringFromCGPoint(rect.origin) + ", " + NSStringFromCGSize(rect.size) + "}";
}

std::vector<double> CGNumbersInString(const std::string& text) {
    std::vector<double> numbers;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const bool starts = (*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.';
        const double value = starts ? std::strtod(p, &end) : 0;
        // A lone sign or dot parses to nothing; stepping one character on keeps the loop moving.
        if (!starts || end == p) {
            ++p;
            continue;
        }
        numbers.push_back(value);
        p = end;
    }
    return numbers;
}

CGRect CGRectFromString(const std::string& text) {
    const auto numbers = CGNumbersInString(text);
    // The text of CGRectNull gives zero here too: "inf" starts no number, leaving two.
    if (numbers.size() != 4) return CGRectZero;
    return CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
}
