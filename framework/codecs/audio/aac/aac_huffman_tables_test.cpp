/*
 * Checks the shared Huffman tables by arithmetic on their length counts and offsets, and by
 * decoding a few scale-factor codewords with known results. The first test walks the codebooks in
 * the order of their symbols, carrying a running offset that must match each table entry and end
 * at the total symbol count. The second calls the scalar decoder directly, so the lookup entries
 * play no part in it.
 */
#include "framework/codecs/audio/aac/aac_huffman_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// index is the position in ewac_huffTabInfo, one less than a spectral codebook's number.
struct CodebookShape {
    int index;
    int symbols;
    int maxBits;
};

// Codebooks 1 to 11, then the scale factors.
constexpr CodebookShape kCodebookShapes[] = {
    {0, 81, 11},  {1, 81, 9},    {2, 81, 16},   {3, 81, 12},   {4, 81, 13},   {5, 81, 11},
    {6, 64, 12},  {7, 64, 10},   {8, 169, 15},  {9, 169, 12},  {10, 289, 12}, {11, 121, 19},
};

TEST(AACHuffmanTables, EveryCodebookIsCompleteAndCanonical)
{
    int offset = 0;
    for (const CodebookShape& shape : kCodebookShapes) {
        SCOPED_TRACE(shape.index);
        const AACHuffInfo& info = ewac_huffTabInfo[shape.index];
        EXPECT_EQ(info.maxBits, shape.maxBits);
        EXPECT_EQ(info.offset, offset);
        int symbols = 0;
        uint64_t kraft = 0;  // sum of 2^(20 - length)
        int longest = 0;
        for (int length = 1; length <= 20; length++) {
            symbols += info.count[length - 1];
            // A code of the given length covers 2^(20 - length) of the 2^20 patterns, so a one-bit
            // code takes half. A complete code fills them all exactly.
            kraft += static_cast<uint64_t>(info.count[length - 1]) << (20 - length);
            if (info.count[length - 1])
                longest = length;
        }
        EXPECT_EQ(symbols, shape.symbols);
        EXPECT_EQ(longest, shape.maxBits);
        EXPECT_EQ(kraft, uint64_t{1} << 20) << "a complete prefix code";
        std::set<int> distinct(ewac_huffTabSymbols + offset, ewac_huffTabSymbols + offset + symbols);
        EXPECT_EQ(static_cast<int>(distinct.size()), symbols) << "every symbol once";
        offset += symbols;
    }
    EXPECT_EQ(offset, kAACHuffSymbolCount);
}

TEST(AACHuffmanTables, CanonicalDecodingWalksTheLengths)
{
    // Scale factors: the one-bit code 0 is the difference 0; codebook 1: the one-bit code 0 is (0,0,0,0).
    const AACHuffInfo& scaleFactors = ewac_huffTabInfo[kAACHuffScaleFactorIndex];
    int32_t value = -1;
    EXPECT_EQ(ewac_DecodeHuffmanScalar(ewac_huffTabSymbols, &scaleFactors, 0, &value), 1);
    EXPECT_EQ(value, 0);
    // 100 (3 bits) is -1, 1010 (4 bits) is +1.
    EXPECT_EQ(ewac_DecodeHuffmanScalar(ewac_huffTabSymbols, &scaleFactors, 0x4u << 16, &value), 3);
    EXPECT_EQ(value, -1);
    // The longest code has 19 bits, so a four-bit code is shifted up by 15.
    EXPECT_EQ(ewac_DecodeHuffmanScalar(ewac_huffTabSymbols, &scaleFactors, 0xAu << 15, &value), 4);
    EXPECT_EQ(value, 1);
    // The all-ones code of 19 bits is the last one.
    EXPECT_EQ(ewac_DecodeHuffmanScalar(ewac_huffTabSymbols, &scaleFactors, 0x7ffff, &value), 19);
}

}  // namespace
