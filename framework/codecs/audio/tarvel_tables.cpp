/*
 * Supplies the constants for eight categories and the lookups around them. Entry c of the
 * per-category arrays describes one category, and the arrays depend on each other, so a change to
 * one has to be carried into the rest. The offset functions locate a table inside a packed length
 * string, and BuildCanonicalCode turns such a string into codes. Powers of two come from tables
 * filled on first use.
 */
#include "framework/codecs/audio/tarvel_tables.h"

#include <algorithm>
#include <cmath>

namespace tarvel {

const int kExpBits[kCategories] = {52, 47, 43, 37, 29, 22, 16, 0};
const int kMaxIndex[kCategories] = {13, 9, 6, 4, 3, 2, 1, 0};
const int kValuesPerVector[kCategories] = {2, 2, 2, 4, 4, 5, 5, 0};
// For categories 0 to 6, this times kValuesPerVector is kRegionSize: 2 * 10, 4 * 5 and 5 * 4 are
// 20.
const int kVectorsPerRegion[kCategories] = {10, 10, 10, 5, 5, 4, 4, 0};
// For categories 0 to 6 this is (kMaxIndex + 1) to the power kValuesPerVector: 14^2 = 196, 5^4 =
// 625.
const int kVectorSymbols[kCategories] = {196, 100, 49, 625, 256, 243, 32, 0};
// ceil(2^20 / (kmax + 1)).
const int kInvRadix[kCategories] = {74899, 104858, 149797, 209716, 262144, 349526, 524288, 0};
const float kDither[kCategories] = {0, 0, 0, 0, 0, 0.176777f, 0.25f, 0.707107f};
const float kRandSign[2] = {1.0f, -1.0f};
const float kCentroid[7][13] = {
    {0.392f, 0.761f, 1.120f, 1.477f, 1.832f, 2.183f, 2.541f, 2.893f, 3.245f, 3.598f, 3.942f, 4.288f, 4.724f},
    {0.544f, 1.060f, 1.563f, 2.068f, 2.571f, 3.072f, 3.562f, 4.070f, 4.620f},
    {0.746f, 1.464f, 2.180f, 2.882f, 3.584f, 4.316f},
    {1.006f, 2.000f, 2.993f, 3.985f},
    {1.321f, 2.703f, 3.983f},
    {1.657f, 3.491f},
    {1.964f},
};
const int kCouplingBand[kMaxRegions] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 11, 12, 12, 13, 13,
                                        14, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17,
                                        17, 18, 18, 18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19};

namespace {

// Entries at equal distance from the two ends have squares adding up to 1, around an even split of
// 0.707107.
const float kCouplingScale2[3] = {0.953020f, 0.707107f, 0.302905f};
const float kCouplingScale3[7] = {0.981278f, 0.936996f, 0.875929f, 0.707107f, 0.482430f, 0.349341f, 0.192589f};
const float kCouplingScale4[15] = {0.991494f, 0.973249f, 0.953020f, 0.930133f, 0.903453f, 0.870746f,
                                   0.826180f, 0.707107f, 0.563405f, 0.491732f, 0.428686f, 0.367220f,
                                   0.302905f, 0.229752f, 0.130207f};

struct PowerTables {
    float pow2[127];
    float rootPow2[127];
    PowerTables()
    {
        for (int i = 0; i < 127; ++i) {
            pow2[i] = std::ldexp(1.0f, i - 63);
            rootPow2[i] = static_cast<float>(std::pow(2.0, (i - 63) / 2.0));
        }
    }
};

const PowerTables& Powers()
{
    static const PowerTables tables;
    return tables;
}

}  // namespace

// Exponents out of range saturate, which keeps the index within 0 to 126: Pow2(70) returns 2^63.
float Pow2(int exponent) { return Powers().pow2[std::clamp(exponent, -63, 63) + 63]; }
float RootPow2(int exponent) { return Powers().rootPow2[std::clamp(exponent, -63, 63) + 63]; }

const float* CouplingScales(int q)
{
    switch (q) {
    case 2: return kCouplingScale2;
    case 3: return kCouplingScale3;
    case 4: return kCouplingScale4;
    case 5: return kCouplingScale5;
    case 6: return kCouplingScale6;
    default: return nullptr;
    }
}

// For c = 2 this is 196 + 100 = 296.
int VectorTableOffset(int c)
{
    int offset = 0;
    for (int i = 0; i < c; ++i)
        offset += kVectorSymbols[i];
    return offset;
}

// For q = 4 this skips 3 and 7 entries, giving 10.
int CouplingTableOffset(int q)
{
    int offset = 0;
    for (int i = 2; i < q; ++i)
        offset += (1 << i) - 1;
    return offset;
}

// Each character less 100 is a length when positive, and when negative the distance back to an
// earlier symbol whose code is shared. Lengths 1, 2, 2 give the binary codes 0, 10, 11.
bool BuildCanonicalCode(const char* pLengths, int n, std::vector<uint16_t>& codes, std::vector<uint8_t>& lengths)
{
    int count[kMaxCodeBits + 2] = {};
    for (int s = 0; s < n; ++s) {
        const int c = static_cast<signed char>(pLengths[s]) - 100;
        if (c >= 1) {
            if (c > kMaxCodeBits)
                return false;
            ++count[c];
        }
    }
    uint32_t next[kMaxCodeBits + 2] = {};
    uint32_t first = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
        next[l] = first;
        first = (first + count[l]) * 2;
    }
    // One past the last 16-bit code must be exactly 2^16; less leaves codes unused, more means too
    // many symbols.
    if (next[kMaxCodeBits] + count[kMaxCodeBits] != 65536)
        return false;
    std::vector<uint16_t> madeCodes(n, 0);
    std::vector<uint8_t> madeLengths(n, 0);
    for (int s = 0; s < n; ++s) {
        const int c = static_cast<signed char>(pLengths[s]) - 100;
        if (c >= 1) {
            madeLengths[s] = static_cast<uint8_t>(c);
            madeCodes[s] = static_cast<uint16_t>(next[c]++);
        } else if (c < 0 && s + c >= 0) {
            // Sharers were not counted above, so they use no code space. Ascending order means the
            // source is already filled in.
            madeLengths[s] = madeLengths[s + c];
            madeCodes[s] = madeCodes[s + c];
        }
    }
    codes = std::move(madeCodes);
    lengths = std::move(madeLengths);
    return true;
}

}  // namespace tarvel
