// Constant tables of the AAC syntax: sampling rates, channel configurations, scale-factor bands and the
// limits of prediction and temporal noise shaping.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_state.h"

extern const int ewac_sampRateTab[kAACNumSampleRates];
// Channel configuration 0 to 7 to channels (-1: given by a program config or by the elements).
extern const int ewac_channelMapTab[8];
// Channels carried by each element id.
extern const int ewac_elementNumChans[8];

// Scale-factor band offsets of a rate index for long (1024) and short (128) windows; the band count is
// ewac_sfBandTotalLong/Short, the offsets one more.
extern const uint8_t ewac_sfBandTotalLong[kAACNumSampleRates];
extern const uint8_t ewac_sfBandTotalShort[kAACNumSampleRates];
const int16_t* ewac_sfBandOffsetsLong(int sampRateIdx);
const int16_t* ewac_sfBandOffsetsShort(int sampRateIdx);

// Bands that may carry prediction flags, per rate index.
extern const uint8_t ewac_predSFBMax[kAACNumSampleRates];

// Temporal noise shaping limits by profile (0 Main, 1 LC, 2 SSR).
extern const uint8_t ewac_tnsMaxBandsLong[3][kAACNumSampleRates];
extern const uint8_t ewac_tnsMaxBandsShort[3][kAACNumSampleRates];
extern const uint8_t ewac_tnsMaxOrderLong[3];
extern const uint8_t ewac_tnsMaxOrderShort[3];
