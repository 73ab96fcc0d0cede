#pragma once

// Test helpers shared by the AVI reader and remux tests: an AVI made once per executable with the ffmpeg command
// line, file byte helpers and the packets FFmpeg's own demuxer reads, to compare against.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/support/process_temporary_paths.h"

namespace kz_avi_test {

using Bytes = std::vector<std::uint8_t>;

struct Packet {
    Bytes data;
    bool key = false;
};

inline std::filesystem::path testFolder() {
    static const auto folder = processTemporaryFolder("kz_avi");
    return folder;
}

// Ten MPEG-4 Visual frames at 10 a second with key frames at 0 and 5, and MP3 sound; made once.
inline const std::string& aviPath() {
    static const std::string path = [] {
        const std::string file = (testFolder() / "source.avi").string();
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=160x120:r=10:d=1 "
            "-f lavfi -i sine=d=1 -c:v mpeg4 -g 5 -bf 0 -sc_threshold 1000000000 -c:a libmp3lame '" + file + "'";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make the AVI";
    return path;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const Bytes& bytes, std::size_t length) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
}

// The packets FFmpeg's own demuxer reads from the file for one media type.
inline std::vector<Packet> referencePackets(const std::string& path, AVMediaType type) {
    std::vector<Packet> packets;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return packets;
    avformat_find_stream_info(context, nullptr);
    const int stream = av_find_best_stream(context, type, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == stream) {
            packets.push_back({Bytes(packet->data, packet->data + packet->size), (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return packets;
}

}  // namespace kz_avi_test
