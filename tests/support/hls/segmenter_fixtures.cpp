/*
 * Builds an ffmpeg command for each fixture from generated inputs, the fixture's own arguments and
 * a duration, and remembers the path of the file it made. segmenterFixturePath is the way in;
 * makeFixture takes the arguments from recipeArguments and the name from fileName, so a new
 * fixture needs a case in both.
 */
#include "tests/support/hls/segmenter_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "tests/support/process_temporary_paths.h"

namespace {

struct Recipe {
    const char* file;
    const char* arguments;  // after the inputs
};

// The order fixes the numbers the -map arguments use: 0 is the picture, 1 and 2 are the tones, and
// a subtitle file added behind them is 3.
const char* const kInputs =
    "-f lavfi -i testsrc=size=160x120:rate=10:duration=27 "
    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=27 "
    "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=27 ";
// Twenty frames at 10 a second put a key frame every 2 s. Scene-cut detection is off so that no
// others come between.
const char* const kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 20 -keyint_min 20 -sc_threshold 0 ";

std::string recipeArguments(SegmenterFixture fixture) {
    const std::string h264 = kH264;
    const std::string stereo = "-ac 2 ";
    switch (fixture) {
    case SegmenterFixture::MKVH264AAC: return "-map 0:v -map 1:a " + h264 + "-c:a aac -b:a 64k " + stereo;
    case SegmenterFixture::FLVH264AAC: return "-map 0:v -map 1:a " + h264 + "-c:a aac -b:a 64k " + stereo;
    case SegmenterFixture::MPEGPSH264MP3:
        return "-map 0:v -map 1:a " + h264 + "-c:a libmp3lame -b:a 64k " + stereo + "-f mpeg ";
    case SegmenterFixture::AVIH264MP3: return "-map 0:v -map 1:a " + h264 + "-c:a libmp3lame -b:a 64k " + stereo;
    case SegmenterFixture::MKVSubtitleTwoAAC:
        // The order of the maps is the order of the streams in the file: video, subtitle, then the
        // two audio streams.
        return "-map 0:v -map 3:s -map 1:a -map 2:a " + h264 + "-c:a aac -b:a 64k " + stereo + "-c:s srt ";
    case SegmenterFixture::MKVMPEG4AAC: return "-map 0:v -map 1:a -c:v mpeg4 -g 20 -c:a aac -b:a 64k " + stereo;
    case SegmenterFixture::MKVAACOnly: return "-map 1:a -c:a aac -b:a 64k " + stereo;
    case SegmenterFixture::WebMVP8Vorbis: return "-map 0:v -map 1:a -c:v libvpx -b:v 200k -c:a libvorbis " + stereo;
    case SegmenterFixture::MKVHighRate:
        // The low fixed quantizer makes the data large whatever the picture shows.
        return "-map 0:v -map 1:a -vf scale=640:360 " + h264 + "-qp 4 -c:a aac -b:a 64k " + stereo;
    case SegmenterFixture::MKVBFramesLarge:
        // Noise keeps the picture from compressing well, and 50 frames at 25 a second again give a
        // key frame every 2 s.
        return "-map 0:v -map 1:a -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p -g 50 "
               "-keyint_min 50 -sc_threshold 0 -qp 22 -c:a aac -b:a 64k " + stereo;
    }
    return {};
}

// Unless the arguments name a format, ffmpeg chooses the container by the extension. The names
// must differ, because the fixtures share one folder and -y overwrites.
const char* fileName(SegmenterFixture fixture) {
    switch (fixture) {
    case SegmenterFixture::MKVH264AAC: return "source.mkv";
    case SegmenterFixture::FLVH264AAC: return "source.flv";
    case SegmenterFixture::MPEGPSH264MP3: return "source.mpg";
    case SegmenterFixture::AVIH264MP3: return "source.avi";
    case SegmenterFixture::MKVSubtitleTwoAAC: return "subtitled.mkv";
    case SegmenterFixture::MKVMPEG4AAC: return "mpeg4.mkv";
    case SegmenterFixture::MKVAACOnly: return "audio.mkv";
    case SegmenterFixture::WebMVP8Vorbis: return "source.webm";
    case SegmenterFixture::MKVHighRate: return "highrate.mkv";
    case SegmenterFixture::MKVBFramesLarge: return "bframes.mkv";
    }
    return "unknown";
}

std::string makeFixture(SegmenterFixture fixture) {
    const std::filesystem::path folder = segmenterScratchFolder();
    const std::string path = (folder / fileName(fixture)).string();
    std::string inputs = kInputs;
    // These inputs replace the shared ones and hold a single tone, so this fixture's arguments may
    // map just 0 and 1.
    if (fixture == SegmenterFixture::MKVBFramesLarge)
        inputs = "-f lavfi -i testsrc2=size=640x360:rate=25:duration=27 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=27 ";
    if (fixture == SegmenterFixture::MKVSubtitleTwoAAC) {
        const std::string srt = (folder / "subtitle.srt").string();
        // The doubled backslashes reach the shell as \n, which its printf turns into line breaks.
        const std::string write = "printf '1\\n00:00:01,000 --> 00:00:05,000\\nHello\\n' > '" + srt + "'";
        if (std::system(write.c_str()) != 0) return {};
        inputs += "-i '" + srt + "' ";
    }
    // The WebM file is only ever refused, and its video encoder is slow: 3 s of it serve.
    const std::string duration = fixture == SegmenterFixture::WebMVP8Vorbis ? "3" : "27";
    // Placed after the inputs, -t limits the output file rather than an input.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + inputs + recipeArguments(fixture) +
                                "-t " + duration + " '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "could not make the segmenter fixture: " << command;
        return {};
    }
    return path;
}

}  // namespace

std::string segmenterScratchFolder() {
    static const std::string folder = processTemporaryFolder("mirovo_segmenter_fixtures").string();
    return folder;
}

std::string segmenterFixturePath(SegmenterFixture fixture) {
    static std::mutex mutex;
    static std::map<SegmenterFixture, std::string> made;
    // Held while ffmpeg runs, so that two threads asking for the same fixture do not write the
    // same file at once.
    std::lock_guard lock(mutex);
    auto found = made.find(fixture);
    // An empty path records a failed attempt, which is tried again at the next request.
    if (found != made.end() && !found->second.empty()) return found->second;
    const std::string path = makeFixture(fixture);
    made[fixture] = path;
    return path;
}
