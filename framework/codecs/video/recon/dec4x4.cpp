/*
 * Turns prefix codes read from a bit cursor into a coded-block pattern or sixteen signed levels.
 * Code lengths are expanded into decode tables once per process, and each Dec4x4 keeps bare
 * pointers into those shared vectors, which therefore must not grow after the first build. The
 * table quantiser picks a set, the selector picks codes within it, and one symbol packs several
 * small digits that kDigitPlanes takes apart. Both decode methods work on a copy of the cursor and
 * hand back only its position.
 */
#include "framework/codecs/video/recon/dec4x4.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "framework/codecs/video/recon/code_lengths.h"

namespace vistrel {

// A struct and not an alias, because the header forward-declares it as a struct and an alias could
// not complete that declaration.
struct CoefDecodeSet : CoefCodeSet<PrefixDecodeTable> {};

// The values reach 4 in the intra half and 6 in the inter half, so at least 5 intra and 7 inter
// sets must be built. The last entries fall back to set 0: intra 30 and 31, inter 31.
const uint8_t quantToTableSet[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 0,
};

namespace {

// Splits a code into mixed-radix digits: the first runs 0..3 and the other three 0..2, which gives
// 4 * 27 = 108 codes. Code 60 = 2 * 27 + 0 * 9 + 2 * 3 + 0 yields the digits 2, 0, 2, 0.
constexpr auto makeDigitTable()
{
    std::array<std::array<uint8_t, 108>, 4> table{};
    for (uint32_t i = 0; i < 108; ++i) {
        table[0][i] = static_cast<uint8_t>(i / 27);
        table[1][i] = static_cast<uint8_t>((i / 9) % 3);
        table[2][i] = static_cast<uint8_t>((i / 3) % 3);
        table[3][i] = static_cast<uint8_t>(i % 3);
    }
    return table;
}

constexpr auto kDigitPlanes = makeDigitTable();

PrefixDecodeTable buildCode(const CodeLengths& lengths)
{
    PrefixDecodeTable table;
    make_decode_tables(static_cast<uint32_t>(lengths.size()), lengths.data(), table);
    return table;
}

CoefDecodeSet buildSet(const CoefSetLengths& lengths)
{
    CoefDecodeSet set;
    for (const CodeLengths& code : lengths.cbpPattern) {
        set.cbpPattern.push_back(buildCode(code));
    }
    // The position inside a group is what cbpCodeIndex yields, so the order of the four codes
    // matters.
    for (const auto& group : lengths.cbpQuadrant) {
        set.cbpQuadrant.push_back({buildCode(group[0]), buildCode(group[1]), buildCode(group[2]), buildCode(group[3])});
    }
    for (const CodeLengths& code : lengths.lumaFirst) {
        set.lumaFirst.push_back(buildCode(code));
    }
    set.lumaSecond = buildCode(lengths.lumaSecond);
    set.lumaThird = buildCode(lengths.lumaThird);
    set.chromaFirst = buildCode(lengths.chromaFirst);
    set.chromaSecond = buildCode(lengths.chromaSecond);
    set.chromaThird = buildCode(lengths.chromaThird);
    set.coefficient = buildCode(lengths.coefficient);
    return set;
}

struct CoefDecodeSets {
    std::vector<CoefDecodeSet> intra, inter;
};

const CoefDecodeSets& sharedCoefSets()
{
    static CoefDecodeSets sets;
    static std::once_flag once;
    // Concurrent first callers wait here until both vectors are filled. Sets are appended in index
    // order because quantToTableSet addresses them by position.
    std::call_once(once, [] {
        for (int s = 0; s < kIntraTableSets; ++s) {
            sets.intra.push_back(buildSet(intraSetLengths(s)));
        }
        for (int s = 0; s < kInterTableSets; ++s) {
            sets.inter.push_back(buildSet(interSetLengths(s)));
        }
    });
    return sets;
}

// A symbol outside the code reads as 0 and leaves the position: the slice bounds of the
// macroblock layer end a damaged slice.
uint32_t readSymbol(const PrefixDecodeTable& table, BitCursor& cursor)
{
    uint32_t symbol = 0;
    decodePrefixSymbol(table, cursor, symbol);
    return symbol;
}

// Raster positions of the four levels of each 2x2 subblock, in decoding order.
constexpr uint8_t kSubblockPositions[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 12, 9, 13}, {10, 11, 14, 15}};

void decodeSubblockLevels(int32_t* levels, int subblock, uint32_t code, const PrefixDecodeTable& coefficient,
                          BitCursor& cursor)
{
    // Keeps a damaged code inside the 108 columns of kDigitPlanes.
    code = std::min<uint32_t>(code, 107);
    for (int i = 0; i < 4; ++i) {
        const uint32_t d = kDigitPlanes[i][code];
        // A zero digit reads no sign bit and relies on the caller having cleared the level.
        if (d == 0) {
            continue;
        }
        // The largest digit value means "this much or more": 3 for the first level, 2 for the
        // others.
        const uint32_t escape = i == 0 ? 3 : 2;
        int32_t magnitude = static_cast<int32_t>(d);
        if (d == escape) {
            const uint32_t c = readSymbol(coefficient, cursor);
            if (c <= 23) {
                magnitude = static_cast<int32_t>(c + escape);
            } else {
                // The ranges join without a gap: symbol 23 gives 23 + escape, symbol 24 reads one
                // bit for 24 or 25 + escape, symbol 25 reads two bits for 26..29 + escape.
                const uint32_t n = c - 23;
                magnitude = static_cast<int32_t>(22 + (1u << n) + cursor.getBits(n) + escape);
            }
        }
        // The sign bit follows any escape bits. Subblock 2 is filled down its columns (8, 12, 9,
        // 13), the other three along their rows.
        levels[kSubblockPositions[subblock][i]] = cursor.get1Bit() ? -magnitude : magnitude;
    }
}

}  // namespace

