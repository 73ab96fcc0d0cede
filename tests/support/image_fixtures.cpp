#include "tests/support/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/cg_rgba_pixels.h"

CGImageRef makeTestPicture(std::size_t width, std::size_t height, bool translucent) {
    std::vector<std::uint8_t> pixels(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = &pixels[(y * width + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(x * 255 / std::max<std::size_t>(1, width - 1));
            pixel[1] = static_cast<std::uint8_t>(y * 255 / std::max<std::size_t>(1, height - 1));
            pixel[2] = 128;
            pixel[3] = translucent ? static_cast<std::uint8_t>(255 - pixel[0] / 2) : 255;
        }
    }
    return CGImageCreateWithRGBAPixels(std::move(pixels), width, height);
}

std::string writeTestImage(const std::string& path, std::size_t width, std::size_t height, bool translucent) {
    const std::string extension = std::filesystem::path(path).extension().string();
    CGImageRef picture = makeTestPicture(width, height, translucent);
    std::optional<NSData> data;
    if (picture && (extension == ".jpg" || extension == ".jpeg")) data = CGImageCreateJPEGData(*picture, 0.9);
    if (picture && extension == ".png") data = CGImageCreatePNGData(*picture);
    if (!data) {
        ADD_FAILURE() << "cannot encode a test image for " << path;
        return {};
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data->data()),
                                                                   static_cast<std::streamsize>(data->size()));
    return path;
}

std::string writeImageWithFFmpeg(const std::string& path, int width, int height) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" +
                                std::to_string(width) + "x" + std::to_string(height) + " -frames:v 1 '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make image fixture: " << command;
        return {};
    }
    return path;
}
