/*
 * Tests the prefix decode tables, the project's code lengths and the coefficient decoder built on
 * them. The table decoder is compared with a brute-force canonical decoder on random complete
 * codes and on incomplete ones. Coefficient tests let the support writer encode patterns and
 * blocks into one bit stream, then decode them in the same order and compare both values and bits
 * consumed. Hand-built streams pin the syntax that a round trip alone could not, since writer and
 * decoder might share a mistake. Fixed seeds make the random cases repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "framework/codecs/video/recon/code_lengths.h"
#include "framework/codecs/video/recon/dec4x4.h"
#include "framework/codecs/video/recon/prefix_decode_table.h"
#include "tests/support/vistrel/vistrel_code_writer.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelBitWriter;
using vistrel_writer::VistrelCoefWriter;
using vistrel_writer::VistrelPrefixCode;

// The cursor receives the vector's raw pointer and its size in bytes, so the bytes must outlive it
// and must not be reallocated while it is in use.
BitCursor cursorOver(const std::vector<uint8_t>& bytes)
{
    return BitCursor{bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
}

// A random complete code: split random leaves of a code tree until it has n leaves.
std::vector<uint8_t> randomCompleteLengths(std::mt19937& random, uint32_t n, uint32_t maxLength)
{
    // Two codes of length 1 already fill the code space, so n must be at least 2.
    std::vector<uint8_t> lengths = {1, 1};
    while (lengths.size() < n) {
        std::vector<size_t> splittable;
        for (size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] < maxLength) {
                splittable.push_back(i);
            }
        }
        // Replacing a leaf of length l with two of length l + 1 leaves the occupied space
        // unchanged, so the code stays complete after each step. A splittable leaf exists as long
        // as n does not exceed 2^maxLength.
        const size_t pick = splittable[random() % splittable.size()];
        ++lengths[pick];
        lengths.push_back(lengths[pick]);
    }
    // Without the shuffle the lengths would follow the order of splitting; mixing them makes the
    // decoder's mapping from code order to symbol matter.
    std::shuffle(lengths.begin(), lengths.end(), random);
    return lengths;
}

// Sums the code space in units of 2^-maxLength. A complete code gives exactly 2^maxLength; a
// smaller sum means unused space and a larger one means that no prefix code has these lengths.
uint64_t kraftSum(const std::vector<uint8_t>& lengths, uint32_t maxLength)
{
    uint64_t sum = 0;
    for (uint8_t l : lengths) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, maxLength);
        sum += (1ull << maxLength) >> l;
    }
    return sum;
}

// Brute force: the canonical code word of every symbol, then the one that prefixes the bits.
struct BruteForceCanonicalDecoder {
    std::vector<uint32_t> codes;
    std::vector<uint8_t> lengths;

    // Codes are numbered by length first and by symbol within a length, with a zero bit appended
    // on each step to the next length. Lengths 2, 3, 3, 1 give symbol 3 the code 0, symbol 0 the
    // code 10, and symbols 1 and 2 the codes 110 and 111. A symbol of length 0 receives no code.
    explicit BruteForceCanonicalDecoder(const std::vector<uint8_t>& l) : codes(l.size()), lengths(l)
    {
        uint32_t code = 0;
        for (uint32_t length = 1; length <= 16; ++length) {
            for (size_t s = 0; s < l.size(); ++s) {
                if (l[s] == length) {
                    codes[s] = code++;
                }
            }
            code <<= 1;
        }
    }
    int decode(uint32_t window, uint32_t& length) const
    {
        for (size_t s = 0; s < codes.size(); ++s) {
            // Length 0 is tested first because it marks an absent symbol, and because shifting a
            // 32-bit value by 32 is undefined. In a prefix code at most one symbol can match, so
            // the search order does not matter.
            if (lengths[s] && (window >> (32 - lengths[s])) == codes[s]) {
                length = lengths[s];
                return static_cast<int>(s);
            }
        }
        // No code matches the window; length keeps the caller's value.
        return -1;
    }
};

TEST(VistrelPrefixCodeTest, DecodeTablesAgreeWithBruteForceOnRandomCompleteCodes)
{
    std::mt19937 random(7);
    // The sizes run from the smallest possible code to the largest alphabet of the project, and
    // include the 81 pair symbols and the 16, 32, 108, 864 and 1296 symbols of the coefficient
    // codes.
    for (uint32_t n : {2u, 3u, 16u, 32u, 81u, 108u, 864u, 1296u}) {
        for (int round = 0; round < 4; ++round) {
            const std::vector<uint8_t> lengths = randomCompleteLengths(random, n, 16);
            PrefixDecodeTable table;
            ASSERT_EQ(make_decode_tables(n, lengths.data(), table), 1);
            const BruteForceCanonicalDecoder reference(lengths);
            for (int probe = 0; probe < 400; ++probe) {
                // Four random bytes fill the whole 32-bit window, twice the longest code.
                std::vector<uint8_t> bytes(4);
                for (uint8_t& b : bytes) {
                    b = static_cast<uint8_t>(random());
                }
                BitCursor cursor = cursorOver(bytes);
                uint32_t expectedLength = 0;
                const int expected = reference.decode(cursor.peek32(), expectedLength);
                uint32_t symbol = 0;
                // In a complete code any bit pattern starts with some code word, so decoding must
                // succeed for arbitrary bytes.
                ASSERT_TRUE(decodePrefixSymbol(table, cursor, symbol));
                ASSERT_EQ(int(symbol), expected) << "n " << n;
                ASSERT_EQ(cursor.pos, expectedLength);
            }
        }
    }
}

// Codes with unused code space, short and long: every window of the leading 16 bits (the rest
// ones) decodes as the brute force does, and a window outside the code consumes nothing.
TEST(VistrelPrefixCodeTest, IncompleteCodesAgreeWithBruteForceOnEveryWindow)
{
    // The first code consists of 0 and 100, so windows starting with 101 or 11 belong to no
    // symbol. The last one has no code shorter than 9 bits, and the third reaches the full 16.
    const std::vector<std::vector<uint8_t>> codes = {{1, 3}, {2, 2, 5, 9}, {3, 4, 4, 10, 12, 16}, {9, 9, 11}};
    for (const std::vector<uint8_t>& lengths : codes) {
        PrefixDecodeTable table;
        make_decode_tables(uint32_t(lengths.size()), lengths.data(), table);
        const BruteForceCanonicalDecoder reference(lengths);
        for (uint32_t top = 0; top < 0x10000; ++top) {
            // Code words have at most 16 bits, so trying each value of the upper half covers all
            // possible matches.
            const uint32_t window = (top << 16) | 0xFFFF;
            const std::vector<uint8_t> bytes = {uint8_t(window >> 24), uint8_t(window >> 16), 0xFF, 0xFF};
            BitCursor cursor = cursorOver(bytes);
            uint32_t expectedLength = 0, symbol = 0;
            const int expected = reference.decode(window, expectedLength);
            ASSERT_EQ(decodePrefixSymbol(table, cursor, symbol), expected >= 0) << top;
            if (expected >= 0) {
                ASSERT_EQ(int(symbol), expected) << top;
            }
            // A failed decode must leave the position at zero, so a caller sees that nothing was
            // consumed.
            ASSERT_EQ(cursor.pos, expected >= 0 ? expectedLength : 0u) << top;
        }
    }
}

TEST(VistrelPrefixCodeTest, EmptyCodeAndTableFields)
{
    PrefixDecodeTable empty;
    const uint8_t none[4] = {};
    make_decode_tables(4, none, empty);
    for (int i = 0; i < 18; ++i) {
        // With no length in use, each entry points to length 1, one past a longest length of zero,
        // and the first codes hold the all-ones filler.
        EXPECT_EQ(empty.nextLength[i], 1u);
        EXPECT_EQ(empty.firstCode[i], i == 0 ? 0u : 0xFFFFFFFFu);
    }
    // An all-ones window equals the filler in firstCode, which makes it the input most easily
    // mistaken for a code; it still has to be rejected without moving the cursor.
    const std::vector<uint8_t> ones = {0xFF, 0xFF, 0xFF, 0xFF};
    BitCursor cursor = cursorOver(ones);
    uint32_t symbol = 0;
    EXPECT_FALSE(decodePrefixSymbol(empty, cursor, symbol));
    EXPECT_EQ(cursor.pos, 0u);

    // Lengths 2, 3, 3, 1: code 0 -> symbol 3, 10 -> 0, 110 -> 1, 111 -> 2.
    const uint8_t lengths[4] = {2, 3, 3, 1};
    PrefixDecodeTable table;
    make_decode_tables(4, lengths, table);
    // nextLength leads from one used length to the next. Beyond the longest length, here 3, it
    // holds 4, including in the last entry.
    EXPECT_EQ(table.nextLength[0], 1u);
    EXPECT_EQ(table.nextLength[1], 2u);
    EXPECT_EQ(table.nextLength[3], 4u);
    EXPECT_EQ(table.nextLength[17], 4u);
    // First codes are aligned to the top of a 32-bit window: 10 becomes 0x80000000 and 110 becomes
    // 0xC0000000. Length 4 is unused and keeps the filler.
    EXPECT_EQ(table.firstCode[2], 0x80000000u);
    EXPECT_EQ(table.firstCode[3], 0xC0000000u);
    EXPECT_EQ(table.firstCode[4], 0xFFFFFFFFu);
    // The symbols are stored in code order, and those of length 3 start at index 2, after symbols
    // 3 and 0.
    EXPECT_EQ(table.symbolBase[3], 2u);
    EXPECT_EQ(table.symbols, (std::vector<uint16_t>{3, 0, 1, 2}));
}

TEST(VistrelPrefixCodeTest, EveryProjectCodeIsCompleteWithItsAlphabet)
{
    // An ASSERT inside the lambda ends only that call, so the remaining sets are still checked.
    auto checkSet = [](const CoefSetLengths& set, size_t groups, size_t firstCodes) {
        ASSERT_EQ(set.cbpPattern.size(), groups);
        ASSERT_EQ(set.cbpQuadrant.size(), groups);
        ASSERT_EQ(set.lumaFirst.size(), firstCodes);
        // Pairs each code with the alphabet size it must have, so one loop can check all codes of
        // the set. The pointers refer into the set passed by reference.
        std::vector<std::pair<const CodeLengths*, uint32_t>> codes;
        for (size_t g = 0; g < groups; ++g) {
            codes.push_back({&set.cbpPattern[g], kCbpPatternSymbols});
            for (const CodeLengths& q : set.cbpQuadrant[g]) {
                codes.push_back({&q, kCbpQuadrantSymbols});
            }
        }
        for (const CodeLengths& f : set.lumaFirst) {
            codes.push_back({&f, kFirstSubblockSymbols});
        }
        codes.push_back({&set.chromaFirst, kFirstSubblockSymbols});
        for (const CodeLengths* other : {&set.lumaSecond, &set.lumaThird, &set.chromaSecond, &set.chromaThird}) {
            codes.push_back({other, kOtherSubblockSymbols});
        }
        codes.push_back({&set.coefficient, kCoefficientSymbols});
        for (auto [code, symbols] : codes) {
            ASSERT_EQ(code->size(), symbols);
            // The sum must match exactly: a lower value would leave windows that decode to
            // nothing.
            EXPECT_EQ(kraftSum(*code, 16), 1ull << 16);
        }
    };
    for (int s = 0; s < kIntraTableSets; ++s) {
        checkSet(intraSetLengths(s), 2, 3);
    }
    for (int s = 0; s < kInterTableSets; ++s) {
        checkSet(interSetLengths(s), 1, 1);
    }
    for (int p = 0; p < 20; ++p) {
        ASSERT_EQ(pairCodeLengths(p).size(), 81u);
        // Pair codes are limited to 15 bits and single codes to 7, so their full code space is
        // smaller than that of the coefficient codes.
        EXPECT_EQ(kraftSum(pairCodeLengths(p), 15), 1ull << 15);
    }
    for (int left = 0; left < 9; ++left) {
        for (int top = 0; top < 9; ++top) {
            ASSERT_EQ(singleCodeLengths(left, top).size(), 9u);
            EXPECT_EQ(kraftSum(singleCodeLengths(left, top), 7), 1ull << 7);
        }
    }
}

TEST(VistrelPrefixCodeTest, QuantiserToTableSetEnds)
{
    // Entries 0 to 31 serve the intra sets and the next 32 the inter sets. The top quantisers do
    // not follow the trend: intra 30 and 31 and inter 31 return to set 0.
    EXPECT_EQ(quantToTableSet[0], 0);
    EXPECT_EQ(quantToTableSet[29], 4);
    EXPECT_EQ(quantToTableSet[30], 0);
    EXPECT_EQ(quantToTableSet[31], 0);
    EXPECT_EQ(quantToTableSet[32 + 30], 6);
    EXPECT_EQ(quantToTableSet[32 + 31], 0);
    for (uint32_t q = 0; q < 32; ++q) {
        // The writer has its own mapping; if the two disagreed, the round trips below would encode
        // with one set and decode with another.
        EXPECT_EQ(quantToTableSet[q], VistrelCoefWriter::intraSetFor(q)) << q;
        EXPECT_EQ(quantToTableSet[32 + q], VistrelCoefWriter::interSetFor(q)) << q;
    }
}

TEST(VistrelCoefficientTest, RandomPatternsRoundTripForEverySetAndSelector)
{
    std::mt19937 random(11);
    const Dec4x4 decoder;
    const VistrelCoefWriter writer;
    for (uint32_t selector : {0u, 1u, 2u}) {
        for (uint32_t quant = 0; quant < 32; ++quant) {
            // A pattern has 24 bits: 16 for luma, then four for each chroma plane. The fixed cases
            // cover nothing coded, everything coded, each chroma plane alone, and the same block
            // in both planes with one luma bit per group of four.
            std::vector<uint32_t> patterns = {0, 0xFFFFFF, 0x0F0000, 0xF00000, 0x110000 | 0x8421};
            for (int i = 0; i < 12; ++i) {
                patterns.push_back(random() & 0xFFFFFF);
            }
            // All patterns share one stream, so a pattern that consumes the wrong number of bits
            // also upsets those after it.
            VistrelBitWriter bits;
            for (uint32_t cbp : patterns) {
                writer.writeCbp(bits, selector, quant, cbp);
            }
            BitCursor cursor = cursorOver(bits.bytes());
            for (uint32_t cbp : patterns) {
                ASSERT_EQ(decoder.decode_cbp(selector, quant, cursor), cbp) << selector << " " << quant;
            }
            // Equal positions show that the decoder consumed precisely what was written, also for
            // the last pattern.
            EXPECT_EQ(cursor.pos, bits.bitCount());
        }
    }
}

TEST(VistrelCoefficientTest, ChromaDigitsReadOneBitOnlyForASingleCodedBlock)
{
    const VistrelCoefWriter writer;
    const VistrelPrefixCode pattern = VistrelPrefixCode::fromLengths(interSetLengths(0).cbpPattern[0]);
    const Dec4x4 decoder;
    struct Case {
        uint32_t cbp;
        // In 0xAB0000 the planes are 1011 and 1010: block 0 is coded in one plane, blocks 1 and 3
        // in both, and block 2 in neither. One block needs the extra bit that names its plane.
        uint32_t extraBits;
    } cases[] = {{0x000000, 0}, {0x110000, 0}, {0x010000, 1}, {0x100000, 1}, {0xAB0000, 1}, {0xFF0000, 0}};
    for (const Case& c : cases) {
        VistrelBitWriter bits;
        writer.writeCbp(bits, 0, 0, c.cbp);
        uint32_t chromaCode = 0;
        for (int i = 0; i < 4; ++i) {
            const bool u = (c.cbp >> (16 + i)) & 1, v = (c.cbp >> (20 + i)) & 1;
            // Block 0 becomes the most significant base 3 digit, so 0xAB0000 yields digits 1, 2,
            // 0, 2 and the code 47.
            chromaCode = chromaCode * 3 + (u && v ? 2 : (u || v ? 1 : 0));
        }
        // The luma part of these patterns is zero, which makes the symbol chromaCode << 4. The
        // total is therefore one pattern code plus the plane bits, with no quadrant codes.
        EXPECT_EQ(bits.bitCount(), pattern.lengths[chromaCode << 4] + c.extraBits) << std::hex << c.cbp;
        BitCursor cursor = cursorOver(bits.bytes());
        EXPECT_EQ(decoder.decode_cbp(0, 0, cursor), c.cbp);
    }
}

TEST(VistrelCoefficientTest, RandomBlocksRoundTripForEverySetSelectorAndPlane)
{
    std::mt19937 random(5);
    const Dec4x4 decoder;
    const VistrelCoefWriter writer;
    // Mixes zeros, small levels and large ones so that short codes and escapes both occur.
    // Position 0 may reach 536 and the others 535, because the leading digit of a subblock goes up
    // to 3 and the following digits to 2.
    auto randomLevel = [&](int position) {
        switch (random() % 6) {
        case 0:
        case 1:
            return 0;
        case 2:
            return int(random() % 3) - 1;
        case 3:
            return int(random() % 7) - 3;
        case 4:
            return int(random() % 61) - 30;
        default:
            return (random() & 1 ? 1 : -1) * int(random() % (position == 0 ? 536 : 535) + 1);
        }
    };
    for (uint32_t selector = 0; selector < 4; ++selector) {
        for (bool chroma : {false, true}) {
            for (uint32_t quant = 0; quant < 32; quant += 3) {
                std::vector<std::array<int32_t, 16>> blocks(10);
                blocks[0].fill(0);
                blocks[1].fill(0);
                // A fixed block with values at the edges: 536 and -535 are the largest magnitudes
                // used here. With digit 2, symbol 24 starts at 26, so 25 at position 12 still
                // needs no extra bits, and neither does 26 at position 8, where digit 3 is
                // available.
                blocks[1][0] = 536;
                blocks[1][2] = -535;
                blocks[1][8] = 26;
                blocks[1][12] = 25;
                for (size_t b = 2; b < blocks.size(); ++b) {
                    for (int i = 0; i < 16; ++i) {
                        blocks[b][i] = randomLevel(i);
                    }
                }
                VistrelBitWriter bits;
                for (const auto& block : blocks) {
                    writer.writeBlock(bits, selector, chroma, quant, block);
                }
                BitCursor cursor = cursorOver(bits.bytes());
                for (const auto& block : blocks) {
                    std::array<int32_t, 16> decoded;
                    // The filler is no level from the blocks' small values alone; it is there so
                    // that a position the decoder fails to write, zeros included, shows up in the
                    // comparison.
                    decoded.fill(99);
                    decoder.decode_4x4_block(decoded.data(), selector, chroma, quant, cursor);
                    ASSERT_EQ(decoded, block) << selector << " " << chroma << " " << quant;
                }
                EXPECT_EQ(cursor.pos, bits.bitCount());
            }
        }
    }
}

// Hand-built blocks that pin the syntax: the writer's codes, the decoder's layout.
TEST(VistrelCoefficientTest, SubblockOrderEscapesAndEmptyPatterns)
{
    const Dec4x4 decoder;
    const CoefSetLengths& lengths = interSetLengths(0);
    const VistrelPrefixCode first = VistrelPrefixCode::fromLengths(lengths.lumaFirst[0]);
    const VistrelPrefixCode second = VistrelPrefixCode::fromLengths(lengths.lumaSecond);
    const VistrelPrefixCode coefficient = VistrelPrefixCode::fromLengths(lengths.coefficient);
    // Decodes one luma block with selector 0 and quantiser 0, matching the inter set 0 codes used
    // to write the streams, and reports the bits consumed through used.
    auto decode = [&](const VistrelBitWriter& bits, uint64_t& used) {
        std::array<int32_t, 16> levels;
        BitCursor cursor = cursorOver(bits.bytes());
        decoder.decode_4x4_block(levels.data(), 0, false, 0, cursor);
        used = cursor.pos;
        return levels;
    };
    uint64_t used = 0;
    {
        // k = 0, pattern 0: one code, nothing else.
        VistrelBitWriter bits;
        first.write(bits, 0);
        // The trailing ones must stay unread; consuming any of them would change the position
        // checked below.
        bits.bits(0xFFFF, 16);
        EXPECT_EQ(decode(bits, used), (std::array<int32_t, 16>{}));
        EXPECT_EQ(used, first.lengths[0]);
    }
    {
        // Third subblock, digits 0 1 2 1: levels land at 8, 12, 9, 13 in that order.
        VistrelBitWriter bits;
        // Symbol 2 means subblock code 0 with the middle flag bit set, so the first subblock is
        // empty and one further subblock code follows.
        first.write(bits, 2);
        // The value written is 13, digits 0, 1, 1, 1. Position 8 stays zero and has no sign bit,
        // while 12, 9 and 13 get magnitude 1.
        second.write(bits, 0 * 27 + 1 * 9 + 1 * 3 + 1);
        // A sign bit of 1 means negative, which gives +1, -1 and +1 in the order of the digits.
        bits.bit(0).bit(1).bit(0);
        std::array<int32_t, 16> expected{};
        expected[12] = 1, expected[9] = -1, expected[13] = 1;
        EXPECT_EQ(decode(bits, used), expected);
    }
    {
        // First subblock digit 3 with symbol 23: 26, no extra bits; symbol 24 at the second
        // position: one extra bit b, magnitude 22 + 2 + b + 2.
        VistrelBitWriter bits;
        // Subblock code 99 has digits 3, 2, 0, 0, and the zero flag bits say that no other
        // subblock follows.
        first.write(bits, ((3 * 27 + 2 * 9) << 3) | 0);
        coefficient.write(bits, 23);
        bits.bit(1);
        coefficient.write(bits, 24);
        // The extra bit comes before the sign: 1 raises the magnitude to 22 + 2 + 1 + 2 = 27, and
        // 0 makes it positive. Read in the other order, the same bits would give -26.
        bits.bit(1).bit(0);
        std::array<int32_t, 16> expected{};
        expected[0] = -26, expected[1] = 27;
        EXPECT_EQ(decode(bits, used), expected);
        EXPECT_EQ(used, bits.bitCount());
    }
}

TEST(VistrelCoefficientTest, BlockEndingOnTheLastByteAndTruncatedBlocksStayInside)
{
    const Dec4x4 decoder;
    const VistrelCoefWriter writer;
    std::array<int32_t, 16> block{};
    block = {5, -1, 0, 2, 0, 0, 3, 0, 1, 0, 0, -7, 0, 0, 0, 300};
    VistrelBitWriter bits;
    writer.writeBlock(bits, 1, false, 12, block);
    // Zero bits fill up the last byte, so the block's data ends within the final byte of the
    // buffer.
    for (uint32_t pad = 0; (bits.bitCount() & 7) != 0; ++pad) {
        bits.bit(0);
    }
    // The copy holds just the stream's bytes, with no deliberate slack behind them for a reader to
    // run into.
    std::vector<uint8_t> exact(bits.bytes());
    BitCursor cursor = cursorOver(exact);
    std::array<int32_t, 16> decoded;
    decoder.decode_4x4_block(decoded.data(), 1, false, 12, cursor);
    EXPECT_EQ(decoded, block);
    // Tries each shorter length, starting with an empty buffer. The decoded values are not
    // compared, because a cut block has no defined content here; the calls have to return, and a
    // memory checker can reveal reads past the end.
    for (size_t size = 0; size < exact.size(); ++size) {
        std::vector<uint8_t> cut(exact.begin(), exact.begin() + size);
        BitCursor shortCursor = cursorOver(cut);
        decoder.decode_4x4_block(decoded.data(), 1, false, 12, shortCursor);
        // Continues with the cursor where the cut block left it, so pattern decoding is also tried
        // at or near the end of the data.
        decoder.decode_cbp(2, 12, shortCursor);
    }
}

}  // namespace
}  // namespace vistrel
