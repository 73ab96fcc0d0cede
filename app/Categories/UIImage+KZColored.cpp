/*
 * Makes images of a single colour by turning the colour into four bytes and repeating them over
 * the whole pixel buffer.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/Categories/UIImage+KZ.h"

UIImagePtr coloredImage(const UIColorPtr& color, const CGSize& size) {
    // NaN fails the negated comparisons, and the upper limit keeps the casts below within 32 bits.
    if (!(size.width > 0) || !(size.height > 0) || size.width > 1e5 || size.height > 1e5) return nullptr;
    const auto width = static_cast<std::uint32_t>(std::ceil(size.width));
    const auto height = static_cast<std::uint32_t>(std::ceil(size.height));
    // Clamps, then rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, cut to 255.
    auto component = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    const std::uint8_t pixel[4] = {color ? component(color->red()) : std::uint8_t{0},
                                   color ? component(color->green()) : std::uint8_t{0},
                                   color ? component(color->blue()) : std::uint8_t{0},
                                   color ? component(color->alpha()) : std::uint8_t{0}};
    // Widened before multiplying, since the byte count can exceed 32 bits even when both sides
    // pass the limit.
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::size_t at = 0; at < rgba.size(); at += 4) std::copy(pixel, pixel + 4, rgba.begin() + static_cast<std::ptrdiff_t>(at));
    return std::make_shared<UIImage>(width, height, std::move(rgba), 1.0);
}

UIImagePtr transparentImageWithSize(const CGSize& size) {
    return coloredImage(UIColor::clearColor(), size);
}
