/*
 * Turns test symbols into bits with canonical prefix codes rebuilt from shared code lengths. For
 * coefficients, the selector and table quantiser pick one table set from a cache filled on first
 * use; a block or coded-block pattern is reduced to symbols, and extra bits follow for what the
 * symbols cannot carry. Intra modes are coded against their left and upper neighbours, so each
 * mode also shapes the codes of later ones. Both mode writers gather their output first and touch
 * the caller's writer only after working through the whole macroblock, whereas the coefficient
 * writers write as they go.
 */
#include "tests/support/vistrel/vistrel_code_writer.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>

#include "framework/codecs/video/recon/code_lengths.h"
#include "framework/codecs/video/recon/intra_modes.h"

namespace vistrel_writer {

// Codes are handed out by length, then by symbol, counting up and shifting left whenever the
// length grows. Lengths {2, 0, 1, 2} give symbol 2 the code 0, symbol 0 the code 10 and symbol 3
// the code 11; symbol 1 has length 0 and so no code.
VistrelPrefixCode VistrelPrefixCode::fromLengths(const std::vector<uint8_t>& lengths)
{
    VistrelPrefixCode code;
    code.lengths = lengths;
    code.codes.assign(lengths.size(), 0);
    std::vector<uint32_t> order;
    for (uint32_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) {
            order.push_back(s);
        }
    }
    // The sort has to be stable: symbols of equal length must stay in ascending order, or they
    // would swap codes.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
    uint32_t next = 0;
    uint32_t length = order.empty() ? 0 : lengths[order.front()];
    for (uint32_t s : order) {
        next <<= (lengths[s] - length);
        length = lengths[s];
        code.codes[s] = next++;
    }
    return code;
}

void VistrelPrefixCode::write(VistrelBitWriter& writer, uint32_t symbol) const
{
    // Without this check a symbol of length 0 would write no bits and go unnoticed.
    if (!has(symbol)) {
        throw std::invalid_argument("symbol without code: " + std::to_string(symbol));
    }
    writer.bits(codes[symbol], lengths[symbol]);
}

namespace {

using vistrel::CoefSetLengths;

// One table set ready for writing. cbpPattern and cbpQuadrant are indexed by CBP group, lumaFirst
// by the selector less one (0 for inter). The four codes of a quadrant group are chosen by how
// many luma quadrants are coded.
struct WriterCoefSet {
    std::vector<VistrelPrefixCode> cbpPattern;
    std::vector<std::array<VistrelPrefixCode, 4>> cbpQuadrant;
    std::vector<VistrelPrefixCode> lumaFirst;
    VistrelPrefixCode lumaSecond, lumaThird, chromaFirst, chromaSecond, chromaThird, coefficient;
};

WriterCoefSet writerSet(const CoefSetLengths& lengths)
{
    WriterCoefSet set;
    for (const auto& code : lengths.cbpPattern) {
        set.cbpPattern.push_back(VistrelPrefixCode::fromLengths(code));
    }
    for (const auto& group : lengths.cbpQuadrant) {
        set.cbpQuadrant.push_back({VistrelPrefixCode::fromLengths(group[0]), VistrelPrefixCode::fromLengths(group[1]),
                                   VistrelPrefixCode::fromLengths(group[2]), VistrelPrefixCode::fromLengths(group[3])});
    }
    for (const auto& code : lengths.lumaFirst) {
        set.lumaFirst.push_back(VistrelPrefixCode::fromLengths(code));
    }
    set.lumaSecond = VistrelPrefixCode::fromLengths(lengths.lumaSecond);
    set.lumaThird = VistrelPrefixCode::fromLengths(lengths.lumaThird);
    set.chromaFirst = VistrelPrefixCode::fromLengths(lengths.chromaFirst);
    set.chromaSecond = VistrelPrefixCode::fromLengths(lengths.chromaSecond);
    set.chromaThird = VistrelPrefixCode::fromLengths(lengths.chromaThird);
    set.coefficient = VistrelPrefixCode::fromLengths(lengths.coefficient);
    return set;
}

struct WriterCoefSets {
    std::vector<WriterCoefSet> intra, inter;
};

const WriterCoefSets& writerSets()
{
    static WriterCoefSets sets;
    static std::once_flag once;
    // The sets are filled once and only read afterwards; concurrent first callers wait here until
    // they are complete.
    std::call_once(once, [] {
        for (int s = 0; s < vistrel::kIntraTableSets; ++s) {
            sets.intra.push_back(writerSet(vistrel::intraSetLengths(s)));
        }
        for (int s = 0; s < vistrel::kInterTableSets; ++s) {
            sets.inter.push_back(writerSet(vistrel::interSetLengths(s)));
        }
    });
    return sets;
}

const WriterCoefSet& setFor(uint32_t selector, uint32_t tableQuant)
{
    return selector == 0 ? writerSets().inter[VistrelCoefWriter::interSetFor(tableQuant)]
                         : writerSets().intra[VistrelCoefWriter::intraSetFor(tableQuant)];
}

// Raster positions of each 2x2 subblock in coding order. Subblock 2 runs down its columns while
// the others run along their rows; the symbol and the level bits both follow this order, so they
// must share the table.
constexpr uint8_t kWriterSubblockPositions[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 12, 9, 13}, {10, 11, 14, 15}};

