/*
 * Moves pictures between CGImage and plain RGBA byte vectors, and scales such vectors. Wrapping
 * hands the vector to the image, which frees it through its release callback. Reading back copies
 * rows directly when the layout already matches and otherwise draws the image into a bitmap
 * context of the wanted layout. Failures show as a null image, false or an empty vector.
 */
#include "platform/graphics/cg_rgba_pixels.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <limits>

#include "platform/graphics/cg_bitmap_context.h"

CGImageRef CGImageCreateWithRGBAPixels(std::vector<std::uint8_t> pixels, std::size_t width, std::size_t height) {
    // Dividing the byte count avoids an overflow that width * height * 4 could have. For 3 x 2
    // pixels, 24 bytes give 24 / 4 / 3 = 2 rows and pass; 23 bytes give 5 / 3 = 1 and are refused.
    if (width == 0 || height == 0 || pixels.size() / 4 / width < height) return nullptr;
    // The vector lives on the heap so that its bytes stay put until the image's release callback
    // deletes it.
    auto* owned = new std::vector<std::uint8_t>(std::move(pixels));
    return std::make_shared<const CGImage>(width, height, 8, 32, width * 4, CGColorSpaceCreateDeviceRGB(),
                                           kCGImageAlphaLast, owned->data(),
                                           [owned](const std::uint8_t*) { delete owned; });
}

bool CGImageCopyRGBAPixels(const CGImage& image, std::vector<std::uint8_t>* pixels) {
    const std::size_t width = image.width();
    const std::size_t height = image.height();
    // The output vector is written only after the checks pass, so it keeps its old contents
    // whenever the result is false.
    if (!image.data() || width == 0 || height == 0 || image.bitsPerPixel() != 32 || image.bytesPerRow() / 4 < width)
        return false;
    const std::size_t rowBytes = width * 4;
    // Without any flag besides the alpha position, the bytes already lie in R, G, B, A order, and
    // only the row padding has to go.
    if ((image.bitmapInfo() & ~kCGBitmapAlphaInfoMask) == 0 && (image.bitmapInfo() == kCGImageAlphaLast ||
                                                                image.bitmapInfo() == kCGImageAlphaNoneSkipLast)) {
        pixels->resize(rowBytes * height);
        for (std::size_t row = 0; row < height; ++row)
            std::memcpy(pixels->data() + row * rowBytes, image.data() + row * image.bytesPerRow(), rowBytes);
        // The fourth byte carries no meaning in a skip-last image, so each pixel is made opaque;
        // the bytes at 3, 7, 11 and so on are the alphas.
        if (image.bitmapInfo() == kCGImageAlphaNoneSkipLast)
            for (std::size_t at = 3; at < pixels->size(); at += 4) (*pixels)[at] = 255;
        return true;
    }
    // Any other layout is drawn over a clear surface of this one.
    CGContextRef context = CGBitmapContextCreate(width, height, 8, rowBytes, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast);
    if (!context) return false;
    context->drawImage(CGRect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}}, image);
    pixels->assign(context->data(), context->data() + rowBytes * height);
    return true;
}

std::vector<std::uint8_t> CGScaleRGBAPixels(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                                            std::size_t newWidth, std::size_t newHeight) {
    // Keeps a row's byte count within the int that libswscale takes: 536870911 * 4 = 2147483644
    // still fits.
    constexpr std::size_t kMaxSide = std::numeric_limits<int>::max() / 4;
    if (!pixels || width == 0 || height == 0 || newWidth == 0 || newHeight == 0 || width > kMaxSide ||
        height > kMaxSide || newWidth > kMaxSide || newHeight > kMaxSide)
        return {};
    SwsContext* scaler = sws_getContext(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_RGBA,
                                        static_cast<int>(newWidth), static_cast<int>(newHeight), AV_PIX_FMT_RGBA,
                                        SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler) return {};
    // The scaler's vector code may write a little past the last row.
    std::vector<std::uint8_t> scaled(newWidth * newHeight * 4 + 64);
    const std::uint8_t* sourcePlanes[4] = {pixels, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(width * 4), 0, 0, 0};
    std::uint8_t* destinationPlanes[4] = {scaled.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {static_cast<int>(newWidth * 4), 0, 0, 0};
    const int rows = sws_scale(scaler, sourcePlanes, sourceStrides, 0, static_cast<int>(height), destinationPlanes,
                               destinationStrides);
    sws_freeContext(scaler);
    // sws_scale returns the number of rows it wrote; fewer than asked for counts as a failure.
    if (rows != static_cast<int>(newHeight)) return {};
    // Cuts off the 64 spare bytes, leaving exactly the pixels.
    scaled.resize(newWidth * newHeight * 4);
    return scaled;
}
