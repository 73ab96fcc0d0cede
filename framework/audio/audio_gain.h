// The smoothed gain on signed 32-bit samples (full scale 2^31): a Q30 factor whose unity is
// 2^(30-h) with h bits of headroom, closing on its target by about half per time constant.
#pragma once

#include <cstdint>

struct GainState {
    int32_t sampleRate;
    int32_t channels;
    int32_t headroom;
    int32_t current;
    int32_t target;
    int32_t shift;
};

// Null when memory runs out. The step shift is that of a 0.1 ms time constant.
GainState* gainInit(int32_t sampleRate, int32_t channels, int32_t headroomBits);
int gainSetTimeConstant(float milliseconds, GainState* state);
// Set the target (smooth) or target and current (immediate); the dB value used comes back.
float gainSetSmooth(float dB, GainState* state);
float gainSetImmediate(float dB, GainState* state);
// Applies the gain in place to count samples of all channels.
void gainFeed(int32_t* samples, int32_t count, GainState* state);
void gainFree(GainState* state);
