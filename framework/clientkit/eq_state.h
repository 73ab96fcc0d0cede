// The equaliser's signal processing: a graphic equaliser of up to 12 band-pass sections, a
// pre-gain (fixed or automatic) and a ten-tap reverb over one state record, for one or two
// channels of interleaved 16-bit samples. Gains are in steps of 1/8 dB (G means 10^(G / 160)),
// clamped to -144 ... 144; reverb room size and level are 0 ... 12.
#pragma once

#include <cstdint>

inline constexpr int32_t kEQBandCount = 12;
inline constexpr int32_t kEQMaxGain = 144;
inline constexpr int32_t kEQReverbSteps = 12;
inline constexpr int32_t kEQBlockFrames = 512;
inline constexpr int32_t kEQTapCount = 10;

struct EQState {
    int32_t rateIndex = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bands = 0;
    float work[kEQBlockFrames] = {};
    float inputHistory[2][2] = {};
    float accumulator[kEQBlockFrames] = {};
    float bandHistory[2][kEQBandCount][2] = {};
    // Each band's amplitude factor minus 1.
    float bandGain[kEQBandCount] = {};
    float preGain = 1.0f;
    bool autoPreGain = false;
    float smoothedPeak = 16777216.0f;
    // Three floats (a, c1, c2) per band.
    const float* coefficients = nullptr;
    // The ring of ringLength floats, followed by a mirror zone of channels × 512 floats.
    float* ring = nullptr;
    int32_t ringLength = 0;
    int32_t writePos = 0;
    // Set while flat passes skip the ring: it then holds silence once processing resumes.
    bool ringStale = false;
    int32_t blockStart = 0;
    int32_t tapPos[kEQTapCount] = {};
    float levelFactor = 0.0f;
    float tapState[2][kEQTapCount] = {};
    float tapSmoothing = 0.0f;
    int32_t reverbLevel = 0;
    int32_t reverbRoom = 0;
    float dc[2] = {};
    float* output = nullptr;
};

int32_t EQClampGain(int32_t lGain);
// The amplitude factor of a gain in 1/8 dB, 10^(clamp(G) / 160).
float EQGainFactor(int32_t lGain);

// None for a rate outside 8000, 11025, 16000, 22050, 32000, 44100 and 48000 Hz, for a
// channel count other than 1 or 2, or when memory runs out.
EQState* EQInit(uint32_t ulSamplesPerSec, uint16_t unChannels);
// One gain per band of the state (at most 12 read).
void EQSetGain(EQState* pState, const int32_t* plGains);
void EQSetPreGain(EQState* pState, int32_t lGain);
// Room size and level are clamped to 0 ... 12.
void EQSetReverb(EQState* pState, int32_t lRoomSize, int32_t lLevel);
void EQEnableAutoPreGain(EQState* pState, bool bEnable);
// ulCount samples of all channels together; the output may be the input. Answers the number
// of samples clipped (always 0 with the automatic pre-gain on).
int32_t EQProcess(EQState* pState, const int16_t* pIn, int16_t* pOut, int32_t lCount);
void EQFree(EQState* pState);
