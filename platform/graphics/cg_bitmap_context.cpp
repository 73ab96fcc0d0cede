/*
 * Draws into a 32-bit pixel buffer in software: clearing and image drawing both walk the bitmap,
 * map each pixel centre back through the inverse of the current transform and touch the pixels
 * that land in the given rectangle. Row 0 in memory is the top row, while drawing coordinates
 * start at the bottom edge and grow upwards. Blending works on premultiplied values, so source and
 * destination may differ in byte order and alpha form. The free functions at the end check for a
 * null context before they use it.
 */
#include "platform/graphics/cg_bitmap_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Where each of red, green, blue and alpha lies in the four bytes of a pixel.
struct PixelLayout {
    std::array<int, 4> offsetOf{};  // indexed by channel: 0 red, 1 green, 2 blue, 3 alpha
    bool premultiplied = false;
    bool hasAlpha = true;
};

// Returns false for a byte order or alpha form it does not support and leaves the layout untouched
// in that case.
bool layoutFor(CGBitmapInfo info, PixelLayout* layout) {
    const CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
    const CGBitmapInfo order = info & 0x7000;
    if (order != 0 && order != kCGBitmapByteOrder32Little) {
        return false;
    }
    bool alphaFirst = false;
    switch (alpha) {
        case kCGImageAlphaPremultipliedFirst:
        case kCGImageAlphaFirst:
        case kCGImageAlphaNoneSkipFirst:
            alphaFirst = true;
            break;
        case kCGImageAlphaPremultipliedLast:
        case kCGImageAlphaLast:
        case kCGImageAlphaNoneSkipLast:
            break;
        default:
            return false;
    }
    // Bytes in the order of a big-endian 32-bit word; the little-endian order reverses them.
    std::array<int, 4> bigEndian = alphaFirst ? std::array<int, 4>{3, 0, 1, 2} : std::array<int, 4>{0, 1, 2, 3};
    // Inverts the byte-to-channel table into channel-to-offset. With alpha first and little-endian
    // order, alpha lands at offset 3, red at 2, green at 1 and blue at 0.
    for (int byte = 0; byte < 4; ++byte) {
        const int channel = bigEndian[byte];
        layout->offsetOf[channel] = order == kCGBitmapByteOrder32Little ? 3 - byte : byte;
    }
    layout->premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
    layout->hasAlpha = alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast;
    return true;
}

// A pixel as premultiplied red, green, blue and alpha.
using Premultiplied = std::array<unsigned, 4>;

// A layout without alpha counts as opaque and its spare byte is not read. Straight colour is
// multiplied by alpha with rounding: 200 at alpha 128 becomes 100.
Premultiplied readPixel(const std::uint8_t* bytes, const PixelLayout& layout) {
    const unsigned alpha = layout.hasAlpha ? bytes[layout.offsetOf[3]] : 255u;
    Premultiplied pixel{};
    for (int channel = 0; channel < 3; ++channel) {
        const unsigned value = bytes[layout.offsetOf[channel]];
        pixel[channel] = layout.premultiplied || !layout.hasAlpha ? value : (value * alpha + 127) / 255;
    }
    pixel[3] = alpha;
    return pixel;
}

void writePixel(std::uint8_t* bytes, const PixelLayout& layout, const Premultiplied& pixel) {
    const unsigned alpha = pixel[3];
    for (int channel = 0; channel < 3; ++channel) {
        unsigned value = pixel[channel];
        if (!layout.premultiplied && layout.hasAlpha) {
            // Undoes the premultiplication: 100 at alpha 128 becomes 199, so a round trip can lose
            // a step. Alpha 0 is handled apart to avoid dividing by zero, and the cap covers
            // colour values larger than their alpha.
            value = alpha == 0 ? 0 : std::min(255u, (value * 255 + alpha / 2) / alpha);
        }
        bytes[layout.offsetOf[channel]] = static_cast<std::uint8_t>(value);
    }
    bytes[layout.offsetOf[3]] = static_cast<std::uint8_t>(layout.hasAlpha ? alpha : 255u);
}

// Unlike CGAffineTransformInvert, which hands back its input when the determinant is zero, this
// reports failure so that the caller can draw nothing.
bool invert(const CGAffineTransform& t, CGAffineTransform* inverse) {
    const double determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0 || !std::isfinite(determinant)) {
        return false;
    }
    *inverse = CGAffineTransform{t.d / determinant,
                                 -t.b / determinant,
                                 -t.c / determinant,
                                 t.a / determinant,
                                 (t.c * t.ty - t.d * t.tx) / determinant,
                                 (t.b * t.tx - t.a * t.ty) / determinant};
    return true;
}

}  // namespace

CGBitmapContext::CGBitmapContext(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                                 CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo)
    : width_(width),
      height_(height),
      bytesPerRow_(bytesPerRow),
      colorSpace_(std::move(colorSpace)),
      bitmapInfo_(bitmapInfo),
      pixels_(bytesPerRow * height, 0) {}

// The new transform goes in front of the current one, so it acts on drawing coordinates first.
// After a move by (10, 0), adding a scale by 2 sends (1, 1) to (2, 2) and then to (12, 2).
void CGBitmapContext::concatTransform(const CGAffineTransform& transform) {
    transform_ = CGAffineTransformConcat(transform, transform_);
}

