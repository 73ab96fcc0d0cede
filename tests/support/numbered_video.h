#pragma once

#include <string>

// One second of 160x120 H.264 video in MP4 at 10 frames a second, key frames at 0 and 0.5 s: frame N is
// grey of luma 20 + 20 N, with a white square of 40x30 in its top-left corner. Made once per test
// executable with the ffmpeg command line; fails the current test (empty path) when it cannot be made.
const std::string& numberedVideoPath();

// The same video with a display matrix turning it a quarter anticlockwise on screen (the white square ends
// bottom left), in the same folder.
const std::string& rotatedNumberedVideoPath();

// The same pictures as Windows Media Video 8 with a second of a 440 Hz tone as Windows Media Audio 2,
// in ASF, in the same folder.
const std::string& numberedWmvPath();