// Packs four capped magnitudes into one number: the first digit is 0..3, the others 0..2, giving
// 0..107. Magnitudes 5, 0, 1, 2 become digits 3, 0, 1, 2 and k runs 3, 9, 28, 86. The result is 0
// only when all four levels are zero, which writeBlock() uses to leave a subblock out.
uint32_t subblockCode(const std::array<int32_t, 16>& levels, int subblock)
{
    uint32_t k = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t m = std::abs(levels[kWriterSubblockPositions[subblock][i]]);
        const int32_t escape = i == 0 ? 3 : 2;
        k = k * (i == 0 ? 1 : 3) + static_cast<uint32_t>(std::min(m, escape));
    }
    return k;
}

// Writes what the subblock symbol leaves open: the excess of capped magnitudes and the signs.
// Level -40 in first position has rest 37, so big is 15 and n is 3: symbol 26, then 7 in three
// bits, then sign bit 1.
void writeSubblockLevels(VistrelBitWriter& writer, const WriterCoefSet& set, const std::array<int32_t, 16>& levels,
                         int subblock)
{
    for (int i = 0; i < 4; ++i) {
        const int32_t level = levels[kWriterSubblockPositions[subblock][i]];
        const int32_t m = std::abs(level);
        if (m == 0) {
            continue;
        }
        // Must match the caps in subblockCode(); a magnitude below the cap is already exact in the
        // symbol and needs only its sign.
        const int32_t escape = i == 0 ? 3 : 2;
        if (m >= escape) {
            const int32_t rest = m - escape;
            if (rest <= 23) {
                set.coefficient.write(writer, static_cast<uint32_t>(rest));
            } else {
                const uint32_t big = static_cast<uint32_t>(rest - 22);
                const uint32_t n = static_cast<uint32_t>(std::bit_width(big)) - 1;
                // With n at most 8, big ends at 511 and rest at 533, hence the limits of 536 and
                // 535. Bits written before the throw stay in the writer.
                if (n > 8) {
                    throw std::invalid_argument("level magnitude too large");
                }
                set.coefficient.write(writer, 23 + n);
                writer.bits(big - (1u << n), n);
            }
        }
        writer.bit(level < 0 ? 1 : 0);
    }
}

}  // namespace

int VistrelCoefWriter::intraSetFor(uint32_t tableQuant)
{
    // Steps up at 10, 16, 20 and 25; 30 and 31 fall back to set 0. The mask below keeps the index
    // inside the table.
    constexpr int kIntra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0, 0};
    return kIntra[tableQuant & 31];
}

