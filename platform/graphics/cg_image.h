#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The colour spaces a picture can carry; only device RGB is used so far.
enum class CGColorSpaceModel { RGB };

struct CGColorSpace {
    CGColorSpaceModel model = CGColorSpaceModel::RGB;
};
using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();

// Bitmap information: the alpha placement in the low five bits, the byte order above.
using CGBitmapInfo = std::uint32_t;
inline constexpr CGBitmapInfo kCGImageAlphaPremultipliedFirst = 2;
inline constexpr CGBitmapInfo kCGImageAlphaFirst = 4;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 0x2000;

// An immutable picture over pixel memory it does not copy: the release callback, when given, is called
// once with the memory when the last reference to the picture goes.
class CGImage {
public:
    using ReleaseCallback = std::function<void(const std::uint8_t* data)>;

    CGImage(std::size_t width, std::size_t height, std::size_t bitsPerComponent, std::size_t bitsPerPixel,
            std::size_t bytesPerRow, CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo, const std::uint8_t* data,
            ReleaseCallback release);
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;
    ~CGImage();

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bitsPerComponent() const { return bitsPerComponent_; }
    std::size_t bitsPerPixel() const { return bitsPerPixel_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const CGColorSpaceRef& colorSpace() const { return colorSpace_; }
    CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }
    const std::uint8_t* data() const { return data_; }
    // The bytes of one pixel at (x, y), top row first; null outside the picture.
    const std::uint8_t* pixelAt(std::size_t x, std::size_t y) const;

private:
    std::size_t width_;
    std::size_t height_;
    std::size_t bitsPerComponent_;
    std::size_t bitsPerPixel_;
    std::size_t bytesPerRow_;
    CGColorSpaceRef colorSpace_;
    CGBitmapInfo bitmapInfo_;
    const std::uint8_t* data_;
    ReleaseCallback release_;
};
using CGImageRef = std::shared_ptr<const CGImage>;

// A picture of 8 bits per component, 32 bits per pixel, owning a copy of `height` rows of `bytesPerRow`
// bytes; null when a size is zero or the rows are narrower than the width.
CGImageRef CGImageCreateWithCopiedBytes(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                                        CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo,
                                        const std::uint8_t* bytes);
