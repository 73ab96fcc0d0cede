/*
 * Converts pictures between straight RGBA bytes, CGImage and Cairo image surfaces, and adds
 * colours, paths and stretched surfaces to a Cairo context. Cairo's ARGB32 pixels are 32-bit words
 * with the colour already multiplied by alpha, so pixels are multiplied on the way in and divided
 * on the way out. A picture made by CGCairoImageFromRGBA has the layout that inCairoLayout looks
 * for, which lets CGCairoSurfaceFromImage wrap its memory. Nine-part drawing goes through
 * cairoDrawSurfacePart, one call for each part.
 */
#include "platform/graphics/cg_cairo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/graphics/cg_rgba_pixels.h"

// Sizes below 1 are raised to 1, so a request for 0 by 5 gives a 1 by 5 surface.
CGCairoSurfacePtr CGCairoCreateSurface(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
    return CGCairoSurfacePtr(surface, cairo_surface_destroy);
}

CGCairoSurfacePtr CGCairoSurfaceFromImage(const CGImage& image) {
    std::vector<std::uint8_t> rgba;
    if (!CGImageCopyRGBAPixels(image, &rgba)) return nullptr;
    auto surface = CGCairoCreateSurface(static_cast<int>(image.width()), static_cast<int>(image.height()));
    // Cairo wants a flush before its memory is touched directly and a mark_dirty afterwards, or
    // its pending or cached drawing may disagree with the bytes.
    cairo_surface_flush(surface.get());
    std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::size_t y = 0; y < image.height(); ++y) {
        // Surface rows lie stride bytes apart, while the RGBA rows are packed at width * 4.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * static_cast<std::size_t>(stride));
        const std::uint8_t* source = rgba.data() + y * image.width() * 4;
        for (std::size_t x = 0; x < image.width(); ++x, source += 4) {
            const std::uint32_t a = source[3];
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
            // Alpha 255 keeps the colour and alpha 0 makes it 0.
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | premultiply(source[0]) << 16 | premultiply(source[1]) << 8 | premultiply(source[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

namespace {

// On a little-endian machine a word with alpha in its top byte lies in memory as blue, green, red,
// alpha, which is what these flags describe.
constexpr CGBitmapInfo kCairoLayout = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// Cairo reads wrapped memory as it stands, so depth, flags and row length must match exactly. The
// bound of 32767 is Cairo's own limit for an image side and keeps the int casts in range.
bool inCairoLayout(const CGImage& image) {
    return image.data() && image.bitsPerPixel() == 32 && image.bitmapInfo() == kCairoLayout &&
           image.width() > 0 && image.height() > 0 && image.width() <= 32767 && image.height() <= 32767 &&
           image.bytesPerRow() ==
               static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width())));
}

// Cairo tells user data apart by the key's address; its content is not used.
const cairo_user_data_key_t kKeptImage{};

}  // namespace

// A wrapping surface shares the picture's memory, so use it only as a source: drawing into it
// would change the picture.
CGCairoSurfacePtr CGCairoSurfaceFromImage(const CGImageRef& image) {
    if (!image) return nullptr;
    if (!inCairoLayout(*image)) return CGCairoSurfaceFromImage(*image);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<std::uint8_t*>(image->data()), CAIRO_FORMAT_ARGB32, static_cast<int>(image->width()),
        static_cast<int>(image->height()), static_cast<int>(image->bytesPerRow()));
    // This extra reference, tied to the surface, keeps the pixels alive after the caller lets go
    // of the picture.
    auto* kept = new CGImageRef(image);
    // Cairo runs the deleter only for data that was attached, so on either failure the reference
    // is deleted by hand and the pixels are copied instead.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kKeptImage, kept, [](void* held) { delete static_cast<CGImageRef*>(held); }) !=
            CAIRO_STATUS_SUCCESS) {
        delete kept;
        cairo_surface_destroy(surface);
        return CGCairoSurfaceFromImage(*image);
    }
    return CGCairoSurfacePtr(surface, cairo_surface_destroy);
}

CGImageRef CGCairoImageFromRGBA(const std::uint8_t* rgba, std::size_t width, std::size_t height) {
    if (!rgba || width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    const auto stride = static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width)));
    // On the heap because the picture points into it after this function returns; the release
    // callback below deletes it.
    auto* words = new std::vector<std::uint8_t>(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(words->data() + y * stride);
        const std::uint8_t* source = rgba + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, source += 4) {
            const std::uint32_t a = source[3];
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | premultiply(source[0]) << 16 | premultiply(source[1]) << 8 | premultiply(source[2]);
        }
    }
    return std::make_shared<const CGImage>(width, height, 8, 32, stride, CGColorSpaceCreateDeviceRGB(), kCairoLayout,
                                           words->data(), [words](const std::uint8_t*) { delete words; });
}

// The top byte of an RGB24 word is unused, so colours go in unmultiplied: {10, 20, 30, 0} becomes
// 0x000A141E.
CGCairoSurfacePtr CGCairoOpaqueSurfaceFromRGBA(const std::uint8_t* rgba, std::size_t width, std::size_t height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * static_cast<std::size_t>(stride));
        const std::uint8_t* source = rgba + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, source += 4)
            row[x] = std::uint32_t{source[0]} << 16 | std::uint32_t{source[1]} << 8 | source[2];
    }
    cairo_surface_mark_dirty(surface);
    return CGCairoSurfacePtr(surface, cairo_surface_destroy);
}

