#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avfoundation/cm_time.h"

// Pixel formats of picture buffers.
inline constexpr std::uint32_t kCVPixelFormatType_32BGRA = 0x42475241;  // 'BGRA'

// A picture in memory: 32-bit BGRA rows, each bytesPerRow long, with the time it is due. Rows are padded to
// a multiple of kCVPixelBufferRowAlignment bytes: vector converters write whole blocks of pixels, past the
// last pixel of a row whose width is not a multiple of their block.
inline constexpr std::size_t kCVPixelBufferRowAlignment = 64;

// The bytes of a padded BGRA row of the width.
constexpr std::size_t CVPixelBufferRowBytes(std::size_t width) {
    return (width * 4 + kCVPixelBufferRowAlignment - 1) / kCVPixelBufferRowAlignment * kCVPixelBufferRowAlignment;
}

class CVPixelBuffer {
public:
    CVPixelBuffer(std::size_t width, std::size_t height)
        : width_(width), height_(height), bytesPerRow_(CVPixelBufferRowBytes(width)), bytes_(bytesPerRow_ * height) {}

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    std::uint32_t pixelFormatType() const { return kCVPixelFormatType_32BGRA; }
    std::uint8_t* baseAddress() { return bytes_.data(); }
    const std::uint8_t* baseAddress() const { return bytes_.data(); }
    // Blue, green, red and alpha of one pixel; nothing is checked beyond the buffer's size.
    const std::uint8_t* pixelAt(std::size_t x, std::size_t y) const { return bytes_.data() + y * bytesPerRow_ + x * 4; }

    CMTime presentationTime() const { return presentationTime_; }
    void setPresentationTime(CMTime time) { presentationTime_ = time; }

private:
    std::size_t width_;
    std::size_t height_;
    std::size_t bytesPerRow_;
    std::vector<std::uint8_t> bytes_;
    CMTime presentationTime_ = kCMTimeInvalid;
};

using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;

inline std::size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer) { return buffer ? buffer->width() : 0; }
inline std::size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer) { return buffer ? buffer->height() : 0; }

using CVReturn = std::int32_t;
inline constexpr CVReturn kCVReturnSuccess = 0;
inline constexpr CVReturn kCVReturnInvalidArgument = -1;

// A buffer's memory can be locked for reading when there is a buffer with at least one pixel; each lock
// that succeeded is undone by one unlock.
inline CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer) {
    return buffer && buffer->width() > 0 && buffer->height() > 0 ? kCVReturnSuccess : kCVReturnInvalidArgument;
}
inline CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer) {
    return buffer ? kCVReturnSuccess : kCVReturnInvalidArgument;
}
