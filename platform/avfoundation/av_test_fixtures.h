#pragma once

// Media files only the asset tests need, made with the ffmpeg command line into the test's temporary
// folder, once per test executable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

#include "tests/support/process_temporary_paths.h"

enum class AVTestFixture {
    TaggedMP4,    // H.264 + AAC, item-list tags: composer, album artist, track 3 of 10, disc 2 of 3, compilation
    AudioOnlyMP4, // AAC alone in an .mp4 file
    TaggedMP3,    // ID3v2.3: track "7", disc "1/2", composer, original release year
    CameraMOV,    // H.264 + 16-bit PCM in a QuickTime movie with a location
    ADPCMWAV,     // IMA ADPCM in WAVE
    HLSPlaylist,  // H.264 + AAC in MPEG transport stream segments of a finished HLS playlist
};

inline std::string avTestFixturePath(AVTestFixture fixture) {
    struct Recipe {
        const char* fileName;
        bool video;
        const char* arguments;
    };
    static const std::map<AVTestFixture, Recipe> recipes = {
        {AVTestFixture::TaggedMP4,
         {"av_tagged.mp4", true,
          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -metadata title='Clip Title' "
          "-metadata artist='Clip Artist' -metadata album='Clip Album' -metadata genre='Clip Genre' "
          "-metadata composer='Clip Composer' -metadata album_artist='Clip Band' -metadata track=3/10 "
          "-metadata disc=2/3 -metadata compilation=1 -metadata date=2012-05-01"}},
        {AVTestFixture::AudioOnlyMP4, {"av_audio_only.mp4", false, "-c:a aac -b:a 64k -metadata title='Only Sound'"}},
        {AVTestFixture::TaggedMP3,
         {"av_tagged.mp3", false,
          "-c:a libmp3lame -b:a 64k -id3v2_version 3 -metadata title='Seven' -metadata artist='Song Artist' "
          "-metadata album='Song Album' -metadata genre='Song Genre' -metadata composer='Song Composer' "
          "-metadata track=7 -metadata disc=1/2 -metadata TORY=1999"}},
        {AVTestFixture::CameraMOV,
         {"av_camera.mov", true,
          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -metadata title='Camera Clip' "
          "-metadata location=+48.8583+002.2945/"}},
        {AVTestFixture::ADPCMWAV, {"av_adpcm.wav", false, "-c:a adpcm_ima_wav"}},
        {AVTestFixture::HLSPlaylist,
         {"av_playlist.m3u8", true,
          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -f hls -hls_time 1 -hls_playlist_type vod"}},
    };
    static std::mutex mutex;
    static std::map<AVTestFixture, std::string> made;
    std::lock_guard lock(mutex);
    if (auto found = made.find(fixture); found != made.end()) return found->second;
    const Recipe& recipe = recipes.at(fixture);
    const auto folder = processTemporaryFolder("mirovo_av_fixtures");
    const std::string path = (folder / recipe.fileName).string();
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    if (recipe.video) command += " -f lavfi -i testsrc=size=160x120:rate=10:duration=1";
    command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -t 1 ";
    command += recipe.arguments;
    command += " '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make media fixture: " << command;
        return {};
    }
    made[fixture] = path;
    return path;
}