// Expects an ARGB32 surface, since the top byte of each word is read as alpha.
std::vector<std::uint8_t> CGCairoSurfaceRGBAPixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x, out += 4) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t a = pixel >> 24;
            // Adding a / 2 rounds to nearest: 100 at alpha 128 gives 25564 / 128 = 199, so a 200
            // premultiplied above comes back one lower. Alpha 0 would divide by zero, and the cap
            // handles a colour larger than its alpha.
            auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            out[0] = static_cast<std::uint8_t>(straight(pixel >> 16 & 0xFF));
            out[1] = static_cast<std::uint8_t>(straight(pixel >> 8 & 0xFF));
            out[2] = static_cast<std::uint8_t>(straight(pixel & 0xFF));
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return rgba;
}

void CGCairoSetColor(cairo_t* cr, const CGColor& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void CGCairoAddPath(cairo_t* cr, const CGPath& path) {
    for (const auto& subpath : path.subpaths()) {
        if (subpath.points.empty()) continue;
        // Starting with a move keeps this subpath from being joined to the one before.
        cairo_move_to(cr, subpath.points.front().x, subpath.points.front().y);
        for (std::size_t i = 1; i < subpath.points.size(); ++i) cairo_line_to(cr, subpath.points[i].x, subpath.points[i].y);
        if (subpath.closed) cairo_close_path(cr);
    }
}

void CGCairoAddRoundedRect(cairo_t* cr, const CGRect& rect, double radius) {
    const CGRect r = CGRectStandardize(rect);
    // A 100 by 40 rectangle with radius 30 gets 20, so opposite corners meet without overlapping.
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    constexpr double quarter = std::numbers::pi / 2;
    // Without a new subpath, the first arc would be joined by a line to whatever point the path
    // ended on.
    cairo_new_sub_path(cr);
    // cairo_arc draws a line from the previous arc's end to its own start, which supplies the
    // straight sides. With y growing downwards the corners run top right, bottom right, bottom
    // left, top left.
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -quarter, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, quarter);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

namespace {

// Draws the source part (in pixels) of the surface stretched over the destination (in points).
void cairoDrawSurfacePart(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh,
                          double dx, double dy, double dw, double dh) {
    // Skips the empty parts that zero caps produce and keeps the divisions below away from zero.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    // A padded source has no outer edge, so the paint below would spill over the whole context
    // without this clip.
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    // From here one unit is one source pixel: 10 pixels over 5 points scale by 0.5.
    cairo_scale(cr, dw / sw, dh / sh);
    // A part of its own, so that filtering neither blends in the neighbouring parts nor fades into
    // transparency at the edges.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Large pictures (video) are filtered bilinearly: the better filter costs too much a frame there.
    cairo_pattern_set_filter(cairo_get_source(cr), sw * sh > 512 * 512 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    // The source pattern holds its own reference to the part, so only ours is dropped here.
    cairo_surface_destroy(part);
    cairo_restore(cr);
}

}  // namespace

void CGCairoDrawSurface(cairo_t* cr, cairo_surface_t* surface, const CGRect& rect, double scale, const CGCairoCaps& caps) {
    const double width = cairo_image_surface_get_width(surface);
    const double height = cairo_image_surface_get_height(surface);
    const CGRect r = CGRectStandardize(rect);
    if (caps.top <= 0 && caps.left <= 0 && caps.bottom <= 0 && caps.right <= 0) {
        cairoDrawSurfacePart(cr, surface, 0, 0, width, height, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    scale = scale > 0 ? scale : 1;
    // Source columns and rows in pixels, destination ones in points; caps shrink together when the
    // rectangle is smaller than both of them.
    const double sxs[4] = {0, caps.left, width - caps.right, width};
    const double sys[4] = {0, caps.top, height - caps.bottom, height};
    // With caps of 20 and 20 pixels at scale 2 they need 20 points; a width of 10 gives 0.5, so
    // each takes 5. The tiny lower bound avoids dividing by zero when an axis has no caps.
    const double fitX = std::min(1.0, r.size.width / std::max(1e-9, (caps.left + caps.right) / scale));
    const double fitY = std::min(1.0, r.size.height / std::max(1e-9, (caps.top + caps.bottom) / scale));
    // For those caps on a 60 pixel wide surface drawn 100 points wide from 0, the columns 0, 20,
    // 40, 60 land on 0, 10, 90, 100.
    const double dxs[4] = {r.origin.x, r.origin.x + caps.left / scale * fitX,
                           r.origin.x + r.size.width - caps.right / scale * fitX, r.origin.x + r.size.width};
    const double dys[4] = {r.origin.y, r.origin.y + caps.top / scale * fitY,
                           r.origin.y + r.size.height - caps.bottom / scale * fitY, r.origin.y + r.size.height};
    // If the caps overlap in the source, the middle has a negative size and is skipped.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            cairoDrawSurfacePart(cr, surface, sxs[column], sys[row], sxs[column + 1] - sxs[column], sys[row + 1] - sys[row],
                                 dxs[column], dys[row], dxs[column + 1] - dxs[column], dys[row + 1] - dys[row]);
}
