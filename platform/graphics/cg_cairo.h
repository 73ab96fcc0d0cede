#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"
#include "platform/graphics/cg_path.h"

// The bridge between the drawing types and Cairo.

using CGCairoSurfacePtr = std::shared_ptr<cairo_surface_t>;

// An image surface (premultiplied ARGB) of a copy of the picture's pixels; null when they cannot be read.
CGCairoSurfacePtr CGCairoSurfaceFromImage(const CGImage& image);
// The same, but a picture already in the surface's own layout (CGCairoImageFromRGBA) is drawn from its own
// pixels, which the surface keeps alive, in place of a copy.
CGCairoSurfacePtr CGCairoSurfaceFromImage(const CGImageRef& image);
// A picture of RGBA pixels (4 bytes a pixel, not premultiplied, top row first) stored in the surfaces' own
// layout (premultiplied, 32-bit words in the machine's order), so that drawing it needs no copy.
CGImageRef CGCairoImageFromRGBA(const std::uint8_t* rgba, std::size_t width, std::size_t height);
// An opaque image surface (RGB) of a copy of RGBA pixels, 4 bytes a pixel, top row first; alpha is ignored.
CGCairoSurfacePtr CGCairoOpaqueSurfaceFromRGBA(const std::uint8_t* rgba, std::size_t width, std::size_t height);
// An empty image surface of the size in pixels, transparent.
CGCairoSurfacePtr CGCairoCreateSurface(int width, int height);
// The surface's pixels as straight RGBA, 4 bytes a pixel, top row first, no padding.
std::vector<std::uint8_t> CGCairoSurfaceRGBAPixels(cairo_surface_t* surface);

void CGCairoSetColor(cairo_t* cr, const CGColor& color);
// Adds the path's subpaths to the current path.
void CGCairoAddPath(cairo_t* cr, const CGPath& path);
// Adds the rectangle with corners rounded by the radius (limited to half the shorter side).
void CGCairoAddRoundedRect(cairo_t* cr, const CGRect& rect, double radius);

// Caps of a nine-part picture in the picture's pixels; zero caps draw it whole.
struct CGCairoCaps {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// Draws the surface (of `scale` pixels a point) into the rectangle: whole and scaled without caps; with
// caps, the corners keep their size, the edges stretch along one axis and the middle along both.
void CGCairoDrawSurface(cairo_t* cr, cairo_surface_t* surface, const CGRect& rect, double scale,
                        const CGCairoCaps& caps = {});
