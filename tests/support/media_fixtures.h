#pragma once

#include <string>

// Small, short media files made with the ffmpeg command line into the test's temporary folder. Each file
// is made once per test executable (in a folder of its own process), on first request; later requests
// return the same path.
enum class MediaFixture {
    MP4WithTags,     // H.264 + AAC in MP4 with title, artist, album, genre, date, track and comment tags
    M4A,             // AAC in an MPEG-4 audio file with title and artist
    MP3WithID3,      // MP3 with ID3v2 title, artist and album
    RotatedMP4,      // H.264 in MP4 with a 90 degree display rotation
    AVIMPEG4MP3,     // MPEG-4 Visual + MP3 in AVI
    AVIMJPEGPCM,     // Motion JPEG + 16-bit PCM in AVI
    MKVH264AAC,      // H.264 + AAC in Matroska
    FLV1,            // Sorenson H.263 (FLV1) video + MP3 in FLV
    MPEGPS,          // MPEG-2 video + MP2 in an MPEG program stream
    MP4NoExtension,  // H.264 + AAC in MP4, file name without extension
    WAV,             // 16-bit PCM WAV
    MOV,             // H.264 + AAC in a QuickTime movie
    StreamedMKV,     // H.264 in Matroska written as a stream: no duration is recorded
    MP3WithArtwork,  // MP3 with an ID3v2 attached picture (PNG of the test pattern, fixture size)
    M4AWithCover,    // AAC in an MPEG-4 audio file with a cover (JPEG of the test pattern, fixture size)
    M4VWithCover,    // H.264 + AAC in an MPEG-4 video file with a cover (JPEG of the test pattern, fixture size)
    WMV2WMAV2,       // Windows Media Video 8 + Windows Media Audio 2 in a .wmv file
    WMV1WMAV1,       // Windows Media Video 7 + Windows Media Audio 1 in an .asf file
    ASFMSMPEG4V3,    // MS-MPEG-4 version 3 video alone in ASF
    ASFMSMPEG4V2,    // MS-MPEG-4 version 2 video alone in ASF
    WMAV2,           // Windows Media Audio 2 alone in a .wma file
    StreamedASF,     // WMV 8 + WMA 2 in ASF written to a pipe: broadcast flag, no packet count, no data size
};

// Absolute path of the fixture; fails the current test (and returns an empty path) if ffmpeg cannot make it.
std::string mediaFixturePath(MediaFixture fixture);

// Duration in seconds every fixture is made with.
constexpr double kMediaFixtureDuration = 1.0;
// Frame size and rate of the fixtures' video tracks.
constexpr int kMediaFixtureWidth = 160;
constexpr int kMediaFixtureHeight = 120;
constexpr int kMediaFixtureFrameRate = 10;
