/*
 * Compresses a picture into a JPEG or PNG file in memory. Both functions check that the dimensions
 * fit the codecs, convert the picture to RGBA bytes, and only then start the codec. A failure at
 * any of these stages gives no data.
 */
#include "platform/graphics/cg_image_encoding.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/cg_rgba_pixels.h"

namespace {

bool fitsInt(const CGImage& image) {
    // The width limit is a quarter of INT_MAX because the row pitch, width * 4, is passed as an
    // int.
    return image.width() <= INT_MAX / 4 && image.height() <= INT_MAX;
}

}  // namespace

std::optional<NSData> CGImageCreateJPEGData(const CGImage& image, double quality) {
    std::vector<std::uint8_t> pixels;
    if (!fitsInt(image) || !CGImageCopyRGBAPixels(image, &pixels)) return std::nullopt;
    tjhandle encoder = tjInitCompress();
    if (!encoder) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // 0.9 becomes 90; 0 is raised to 1, and 1.5 is held at 100.
    const int jpegQuality = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    const int width = static_cast<int>(image.width());
    const int result = tjCompress2(encoder, pixels.data(), width, width * 4, static_cast<int>(image.height()), TJPF_RGBA,
                                   &buffer, &size, TJSAMP_420, jpegQuality, 0);
    std::optional<NSData> data;
    // The codec allocated this buffer, having been given a null one, so the bytes are copied out
    // before tjFree takes it back.
    if (result == 0 && buffer) data = NSData(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(encoder);
    return data;
}

std::optional<NSData> CGImageCreatePNGData(const CGImage& image) {
    std::vector<std::uint8_t> pixels;
    if (!fitsInt(image) || !CGImageCopyRGBAPixels(image, &pixels)) return std::nullopt;
    bool opaque = true;
    for (std::size_t at = 3; at < pixels.size() && opaque; at += 4) opaque = pixels[at] == 255;
    if (opaque) {
        std::size_t to = 0;
        // Packs RGB in place: pixel 1 moves from byte 4 to byte 3 and overlaps itself, hence
        // memmove. The write position never passes the read position.
        for (std::size_t from = 0; from < pixels.size(); from += 4, to += 3) std::memmove(&pixels[to], &pixels[from], 3);
        pixels.resize(to);
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Given no memory, this pass only reports the size needed; the second call writes the file and
    // updates the size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr) || size == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    NSData data(size);
    const bool written = png_image_write_to_memory(&png, data.data(), &size, 0, pixels.data(), 0, nullptr);
    png_image_free(&png);
    if (!written) return std::nullopt;
    data.resize(size);
    return data;
}
