// The SBR tool's state: per output channel its header, frame grid, frequency-band tables, channel
// data and QMF buffers, and the fields of the element being parsed.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_state.h"

constexpr int kSBRMaxEnvelopes = 5;
constexpr int kSBRMaxBands = 48;       // subbands and high-resolution bands of the SBR range
constexpr int kSBRMaxMasterBands = 48;  // bands of the master table (49 borders)
constexpr int kSBRMaxLowBands = 24;
constexpr int kSBRMaxNoiseBands = 5;
constexpr int kSBRMaxNoiseFloors = 2;
constexpr int kSBRMaxPatches = 6;
constexpr int kSBRMaxLimiterBands = kSBRMaxLowBands + kSBRMaxPatches;
constexpr int kSBRTimeSlots = 16;      // time slots of 2 QMF slots per frame
constexpr int kSBRFrameSlots = 32;     // QMF slots per frame
constexpr int kSBRHistorySlots = 8;
constexpr int kSBRMatrixSlots = kSBRHistorySlots + kSBRFrameSlots;
constexpr int kSBRAdjustOffset = 2;    // the high band starts 2 slots after an envelope border
constexpr int kSBRSmoothLength = 5;
constexpr int kSBRNumRates = 9;        // output rates 96000 to 16000 Hz

// Frame classes of the grid.
enum : int { kSBRFixFix = 0, kSBRFixVar = 1, kSBRVarFix = 2, kSBRVarVar = 3 };

struct SBRHeader {
    int32_t count;  // headers received, 0 = none yet
    uint8_t ampRes;
    uint8_t startFreq;
    uint8_t stopFreq;
    uint8_t crossOverBand;
    uint8_t resBits;
    uint8_t hdrExtra1;
    uint8_t hdrExtra2;
    uint8_t freqScale;
    uint8_t alterScale;
    uint8_t noiseBands;
    uint8_t limiterBands;
    uint8_t limiterGains;
    uint8_t interpFreq;
    uint8_t smoothMode;
};

struct SBRGrid {
    uint8_t frameClass;  // 0 FIXFIX, 1 FIXVAR, 2 VARFIX, 3 VARVAR
    uint8_t ampResFrame;
    uint8_t pointer;
    uint8_t numEnv;
    uint8_t envTimeBorder[kSBRMaxEnvelopes + 1];  // in QMF slots
    uint8_t freqRes[kSBRMaxEnvelopes];
    uint8_t numNoiseFloors;
    uint8_t noiseTimeBorder[kSBRMaxNoiseFloors + 1];
    uint8_t numEnvPrev;
    uint8_t numNoiseFloorsPrev;
    uint8_t freqResPrev;
};

struct SBRFreqTables {
    uint8_t k0;
    uint8_t k2;
    uint8_t nMaster;
    uint8_t freqMaster[kSBRMaxMasterBands + 1];
    uint8_t nHigh;
    uint8_t freqHigh[kSBRMaxBands + 1];
    uint8_t nLow;
    uint8_t freqLow[kSBRMaxLowBands + 1];
    uint8_t kStart;       // kx, the first subband of the SBR range
    uint8_t numQMFBands;  // M, its subband count
    uint8_t numNoiseFloorBands;
    uint8_t freqNoise[kSBRMaxNoiseBands + 1];
    uint8_t numLimiters;
    uint8_t freqLimiter[kSBRMaxLimiterBands + 1];  // relative to kx
    uint8_t numPatches;
    uint8_t patchNumSubbands[kSBRMaxPatches];
    uint8_t patchStartSubband[kSBRMaxPatches];
    uint8_t kStartPrev;
    uint8_t numQMFBandsPrev;
};

