/*
 * Scales an image to fit a size while keeping its proportions. The target comes from the size as
 * shown, the stored pixels are turned upright first, and only then scaled, so the result needs no
 * orientation of its own.
 */
#include "app/Categories/UIImage+KZ.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/cg_cairo.h"
#include "platform/graphics/cg_rgba_pixels.h"

namespace {

// The stored pixels turned as the orientation shows them; width and height become the shown ones.
std::vector<std::uint8_t> uprightPixels(const UIImage& image, std::size_t* width, std::size_t* height) {
    // These are the stored sides and index the source; the turned buffer has rows of *width pixels
    // instead.
    const std::size_t w = image.pixelWidth();
    const std::size_t h = image.pixelHeight();
    const UIImageOrientation orientation = image.imageOrientation();
    const auto& stored = image.rgbaPixels();
    if (orientation == UIImageOrientationUp) {
        *width = w;
        *height = h;
        return stored;
    }
    // These four orientations swap the sides: 4 x 2 stored is shown as 2 x 4.
    const bool quarterTurn = orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
                             orientation == UIImageOrientationLeftMirrored ||
                             orientation == UIImageOrientationRightMirrored;
    *width = quarterTurn ? h : w;
    *height = quarterTurn ? w : h;
    std::vector<std::uint8_t> turned(stored.size());
    for (std::size_t y = 0; y < *height; ++y) {
        for (std::size_t x = 0; x < *width; ++x) {
            // The stored pixel shown at (x, y).
            std::size_t sx = x, sy = y;
            // For Right with 4 x 2 stored, shown (1, 0) reads stored (0, 0) and shown (0, 0) reads
            // stored (0, 1), so the top stored row ends up as the right column.
            switch (orientation) {
            case UIImageOrientationDown: sx = w - 1 - x, sy = h - 1 - y; break;
            case UIImageOrientationLeft: sx = w - 1 - y, sy = x; break;
            case UIImageOrientationRight: sx = y, sy = h - 1 - x; break;
            case UIImageOrientationUpMirrored: sx = w - 1 - x; break;
            case UIImageOrientationDownMirrored: sy = h - 1 - y; break;
            case UIImageOrientationLeftMirrored: sx = w - 1 - y, sy = h - 1 - x; break;
            case UIImageOrientationRightMirrored: sx = y, sy = x; break;
            default: break;
            }
            std::copy_n(&stored[(sy * w + sx) * 4], 4, &turned[(y * *width + x) * 4]);
        }
    }
    return turned;
}

}  // namespace

CGSize scaledSizeThatFits(const UIImage& image, const CGSize& size) {
    const CGSize own = image.size();
    // An image without height counts as square, which avoids a division by zero.
    const double aspect = own.height > 0 ? own.width / own.height : 1.0;
    // A 200 x 100 image has aspect 2. In 100 x 100 the width is the limit (100 < 200), giving 100
    // x 50; in 300 x 100 the height is, giving 200 x 100.
    if (size.width < size.height * aspect) return CGSize{size.width, size.width / aspect};
    return CGSize{size.height * aspect, size.height};
}

UIImagePtr imageScaledToSize(const UIImage& image, const CGSize& size, UIImageOrientation) {
    // Written as negated comparisons so that NaN sides are refused too.
    if (!(size.width > 0) || !(size.height > 0) || image.pixelWidth() == 0 || image.pixelHeight() == 0) return nullptr;
    const CGSize fitted = scaledSizeThatFits(image, size);
    // A very flat image keeps at least one row: 1000 x 1 fitted into 100 x 100 is 0.1 high, which
    // rounds to 0 and is raised to 1.
    const auto newWidth = static_cast<std::size_t>(std::max(1.0, std::round(fitted.width)));
    const auto newHeight = static_cast<std::size_t>(std::max(1.0, std::round(fitted.height)));
    std::size_t width = 0, height = 0;
    const std::vector<std::uint8_t> upright = uprightPixels(image, &width, &height);
    std::vector<std::uint8_t> scaled = CGScaleRGBAPixels(upright.data(), width, height, newWidth, newHeight);
    if (scaled.empty()) return nullptr;
    // Kept in the drawing surface's layout: a scaled image (a tile's artwork) holds its pixels once, not
    // again in the surface it is drawn from.
    return UIImage::imageWithCGImage(CGCairoImageFromRGBA(scaled.data(), newWidth, newHeight));
}

UIImagePtr imageScaledToSize(const UIImage& image, const CGSize& size) {
    return imageScaledToSize(image, size, UIImageOrientationUp);
}
