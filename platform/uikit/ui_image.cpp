/*
 * Keeps a decoded picture as its own RGBA bytes, as the picture object it was made from, or as
 * both. Loading by name finds a bundle path, reads the file, decodes the data and ends in
 * imageWithCGImage; a failed step gives a null image. The flags set there decide where rgbaPixels
 * and CGImage later take their answer from. Conversions put off until then fill mutable members
 * under once flags, so concurrent const calls do the work once.
 */
#include "platform/uikit/ui_image.h"

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/graphics/cg_bitmap_context.h"
#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/cg_image_source.h"
#include "platform/graphics/cg_rgba_pixels.h"

namespace {

// Takes the first image in the data, at scale 1 and upright.
std::shared_ptr<UIImage> decode(NSData data) {
    CGImageSourceRef source = CGImageSourceCreateWithData(std::move(data));
    return UIImage::imageWithCGImage(CGImageSourceCreateImageAtIndex(source, 0));
}

}  // namespace

// A scale that is not above zero, NaN included, becomes 1, so size() can divide by it.
UIImage::UIImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, double scale,
                 UIImageOrientation orientation)
    : width_(width), height_(height), rgba_(std::move(rgba)), scale_(scale > 0 ? scale : 1.0), orientation_(orientation) {}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(const CGImageRef& image, double scale,
                                                   UIImageOrientation orientation) {
    if (!image) return nullptr;
    // A picture in 32-bit premultiplied BGRA with full rows (at least 400 bytes for a width of
    // 100) is kept as it is, and rgbaPixels converts it when asked. Any other layout is converted
    // now, so one that cannot be read fails here.
    const bool drawable = image->bitsPerPixel() == 32 &&
                          image->bitmapInfo() == (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little) &&
                          image->data() && image->width() > 0 && image->height() > 0 && image->bytesPerRow() / 4 >= image->width();
    std::vector<std::uint8_t> rgba;
    if (!drawable && !CGImageCopyRGBAPixels(*image, &rgba)) return nullptr;
    auto result = std::make_shared<UIImage>(static_cast<std::uint32_t>(image->width()),
                                            static_cast<std::uint32_t>(image->height()), std::move(rgba), scale,
                                            orientation);
    result->picture_ = image;
    result->fromPicture_ = true;
    result->rgbaFromPicture_ = drawable;
    return result;
}

const std::vector<std::uint8_t>& UIImage::rgbaPixels() const {
    if (rgbaFromPicture_) std::call_once(rgbaOnce_, [this] { CGImageCopyRGBAPixels(*picture_, &rgba_); });
    return rgba_;
}

CGSize UIImage::size() const {
    const bool quarterTurn = orientation_ == UIImageOrientationLeft || orientation_ == UIImageOrientationRight ||
                             orientation_ == UIImageOrientationLeftMirrored ||
                             orientation_ == UIImageOrientationRightMirrored;
    // 80 by 40 pixels at scale 2 are 40 by 20 points, or 20 by 40 after a quarter turn.
    const double width = width_ / scale_;
    const double height = height_ / scale_;
    return quarterTurn ? CGSize{height, width} : CGSize{width, height};
}

CGImageRef UIImage::CGImage() const {
    if (fromPicture_) return picture_;
    // Too few bytes for the stated size gives null, so the picture never describes more pixels
    // than the vector holds.
    const std::size_t size = static_cast<std::size_t>(width_) * height_ * 4;
    if (rgba_.size() < size || width_ == 0 || height_ == 0) return nullptr;
    // An image held by a shared pointer lends its own pixels; the picture keeps the image alive.
    if (auto self = weak_from_this().lock()) {
        // The callback frees nothing; it exists to hold self. Each call makes a new picture:
        // stored in picture_, it would own the image that owns it, and neither would be freed.
        return std::make_shared<const ::CGImage>(width_, height_, 8, 32, static_cast<std::size_t>(width_) * 4,
                                                 CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast, rgba_.data(),
                                                 [self](const std::uint8_t*) {});
    }
    // With no shared pointer to hold, as for an image on the stack, the picture could outlive the
    // pixels, so it gets its own copy, made once.
    std::call_once(pictureOnce_, [this] {
        picture_ = CGImageCreateWithCopiedBytes(width_, height_, static_cast<std::size_t>(width_) * 4,
                                                CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast, rgba_.data());
    });
    return picture_;
}

std::shared_ptr<UIImage> UIImage::imageWithData(const NSData& data) {
    return decode(data);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto data = readFileContents(path);
    return data ? decode(std::move(*data)) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    std::string base = name;
    std::string extension = "png";
    for (const char* named : {"png", "jpg"}) {
        const std::string suffix = std::string(".") + named;
        // "photo.jpg" becomes base "photo" with extension "jpg". The strict size test leaves a
        // bare ".png" whole.
        if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0) {
            base.resize(base.size() - suffix.size());
            extension = named;
        }
    }
    if (base.empty()) return nullptr;
    std::string path = NSBundle::mainBundle().pathForResource(base, extension);
    return path.empty() ? nullptr : imageWithContentsOfFile(path);
}

std::optional<NSData> UIImageJPEGRepresentation(const UIImagePtr& image, double compressionQuality) {
    CGImageRef picture = image ? image->CGImage() : nullptr;
    return picture ? CGImageCreateJPEGData(*picture, compressionQuality) : std::nullopt;
}

std::optional<NSData> UIImagePNGRepresentation(const UIImagePtr& image) {
    CGImageRef picture = image ? image->CGImage() : nullptr;
    return picture ? CGImageCreatePNGData(*picture) : std::nullopt;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& capInsets) const {
    // The copy has no source picture, so its CGImage is built from its own bytes.
    auto image = std::make_shared<UIImage>(width_, height_, rgbaPixels(), scale_, orientation_);
    image->capInsets_ = capInsets;
    image->resizable_ = true;
    return image;
}