// Quadrant code bits, most significant first: top-left, top-right, bottom-left, bottom-right.
const uint8_t Dec4x4::cbpQuadrantMap[16] = {0x00, 0x20, 0x10, 0x30, 0x02, 0x22, 0x12, 0x32,
                                            0x01, 0x21, 0x11, 0x31, 0x03, 0x23, 0x13, 0x33};
// Number of set bits in the luma nibble minus one, and 0 for an empty nibble, where no quadrant
// symbol is read.
const uint8_t Dec4x4::cbpCodeIndex[16] = {0, 0, 0, 1, 0, 1, 1, 2, 0, 1, 1, 2, 1, 2, 2, 3};

// No clamp here: plane must be 0..3 and code below 108.
uint8_t Dec4x4::digit(int plane, uint32_t code) { return kDigitPlanes[plane][code]; }

Dec4x4::Dec4x4() : m_intraSets(sharedCoefSets().intra.data()), m_interSets(sharedCoefSets().inter.data()) {}

const CoefDecodeSet* Dec4x4::intraSet(uint32_t tableQuant) const
{
    return &m_intraSets[quantToTableSet[std::min<uint32_t>(tableQuant, 31)]];
}

const CoefDecodeSet* Dec4x4::interSet(uint32_t tableQuant) const
{
    return &m_interSets[quantToTableSet[32 + std::min<uint32_t>(tableQuant, 31)]];
}

uint32_t Dec4x4::decode_cbp(uint32_t selector, uint32_t tableQuant, BitCursor& stream) const
{
    // A local copy of the cursor stays in registers; the position goes back at the end.
    BitCursor cursor = stream;
    const CoefDecodeSet* set = selector == 0 ? interSet(tableQuant) : intraSet(tableQuant);
    const uint32_t group = selector == 0 ? 0 : std::min<uint32_t>(selector - 1, 1);
    const uint32_t v = readSymbol(set->cbpPattern[group], cursor);
    const uint32_t luma = v & 15;
    // 80 is 2222 in base 3, the largest value whose four digits all stay within 0..2.
    const uint32_t chroma = std::min<uint32_t>(v >> 4, 80);
    const PrefixDecodeTable& quadrant = set->cbpQuadrant[group][cbpCodeIndex[luma]];
    uint32_t cbp = 0;
    constexpr uint32_t kQuadrantBits[4] = {8, 4, 2, 1};
    constexpr uint32_t kQuadrantShifts[4] = {0, 2, 8, 10};
    for (int q = 0; q < 4; ++q) {
        if (luma & kQuadrantBits[q]) {
            // The map spreads a quadrant's bits to raster bits 0, 1, 4 and 5, and the shift moves
            // them to the quadrant. Symbol 5 in the bottom-right quadrant: 0x22 << 10 = 0x8800,
            // blocks 11 and 15.
            cbp |= uint32_t(cbpQuadrantMap[readSymbol(quadrant, cursor) & 15]) << kQuadrantShifts[q];
        }
    }
    for (int i = 0; i < 4; ++i) {
        const uint32_t t = kDigitPlanes[i][chroma];
        // Digit 1 codes one plane only and a further bit names it, 1 for U and 0 for V. Digit 2
        // codes both without a further bit.
        if (t == 1) {
            cbp |= cursor.get1Bit() ? 1u << (16 + i) : 1u << (20 + i);
        } else if (t == 2) {
            cbp |= (1u << (16 + i)) | (1u << (20 + i));
        }
    }
    stream.pos = cursor.pos;
    return cbp;
}

void Dec4x4::decode_4x4_block(int32_t* levels, uint32_t selector, bool chroma, uint32_t tableQuant,
                              BitCursor& stream) const
{
    BitCursor cursor = stream;
    // Only non-zero levels are written below, so the block has to be cleared first.
    std::fill(levels, levels + 16, 0);
    const CoefDecodeSet* set = selector == 0 ? interSet(tableQuant) : intraSet(tableQuant);
    const PrefixDecodeTable* first;
    if (chroma) {
        first = &set->chromaFirst;
    } else {
        first = &set->lumaFirst[selector == 0 ? 0 : std::min<uint32_t>(selector, 3) - 1];
    }
    const PrefixDecodeTable& second = chroma ? set->chromaSecond : set->lumaSecond;
    const PrefixDecodeTable& third = chroma ? set->chromaThird : set->lumaThird;
    const uint32_t f = readSymbol(*first, cursor);
    // Subblock 0's code comes with the first symbol; pattern bits 4, 2 and 1 announce the codes
    // of subblocks 1, 2 and 3, each read after the levels before it.
    const uint32_t pattern = f & 7;
    const PrefixDecodeTable* const codes[4] = {nullptr, &second, &second, &third};
    for (int subblock = 0; subblock < 4; ++subblock) {
        // Example: f = 221 gives code 27 (digits 1, 0, 0, 0) and pattern 5, so subblock 0 has one
        // level of magnitude 1, subblocks 1 and 3 read their own codes, and subblock 2 stays zero.
        uint32_t code = f >> 3;
        if (subblock > 0) {
            if (!(pattern & (8u >> subblock))) {
                continue;
            }
            code = readSymbol(*codes[subblock], cursor);
        }
        if (code != 0) {
            decodeSubblockLevels(levels, subblock, code, set->coefficient, cursor);
        }
    }
    stream.pos = cursor.pos;
}

}  // namespace vistrel
