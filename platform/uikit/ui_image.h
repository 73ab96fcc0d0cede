#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"

// A decoded picture: 8-bit RGBA pixels, rows top to bottom, with the scale its points are drawn at.
class UIImage : public NSObject {
public:
    UIImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, double scale = 1.0);

    // A PNG image from a file or from memory; null when it cannot be read or decoded.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<UIImage> imageWithData(const NSData& data);
    // The main bundle's "name.png" ("name" may already end in ".png"); null when there is none.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);

    std::uint32_t pixelWidth() const { return width_; }
    std::uint32_t pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    // The size in points: pixels divided by the scale.
    CGSize size() const { return CGSize{width_ / scale_, height_ / scale_}; }
    // width * height * 4 bytes, red, green, blue, alpha.
    const std::vector<std::uint8_t>& rgbaPixels() const { return rgba_; }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> rgba_;
    double scale_;
};

using UIImagePtr = std::shared_ptr<UIImage>;
