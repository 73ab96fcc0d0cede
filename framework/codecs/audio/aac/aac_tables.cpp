/*
 * Holds the constant tables that tell the decoder its sampling rates, channel counts, scale factor
 * band edges and the limits for prediction and noise shaping. Tables sized by kAACNumSampleRates
 * share one index, from 0 for 96000 Hz to 11 for 8000 Hz, so their columns must stay in the same
 * order. Band edges are private to the file and reached through two lookup functions, because
 * several rates share one array. The lookups do not check the index, so a caller must have
 * validated it first.
 */
#include "framework/codecs/audio/aac/aac_tables.h"

// The position in this list is the sampling rate index used by the other tables: 44100 is index 4.
const int ewac_sampRateTab[kAACNumSampleRates] = {96000, 88200, 64000, 48000, 44100, 32000,
                                                  24000, 22050, 16000, 12000, 11025, 8000};

// Channel count by channel configuration. Configuration 7 means 8 channels, and 0 gives -1 because
// the count has to come from the stream itself.
const int ewac_channelMapTab[8] = {-1, 1, 2, 3, 4, 5, 6, 8};

// Channels by element id: a single channel and a low frequency element have one, a channel pair
// two, and the others add none.
const int ewac_elementNumChans[8] = {1, 2, 0, 1, 0, 0, 0, 0};

// Number of bands per rate, one less than the entries of the matching edge array: 49 bands at
// 44100 Hz go with 50 edges. A change to one needs the same change to the other.
const uint8_t ewac_sfBandTotalLong[kAACNumSampleRates] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40};
const uint8_t ewac_sfBandTotalShort[kAACNumSampleRates] = {12, 12, 12, 14, 14, 14, 15, 15, 15, 15, 15, 15};

namespace {

// Band b runs from entry b up to, but not including, entry b + 1, and the closing 1024 ends the
// last band. At 44100 Hz, band 48 covers coefficients 928 to 1023.
constexpr int16_t kSfbLong96[42] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,
                                    56,  64,  72,  80,  88,  96,  108, 120, 132, 144, 156, 172, 188, 212,
                                    240, 276, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024};
constexpr int16_t kSfbLong64[48] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                                    48,  52,  56,  64,  72,  80,  88,  100, 112, 124, 140, 156,
                                    172, 192, 216, 240, 268, 304, 344, 384, 424, 464, 504, 544,
                                    584, 624, 664, 704, 744, 784, 824, 864, 904, 944, 984, 1024};
constexpr int16_t kSfbLong48[50] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                    64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                                    240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                                    640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
// Has the same edges as the 48000 Hz array up to 928, then splits the rest at 960 and 992, which
// makes 51 bands instead of 49.
constexpr int16_t kSfbLong32[52] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                    64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                                    240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                                    640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 960, 992, 1024};
constexpr int16_t kSfbLong24[48] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                                    52,  60,  68,  76,  84,  92,  100, 108, 116, 124, 136, 148,
                                    160, 172, 188, 204, 220, 240, 260, 284, 308, 336, 364, 396,
                                    432, 468, 508, 552, 600, 652, 704, 768, 832, 896, 960, 1024};
constexpr int16_t kSfbLong16[44] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  100, 112, 124,
                                    136, 148, 160, 172, 184, 196, 212, 228, 244, 260, 280, 300, 320, 344, 368,
                                    396, 424, 456, 492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
constexpr int16_t kSfbLong8[41] = {0,   12,  24,  36,  48,  60,  72,  84,  96,  108, 120, 132, 144, 156,
                                   172, 188, 204, 220, 236, 252, 268, 288, 308, 328, 348, 372, 396, 420,
                                   448, 476, 508, 544, 580, 620, 664, 712, 764, 820, 880, 944, 1024};

// Short edges end at 128, the length of one of the eight short windows, and are counted from the
// start of that window.
constexpr int16_t kSfbShort96[13] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
constexpr int16_t kSfbShort48[15] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
constexpr int16_t kSfbShort24[16] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 64, 76, 92, 108, 128};
constexpr int16_t kSfbShort16[16] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 60, 72, 88, 108, 128};
constexpr int16_t kSfbShort8[16] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 60, 72, 88, 108, 128};

constexpr const int16_t* kSfbLongByRate[kAACNumSampleRates] = {
    kSfbLong96, kSfbLong96, kSfbLong64, kSfbLong48, kSfbLong48, kSfbLong32,
    kSfbLong24, kSfbLong24, kSfbLong16, kSfbLong16, kSfbLong16, kSfbLong8};
// The sharing differs from the long table: 64000 Hz uses the 96000 Hz edges here, and 32000 Hz
// those of 48000 Hz.
constexpr const int16_t* kSfbShortByRate[kAACNumSampleRates] = {
    kSfbShort96, kSfbShort96, kSfbShort96, kSfbShort48, kSfbShort48, kSfbShort48,
    kSfbShort24, kSfbShort24, kSfbShort16, kSfbShort16, kSfbShort16, kSfbShort8};

}  // namespace

// The index must be from 0 to 11. The result points to static data, which the caller must not
// free.
const int16_t* ewac_sfBandOffsetsLong(int sampRateIdx)
{
    return kSfbLongByRate[sampRateIdx];
}

const int16_t* ewac_sfBandOffsetsShort(int sampRateIdx)
{
    return kSfbShortByRate[sampRateIdx];
}

// Upper limit of bands with prediction for each rate, in every column below the long band total:
// 40 of 49 at 44100 Hz.
const uint8_t ewac_predSFBMax[kAACNumSampleRates] = {33, 33, 38, 40, 40, 40, 41, 41, 37, 37, 37, 34};

// The first index is the profile (0 Main, 1 LC, 2 SSR), the second the sampling rate index. LC at
// 44100 Hz may shape bands up to 42.
const uint8_t ewac_tnsMaxBandsLong[3][kAACNumSampleRates] = {
    {31, 31, 34, 40, 42, 51, 46, 46, 42, 42, 42, 39},
    {31, 31, 34, 40, 42, 51, 46, 46, 42, 42, 42, 39},
    {28, 28, 27, 26, 26, 26, 29, 29, 23, 23, 23, 19},
};
const uint8_t ewac_tnsMaxBandsShort[3][kAACNumSampleRates] = {
    {9, 9, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14},
    {9, 9, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14},
    {7, 7, 7, 6, 6, 6, 7, 7, 8, 8, 8, 7},
};
// Highest filter order by profile: a long window allows 20 in Main but 12 in LC and SSR, while
// short windows allow 7 in each.
const uint8_t ewac_tnsMaxOrderLong[3] = {20, 12, 12};
const uint8_t ewac_tnsMaxOrderShort[3] = {7, 7, 7};