int VistrelCoefWriter::interSetFor(uint32_t tableQuant)
{
    // Steps up at 7, 11, 15, 19, 23 and 27, with 31 back at set 0.
    constexpr int kInter[32] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3,
                                3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 0};
    return kInter[tableQuant & 31];
}

// Writes one symbol for the whole pattern, then one per coded luma quadrant, then the U/V choices.
// With only bits 0 and 16 set, quadrant 0 has symbol 8, luma is 8 and chroma is 27, so the first
// symbol is 27 * 16 + 8 = 440; quadrant symbol 8 and a single 1 bit follow.
void VistrelCoefWriter::writeCbp(VistrelBitWriter& writer, uint32_t selector, uint32_t tableQuant, uint32_t cbp) const
{
    const WriterCoefSet& set = setFor(selector, tableQuant);
    const uint32_t group = selector == 0 ? 0 : selector - 1;
    // Bit number of each quadrant's top left block; its neighbours lie 1, 4 and 5 bits higher, as
    // the 16 luma bits are in raster order.
    constexpr uint32_t kShifts[4] = {0, 2, 8, 10};
    uint32_t luma = 0;
    uint32_t quadrantSymbols[4] = {};
    for (int q = 0; q < 4; ++q) {
        const uint32_t s = kShifts[q];
        const uint32_t symbol = (((cbp >> s) & 1) << 3) | (((cbp >> (s + 1)) & 1) << 2) |
                                (((cbp >> (s + 4)) & 1) << 1) | ((cbp >> (s + 5)) & 1);
        quadrantSymbols[q] = symbol;
        if (symbol != 0) {
            luma |= 8u >> q;
        }
    }
    uint32_t chroma = 0;
    for (int i = 0; i < 4; ++i) {
        const bool u = (cbp >> (16 + i)) & 1, v = (cbp >> (20 + i)) & 1;
        // Each chroma position is a base 3 digit counting how many of U (bits 16..19) and V (bits
        // 20..23) are coded there.
        chroma = chroma * 3 + (u && v ? 2 : (u || v ? 1 : 0));
    }
    set.cbpPattern[group].write(writer, (chroma << 4) | luma);
    // The maximum keeps the index valid when no quadrant is coded; nothing is then written with
    // it.
    const int index = std::max(std::popcount(luma) - 1, 0);
    for (int q = 0; q < 4; ++q) {
        if (quadrantSymbols[q] != 0) {
            set.cbpQuadrant[group][index].write(writer, quadrantSymbols[q]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        const bool u = (cbp >> (16 + i)) & 1, v = (cbp >> (20 + i)) & 1;
        // A count of 1 does not tell which plane is coded, so one bit settles it; counts 0 and 2
        // need none.
        if (u != v) {
            writer.bit(u ? 1 : 0);
        }
    }
}

// The first symbol joins subblock 0 with a three-bit mask of the other subblocks that hold a
// nonzero level. Each subblock's levels come straight after its own symbol, and an all-zero block
// is just symbol 0.
void VistrelCoefWriter::writeBlock(VistrelBitWriter& writer, uint32_t selector, bool chroma, uint32_t tableQuant,
                                   const std::array<int32_t, 16>& levels) const
{
    const WriterCoefSet& set = setFor(selector, tableQuant);
    const VistrelPrefixCode& first = chroma ? set.chromaFirst : set.lumaFirst[selector == 0 ? 0 : selector - 1];
    const VistrelPrefixCode& second = chroma ? set.chromaSecond : set.lumaSecond;
    const VistrelPrefixCode& third = chroma ? set.chromaThird : set.lumaThird;
    uint32_t codes[4];
    for (int s = 0; s < 4; ++s) {
        codes[s] = subblockCode(levels, s);
    }
    const uint32_t pattern = (codes[1] ? 4 : 0) | (codes[2] ? 2 : 0) | (codes[3] ? 1 : 0);
    first.write(writer, (codes[0] << 3) | pattern);
    writeSubblockLevels(writer, set, levels, 0);
    if (pattern & 4) {
        second.write(writer, codes[1]);
        writeSubblockLevels(writer, set, levels, 1);
    }
    if (pattern & 2) {
        second.write(writer, codes[2]);
        writeSubblockLevels(writer, set, levels, 2);
    }
    if (pattern & 1) {
        third.write(writer, codes[3]);
        writeSubblockLevels(writer, set, levels, 3);
    }
}

namespace {

// The fixed codes of the TW9/10 intra modes, as bit strings.
const char* const kTopRowCodes[16] = {"1",     "0101",    "00001",   "00000", "00011",   "0111101", "011101", "00010",
                                      "0100",  "0111100", "0111111", "011100", "01101",  "0111110", "01100",  "001"};
const char* const kLeft0Top0Codes[9] = {"1", "0001", "01", "0010001", "0000", "001001", "0011", "0010000", "00101"};
// Keys of the neighbour patterns under which two modes share one code: hundreds for left, tens for
// top, units for above right. The position in this list is the index passed to pairCodeLengths(),
// so the order matters.
constexpr int kWriterPairPatterns[20] = {0, 100, 200, 11, 111, 211, 511, 611, 22, 122,
                                         222, 722, 272, 227, 822, 282, 228, 112, 116, 221};

void writeBitString(VistrelBitWriter& writer, const char* text)
{
    for (const char* p = text; *p; ++p) {
        writer.bit(*p == '1');
    }
}

// The single code of (left, top), -1 = missing; empty when the mode has none.
std::string singleCode(int left, int top, int mode)
{
    if (left >= 0 && top >= 0) {
        if (left == 0 && top == 0) {
            return kLeft0Top0Codes[mode];
        }
        const VistrelPrefixCode code = VistrelPrefixCode::fromLengths(vistrel::singleCodeLengths(left, top));
        std::string text;
        // A mode of length 0 leaves the text empty, which the caller takes as having no code.
        for (uint32_t i = code.lengths[mode]; i-- > 0;) {
            text += ((code.codes[mode] >> i) & 1) ? '1' : '0';
        }
        return text;
    }
    if (left < 0 && top < 0) {
        return mode == 0 ? "1" : "";
    }
    // Without a left neighbour, only a top mode of 0 or 1 leaves a choice, and one bit settles it
    // between modes 0 and 1.
    if (left < 0 && (top == 0 || top == 1)) {
        return mode == 0 ? "1" : (mode == 1 ? "0" : "");
    }
    if (top < 0 && (left == 0 || left == 2)) {
        return mode == 0 ? "1" : (mode == 2 ? "0" : "");
    }
    return "";
}

}  // namespace

bool writeIntraModes(VistrelBitWriter& writer, const VistrelIntraContext& context, const std::array<uint8_t, 16>& modes)
{
    // Collects the codes so that a failure part way leaves the caller's writer untouched.
    VistrelBitWriter out;
    const bool edgeTop = context.edgeFlags & 4;
    const bool edgeLeft = context.edgeFlags & 1;
    const bool field = context.fieldLayout;
    for (int r = 0; r < 4; ++r) {
        // In field layout row 2 borders the macroblock above just as row 0 does, so it takes its
        // upper context from aboveRow and not from row 1.
        const bool topRow = r == 0 || (field && r == 2);
        if (topRow && edgeTop) {
            uint32_t s = 0;
            for (int c = 0; c < 4; ++c) {
                const uint8_t m = modes[size_t(4 * r + c)];
                // With nothing above, a whole row shares one code and only modes 0 and 2 can be
                // expressed. Each mode 2 sets a bit, leftmost highest: modes 2, 0, 0, 2 give index
                // 9.
                if (m != 0 && m != 2) {
                    return false;
                }
                s = (s << 1) | (m == 2 ? 1 : 0);
            }
            writeBitString(out, kTopRowCodes[s]);
            continue;
        }
        int c = 0;
        while (c < 4) {
            const int block = 4 * r + c;
            const int leftMode = context.leftColumn[size_t(field ? (r % 2 ? 3 : 0) : r)];
            // From the second column on, the left neighbour is a mode of this macroblock; -1 marks
            // a missing one and also rules out a pair code below.
            const int left = c > 0 ? modes[block - 1] : (edgeLeft ? -1 : leftMode);
            const int top = !topRow ? modes[block - 4] : context.aboveRow[c];
            // The last column has no partner to its right, so it always takes a single code.
            if (c < 3) {
                const int aboveRight = !topRow ? modes[block - 3] : context.aboveRow[c + 1];
                const int key = aboveRight + 10 * top + 100 * left;
                const int* found = left < 0 ? nullptr : std::find(kWriterPairPatterns, kWriterPairPatterns + 20, key);
                if (found && found != kWriterPairPatterns + 20) {
                    const VistrelPrefixCode code =
                        VistrelPrefixCode::fromLengths(vistrel::pairCodeLengths(int(found - kWriterPairPatterns)));
                    // Both modes become one symbol in base 9: modes 2 and 5 give 23.
                    code.write(out, modes[block] * 9u + modes[block + 1]);
                    c += 2;
                    continue;
                }
            }
            const std::string text = singleCode(left, top, modes[block]);
            if (text.empty()) {
                return false;
            }
            writeBitString(out, text.c_str());
            ++c;
        }
    }
    // Copied bit by bit because append() would also take over the zero bits that fill up the last
    // byte.
    for (size_t i = 0; i < out.bitCount(); ++i) {
        writer.bit((out.bytes()[i / 8] >> (7 - i % 8)) & 1);
    }
    return true;
}

bool writeIntraModes_TW8(VistrelBitWriter& writer, const VistrelIntraContext& context,
                         const std::array<uint8_t, 16>& modes)
{
    // Held back until all eight pairs are done, since a mode refused late must leave the writer
    // unchanged.
    std::vector<uint32_t> codeNumbers;
    for (int b = 0; b < 16; b += 2) {
        uint32_t ranks[2];
        for (int half = 0; half < 2; ++half) {
            const int block = b + half;
            const int col = block & 3, row = block >> 2;
            // Context 0 stands for a missing neighbour, so real modes are shifted up by one. The
            // second block of a pair sees the first as its left neighbour.
            const uint32_t left = col > 0 ? 1u + modes[block - 1] : ((context.edgeFlags & 1) ? 0 : 1u + context.leftColumn[row]);
            const uint32_t top = row > 0 ? 1u + modes[block - 4] : ((context.edgeFlags & 4) ? 0 : 1u + context.aboveRow[col]);
            const uint8_t* rowModes = vistrel::dec_aic_prob_tw8[top][left];
            const uint8_t* at = std::find(rowModes, rowModes + 9, modes[block]);
            // The rank is the mode's position in the row for its context. A value above 8 is
            // refused even if the row contains it.
            if (modes[block] > 8 || at == rowModes + 9) {
                return false;
            }
            ranks[half] = static_cast<uint32_t>(at - rowModes);
        }
        uint32_t k = 0;
        // The code number is the index of the table row holding both ranks, which is why the
        // search runs from the table's start.
        while (k < 81 && (vistrel::dec_iprob_tw8[k][0] != ranks[0] || vistrel::dec_iprob_tw8[k][1] != ranks[1])) {
            ++k;
        }
        codeNumbers.push_back(k);
    }
    for (uint32_t k : codeNumbers) {
        writer.codeNumber(k);
    }
    return true;
}

}  // namespace vistrel_writer
