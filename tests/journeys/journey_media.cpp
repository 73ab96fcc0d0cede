/*
 * Builds shell command lines that have ffmpeg synthesise or copy small test videos in the
 * process's "journey_media" temporary folder, and hands back their paths. Most makers go through
 * runFFmpeg, which turns a failed command or a missing output into a non-fatal test failure and an
 * empty path. The two copying makers take such a path as their source and pass emptiness on, so
 * calls can be chained and only the first failure is reported. The mirrored copy needs a second
 * step, which edits the finished file's bytes in place. A file name used again overwrites the
 * earlier file.
 */
#include "tests/journeys/journey_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/process_temporary_paths.h"

std::string makeJourneyMP4(const std::string& fileName, int seconds) {
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    const std::string duration = std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" +
                                duration + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + duration +
                                " -t " + duration +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make the video: " << command;
        return {};
    }
    return path;
}

namespace {

// The arguments reach the shell unquoted, so callers quote whatever it must not split or
// interpret. They stand before the output path, which makes trailing codec options apply to the
// output.
std::string runFFmpeg(const std::string& arguments, const std::string& path) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make the video: " << command;
        return {};
    }
    return path;
}

// Overwrites four bytes without growing the string, so the caller must have checked that at + 4
// lies within it. 0x01400000 is stored as 01 40 00 00.
void putBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// Mirrors the first track (the video, as the journeys make their files) left to right: its track header's
// matrix gets x' = width - x, whatever it held. The matrix follows the header's times, whose size its version gives.
bool mirrorFirstTrack(const std::string& path) {
    // Opening for both reading and writing does not truncate. A file that cannot be opened reads
    // as empty and ends in the false return below.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t header = bytes.find("tkhd");
    if (header == std::string::npos || header + 4 + 92 > bytes.size()) return false;
    const bool longTimes = bytes[header + 4] == 1;
    // Skips the type, the version and flags, the times block, then 16 bytes of reserved and layer
    // fields. With short times the matrix starts 44 bytes after the type's first byte, with long
    // ones 56; the width follows its 36 bytes.
    const std::size_t matrix = header + 4 + 4 + (longTimes ? 32 : 20) + 8 + 8;
    const std::size_t width = matrix + 36;
    if (width + 8 > bytes.size()) return false;
    // The width is 16.16 fixed point and only its whole part is kept: 320 is 0x01400000.
    const std::uint32_t displayWidth = (std::uint32_t(std::uint8_t(bytes[width])) << 24) |
                                       (std::uint32_t(std::uint8_t(bytes[width + 1])) << 16);
    // The first entry is -1 and the seventh the width, both in 16.16, so x = 0 lands on the right
    // edge; the last entry is 1 in 2.30.
    const std::uint32_t rows[9] = {0xFFFF0000u, 0, 0, 0, 0x10000u, 0, displayWidth, 0, 0x40000000u};
    for (int i = 0; i < 9; ++i) putBigEndian32(bytes, matrix + 4 * i, rows[i]);
    // Reading left the position at the end, so without this the write would append. The length is
    // unchanged, so offsets stored elsewhere in the file still hold.
    file.seekp(0);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

std::string makeJourneyLargeSegmentsMKV(const std::string& fileName) {
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    // Noise that changes with each frame, at a fixed quantiser, keeps the bitrate high. Turning
    // scene cuts off leaves key frames exactly 50 frames apart.
    return runFFmpeg("-f lavfi -i testsrc2=size=640x360:rate=25:duration=27 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=27 "
                     "-vf noise=alls=12:allf=t -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -keyint_min 50 "
                     "-sc_threshold 0 -qp 22 -c:a aac -b:a 64k -t 27",
                     path);
}

// At width 640 the box is 80 wide, moves about 213 pixels a second and jumps back to the left
// after 560. Its height, an eighth of the picture, fits below the 5/6 line.
std::string makeJourneyBarsVideo(const std::string& fileName, int width, int height, const std::string& codecs) {
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    const std::string w = std::to_string(width), h = std::to_string(height);
    return runFFmpeg("-f lavfi -i pal100bars=s=" + w + "x" + h + ":r=25:d=8 -f lavfi -i color=c=white:s=" +
                         std::to_string(width / 8) + "x" + std::to_string(height / 8) +
                         ":r=25:d=8 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=8 -filter_complex "
                         "\"[0][1]overlay=x='mod(t*W/3,W-w)':y=H*5/6[v]\" -map '[v]' -map 2 -t 8 " + codecs,
                     path);
}

std::string makeJourneyIndexFirstCopy(const std::string& source, const std::string& fileName) {
    if (source.empty()) return {};
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    return runFFmpeg("-i '" + source + "' -map 0 -c copy -movflags +faststart", path);
}

std::string makeJourneyTurnedCopy(const std::string& source, const std::string& fileName, int rotation, bool mirrored) {
    if (source.empty()) return {};
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    if (runFFmpeg("-i '" + source + "' -map 0 -c copy -metadata:s:v:0 rotate=" + std::to_string(rotation), path).empty())
        return {};
    // The mirror replaces the whole matrix, so a rotation given along with it has no effect on the
    // matrix.
    if (mirrored && !mirrorFirstTrack(path)) {
        ADD_FAILURE() << "no track header to mirror in " << path;
        return {};
    }
    return path;
}

std::string makeJourneySecondStepsVideo(const std::string& fileName, int seconds) {
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    const std::string duration = std::to_string(seconds);
    // Luma is 30 in the first second, 102 in the fourth and 246 in the tenth; a longer video would
    // pass 255.
    return runFFmpeg("-f lavfi -i \"color=c=black:s=320x240:r=25:d=" + duration + ",format=gray,geq=lum='30+24*floor(T)'\" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                         duration + " -t " + duration + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k",
                     path);
}

std::string makeJourneyPatchesAVI(const std::string& fileName, const std::string& pixelFormat,
                                  const std::vector<int>& widths) {
    const std::filesystem::path folder = processTemporaryFolder("journey_media");
    // The mjpeg encoder takes studio-range yuv420p only with compliance relaxed.
    const std::string strict = pixelFormat == "yuv420p" ? " -strict -1" : "";
    std::string list;
    for (std::size_t part = 0; part < widths.size(); ++part) {
        std::vector<std::string> colours = {"black", "white", "0x808080", "red"};
        if (part % 2 == 1) std::reverse(colours.begin(), colours.end());
        // A width of 640 gives patches of 160x360, four to a row. Widths that are multiples of 16
        // divide exactly.
        const std::string patch = std::to_string(widths[part] / 4) + "x" + std::to_string(widths[part] * 9 / 16);
        std::string inputs;
        for (const std::string& colour : colours) inputs += "-f lavfi -i color=c=" + colour + ":s=" + patch + ":r=25:d=3 ";
        const std::string path = (folder / (fileName + ".part" + std::to_string(part) + ".avi")).string();
        if (runFFmpeg(inputs + "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -filter_complex "
                      "'[0][1][2][3]hstack=inputs=4[v]' -map '[v]' -map 4 -t 3 -c:v mjpeg -q:v 2 -pix_fmt " +
                          pixelFormat + strict + " -c:a pcm_s16le",
                      path).empty())
            return {};
        list += "file '" + path + "'\n";
    }
    const std::string listPath = (folder / (fileName + ".parts.txt")).string();
    // The temporary stream closes at the end of this statement, so the list is on disk before
    // ffmpeg reads it. "-safe 0" lets the list name absolute paths.
    std::ofstream(listPath) << list;
    return runFFmpeg("-f concat -safe 0 -i '" + listPath + "' -c copy", (folder / fileName).string());
}

std::string makeJourneySubtitlesPastTheEnd(const std::string& fileName) {
    const std::filesystem::path folder = processTemporaryFolder("journey_media");
    const std::string cues = (folder / (fileName + ".srt")).string();
    std::ofstream(cues) << "1\n00:00:00,500 --> 00:00:01,500\nEarly\n\n2\n00:00:05,000 --> 00:00:06,000\nLate\n";
    const bool matroska = std::filesystem::path(fileName).extension() == ".mkv";
    // Neither -t nor -shortest is given, as either could cut off the late cue.
    return runFFmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                     "-i '" + cues + "' -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -c:s " +
                         std::string(matroska ? "srt" : "mov_text"),
                     (folder / fileName).string());
}

std::string makeJourneyOneFrameClip(const std::string& fileName) {
    // The source has no duration, so the limit of one frame is what ends the command.
    return runFFmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
                     (processTemporaryFolder("journey_media") / fileName).string());
}
