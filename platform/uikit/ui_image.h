#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"
#include "platform/uikit/ui_geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// How the stored pixels are turned for display.
enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,     // turned 180 degrees
    UIImageOrientationLeft = 2,     // turned 90 degrees counter-clockwise
    UIImageOrientationRight = 3,    // turned 90 degrees clockwise
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

// A decoded picture: 8-bit RGBA pixels (not premultiplied), rows top to bottom, with the scale its
// points are drawn at and the orientation it is shown in.
class UIImage : public NSObject {
public:
    UIImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, double scale = 1.0,
            UIImageOrientation orientation = UIImageOrientationUp);

    // An image of any picture's pixels; null for a null picture or one of a pixel layout that cannot be drawn.
    static std::shared_ptr<UIImage> imageWithCGImage(const CGImageRef& image, double scale = 1.0,
                                                     UIImageOrientation orientation = UIImageOrientationUp);

    // An image of a JPEG, PNG, GIF, BMP, TIFF or WebP file or its data, known by content; null when it
    // cannot be read or decoded.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<UIImage> imageWithData(const NSData& data);
    // The main bundle's "name.png"; a name that ends in ".png" or ".jpg" names its file with the
    // extension. Null when there is none.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);

    std::uint32_t pixelWidth() const { return width_; }
    std::uint32_t pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // The size in points as shown: pixels divided by the scale, sides swapped for the quarter turns.
    CGSize size() const;
    // width * height * 4 bytes, red, green, blue, alpha. An image of a picture in the drawing surfaces' own
    // layout makes them from the picture when first asked: it holds one copy of its pixels, shared with the
    // surface it is drawn from.
    const std::vector<std::uint8_t>& rgbaPixels() const;
    // The stored pixels as a picture: the one the image was made of, else one over the image's own pixels.
    CGImageRef CGImage() const;

    // Resizable images stretch between caps of these insets (in points); zero insets for others.
    const UIEdgeInsets& capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }
    // The same picture, resizable with the cap insets.
    std::shared_ptr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& capInsets) const;

    // Draws the image turned by its orientation into the rectangle (points of the context's user space);
    // a resizable image keeps its caps and stretches between them.
    void drawInRect(cairo_t* cr, const CGRect& rect) const;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    mutable std::vector<std::uint8_t> rgba_;
    double scale_;
    UIImageOrientation orientation_;
    UIEdgeInsets capInsets_;
    bool resizable_ = false;
    mutable std::once_flag pictureOnce_;
    mutable CGImageRef picture_;
    bool fromPicture_ = false;
    bool rgbaFromPicture_ = false;
    mutable std::once_flag rgbaOnce_;
    mutable std::once_flag surfaceOnce_;
    mutable std::shared_ptr<cairo_surface_t> surface_;
};

using UIImagePtr = std::shared_ptr<UIImage>;

// The image as JPEG data at the quality (0 to 1), or as PNG data; none for a null image.
std::optional<NSData> UIImageJPEGRepresentation(const UIImagePtr& image, double compressionQuality);
std::optional<NSData> UIImagePNGRepresentation(const UIImagePtr& image);
