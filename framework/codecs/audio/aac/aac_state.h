// The decoder's instance and work state, shared by its stages.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_decoder.h"

constexpr int kAACMaxChannels = 6;
constexpr int kAACFrameLength = 1024;
constexpr int kAACShortLength = 128;
constexpr int kAACMaxSections = 120;  // codebook and scale-factor entries of one channel
constexpr int kAACMaxTNSCoefs = 60;
constexpr int kAACMaxPrograms = 16;
constexpr int kAACMaxDataBytes = 510;
constexpr int kAACMaxFillBytes = 269;
constexpr int kAACNumSampleRates = 12;

enum : int {
    AACElementSCE = 0,
    AACElementCPE = 1,
    AACElementCCE = 2,
    AACElementLFE = 3,
    AACElementDSE = 4,
    AACElementPCE = 5,
    AACElementFIL = 6,
    AACElementEND = 7,
};

enum : int { AACFormatUnknown = 0, AACFormatADTS = 1, AACFormatADIF = 2, AACFormatRaw = 3 };

enum : int { AACOnlyLong = 0, AACLongStart = 1, AACEightShort = 2, AACLongStop = 3 };

struct AACADTSHeader {
    uint8_t id;
    uint8_t layer;
    uint8_t protectBit;
    uint8_t profile;
    uint8_t sampRateIdx;
    uint8_t privateBit;
    uint8_t channelConfig;
    uint8_t origCopy;
    uint8_t home;
    uint8_t copyBit;
    uint8_t copyStart;
    int32_t frameLength;
    int32_t bufferFull;
    uint8_t numRawDataBlocks;  // 1 to 4
    int32_t crcCheckWord;
};

struct AACADIFHeader {
    uint8_t copyBit;
    uint8_t copyID[9];
    uint8_t origCopy;
    uint8_t home;
    uint8_t bsType;
    int32_t bitRate;
    uint8_t numPCE;  // 1 to 16
    int32_t bufferFull;
};

struct AACProgramConfig {
    uint8_t elemInstTag;
    uint8_t profile;
    uint8_t sampRateIdx;
    uint8_t numFCE;
    uint8_t numSCE;
    uint8_t numBCE;
    uint8_t numLCE;
    uint8_t numADE;
    uint8_t numCCE;
    uint8_t monoMixdown;    // present bit x 16 + element number
    uint8_t stereoMixdown;  // present bit x 16 + element number
    uint8_t matrixMixdown;  // present bit x 16 + index x 2 + pseudo-surround bit
    uint8_t fce[15];        // is-CPE bit x 16 + tag
    uint8_t sce[15];
    uint8_t bce[15];
    uint8_t lce[3];
    uint8_t ade[7];
    uint8_t cce[15];  // independently-switched bit x 16 + tag
};

struct AACICSInfo {
    uint8_t icsResBit;
    uint8_t winSequence;
    uint8_t winShape;
    uint8_t maxSFB;
    uint8_t sfGroup;
    uint8_t predictorDataPresent;
    uint8_t predictorReset;
    uint8_t predictorResetGroupNum;
    uint8_t predictionUsed[41];
    uint8_t numWinGroup;
    uint8_t winGroupLen[8];
};

struct AACPulseInfo {
    uint8_t pulseDataPresent;
    uint8_t numPulse;
    uint8_t startSFB;
    uint8_t offset[4];
    uint8_t amp[4];
};

struct AACTNSInfo {
    uint8_t tnsDataPresent;
    uint8_t numFilt[8];
    uint8_t coefRes[8];
    uint8_t length[8 * 3];
    uint8_t order[8 * 3];
    uint8_t dir[8 * 3];
    int8_t coef[kAACMaxTNSCoefs];
};

struct AACGainControlInfo {
    uint8_t gainControlDataPresent;
    uint8_t maxBand;
    uint8_t adjNum[3][8];
    uint8_t alevCode[3][8][7];
    uint8_t alocCode[3][8][7];
};

// The input position of the parsers: a byte pointer, a bit offset 0 to 7 into it and the bits still
// available from there.
struct AACInputPosition {
    const uint8_t* buf;
    int bitOffset;
    int bitsAvail;
};

struct AACWorkState {
    AACADTSHeader adtsHeader;
    AACADIFHeader adifHeader;
    AACProgramConfig programs[kAACMaxPrograms];
    int dataCount;
    uint8_t dataBuf[kAACMaxDataBytes];
    int fillCount;
    uint8_t fillBuf[kAACMaxFillBytes];

    int nChans;
    int useImpChanMap;
    int sampRateIdx;

    // Per element, for its channel 0 and 1.
    AACICSInfo icsInfo[2];
    int commonWin;
    int msMaskPresent;
    uint8_t msMaskBits[(kAACMaxSections + 7) / 8];
    int16_t scaleFactors[2][kAACMaxSections];
    uint8_t sfbCodeBook[2][kAACMaxSections];
    AACPulseInfo pulseInfo[2];
    AACTNSInfo tnsInfo[2];
    AACGainControlInfo gainControlInfo[2];
    int globalGain[2];
    int pnsUsed[2];
    int intensityUsed[2];
    int gbCurrent[2];
    int32_t coef[2][kAACFrameLength];

    int32_t pnsLastVal;  // state of the noise generator

    int32_t rawOut[2][kAACFrameLength];
    int32_t overlap[kAACMaxChannels][kAACFrameLength];
    int prevWinShape[kAACMaxChannels];
};

// The SBR tool's state; the SBR seam owns it.
struct SBRWorkState;

struct AACDecoderInstance {
    AACWorkState* psInfoBase;
    SBRWorkState* psInfoSBR;

    int32_t* rawSampleBuf[kAACMaxChannels];
    int rawSampleBytes;
    int rawSampleFBits;

    const uint8_t* fillBuf;
    int fillCount;
    int fillExtType;

    int prevBlockID;
    int currBlockID;
    int currInstTag;
    int adtsBlocksLeft;

    int bitRate;
    int nChans;
    int sampRate;
    int profile;
    int format;
    int sbrEnabled;
    int tnsUsed;
    int pnsUsed;
    int frameCount;
};
