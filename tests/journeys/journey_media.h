#pragma once

// Videos the journeys import, made with the ffmpeg command line.

#include <string>

// An H.264 + AAC MP4 of the test pattern with a tone, of this many seconds, named so, in the process's
// temporary folder; its path, or empty (with a test failure) when ffmpeg could not make it.
std::string makeJourneyMP4(const std::string& fileName, int seconds);
