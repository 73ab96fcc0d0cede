#pragma once

#include <string>

// Source files for the FFmpeg segmenter's tests, made with the ffmpeg command line once per test
// executable (in a folder of its own process) on first request. Unless said otherwise: 27 s of 160x120
// H.264 at 10 frames a second with a key frame every 2 s and 44.1 kHz stereo audio.
enum class SegmenterFixture {
    MKVH264AAC,         // Matroska, avcC H.264 + AAC
    FLVH264AAC,         // FLV, avcC H.264 + AAC
    MPEGPSH264MP3,      // MPEG program stream, Annex B H.264 + MP3
    AVIH264MP3,         // AVI, Annex B H.264 + MP3
    MKVSubtitleTwoAAC,  // Matroska, H.264 + a subtitle + two AAC streams
    MKVMPEG4AAC,        // Matroska, MPEG-4 Part 2 + AAC
    MKVAACOnly,         // Matroska, AAC alone
    WebMVP8Vorbis,      // WebM, VP8 + Vorbis (3 s)
    MKVHighRate,        // Matroska, 640x360 H.264 at a high rate (segments of several 512 KiB chunks) + AAC
    MKVBFramesLarge,    // Matroska, 640x360 H.264 with B-frames at 25 frames a second and a key frame every 2 s
                        // (decoded 80 ms before it is shown), noisy: about 47 MB, some 17 MB a segment + AAC
};

// The process's folder of fixtures and of the files tests write beside them; removed when the process ends.
std::string segmenterScratchFolder();

// Absolute path of the fixture; fails the current test (and returns an empty path) when ffmpeg cannot make it.
std::string segmenterFixturePath(SegmenterFixture fixture);

constexpr double kSegmenterFixtureDuration = 27.0;
constexpr int kSegmenterFixtureFrameRate = 10;
