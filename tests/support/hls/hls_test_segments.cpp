/*
 * Has ffmpeg make a short stream, then reads the playlist it wrote to collect each segment's
 * duration, bytes and path. The first caller does the work, callers that arrive meanwhile wait for
 * it, and all share one object.
 */
#include "tests/support/hls/hls_test_segments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "tests/support/process_temporary_paths.h"

namespace {

HLSTestSegments makeHLSTestSegments() {
    HLSTestSegments made;
    const auto folder = processTemporaryFolder("mirovo_hls_segments");
    const std::string playlist = (folder / "source.m3u8").string();
    // Three seconds with a key frame every second, cut at each one.
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=3 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -t 3 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p -g 10 -c:a aac -b:a 64k -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod "
        "-hls_segment_filename '" + (folder / "source_%d.ts").string() + "' '" + playlist + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "could not make the HLS segments: " << command;
        return made;
    }
    std::ifstream lines(playlist);
    std::string line;
    while (std::getline(lines, line)) {
        // The duration line comes before its file name, so entry i of the three lists describes
        // the same segment.
        if (line.rfind("#EXTINF:", 0) == 0) {
            // In "#EXTINF:1.000000," the number starts at offset 8, and std::stod stops at the
            // comma.
            made.durations.push_back(std::stod(line.substr(8)));
            made.totalDuration += made.durations.back();
        } else if (!line.empty() && line[0] != '#') {
            // The playlist names its segments relative to its own folder.
            const std::string file = (folder / line).string();
            std::ifstream in(file, std::ios::binary);
            made.segments.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            made.files.push_back(file);
        }
    }
    if (made.segments.size() < 2 || made.segments.size() != made.durations.size())
        ADD_FAILURE() << "unexpected HLS segments in " << playlist;
    return made;
}

}  // namespace

const HLSTestSegments& hlsTestSegments() {
    static std::once_flag once;
    static HLSTestSegments segments;
    // A failed attempt counts as the one run: later callers get the empty lists without another
    // try.
    std::call_once(once, [] { segments = makeHLSTestSegments(); });
    return segments;
}
