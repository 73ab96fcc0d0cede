#pragma once

// Media made by the ffmpeg command line for the export tests, and what ffprobe reads of an output.
// Each fixture is made once per test executable, in a folder of its own process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>
#include "tests/support/process_temporary_paths.h"

inline std::string exportFixtureFolder() {
    return processTemporaryFolder("export_fixtures").string();
}

// A movie of the test pattern and a tone, made once: `arguments` are ffmpeg's output options.
inline std::string exportFixture(const std::string& fileName, const std::string& size, double seconds,
                                 const std::string& arguments, bool sound = true) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard lock(mutex);
    auto found = made.find(fileName);
    if (found != made.end()) return found->second;
    const std::string path = exportFixtureFolder() + "/" + fileName;
    const std::string duration = std::to_string(seconds);
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    if (!size.empty()) command += " -f lavfi -i testsrc2=size=" + size + ":rate=25:duration=" + duration;
    if (sound) command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + duration;
    command += " " + arguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << fileName;
        return {};
    }
    made[fileName] = path;
    return path;
}

// ffprobe's answer for the entries (for instance "stream=codec_name"), one value a line.
inline std::string ffprobeEntries(const std::string& path, const std::string& entries) {
    const std::string command = "ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (::pclose(pipe) != 0) return "ffprobe failed";
    return output;
}

// The four-letter types of the file's top-level boxes, in order.
inline std::vector<std::string> movieTopLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::ifstream in(path, std::ios::binary);
    const auto length = static_cast<std::uint64_t>(std::filesystem::file_size(path));
    std::uint64_t offset = 0;
    while (offset + 8 <= length) {
        unsigned char header[16];
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(header), 8);
        std::uint64_t size = (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        boxes.emplace_back(reinterpret_cast<char*>(header) + 4, 4);
        if (size == 1) {
            in.read(reinterpret_cast<char*>(header + 8), 8);
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | header[i];
        } else if (size == 0) {
            size = length - offset;
        }
        if (size < 8) break;
        offset += size;
    }
    return boxes;
}
