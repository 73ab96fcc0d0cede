/*
 * Makes small media files for tests by running ffmpeg on generated pictures and a sine tone. A
 * fixture is made on its first request: mediaFixturePath looks up its recipe, makeFixture turns
 * that into a shell command, and the resulting path is remembered for the rest of the process.
 * Tests thus share one file per fixture and should not change it. ffmpeg must be found by the
 * shell and have the encoders the recipes name.
 */
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <unistd.h>

#include "tests/support/process_temporary_paths.h"

namespace {

// One output file and the ffmpeg options that make it. The video flag says whether the picture
// source is an input, not whether the result is a movie: the audio files with artwork set it to
// get their cover.
struct Recipe {
    const char* fileName;
    const char* arguments;  // everything between the inputs and the output file
    bool video;
    const char* remuxArguments = nullptr;  // a second, stream-copy pass (rotation is kept only when copying)
    bool streamed = false;  // written to a pipe, so the muxer cannot seek back to record a duration
};

const Recipe& recipeFor(MediaFixture fixture) {
    // Arguments that use -map count on the input order of makeFixture, picture 0 and tone 1. A
    // name without a telling extension, or output to a pipe, needs -f, since ffmpeg otherwise
    // picks the container from the file name.
    static const std::map<MediaFixture, Recipe> recipes = {
        {MediaFixture::MP4WithTags,
         {"tagged.mp4",
          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k "
          "-metadata title='Fixture Title' -metadata artist='Fixture Artist' -metadata album='Fixture Album' "
          "-metadata genre='Fixture Genre' -metadata date=2011 -metadata track=3 "
          "-metadata comment='Fixture Comment'",
          true}},
        {MediaFixture::M4A,
         {"audio.m4a", "-vn -c:a aac -b:a 64k -metadata title='Audio Title' -metadata artist='Audio Artist'",
          false}},
        {MediaFixture::MP3WithID3,
         {"tagged.mp3",
          "-vn -c:a libmp3lame -b:a 64k -id3v2_version 3 -metadata title='Song Title' "
          "-metadata artist='Song Artist' -metadata album='Song Album'",
          false}},
        {MediaFixture::RotatedMP4,
         {"rotated.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -an", true, "-c copy -metadata:s:v:0 rotate=90"}},
        {MediaFixture::AVIMPEG4MP3, {"mpeg4.avi", "-c:v mpeg4 -c:a libmp3lame -b:a 64k", true}},
        {MediaFixture::AVIMJPEGPCM, {"mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", true}},
        {MediaFixture::MKVH264AAC,
         {"movie.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k", true}},
        {MediaFixture::FLV1, {"flash.flv", "-c:v flv -c:a libmp3lame -b:a 64k -ar 44100", true}},
        {MediaFixture::MPEGPS, {"program.mpg", "-c:v mpeg2video -c:a mp2 -b:a 64k -f vob", true}},
        {MediaFixture::MP4NoExtension,
         {"movie_without_extension", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -f mp4",
          true}},
        {MediaFixture::WAV, {"sound.wav", "-vn -c:a pcm_s16le", false}},
        {MediaFixture::MOV,
         {"movie.mov", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k", true}},
        {MediaFixture::MP3WithArtwork,
         {"artwork.mp3",
          "-map 1:a -map 0:v -frames:v 1 -c:v png -disposition:v attached_pic -c:a libmp3lame -b:a 64k -id3v2_version 3",
          true}},
        {MediaFixture::M4AWithCover,
         {"cover.m4a", "-map 1:a -map 0:v -frames:v 1 -c:v mjpeg -disposition:v attached_pic -c:a aac -b:a 64k", true}},
        {MediaFixture::M4VWithCover,
         {"cover.m4v",
          "-map 0:v -map 0:v -map 1:a -c:v:0 libx264 -preset ultrafast -pix_fmt yuv420p -c:v:1 mjpeg "
          "-disposition:v:1 attached_pic -c:a aac -b:a 64k",
          true}},
        {MediaFixture::WMV2WMAV2, {"wmv8.wmv", "-c:v wmv2 -c:a wmav2 -b:a 64k -f asf", true}},
        {MediaFixture::WMV1WMAV1, {"wmv7.asf", "-c:v wmv1 -c:a wmav1 -b:a 64k", true}},
        {MediaFixture::ASFMSMPEG4V3, {"msmpeg4.asf", "-an -c:v msmpeg4", true}},
        {MediaFixture::ASFMSMPEG4V2, {"msmpeg4v2.asf", "-an -c:v msmpeg4v2", true}},
        {MediaFixture::WMAV2, {"audio.wma", "-vn -c:a wmav2 -b:a 64k", false}},
        {MediaFixture::StreamedASF,
         {"streamed.asf", "-c:v wmv2 -c:a wmav2 -b:a 64k -f asf", true, nullptr, true}},
        {MediaFixture::StreamedMKV,
         {"streamed.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -an -f matroska", true, nullptr, true}},
    };
    // A fixture without a recipe throws std::out_of_range here, so a new enum value needs an entry
    // above.
    return recipes.at(fixture);
}

std::string makeFixture(const Recipe& recipe) {
    const std::filesystem::path folder = processTemporaryFolder("mirovo_media_fixtures");
    const std::string path = (folder / recipe.fileName).string();
    const std::string duration = std::to_string(kMediaFixtureDuration);
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    // The picture source has to come before the tone to be input 0; without it the tone is input 0
    // itself.
    if (recipe.video) {
        command += " -f lavfi -i testsrc=size=" + std::to_string(kMediaFixtureWidth) + "x" +
                   std::to_string(kMediaFixtureHeight) + ":rate=" + std::to_string(kMediaFixtureFrameRate) +
                   ":duration=" + duration;
    }
    // The tone is an input for silent fixtures as well; their recipes drop it with -an.
    command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + duration;
    // The sources end by themselves; a streamed file is given no -t, which would tell the muxer its duration.
    command += recipe.streamed ? " " : " -t " + duration + " ";
    command += recipe.arguments;
    // With a second pass the first one writes to a side file, "rotated.mp4.encoded.mp4" for the
    // rotated movie, because ffmpeg cannot read and write the same file. The side file stays in
    // the folder.
    const std::string encoded = recipe.remuxArguments ? path + ".encoded.mp4" : path;
    command += recipe.streamed ? " pipe:1 > '" + encoded + "'" : " '" + encoded + "'";
    if (recipe.remuxArguments) {
        // The && runs the copy only after a successful encode and lets a failure of either pass
        // reach the exit status checked below.
        command += " && ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + encoded + "' " +
                   recipe.remuxArguments + " '" + path + "'";
    }
    // The failure is recorded in the running test but does not stop it, so callers can get an
    // empty path back.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make media fixture: " << command;
        return {};
    }
    return path;
}

}  // namespace

std::string mediaFixturePath(MediaFixture fixture) {
    static std::mutex mutex;
    static std::map<MediaFixture, std::string> made;
    // The lock is held while ffmpeg runs, so two threads asking for the same fixture cannot write
    // its file at once; requests for other fixtures wait too.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = made.find(fixture);
    if (found != made.end()) return found->second;
    std::string path = makeFixture(recipeFor(fixture));
    // A failed attempt is not remembered, so the next request runs the command again and reports
    // its own failure.
    if (!path.empty()) made[fixture] = path;
    return path;
}
