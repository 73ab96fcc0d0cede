// The equaliser's tables, looked up by sample rate, reverb level and room size.
#pragma once

#include <cstdint>

#include "framework/clientkit/eq_state.h"

struct EQRate {
    uint32_t samplesPerSec;
    int32_t bands;
    // The reverb taps' smoothing factor K.
    float tapSmoothing;
    // Three floats (a, c1, c2) per band, band 0 first.
    const float* coefficients;
};

// The rate's entry (and its index 0 ... 6), or null for a rate without tables.
const EQRate* EQFindRate(uint32_t ulSamplesPerSec, int32_t* plIndex);
// Level and room size 0 ... 12; tap 0 ... 9.
float EQReverbLevelFactor(int32_t lLevel);
uint32_t EQTapDelayMs(int32_t lRoomSize, int32_t lTap);
