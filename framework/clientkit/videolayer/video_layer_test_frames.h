// Test frames of the video layer's tests: a picture of four coloured quadrants in the handed I420
// layout, its colours in studio-range BT.601, and PNGs of what a layer presented, written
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

// A picture of vertical bars of equal width (the width a multiple of twice the bar count), each of one Y, U
// and V value; one bar gives a flat picture.
inline std::vector<uint8_t> BarsFrame(int width, int height, const std::vector<Quadrant>& bars)
{
    std::vector<uint8_t> frame(HandedVideoFrameSize(width, height));
    const int cw = width / 2, ch = height / 2, count = static_cast<int>(bars.size());
    uint8_t* u = frame.data() + width * height;
    uint8_t* v = u + (width * height) / 4;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            frame[row * width + col] = bars[col * count / width].y;
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col) {
            u[row * cw + col] = bars[col * count / cw].u;
            v[row * cw + col] = bars[col * count / cw].v;
        }
    return frame;
}

// The colours of studio-range BT.601 colour bars (white, yellow, cyan, green, magenta, red, blue, black)
// at full strength, as an encoder of the pure colours writes them.
inline const std::vector<Quadrant> kColourBars = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                                  {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

// Studio-range BT.601 from the frame's values, as 8-bit RGB (the integer coefficients of the standard's
// 8-bit form, independent of the renderers' own).
inline std::array<int, 3> ExpectedRGB(const Quadrant& q)
{
    const double y = 1.164383 * (q.y - 16), u = q.u - 128.0, v = q.v - 128.0;
    const double rgb[3] = {y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u};
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int>(std::lround(std::clamp(rgb[i], 0.0, 255.0)));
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
