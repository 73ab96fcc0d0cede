/*
 * Derives the code lengths of the entropy codes from a numeric cost model. Small functions assign
 * each symbol of an alphabet a cost, and completeCodeLengths turns the costs into lengths that
 * fill the code space exactly. makeSetLengths assembles one coefficient table set from these
 * codes. projectLengths builds all sets and the intra-mode codes once, on first use, and the
 * accessors at the end return references into that shared, afterwards unchanged store.
 */
#include "framework/codecs/video/recon/code_lengths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace vistrel {

// Code space is counted in units of 2^-maxLength, so a code of length l occupies full >> l units.
// At least two symbols are needed: a single one stops at length 1 with half the space unspent, and
// the loop below could not finish.
CodeLengths completeCodeLengths(const std::vector<double>& costs, uint32_t maxLength)
{
    const uint64_t full = 1ull << maxLength;
    auto lengthsAt = [&](double offset) {
        CodeLengths lengths(costs.size());
        for (size_t i = 0; i < costs.size(); ++i) {
            double l = std::ceil(offset + costs[i]);
            lengths[i] = static_cast<uint8_t>(std::clamp(l, 1.0, double(maxLength)));
        }
        return lengths;
    };
    auto kraft = [&](const CodeLengths& lengths) {
        uint64_t sum = 0;
        for (uint8_t l : lengths) {
            sum += full >> l;
        }
        return sum;
    };
    // The smallest offset whose lengths still fit, then the deficit is spent shortening the
    // longest codes, cheapest symbols first.
    double low = -64, high = 64;
    // Lengths never shrink as the offset grows, so bisection works. high always holds an offset
    // that fits; at 64 non-negative costs all clamp to maxLength, which fits up to 2^maxLength
    // symbols. Sixty halvings take the interval near the limit of double precision.
    for (int i = 0; i < 60; ++i) {
        double mid = (low + high) / 2;
        (kraft(lengthsAt(mid)) <= full ? high : low) = mid;
    }
    CodeLengths lengths = lengthsAt(high);
    std::vector<size_t> order(costs.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Stability makes equal costs keep symbol order, so the lengths do not depend on the library's
    // sort.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] < costs[b]; });
    uint64_t deficit = full - kraft(lengths);
    // Shortening a code from l to l - 1 consumes another full >> l units. Three equal costs with
    // maxLength 3 start as 2, 2, 2, using 6 of 8 units; shortening the first costs 2 and gives 1,
    // 2, 2. The deficit is a multiple of the longest code's share, so each pass makes progress.
    while (deficit > 0) {
        for (uint32_t l = maxLength; l >= 2 && deficit > 0; --l) {
            for (size_t i : order) {
                uint64_t gain = full >> l;
                if (lengths[i] == l && gain <= deficit) {
                    --lengths[i];
                    deficit -= gain;
                }
            }
        }
    }
    return lengths;
}

namespace {

// Cost of a subblock code k: its four digits (0..3, 0..2, 0..2, 0..2); a zero digit is cheap,
// larger levels dearer, more so at fine quantisers (low set numbers).
double subblockCodeCost(uint32_t k, double levelWeight)
{
    // Code 31 splits into digits 1, 0, 1, 1 and costs levelWeight * 4.8.
    const uint32_t digits[4] = {k / 27, (k / 9) % 3, (k / 3) % 3, k % 3};
    double cost = 0;
    for (uint32_t d : digits) {
        cost += d == 0 ? 0.0 : levelWeight * (0.6 + d);
    }
    return cost;
}

double chromaCodeCost(uint32_t c, double weight)
{
    const uint32_t digits[4] = {c / 27, (c / 9) % 3, (c / 3) % 3, c % 3};
    double cost = 0;
    for (uint32_t d : digits) {
        // Digit 1 is dearer than digit 2, so the cost does not rise with the digit value.
        cost += d == 0 ? 0.0 : (d == 1 ? 1.3 : 1.0) * weight;
    }
    return cost;
}

CodeLengths cbpPatternLengths(double lumaWeight, double chromaWeight)
{
    std::vector<double> costs(kCbpPatternSymbols);
    for (uint32_t v = 0; v < kCbpPatternSymbols; ++v) {
        // The low four bits are separate flags; the rest is a four-digit base 3 number, which
        // gives 16 * 81 = 1296 symbols.
        costs[v] = lumaWeight * std::popcount(v & 15u) + chromaCodeCost(v >> 4, chromaWeight);
    }
    return completeCodeLengths(costs, 16);
}

std::array<CodeLengths, 4> cbpQuadrantLengths(double spread)
{
    std::array<CodeLengths, 4> codes;
    for (int index = 0; index < 4; ++index) {
        std::vector<double> costs(kCbpQuadrantSymbols);
        for (uint32_t s = 0; s < kCbpQuadrantSymbols; ++s) {
            // More coded quadrants in the macroblock: more coded blocks within each.
            double expected = 1.0 + index;
            // The last term is below 0.1 and separates symbols with equal bit counts in favour of
            // the smaller one.
            costs[s] = s == 0 ? 9.0 : spread * std::fabs(std::popcount(s) - expected) + 0.1 * s / 16.0;
        }
        codes[index] = completeCodeLengths(costs, 16);
    }
    return codes;
}

CodeLengths firstSubblockLengths(double levelWeight, double patternWeight)
{
    std::vector<double> costs(kFirstSubblockSymbols);
    for (uint32_t f = 0; f < kFirstSubblockSymbols; ++f) {
        // The symbol packs a subblock code above three flag bits: 108 * 8 = 864 symbols.
        costs[f] = subblockCodeCost(f >> 3, levelWeight) + patternWeight * std::popcount(f & 7u);
    }
    return completeCodeLengths(costs, 16);
}

CodeLengths otherSubblockLengths(double levelWeight)
{
    std::vector<double> costs(kOtherSubblockSymbols);
    for (uint32_t k = 0; k < kOtherSubblockSymbols; ++k) {
        // A coded subblock has at least one level: code 0 is possible but rare.
        costs[k] = k == 0 ? 12.0 : subblockCodeCost(k, levelWeight);
    }
    return completeCodeLengths(costs, 16);
}

CodeLengths coefficientLengths(double slope)
{
    std::vector<double> costs(kCoefficientSymbols);
    for (uint32_t c = 0; c < kCoefficientSymbols; ++c) {
        // The two branches do not join: with slope 0.45 symbol 23 costs 10.35, but symbol 24 only
        // 7.5.
        costs[c] = c <= 23 ? slope * c : 6.0 + 1.5 * (c - 23);
    }
    return completeCodeLengths(costs, 16);
}

CoefSetLengths makeSetLengths(bool intra, int set)
{
    // The weights grow with the set number, so higher sets make non-zero digits and large
    // coefficient symbols relatively dearer.
    const double coarse = set;
    CoefSetLengths lengths;
    const int groups = intra ? 2 : 1;
    for (int g = 0; g < groups; ++g) {
        lengths.cbpPattern.push_back(cbpPatternLengths(0.8 + 0.2 * coarse + 0.3 * g, 0.7 + 0.15 * coarse));
        lengths.cbpQuadrant.push_back(cbpQuadrantLengths(1.0 + 0.2 * g + 0.1 * coarse));
    }
    const int firstCodes = intra ? 3 : 1;
    for (int s = 0; s < firstCodes; ++s) {
        lengths.lumaFirst.push_back(firstSubblockLengths(0.9 + 0.25 * coarse + 0.2 * s, 0.6 + 0.1 * s));
    }
    lengths.lumaSecond = otherSubblockLengths(1.0 + 0.2 * coarse);
    lengths.lumaThird = otherSubblockLengths(1.2 + 0.2 * coarse);
    lengths.chromaFirst = firstSubblockLengths(1.3 + 0.2 * coarse, 0.9);
    lengths.chromaSecond = otherSubblockLengths(1.4 + 0.2 * coarse);
    lengths.chromaThird = otherSubblockLengths(1.5 + 0.2 * coarse);
    lengths.coefficient = coefficientLengths(intra ? 0.45 + 0.1 * coarse : 0.55 + 0.1 * coarse);
    return lengths;
}

struct ProjectCodeLengths {
    std::vector<CoefSetLengths> intra, inter;
    std::vector<CodeLengths> pairs;
    std::vector<CodeLengths> singles;
};

// Pair patterns as (left, top, above-right): the same order as the decoder's pattern table.
constexpr int kPairPatternTriples[20] = {0, 100, 200, 11, 111, 211, 511, 611, 22, 122,
                                         222, 722, 272, 227, 822, 282, 228, 112, 116, 221};

// Concurrent first callers wait in call_once until the vectors are full. Nothing modifies them
// later, so returned references stay valid.
const ProjectCodeLengths& projectLengths()
{
    static ProjectCodeLengths lengths;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int s = 0; s < kIntraTableSets; ++s) {
            lengths.intra.push_back(makeSetLengths(true, s));
        }
        for (int s = 0; s < kInterTableSets; ++s) {
            lengths.inter.push_back(makeSetLengths(false, s));
        }
        // A pair is cheap when its modes repeat the neighbours'.
        for (int pattern : kPairPatternTriples) {
            // The last digit takes no part in the cost, so patterns that differ only there, such
            // as 222, 227 and 228, get equal lengths.
            const int left = pattern / 100, top = (pattern / 10) % 10;
            std::vector<double> costs(81);
            for (int v = 0; v < 81; ++v) {
                const int a = v / 9, b = v % 9;
                // For pattern 211, v = 19 is the pair (2, 1), matches left and then top, and costs
                // 0.75; v = 0 costs 0.9.
                costs[v] = 0.9 * (a != left && a != top) + 0.7 * (b != a && b != top) + 0.25 * (a + b);
            }
            lengths.pairs.push_back(completeCodeLengths(costs, 15));
        }
        // The nesting order fixes the index left * 9 + top used by singleCodeLengths. The entry
        // for 0, 0 is built too, which keeps that index regular.
        for (int left = 0; left < 9; ++left) {
            for (int top = 0; top < 9; ++top) {
                std::vector<double> costs(9);
                for (int m = 0; m < 9; ++m) {
                    costs[m] = (m == left ? 0.0 : 1.0) + (m == top ? 0.0 : 0.8) + 0.15 * m;
                }
                lengths.singles.push_back(completeCodeLengths(costs, 7));
            }
        }
    });
    return lengths;
}

}  // namespace

const CoefSetLengths& intraSetLengths(int set) { return projectLengths().intra.at(set); }
const CoefSetLengths& interSetLengths(int set) { return projectLengths().inter.at(set); }
const CodeLengths& pairCodeLengths(int pattern) { return projectLengths().pairs.at(pattern); }
// Both modes must be in 0..8: at() checks the combined index, not each mode.
const CodeLengths& singleCodeLengths(int left, int top) { return projectLengths().singles.at(left * 9 + top); }

}  // namespace vistrel
