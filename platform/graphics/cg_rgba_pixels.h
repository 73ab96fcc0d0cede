#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/cg_image.h"

// Straight (not premultiplied) 8-bit RGBA pixels, rows top first without padding: the layout the image
// decoders and encoders exchange.

// A picture owning the pixels (width * height * 4 bytes, alpha last); null for an empty size or too few bytes.
CGImageRef CGImageCreateWithRGBAPixels(std::vector<std::uint8_t> pixels, std::size_t width, std::size_t height);
// The picture's pixels in that layout, converted from any 32-bit layout a bitmap context can draw.
bool CGImageCopyRGBAPixels(const CGImage& image, std::vector<std::uint8_t>* pixels);
// The pixels scaled to the new size by area averaging (libswscale); empty when a size is zero.
std::vector<std::uint8_t> CGScaleRGBAPixels(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                                            std::size_t newWidth, std::size_t newHeight);
