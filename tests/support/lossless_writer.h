// Writes the lossless codec's streams for tests: the 24-byte header and blocks coded with chosen
// channel modes, predictors, offsets and residual modes (or the writer's own choices).
#pragma once

#include <cstdint>
#include <vector>

struct LosslessHeaderFields {
    const char* magic = "LSD:";
    uint8_t version[2] = {1, 3};
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint32_t sampleRate = 44100;
    uint32_t maxBlockBytes = 4096 * 2 * 2;
};
std::vector<uint8_t> writeLosslessHeader(const LosslessHeaderFields& fields);

struct LosslessChannelCoding {
    // 0 constant (every value equals the offset), 1 no predictor, 642 raw; -1 with order and
    // precision below: code 2 + (order - 1) + 64 x precision.
    int predictorCode = -1;
    int order = 8;      // 1 to 64
    int precision = 5;  // 0 to 9
    std::vector<int32_t> coefficients;  // empty: fitted to the signal
    bool offsetGiven = false;  // else the rounded mean
    int64_t offset = 0;
    int residualMode = -1;  // 0 to 139; -1: the cheapest
};

struct LosslessBlockCoding {
    int mode = -1;  // 0 mono; 1 to 4 for stereo (-1: 1)
    LosslessChannelCoding channel[2];
};

// One block of n samples per channel (64 to 4096, a power of two) from interleaved samples.
std::vector<uint8_t> writeLosslessBlock(const int16_t* interleaved, int n, int channels, const LosslessBlockCoding& coding);

// The code of one symbol of a table (for hand-made blocks): bits and length.
struct LosslessSymbolCode {
    uint32_t bits;
    int length;
};
enum class LsdTableKind;
LosslessSymbolCode losslessSymbolCode(LsdTableKind kind, int set, int index, int symbol);
