// Test frames of the video layer's tests: a picture of four coloured quadrants in the handed I420
// layout, its colours as the ES 2.0 shader computes them, and PNGs of what a layer presented, written
// to the "screens" folder of the working folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/clientkit/videolayer/video_frame_layout.h"
#include "platform/graphics/cg_bitmap_context.h"
#include "platform/graphics/cg_image.h"
#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/gl_layer.h"

// A test picture of four quadrants, each of one Y, U and V value.
struct Quadrant {
    uint8_t y, u, v;
};
inline const Quadrant kQuadrants[4] = {{200, 90, 160}, {80, 200, 100}, {150, 60, 60}, {40, 128, 128}};

inline std::vector<uint8_t> QuadrantFrame(int width, int height)
{
    std::vector<uint8_t> frame(HandedVideoFrameSize(width, height));
    const int cw = width / 2, ch = height / 2;
    uint8_t* u = frame.data() + width * height;
    uint8_t* v = frame.data() + width * height + (width * height) / 4;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            frame[row * width + col] = kQuadrants[(row >= height / 2) * 2 + (col >= width / 2)].y;
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col) {
            const Quadrant& q = kQuadrants[(row >= ch / 2) * 2 + (col >= cw / 2)];
            u[row * cw + col] = q.u;
            v[row * cw + col] = q.v;
        }
    return frame;
}

// BT.601 from the frame's values, as 8-bit RGB.
inline std::array<int, 3> ExpectedRGB(const Quadrant& q)
{
    const double y = q.y / 255.0, u = q.u / 255.0 - 0.5, v = q.v / 255.0 - 0.5;
    const double rgb[3] = {y + 1.13983 * v, y - 0.39465 * u - 0.58060 * v, y + 2.03211 * u};
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int>(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255));
    return out;
}

inline void WriteVideoLayerPng(const GLLayerPicture& picture, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(folder);
    auto image = CGImageCreateWithCopiedBytes(picture.width, picture.height, picture.width * 4,
                                              CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast,
                                              picture.rgba.data());
    ASSERT_NE(image, nullptr);
    const auto png = CGImageCreatePNGData(*image);
    ASSERT_TRUE(png.has_value());
    std::ofstream(folder / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}
