#pragma once

#include <optional>

#include "platform/foundation/value.h"
#include "platform/graphics/cg_image.h"

// Image files of pictures of any 32-bit layout a bitmap context draws.

// A baseline JPEG (4:2:0) at the quality, 0 to 1 (libturbojpeg); none when the picture cannot be read.
std::optional<NSData> CGImageCreateJPEGData(const CGImage& image, double quality);
// A PNG (libpng): RGB when every pixel is opaque, RGBA otherwise; none when the picture cannot be read.
std::optional<NSData> CGImageCreatePNGData(const CGImage& image);
