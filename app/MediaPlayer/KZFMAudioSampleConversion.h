#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

// Turns one decoded frame into the bytes an audio queue takes: planar samples interleaved (sample i of
// channel j at position i × channels + j), and float samples written as 8.24 fixed point (times 2^24,
// truncated to a signed 32-bit integer) when the queue cannot take float. `planes` are the frame's
// planes (one for packed formats); `out` holds samples × channels samples of the format's size.
void KZFMConvertAudioSamples(const std::uint8_t* const* planes, AVSampleFormat format, int channels, int samples,
                             bool isFloatSupported, std::uint8_t* out);
