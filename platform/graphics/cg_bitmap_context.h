#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

// The alpha placements besides those of every picture (cg_image.h).
inline constexpr CGBitmapInfo kCGImageAlphaPremultipliedLast = 1;
inline constexpr CGBitmapInfo kCGImageAlphaLast = 3;
inline constexpr CGBitmapInfo kCGImageAlphaNoneSkipLast = 5;
inline constexpr CGBitmapInfo kCGImageAlphaNoneSkipFirst = 6;

// A drawing surface of 8 bits per component and 32 bits per pixel over memory it owns. User space has its
// origin at the bottom left with y growing upwards (the rows of the memory run top first); drawing goes
// through the current transform. Pixels are sampled from the nearest source pixel and laid over the
// surface with their alpha (source over).
class CGBitmapContext {
public:
    CGBitmapContext(std::size_t width, std::size_t height, std::size_t bytesPerRow, CGColorSpaceRef colorSpace,
                    CGBitmapInfo bitmapInfo);

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }
    const CGColorSpaceRef& colorSpace() const { return colorSpace_; }
    const std::uint8_t* data() const { return pixels_.data(); }

    CGAffineTransform currentTransform() const { return transform_; }
    // Applies `transform` before the current transform, as the platform's concatenation does.
    void concatTransform(const CGAffineTransform& transform);
    // Makes the pixels under `rect` (in user space, through the current transform) fully transparent.
    void clearRect(const CGRect& rect);
    // Draws `image` scaled into `rect` of user space, its top row at the rect's top.
    void drawImage(const CGRect& rect, const CGImage& image);

private:
    template <typename Visit>
    void forEachPixelIn(const CGRect& rect, Visit visit);

    std::size_t width_;
    std::size_t height_;
    std::size_t bytesPerRow_;
    CGColorSpaceRef colorSpace_;
    CGBitmapInfo bitmapInfo_;
    CGAffineTransform transform_;
    std::vector<std::uint8_t> pixels_;
};
using CGContextRef = std::shared_ptr<CGBitmapContext>;

// A bitmap context of the given size; `bytesPerRow` 0 means four bytes a pixel. Null for a size of zero,
// other than 8 bits per component, rows narrower than the width, or an alpha placement other than
// first or last (premultiplied or not, or skipped).
CGContextRef CGBitmapContextCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo);
void CGContextClearRect(const CGContextRef& context, const CGRect& rect);
void CGContextConcatCTM(const CGContextRef& context, const CGAffineTransform& transform);
CGAffineTransform CGContextGetCTM(const CGContextRef& context);
void CGContextDrawImage(const CGContextRef& context, const CGRect& rect, const CGImageRef& image);
// A picture of a copy of the context's pixels, with its size, rows and bitmap information.
CGImageRef CGBitmapContextCreateImage(const CGContextRef& context);
