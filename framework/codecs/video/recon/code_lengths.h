// The code lengths of the decoder's own entropy codes: the 5 intra and 7 inter coefficient
// table sets, the TW9/10 intra-mode pair codes and the single codes where both neighbours
// exist. Every code is a complete canonical prefix code, so one list of lengths fixes it; the
// decoder's tables and the test writer's encoders are both built from these lists. The lengths
// are derived once per process from a fixed symbol cost model (see code_lengths.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vistrel {

using CodeLengths = std::vector<uint8_t>;

inline constexpr uint32_t kCbpPatternSymbols = 1296;
inline constexpr uint32_t kCbpQuadrantSymbols = 16;
inline constexpr uint32_t kFirstSubblockSymbols = 864;
inline constexpr uint32_t kOtherSubblockSymbols = 108;
inline constexpr uint32_t kCoefficientSymbols = 32;
inline constexpr int kIntraTableSets = 5;
inline constexpr int kInterTableSets = 7;

// The codes of one table set, in storage order. An intra set has two CBP groups and three luma
// first-subblock codes (selectors 1, 2, 3); an inter set one of each.
template <typename Code>
struct CoefCodeSet {
    std::vector<Code> cbpPattern;
    std::vector<std::array<Code, 4>> cbpQuadrant;
    std::vector<Code> lumaFirst;
    Code lumaSecond, lumaThird;
    Code chromaFirst, chromaSecond, chromaThird;
    Code coefficient;
};

using CoefSetLengths = CoefCodeSet<CodeLengths>;

const CoefSetLengths& intraSetLengths(int set);
const CoefSetLengths& interSetLengths(int set);

// TW9/10 intra modes: the pair code of pattern 0..19 (81 symbols, pair (v / 9, v % 9)) and the
// single code of a context whose left and top modes (0..8) both exist (9 symbols). The single
// code of left 0, top 0 is a fixed non-canonical code and is not listed here.
const CodeLengths& pairCodeLengths(int pattern);
const CodeLengths& singleCodeLengths(int left, int top);

// Lengths 1..maxLength of a complete prefix code over costs.size() symbols, shorter for cheaper
// symbols (2 <= symbols <= 2^maxLength).
CodeLengths completeCodeLengths(const std::vector<double>& costs, uint32_t maxLength);

}  // namespace vistrel
