// The look-ahead peak limiter on signed 32-bit samples (1 or 2 channels): a gain that follows
// the lowest required gain of the next 128 frames, smoothed by two box averages, applied to the
// input delayed by 128 frames, with a make-up gain of 2^h that restores h bits of headroom.
#pragma once

#include <cstdint>

struct LimiterState {
    int32_t sampleRate;
    int32_t channels;
    int32_t headroom;
    int32_t threshold;
    int32_t release;
    int32_t slowAttack;
    int32_t slowRelease;
    int32_t gainMantissa;
    int32_t gainShift;
    int32_t index;
    int32_t fastEnvelope;
    int32_t slowEnvelope;
    int32_t firstSum;
    int32_t secondSum;
    int32_t ring[512];
    int32_t tableA[256];
    int32_t tableB[256];
};

// Null when memory runs out.
LimiterState* LimiterInit(int32_t sampleRate, int32_t channels, int32_t headroomBits);
void LimiterSetRelease(double milliseconds, LimiterState* state);
// In place; count is samples (two a frame in stereo).
void LimiterProcess(int32_t* samples, int32_t count, LimiterState* state);
void LimiterFree(LimiterState* state);
