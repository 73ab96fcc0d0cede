/*
 * Holds pixel memory together with its layout and hands out addresses into it. Destruction passes
 * the pointer to the release callback, if there is one; the copying factory uses that hook to free
 * the buffer it allocated.
 */
#include "platform/graphics/cg_image.h"

#include <cstring>
#include <new>
#include <utility>

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    // Built on the first call and shared by later ones, so every caller gets the same object.
    static const CGColorSpaceRef deviceRGB = std::make_shared<const CGColorSpace>();
    return deviceRGB;
}

CGImage::CGImage(std::size_t width, std::size_t height, std::size_t bitsPerComponent, std::size_t bitsPerPixel,
                 std::size_t bytesPerRow, CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo,
                 const std::uint8_t* data, ReleaseCallback release)
    : width_(width),
      height_(height),
      bitsPerComponent_(bitsPerComponent),
      bitsPerPixel_(bitsPerPixel),
      bytesPerRow_(bytesPerRow),
      colorSpace_(std::move(colorSpace)),
      bitmapInfo_(bitmapInfo),
      data_(data),
      release_(std::move(release)) {}

CGImage::~CGImage() {
    if (release_) {
        release_(data_);
    }
}

const std::uint8_t* CGImage::pixelAt(std::size_t x, std::size_t y) const {
    if (data_ == nullptr || x >= width_ || y >= height_) {
        return nullptr;
    }
    // With 32 bits per pixel and 16-byte rows, (2, 1) lies at 1 * 16 + 2 * 4 = byte 24.
    return data_ + y * bytesPerRow_ + x * (bitsPerPixel_ / 8);
}

CGImageRef CGImageCreateWithCopiedBytes(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                                        CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo,
                                        const std::uint8_t* bytes) {
    // Dividing avoids the overflow width * 4 could have: a 39-byte row gives 39 / 4 = 9 and is
    // refused for width 10.
    if (width == 0 || height == 0 || bytes == nullptr || bytesPerRow / 4 < width) {
        return nullptr;
    }
    const std::size_t size = bytesPerRow * height;
    auto* copy = new (std::nothrow) std::uint8_t[size];
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, bytes, size);
    return std::make_shared<const CGImage>(width, height, 8, 32, bytesPerRow, std::move(colorSpace), bitmapInfo,
                                           copy, [](const std::uint8_t* data) { delete[] data; });
}
