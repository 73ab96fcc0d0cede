// One stream of an ASF file as a Windows Media decoder sees it: the stream's type-specific data
// (a wave format or the video sizes and bitmap header, with the codec data behind) and its
// payloads in file order, read with FFmpeg's demuxer. The reference decoding is the ffmpeg
// command line's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wm_test {

struct AsfPayload {
    std::vector<uint8_t> data;
    uint32_t timeMs = 0;
    bool key = false;
};

struct AsfStream {
    std::vector<uint8_t> typeSpecific;
    std::vector<AsfPayload> payloads;
    uint32_t fourCC = 0;  // the codec tag as the file holds it
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int blockAlign = 0;
};

// The first video (or audio) stream of the file; false when the file has none.
bool ReadAsfStream(const std::string& path, bool video, AsfStream& stream);
// The standard output of the ffmpeg command line with the arguments between "-i FILE" and "-"
// (for instance "-f rawvideo -pix_fmt yuv420p").
std::vector<uint8_t> FfmpegOutput(const std::string& path, const std::string& arguments);

}  // namespace wm_test
