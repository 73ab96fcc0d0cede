#include "platform/uikit/ui_image.h"

#include <png.h>

#include <cstring>

#include "platform/foundation/file_io.h"
#include "platform/graphics/cg_bitmap_context.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// The PNG's pixels as RGBA through libpng's simplified reader, which checks every length itself.
std::shared_ptr<UIImage> decodePNG(const NSData& data) {
    if (data.empty()) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0) {
        png_image_free(&image);
        return nullptr;
    }
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return std::make_shared<UIImage>(image.width, image.height, std::move(pixels));
}

}  // namespace

UIImage::UIImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, double scale,
                 UIImageOrientation orientation)
    : width_(width), height_(height), rgba_(std::move(rgba)), scale_(scale > 0 ? scale : 1.0), orientation_(orientation) {}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(const CGImageRef& image, double scale,
                                                   UIImageOrientation orientation) {
    if (!image || image->width() == 0 || image->height() == 0) return nullptr;
    // Drawn over a clear surface of straight RGBA, the picture's pixels come out in the image's own layout.
    CGContextRef context = CGBitmapContextCreate(image->width(), image->height(), 8, image->width() * 4,
                                                 CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast);
    if (!context) return nullptr;
    CGContextDrawImage(context, CGRect{{0, 0}, {static_cast<double>(image->width()), static_cast<double>(image->height())}},
                       image);
    std::vector<std::uint8_t> rgba(context->data(), context->data() + image->width() * image->height() * 4);
    auto result = std::make_shared<UIImage>(static_cast<std::uint32_t>(image->width()),
                                            static_cast<std::uint32_t>(image->height()), std::move(rgba), scale,
                                            orientation);
    std::call_once(result->pictureOnce_, [&] { result->picture_ = image; });
    return result;
}

CGSize UIImage::size() const {
    const bool quarterTurn = orientation_ == UIImageOrientationLeft || orientation_ == UIImageOrientationRight ||
                             orientation_ == UIImageOrientationLeftMirrored ||
                             orientation_ == UIImageOrientationRightMirrored;
    const double width = width_ / scale_;
    const double height = height_ / scale_;
    return quarterTurn ? CGSize{height, width} : CGSize{width, height};
}

CGImageRef UIImage::CGImage() const {
    std::call_once(pictureOnce_, [this] {
        if (rgba_.size() >= static_cast<std::size_t>(width_) * height_ * 4) {
            picture_ = CGImageCreateWithCopiedBytes(width_, height_, static_cast<std::size_t>(width_) * 4,
                                                    CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast, rgba_.data());
        }
    });
    return picture_;
}

std::shared_ptr<UIImage> UIImage::imageWithData(const NSData& data) {
    return decodePNG(data);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto data = readFileContents(path);
    return data ? decodePNG(*data) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    if (base.empty()) return nullptr;
    std::string path = NSBundle::mainBundle().pathForResource(base, "png");
    return path.empty() ? nullptr : imageWithContentsOfFile(path);
}
