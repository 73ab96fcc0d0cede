#include "platform/uikit/ui_image.h"

#include <png.h>

#include <cstring>

#include "platform/foundation/file_io.h"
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

UIImage::UIImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, double scale)
    : width_(width), height_(height), rgba_(std::move(rgba)), scale_(scale > 0 ? scale : 1.0) {}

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
