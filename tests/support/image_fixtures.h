#pragma once

#include <cstddef>
#include <string>

#include "platform/graphics/cg_image.h"

// Pictures and image files for tests.

// A picture with a gradient over its width and height; opaque unless translucent (then alpha falls from
// left to right).
CGImageRef makeTestPicture(std::size_t width, std::size_t height, bool translucent = false);
// Writes a test picture as JPEG (quality 0.9, libturbojpeg) or PNG (libpng), by the path's extension
// ("jpg", "jpeg" or "png"), making the folders; returns the path, or "" (and fails the current test).
std::string writeTestImage(const std::string& path, std::size_t width, std::size_t height, bool translucent = false);
// An image of a test pattern made by the ffmpeg command line in the format of the path's extension
// ("gif", "bmp", "tiff", "webp"); returns the path, or "" (and fails the current test).
std::string writeImageWithFFmpeg(const std::string& path, int width, int height);