struct SBRChannel {
    int reset;
    uint8_t deltaFlagEnv[kSBRMaxEnvelopes];
    uint8_t deltaFlagNoise[kSBRMaxNoiseFloors];
    uint8_t invfMode[2][kSBRMaxNoiseBands];  // [0] previous frame, [1] this frame
    int8_t envDataQuant[kSBRMaxEnvelopes][kSBRMaxBands];
    int8_t noiseDataQuant[kSBRMaxNoiseFloors][kSBRMaxNoiseBands];
    uint8_t addHarmonicFlag[2];  // [0] previous frame, [1] this frame
    uint8_t addHarmonic[2][kSBRMaxBands];
    uint32_t gbMask[2];  // magnitudes ORed over slots 8 to 31 and 32 to 39
    int laPrev;          // transient envelope of the previous frame that reaches into this one, or -1
    int noiseTabIndex;
    int sinIndex;
    int64_t gTemp[kSBRSmoothLength][kSBRMaxBands];  // gains, Q24
    int32_t qTemp[kSBRSmoothLength][kSBRMaxBands];  // noise amplitudes
    int gIndexRing;
    int32_t chirpFact[kSBRMaxNoiseBands];  // Q31
};

struct SBRWorkState {
    int frameCount;
    int sampRateIdx;  // of the output rate
    SBRHeader header[kAACMaxChannels];
    SBRGrid grid[kAACMaxChannels];
    SBRFreqTables freq[kAACMaxChannels];
    SBRChannel chan[kAACMaxChannels];

    uint8_t dataExtra;
    uint8_t resBitsData;
    uint8_t couplingFlag;
    uint8_t extendedDataCount;
    int crcCheckWord;

    int32_t XBuf[kSBRMatrixSlots][64][2];
    int32_t XBufDelay[kAACMaxChannels][kSBRHistorySlots][64][2];
    int32_t delayQMFA[kAACMaxChannels][640];  // 320 values, twice
    int delayIdxQMFA[kAACMaxChannels];
    int32_t delayQMFS[kAACMaxChannels][1280];
    int delayIdxQMFS[kAACMaxChannels];

    // Dequantised: envelope mantissas (a fraction of 2^29) with one exponent per envelope, so that a
    // band's energy is mantissa x 2^(exponent - 29); noise floors Q24.
    int32_t envDataDequant[kAACMaxChannels][kSBRMaxEnvelopes][kSBRMaxBands];
    int envDataDequantScale[kAACMaxChannels][kSBRMaxEnvelopes];
    int32_t noiseDataDequant[kAACMaxChannels][kSBRMaxNoiseFloors][kSBRMaxNoiseBands];
};

// Frequency-band tables from the header of channel ch; AACErrSBRBitstream for layouts the state cannot
// hold.
int ewac_CalcFreqTables(SBRHeader* hdr, SBRFreqTables* freq, int sampRateIdx);
// The limiter bands alone, for a header that changes only them.
void ewac_CalcLimiterBands(const SBRHeader* hdr, SBRFreqTables* freq);
// Index of an exact rate in ewac_sampRateTab, -1 when absent.
int ewac_GetSampRateIdx(int sampRate);

// The per-frame processing (the QMF matrix of the channel is in XBuf).
// Analysis of `slots` slots of 32 raw samples into XBuf, subbands from qmfaBands on zero; the OR of
// each slot's magnitudes into magnitudes.
void ewac_QMFAnalysis(const int32_t* inbuf, int32_t* delay, int32_t (*XBuf)[64][2], int slots, int fBitsIn,
                      int* delayIdx, int qmfaBands, uint32_t* magnitudes);
// Synthesis of `slots` slots, the first qmfsBands[slot] subbands of each, into 64 PCM samples a slot at
// stride nChans.
void ewac_QMFSynthesis(const int32_t (*XBuf)[64][2], int slots, const int* qmfsBands, int32_t* delay, int* delayIdx,
                       int16_t* outbuf, int nChans);
int16_t ewac_SynthesisPCM(int32_t highWord);
// Integer code that is also built for AVX2, chosen when the processor has it: both builds give the same
// results.
#define SBR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
// acc[n] += v[n] c[n] for the 64 outputs of a slot.
void ewac_SBRAccumulate64(int64_t* acc, const int32_t* v, const int32_t* c);
void ewac_GenerateHighFreq(SBRWorkState* psi, SBRGrid* grid, SBRFreqTables* freq, SBRChannel* chan, int ch);
void ewac_AdjustHighFreq(SBRWorkState* psi, SBRHeader* hdr, SBRGrid* grid, SBRFreqTables* freq, SBRChannel* chan,
                         int ch);
// The chirp factor of a noise band from the previous one and the two inverse-filtering modes, Q31.
int32_t ewac_ChirpFactor(int32_t previous, int prevMode, int mode);
