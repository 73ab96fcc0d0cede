// The fixed tables of the Tarvel decoder core, and the tables the project defines that the
// encoder must share with it (code-length strings, the coupling scales of 5 and 6 bits, the
// default key bytes), with the canonical code builder both sides use.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvel {

inline constexpr int kCategories = 8;
inline constexpr int kRegionSize = 20;
inline constexpr int kMaxRegions = 51;
inline constexpr int kEnvelopeTables = 50;
inline constexpr int kEnvelopeSymbols = 24;
inline constexpr int kMaxCodeBits = 16;

extern const int kExpBits[kCategories];
extern const int kMaxIndex[kCategories];
extern const int kValuesPerVector[kCategories];
extern const int kVectorsPerRegion[kCategories];
extern const int kVectorSymbols[kCategories];
extern const int kInvRadix[kCategories];
extern const float kDither[kCategories];
extern const float kRandSign[2];
// Reconstruction value of index k (from 1) at category c: kCentroid[c][k - 1].
extern const float kCentroid[7][13];
extern const int kCouplingBand[kMaxRegions];

// 2^(i - 63) and 2^((i - 63) / 2) for i = 0 to 126.
float Pow2(int exponent);
float RootPow2(int exponent);

// The coupling scales of q bits (2 to 6): 2^q - 1 entries.
const float* CouplingScales(int q);

// Code-length strings: kPowerBits (50 tables of 24), kVectorBits (the seven category tables
// back to back) and kCouplingBits (q = 2 to 6 back to back).
extern const char kPowerBits[];
extern const char kVectorBits[];
extern const char kCouplingBits[];
extern const float kCouplingScale5[31];
extern const float kCouplingScale6[63];
extern const uint8_t kDefaultKeyBytes[4];

// Where the table of category c (or coupling table of q bits) starts in its string.
int VectorTableOffset(int c);
int CouplingTableOffset(int q);

// Codes and lengths of a canonical code from a length string of n symbols; a length of 0 is
// an absent symbol. False (and nothing written) when the code is not complete.
bool BuildCanonicalCode(const char* pLengths, int n, std::vector<uint16_t>& codes, std::vector<uint8_t>& lengths);

}  // namespace tarvel
