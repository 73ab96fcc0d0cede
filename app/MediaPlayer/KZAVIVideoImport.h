#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZGPACContext.h"

// One sample of the imported track: where its bytes lie in the AVI file and its slot in decoding order (an
// empty frame keeps its slot but makes no sample).
struct KZAVIVideoSample {
    std::uint64_t position = 0;
    std::uint32_t size = 0;
    bool keyFrame = false;
    std::uint32_t decodeIndex = 0;
};

// The MPEG-4 Visual track of an AVI file as samples referring into the file.
struct KZAVIVideoTrack {
    std::string sourcePath;
    std::uint32_t timescale = 0;       // the stream's rate
    std::uint32_t sampleDuration = 0;  // the stream's scale: one frame slot in the timescale
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> decoderConfiguration;  // the first frame's headers before its first picture
    std::vector<KZAVIVideoSample> samples;
};

// Imports the video of an AVI file that may still be growing, steered by the context: updates the growing-index
// bookkeeping, asks whether to start, then reads each frame (asking before each read and after each failed read
// whether to retry), reporting progress i/N after frame i and 1 at the end. Returns 0, -1001 when cancelled,
// -1002 when not started, -10 when the file does not open as AVI, or the app's own codes (format other than
// MPEG-4 Visual, no configuration in the first frame, a frame still unreadable when no retry is wanted).
int KZAVIImportVideo(const std::string& sourcePath, KZGPACImportContext* context, KZAVIVideoTrack* track);
