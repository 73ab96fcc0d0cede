/*
 * Gives the artwork benchmarks a private home and the picture files they read. The first call of
 * benchHome sets up the folder and points the process's home at it; later calls return the same
 * path. writeJPEG creates missing parent folders, so callers can name subfolders under that home,
 * and fileBytes reads a file back whole.
 */
#pragma once

// A home folder of the benchmark's own under the temporary folder, removed at exit, with JPEG pictures
// of a gradient written into it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/cg_rgba_pixels.h"

namespace artwork_bench {

inline const std::string& benchHome() {
    static const std::string home = [] {
        const std::string path = std::filesystem::temp_directory_path().string() + "/mirovo-artwork-bench-" + std::to_string(getpid());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        NSSetHomeDirectory(path);
        NSUserDefaults::resetStandardUserDefaults();
        // The handler builds the path anew: std::atexit takes a plain function pointer, so nothing
        // can be captured, and home, whose initialisation ends after this registration, is already
        // destroyed when it runs.
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path().string() + "/mirovo-artwork-bench-" +
                                        std::to_string(getpid()));
        });
        return path;
    }();
    return home;
}

// A JPEG (quality 0.9) of a gradient shifted by the seed, at the path.
inline std::string writeJPEG(const std::string& path, std::size_t width, std::size_t height, unsigned seed) {
    std::vector<std::uint8_t> pixels(width * height * 4);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = &pixels[(y * width + x) * 4];
            // Scales x to 0..254, then wraps after adding the seed: x 1199 of 1200 gives 254, and
            // seed 3 makes 257, stored as 1.
            pixel[0] = static_cast<std::uint8_t>((x * 255 / width + seed) & 0xFF);
            pixel[1] = static_cast<std::uint8_t>((y * 255 / height + seed * 7) & 0xFF);
            pixel[2] = static_cast<std::uint8_t>(((x ^ y) + seed) & 0xFF);
            pixel[3] = 255;
        }
    auto data = CGImageCreateJPEGData(*CGImageCreateWithRGBAPixels(std::move(pixels), width, height), 0.9);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    return path;
}

// A file that cannot be opened yields an empty vector, not an error.
inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), {});
}

}  // namespace artwork_bench
