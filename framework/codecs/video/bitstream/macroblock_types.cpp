// Macroblock types of TW9/10 P and B pictures: skip runs, the type rows chosen by the most
// frequent neighbour type, and the escape that announces a quantiser change.
#include <algorithm>

#include "framework/codecs/video/bitstream/slice_decoder.h"

namespace vistrel {

namespace {

// One variable-length code, right-aligned: code holds the value of its bits and length tells how
// many there are, so leading zeros count. "0001" and "1" both have code 1 and differ only in
// length, 4 against 1.
struct TypeCode {
    uint8_t code;
    uint8_t length;
};

// Folds a string of 0s and 1s into a TypeCode, first character as the highest bit: "101" goes
// through 1, 2 and 5 and ends with length 3. A string may have at most 8 characters, because code
// is 8 bits wide and matchTypeEntry looks at 8 bits.
constexpr TypeCode typeCode(const char* bits)
{
    TypeCode result{0, 0};
    for (const char* p = bits; *p; ++p) {
        result.code = static_cast<uint8_t>((result.code << 1) | (*p == '1' ? 1 : 0));
        ++result.length;
    }
    return result;
}

// matchTypeEntry returns this both when the escape was read and when no code matched. It lies
// above the highest MbType, 18, so it can't be taken for a type.
constexpr uint8_t kEscapeEntry = 0xFF;

// Entry types of a row (the last entry is the escape).
constexpr uint8_t kPRowTypes[8] = {MB_INTRA, MB_INTRA16x16, MB_P16x16, MB_P8x8, MB_P16x8, MB_P8x16, MB_P16x16_DC,
                                   kEscapeEntry};
// Entry i names the type of column i in kBRows, so the two must change together. The other type
// arrays pair with their tables in the same way.
constexpr uint8_t kBRowTypes[7] = {MB_INTRA, MB_INTRA16x16, MB_B_FORWARD, MB_B_BACKWARD, MB_B_BIDIR, MB_B_DIRECT,
                                   kEscapeEntry};

// Rows are numbered by typeRowFor, columns by kPRowTypes. Row 0 codes MB_INTRA in one bit, while
// row 2, used when MB_P16x16 leads among the neighbours, gives the one-bit code to MB_P16x16.
constexpr TypeCode kPRows[7][8] = {
    {typeCode("1"), typeCode("01"), typeCode("001"), typeCode("000001"), typeCode("00001"), typeCode("0001"),
     typeCode("0000001"), typeCode("0000000")},
    {typeCode("001"), typeCode("1"), typeCode("01"), typeCode("0000001"), typeCode("000001"), typeCode("00001"),
     typeCode("0001"), typeCode("0000000")},
    {typeCode("01101"), typeCode("0101"), typeCode("1"), typeCode("0100"), typeCode("001"), typeCode("000"),
     typeCode("0111"), typeCode("01100")},
    {typeCode("1001"), typeCode("10001"), typeCode("01"), typeCode("00"), typeCode("101"), typeCode("11"),
     typeCode("100001"), typeCode("100000")},
    {typeCode("00001"), typeCode("000001"), typeCode("1"), typeCode("0001"), typeCode("01"), typeCode("001"),
     typeCode("0000001"), typeCode("0000000")},
    {typeCode("00001"), typeCode("000001"), typeCode("1"), typeCode("0001"), typeCode("001"), typeCode("01"),
     typeCode("0000001"), typeCode("0000000")},
    {typeCode("000001"), typeCode("001"), typeCode("01"), typeCode("0000001"), typeCode("00001"), typeCode("0001"),
     typeCode("1"), typeCode("0000000")},
};

// Six rows are enough, since typeRowFor returns at most 5 for a B picture without the extended
// types.
constexpr TypeCode kBRows[6][7] = {
    {typeCode("01"), typeCode("101"), typeCode("00"), typeCode("11"), typeCode("10001"), typeCode("1001"),
     typeCode("10000")},
    {typeCode("0001"), typeCode("1"), typeCode("001"), typeCode("01"), typeCode("000001"), typeCode("00001"),
     typeCode("000000")},
    {typeCode("000001"), typeCode("0001"), typeCode("1"), typeCode("01"), typeCode("00001"), typeCode("001"),
     typeCode("000000")},
    {typeCode("01001"), typeCode("001"), typeCode("000"), typeCode("1"), typeCode("0101"), typeCode("011"),
     typeCode("01000")},
    {typeCode("000001"), typeCode("00001"), typeCode("001"), typeCode("01"), typeCode("0001"), typeCode("1"),
     typeCode("000000")},
    {typeCode("000001"), typeCode("00001"), typeCode("001"), typeCode("1"), typeCode("0001"), typeCode("01"),
     typeCode("000000")},
};

// The procedural build's rows of pictures with the extended types.
constexpr uint8_t kPExtRowTypes[11] = {MB_INTRA,     MB_INTRA16x16, MB_P16x16,    MB_P8x8,
                                       MB_P16x8,     MB_P8x16,      MB_P16x16_DC, MB_EXT_P16x16,
                                       MB_EXT_P16x8, MB_EXT_P8x8,   kEscapeEntry};
constexpr uint8_t kBExtRowTypes[11] = {MB_INTRA,   MB_INTRA16x16, MB_B_FORWARD, MB_B_BACKWARD,
                                       MB_B_BIDIR, MB_B_DIRECT,   MB_EXT_B15,   MB_EXT_B16,
                                       MB_EXT_B17, MB_EXT_B18,    kEscapeEntry};

// Wraps the array so that extendedRow can return it; a function can't return a plain array.
struct ExtendedRow {
    TypeCode codes[11];
};

constexpr ExtendedRow extendedRow(const char* const (&bits)[11])
{
    ExtendedRow row{};
    for (int i = 0; i < 11; ++i) {
        row.codes[i] = typeCode(bits[i]);
    }
    return row;
}

// Kept as text and turned into codes by extendedRow. Rows 0 to 6 serve the ordinary types, 7 to 9
// the three MB_EXT_P types in enum order. The longest strings have 8 bits, which is all that
// matchTypeEntry's window holds.
constexpr const char* kPExtBits[10][11] = {
    {"1", "0101", "0100", "000001", "0011", "00001", "0000001", "0010", "011", "0001", "0000000"},
    {"011", "1", "010", "0000001", "0011", "00001", "00000001", "0010", "0001", "000001", "00000000"},
    {"00001", "000001", "11", "0011", "011", "010", "0000001", "0010", "10", "0001", "0000000"},
    {"00001", "000001", "11", "10", "011", "010", "0000001", "0011", "0010", "0001", "0000000"},
    {"0011", "000001", "11", "011", "10", "010", "0000001", "0010", "0001", "00001", "0000000"},
    {"00001", "000001", "11", "011", "010", "10", "0000001", "0011", "0010", "0001", "0000000"},
    {"0101", "11", "10", "00011", "0100", "0011", "011", "0010", "00010", "00001", "00000"},
    {"0011", "00011", "11", "00010", "00001", "000001", "0000001", "10", "01", "0010", "0000000"},
    {"0001", "0000001", "011", "000011", "000010", "000001", "00000001", "010", "1", "001", "00000000"},
    {"011", "0000001", "010", "0001", "00001", "000001", "00000001", "001", "11", "10", "00000000"},
};

// The ordinary B types end at row 5, so rows 6 to 9 belong to MB_EXT_B15 to MB_EXT_B18.
constexpr const char* kBExtBits[10][11] = {
    {"1", "00011", "00010", "0101", "0100", "000001", "0011", "00001", "011", "0010", "000000"},
    {"101", "11", "0101", "100", "0100", "00001", "0011", "0010", "011", "0001", "00000"},
    {"0011", "000001", "11", "101", "100", "0010", "0001", "00001", "011", "010", "000000"},
    {"0011", "000001", "101", "11", "100", "0010", "00001", "011", "0001", "010", "000000"},
    {"000001", "0000001", "0101", "011", "1", "00001", "0100", "0011", "0010", "0001", "0000000"},
    {"0101", "0100", "101", "11", "100", "011", "00001", "0011", "0010", "0001", "00000"},
    {"0001", "000001", "101", "00001", "100", "0000001", "011", "010", "11", "001", "0000000"},
    {"0011", "000001", "00011", "0010", "011", "00010", "00001", "11", "010", "10", "000000"},
    {"0101", "000001", "0100", "00001", "0011", "0000001", "0010", "0001", "1", "011", "0000000"},
    {"0101", "0000001", "0100", "0011", "0010", "000001", "00001", "0001", "011", "1", "0000000"},
};

constexpr ExtendedRow kPExtRows[10] = {
    extendedRow(kPExtBits[0]), extendedRow(kPExtBits[1]), extendedRow(kPExtBits[2]), extendedRow(kPExtBits[3]),
    extendedRow(kPExtBits[4]), extendedRow(kPExtBits[5]), extendedRow(kPExtBits[6]), extendedRow(kPExtBits[7]),
    extendedRow(kPExtBits[8]), extendedRow(kPExtBits[9]),
};
constexpr ExtendedRow kBExtRows[10] = {
    extendedRow(kBExtBits[0]), extendedRow(kBExtBits[1]), extendedRow(kBExtBits[2]), extendedRow(kBExtBits[3]),
    extendedRow(kBExtBits[4]), extendedRow(kBExtBits[5]), extendedRow(kBExtBits[6]), extendedRow(kBExtBits[7]),
    extendedRow(kBExtBits[8]), extendedRow(kBExtBits[9]),
};

// Row by the most frequent neighbour type; types without a row of their own use row 0. The
// extended types' rows follow the ordinary ones.
uint32_t typeRowFor(bool bPicture, bool extended, uint32_t mostFrequent)
{
    // Without the extended types kPRows ends at row 6, yet the caller's counters run up to 14.
    // Types 12 to 14 must leave here, or the P switch below would return 7 to 9 and index past the
    // table.
    if (!extended && mostFrequent > MB_P16x16_DC) {
        return 0;
    }
    if (bPicture) {
        switch (mostFrequent) {
        case MB_INTRA16x16: return 1;
        case MB_B_FORWARD: return 2;
        case MB_B_BACKWARD: return 3;
        case MB_B_BIDIR: return 4;
        case MB_B_DIRECT: return 5;
        case MB_EXT_B15: return 6;
        case MB_EXT_B16: return 7;
        case MB_EXT_B17: return 8;
        case MB_EXT_B18: return 9;
        // MB_INTRA ends up here, and so does MB_SKIP, which the caller passes when it found no
        // neighbour to count.
        default: return 0;
        }
    }
    switch (mostFrequent) {
    case MB_INTRA16x16: return 1;
    case MB_P16x16: return 2;
    case MB_P8x8: return 3;
    case MB_P16x8: return 4;
    case MB_P8x16: return 5;
    case MB_P16x16_DC: return 6;
    case MB_EXT_P16x16: return 7;
    case MB_EXT_P16x8: return 8;
    case MB_EXT_P8x8: return 9;
    default: return 0;
    }
}

// The entry of the row matching the next bits (every row is a complete prefix code), consumed.
uint8_t matchTypeEntry(const TypeCode* row, const uint8_t* types, uint32_t entries, BitCursor& cursor)
{
    const uint32_t window = cursor.showBits(8);
    for (uint32_t i = 0; i < entries; ++i) {
        // Compares the top bits of the window with the code. For a window of 00101101, the entry
        // "001" gives 0x2D >> 5 = 1, equal to its code, and 3 bits are consumed. As the rows are
        // prefix codes, the order of the entries doesn't matter.
        if ((window >> (8 - row[i].length)) == row[i].code) {
            cursor.skip(row[i].length);
            return types[i];
        }
    }
    return kEscapeEntry;
}

}  // namespace

// Clamps the quantiser to 31, then shifts it by the rule that vlcSetOffset selects. The result
// doesn't rise steadily: offset 1 turns 25 into 30 but leaves 26 alone, and offset 2 turns 18 into
// 28 and 19 into 24. Offset 3 gives a fixed 24 in the procedural build.
uint32_t tableQuantFor(uint32_t quant, uint32_t vlcSetOffset, const VistrelBuildTraits& traits)
{
    const uint32_t q = std::min<uint32_t>(quant, 31);
    switch (vlcSetOffset) {
    case 1: return q <= 25 ? q + 5 : q;
    case 2: return q <= 18 ? q + 10 : (q <= 25 ? q + 5 : q);
    case 3: return traits.procedural ? 24 : q;
    default: return q;
    }
}

// Sets the type and quantiser of one macroblock. It reads the types and edge flags of the left and
// upper neighbours, so those must be filled in first. The caller keeps run between calls. On
// kMacroblockInvalid mb is left as it was.
int SliceDecoder::decodeMacroBlockType(DecoderMBInfo& mb, uint32_t mbIndex, uint32_t& run)
{
    BitCursor& cursor = reader->cursor();
    uint32_t v = run;
    // A run of 0 means no skip count is pending, so a new one is read from the stream.
    if (v == 0) {
        uint32_t info = 0;
        const uint32_t length = cursor.getVLCBits(info);
        if (length == 0) {
            return kMacroblockInvalid;
        }
        // Length 5 with info 1 gives (1 << 2) + 1 = 5: this call and the next three return skipped
        // macroblocks, and the fifth, reached with run 1, decodes a type.
        v = (1u << ((length - 1) / 2)) + info;
    }
    run = v - 1;
    if (v != 1) {
        mb.mbType = MB_SKIP;
        mb.qp = runningQuant;
        return kMacroblockParsed;
    }

    // The extended types have counters of their own (22 in all).
    const bool extended = traits.procedural && header.extFlagA;
    // Clamping to the last counter keeps an unexpected type inside counts, at the price of sharing
    // that counter.
    const uint32_t lastCounter = extended ? 21 : 14;
    uint32_t counts[22] = {};
    auto count = [&](uint32_t neighbour) { ++counts[std::min<uint32_t>(mbInfo[neighbour].mbType, lastCounter)]; };
    if (!(mb.edgeFlags & MB_EDGE_LEFT)) {
        count(mbIndex - 1);
        // The upper left neighbour exists only if the left one has a row above it, so the left
        // one's own flag is tested.
        if (!(mbInfo[mbIndex - 1].edgeFlags & MB_EDGE_TOP)) {
            count(mbIndex - 1 - mbCols);
        }
    }
    if (!(mb.edgeFlags & MB_EDGE_TOP)) {
        count(mbIndex - mbCols);
        if (!(mb.edgeFlags & MB_EDGE_RIGHT)) {
            count(mbIndex - mbCols + 1);
        }
    }
    const bool bPicture = header.picType == PIC_B;
    // A skipped neighbour votes for the type it stands for, direct in B pictures and 16x16 in P
    // pictures. Its own counter is then cleared so that it can't win as MB_SKIP, which has no row.
    counts[bPicture ? MB_B_DIRECT : MB_P16x16] += counts[MB_SKIP];
    counts[MB_SKIP] = 0;
    uint32_t mostFrequent = MB_SKIP;
    uint32_t best = 0;
    for (uint32_t t = 0; t <= lastCounter; ++t) {
        // Strictly greater, so a tie goes to the lower type number. In a P picture, two skipped
        // and two MB_P8x8 neighbours make 2 against 2, and MB_P16x16 wins with row 2.
        if (counts[t] > best) {
            best = counts[t];
            mostFrequent = t;
        }
    }
    const uint32_t row = typeRowFor(bPicture, extended, mostFrequent);
    const TypeCode* codes = nullptr;
    const uint8_t* types = nullptr;
    uint32_t entries = 0;
    if (extended) {
        codes = bPicture ? kBExtRows[row].codes : kPExtRows[row].codes;
        types = bPicture ? kBExtRowTypes : kPExtRowTypes;
        entries = 11;
    } else {
        // The tables differ in width, so entries must be set together with codes: 8 for P, 7 for
        // B, 11 for the extended rows.
        codes = bPicture ? kBRows[row] : kPRows[row];
        types = bPicture ? kBRowTypes : kPRowTypes;
        entries = bPicture ? 7 : 8;
    }
    uint8_t type = matchTypeEntry(codes, types, entries, cursor);
    uint8_t q = runningQuant;
    if (type == kEscapeEntry) {
        // After the escape the real type follows, coded with the same row, and the quantiser
        // change comes after it. A second escape is an error.
        type = matchTypeEntry(codes, types, entries, cursor);
        if (type == kEscapeEntry) {
            return kMacroblockInvalid;
        }
        reader->GetDQUANT(q, runningQuant, 0);
    }
    mb.mbType = type;
    mb.qp = q;
    return kMacroblockParsed;
}

}  // namespace vistrel
