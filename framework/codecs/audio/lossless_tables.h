// The code lengths of the lossless codec's Huffman tables, shared by the decoder and the tests'
// encoder. Every table is a complete canonical code of 1- to 16-bit codes; the lengths are packed as
// 4-bit values (length - 1), eight to a 32-bit word, most significant nibble first.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kLsdTableSets = 3;
inline constexpr int kLsdPrecisions = 10;
inline constexpr int kLsdContexts = 11;
inline constexpr int kLsdSmallPairTables = 15;
inline constexpr int kLsdLargePairTables = 125;

enum class LsdTableKind { BlockSize, Predictor, Offset, Coefficient, ResidualMode, SmallPair, LargePair };

// Symbols of a table of the kind.
int lsdTableSymbols(LsdTableKind kind);

// The packed lengths of one table. BlockSize has one table outside the sets; Coefficient tables are
// indexed precision x 11 + context + 5; pair tables by their number.
const std::vector<uint32_t>& lsdPackedLengths(LsdTableKind kind, int set, int index);

// Unpacks the lengths of a table of n symbols.
std::vector<uint8_t> lsdUnpackLengths(const std::vector<uint32_t>& packed, int symbols);
