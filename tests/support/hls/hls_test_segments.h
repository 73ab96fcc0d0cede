#pragma once

#include <string>
#include <vector>

#include "platform/foundation/value.h"

// A short H.264 + AAC stream cut into MPEG transport stream segments by the ffmpeg command line
// ("-f hls"), made once per test executable: the segments' bytes, files and durations as the
// playlist ffmpeg wrote gives them.
struct HLSTestSegments {
    std::vector<NSData> segments;
    std::vector<std::string> files;
    std::vector<double> durations;
    // Sum of the durations.
    double totalDuration = 0;
};

// Fails the current test (and returns empty lists) when ffmpeg cannot make them.
const HLSTestSegments& hlsTestSegments();