// Calls `visit(pixel bytes, point)` for every pixel whose centre falls inside `rect`, with that centre in
// the drawing space of the current transform.
template <typename Visit>
void CGBitmapContext::forEachPixelIn(const CGRect& rect, Visit visit) {
    CGAffineTransform toDrawing;
    if (!invert(transform_, &toDrawing) || rect.size.width <= 0 || rect.size.height <= 0) {
        return;
    }
    const double right = rect.origin.x + rect.size.width;
    const double top = rect.origin.y + rect.size.height;
    for (std::size_t row = 0; row < height_; ++row) {
        std::uint8_t* rowBytes = pixels_.data() + row * bytesPerRow_;
        // Flips the row into upward coordinates at the pixel's centre: in a bitmap 4 rows high,
        // row 0 lies at 3.5 and row 3 at 0.5.
        const double userY = static_cast<double>(height_) - (static_cast<double>(row) + 0.5);
        for (std::size_t column = 0; column < width_; ++column) {
            const CGPoint point =
                CGPointApplyAffineTransform(CGPoint{static_cast<double>(column) + 0.5, userY}, toDrawing);
            // The right and top edges are excluded, so two rectangles that share an edge do not
            // both claim a pixel centred on it.
            if (point.x >= rect.origin.x && point.x < right && point.y >= rect.origin.y && point.y < top) {
                visit(rowBytes + column * 4, point);
            }
        }
    }
}

// Overwrites with zero bytes instead of blending, whatever the pixel layout.
void CGBitmapContext::clearRect(const CGRect& rect) {
    forEachPixelIn(rect, [](std::uint8_t* bytes, const CGPoint&) { std::fill(bytes, bytes + 4, 0); });
}

void CGBitmapContext::drawImage(const CGRect& rect, const CGImage& image) {
    PixelLayout source;
    PixelLayout destination;
    if (image.data() == nullptr || image.width() == 0 || image.height() == 0 || image.bitsPerPixel() != 32 ||
        !layoutFor(image.bitmapInfo(), &source) || !layoutFor(bitmapInfo_, &destination)) {
        return;
    }
    // Image pixels per drawing unit. A rectangle of zero width or height gives no usable scale,
    // but forEachPixelIn returns before the scales are needed.
    const double scaleX = static_cast<double>(image.width()) / rect.size.width;
    const double scaleY = static_cast<double>(image.height()) / rect.size.height;
    const double top = rect.origin.y + rect.size.height;
    forEachPixelIn(rect, [&](std::uint8_t* bytes, const CGPoint& point) {
        // Takes the nearest image pixel without smoothing: for an image 2 wide in a rectangle 4
        // wide, a point 2.5 from the left gives 1.25, so column 1. The clamps keep rounding at the
        // edges from indexing outside the image.
        const auto column = std::min(image.width() - 1,
                                     static_cast<std::size_t>(std::max(0.0, (point.x - rect.origin.x) * scaleX)));
        // Measured down from the top of the rectangle because image row 0 is its top row.
        const auto row =
            std::min(image.height() - 1, static_cast<std::size_t>(std::max(0.0, (top - point.y) * scaleY)));
        const Premultiplied over = readPixel(image.pixelAt(column, row), source);
        const Premultiplied under = readPixel(bytes, destination);
        Premultiplied result{};
        for (int channel = 0; channel < 4; ++channel) {
            // Source-over blending, which needs premultiplied input. A source value of 100 at
            // alpha 128 over 200 gives 100 + 100 = 200.
            result[channel] = over[channel] + (under[channel] * (255 - over[3]) + 127) / 255;
        }
        writePixel(bytes, destination, result);
    });
}

CGContextRef CGBitmapContextCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef colorSpace, CGBitmapInfo bitmapInfo) {
    PixelLayout layout;
    // The layout is decoded here only to reject unsupported formats; drawImage decodes it again
    // from the bitmap info.
    if (width == 0 || height == 0 || bitsPerComponent != 8 || !layoutFor(bitmapInfo, &layout)) {
        return nullptr;
    }
    // Zero asks for tightly packed rows.
    if (bytesPerRow == 0) {
        bytesPerRow = width * 4;
    }
    // Rows may be longer than the pixels need but not shorter: a width of 5 accepts 23 bytes and
    // rejects 19. Dividing keeps the comparison itself from overflowing.
    if (bytesPerRow / 4 < width) {
        return nullptr;
    }
    return std::make_shared<CGBitmapContext>(width, height, bytesPerRow, std::move(colorSpace), bitmapInfo);
}

void CGContextClearRect(const CGContextRef& context, const CGRect& rect) {
    if (context) {
        context->clearRect(rect);
    }
}

void CGContextConcatCTM(const CGContextRef& context, const CGAffineTransform& transform) {
    if (context) {
        context->concatTransform(transform);
    }
}

CGAffineTransform CGContextGetCTM(const CGContextRef& context) {
    return context ? context->currentTransform() : CGAffineTransformIdentity;
}

void CGContextDrawImage(const CGContextRef& context, const CGRect& rect, const CGImageRef& image) {
    if (context && image) {
        context->drawImage(rect, *image);
    }
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& context) {
    if (!context) {
        return nullptr;
    }
    // The stride and bitmap info go along with the pixels, so the image describes the same row
    // padding and channel order as the context.
    return CGImageCreateWithCopiedBytes(context->width(), context->height(), context->bytesPerRow(),
                                        context->colorSpace(), context->bitmapInfo(), context->data());
}
