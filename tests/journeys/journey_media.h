#pragma once

// Videos the journeys import, made with the ffmpeg command line.

#include <string>

// An H.264 + AAC MP4 of the test pattern with a tone, of this many seconds, at the path; false (with a
// test failure) when ffmpeg could not make it.
bool makeJourneyMP4(const std::string& path, int seconds);
