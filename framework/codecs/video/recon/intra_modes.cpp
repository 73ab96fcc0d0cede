/*
 * Decodes the intra prediction modes of a macroblock's sixteen 4x4 blocks from the bitstream,
 * choosing codes by the modes of the left and upper neighbours. The tables are built once, on
 * first use, from code lengths and a few fixed entries, and are then shared read-only by the
 * decoders. The TW8 decoder reads one code per block pair and turns it into two ranks in a
 * context's mode order; the other decodes row by row with pair codes where the neighbours form a
 * listed pattern, and single codes elsewhere. The modes array passes state between macroblocks: on
 * entry it must still hold the left macroblock's modes.
 */
#include "framework/codecs/video/recon/intra_modes.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "framework/codecs/video/recon/code_lengths.h"
#include "framework/codecs/video/recon/prefix_decode_table.h"

namespace vistrel {

// Indexed by code number; the two columns are the ranks of a pair's first and second block.
const uint8_t dec_iprob_tw8[88][2] = {
    {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {2, 0}, {0, 3}, {3, 0}, {1, 2}, {2, 1}, {0, 4}, {4, 0}, {3, 1}, {1, 3},
    {0, 5}, {5, 0}, {2, 2}, {1, 4}, {4, 1}, {0, 6}, {3, 2}, {1, 5}, {2, 3}, {5, 1}, {6, 0}, {0, 7}, {4, 2}, {2, 4},
    {3, 3}, {6, 1}, {1, 6}, {7, 0}, {0, 8}, {5, 2}, {4, 3}, {2, 5}, {3, 4}, {1, 7}, {4, 4}, {7, 1}, {8, 0}, {6, 2},
    {3, 5}, {5, 3}, {2, 6}, {1, 8}, {2, 7}, {7, 2}, {8, 1}, {5, 4}, {4, 5}, {3, 6}, {6, 3}, {8, 2}, {4, 6}, {5, 5},
    {6, 4}, {2, 8}, {7, 3}, {3, 7}, {6, 5}, {5, 6}, {7, 4}, {4, 7}, {8, 3}, {3, 8}, {7, 5}, {8, 4}, {5, 7}, {4, 8},
    {6, 6}, {7, 6}, {5, 8}, {8, 5}, {6, 7}, {8, 6}, {7, 7}, {6, 8}, {8, 7}, {7, 8}, {8, 8}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0},
};

// Leading-1 codes of a row at the top edge. The symbol has one bit per column, the highest for
// column 0. 0b1001 at symbol 15 is the code 001 and sets four modes to 2.
const uint8_t aic_top_vlc[16] = {
    0b11, 0b10101, 0b100001, 0b100000, 0b100011, 0b10111101, 0b1011101, 0b100010,
    0b10100, 0b10111100, 0b10111111, 0b1011100, 0b101101, 0b10111110, 0b101100, 0b1001,
};

// Decimal digits are left, top and above-right modes: 211 at index 5 selects pair table 5 for left
// 2, top 1, above-right 1.
const uint16_t aic_table_index[20] = {0, 100, 200, 11, 111, 211, 511, 611, 22, 122,
                                      222, 722, 272, 227, 822, 282, 228, 112, 116, 221};

namespace {

// The mode order of the context whose neighbours are both mode 0; other contexts with both
// neighbours put the neighbours' modes first (the smaller first) and keep this order after them.
constexpr uint8_t kTw8BaseRankOrder[9] = {0, 2, 1, 6, 4, 8, 5, 7, 3};
// Left 0, top 0: a fixed code for modes 0..8 (leading-1 form).
constexpr uint8_t kSingleCodeLeft0Top0[9] = {0b11, 0b10001, 0b101, 0b10010001, 0b10000, 0b1001001, 0b10011, 0b10010000, 0b100101};

// No mode code is longer than this.
constexpr uint32_t kModeCodeBits = 7;

// By the next kModeCodeBits bits: the first symbol (in symbol order) whose code they begin,
// symbol << 3 | code length, or 0 where they begin none.
struct ModeCodeWindows {
    // Zero can mean no match because a stored length is at least 1. Symbol 15 with length 7 gives
    // 127, which still fits.
    uint8_t entry[1u << kModeCodeBits];
};

// Codes in leading-1 form (below 2: no code), at most kModeCodeBits long.
template <typename Stored>
ModeCodeWindows modeCodeWindows(const Stored* codes, int count)
{
    ModeCodeWindows windows{};
    for (uint32_t w = 0; w < (1u << kModeCodeBits); ++w) {
        for (int s = 0; s < count; ++s) {
            const uint32_t stored = codes[s];
            // Unused symbols are stored as 0. A value of 1 would have length 0 and match every
            // window.
            if (stored < 2) {
                continue;
            }
            const uint32_t length = static_cast<uint32_t>(std::bit_width(stored)) - 1;
            // Compares the window's leading bits with the code: 0b101 is the code 01 and matches
            // windows 32 to 63.
            if ((w >> (kModeCodeBits - length)) == stored - (1u << length)) {
                windows.entry[w] = static_cast<uint8_t>((s << 3) | int(length));
                break;
            }
        }
    }
    return windows;
}

// Context indices are mode + 1, with 0 for a neighbour beyond the edge. The order differs: aicProb
// is [top][left], singleCodes and singleWindows are [left][top].
struct IntraModeTables {
    uint8_t aicProb[10][10][9];
    uint16_t pairCodes[20][81];
    uint8_t singleCodes[10][10][9];
    // The pair codes ready for decoding (the same canonical codes as pairCodes).
    PrefixDecodeTable pairTables[20];
    // The single codes and the top-edge code by their next kModeCodeBits bits.
    ModeCodeWindows singleWindows[10][10];
    ModeCodeWindows topWindows;
    // The pattern of a left, top, above-right triple (100 left + 10 top + above-right), or -1.
    int8_t patternOf[1000];
};

// Canonical codes (leading-1 form) from lengths: shorter codes first, then by symbol.
template <typename Stored>
void canonicalCodes(const CodeLengths& lengths, Stored* out)
{
    // Lengths {1, 2, 2} give the codes 0, 10, 11, stored as 0b10, 0b110, 0b111. Symbols of length
    // 0 are not written, so the caller must zero the output first.
    uint32_t code = 0;
    for (uint32_t l = 1; l <= 16; ++l) {
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == l) {
                out[s] = static_cast<Stored>((1u << l) | code++);
            }
        }
        code <<= 1;
    }
}

IntraModeTables buildIntraModeTables()
{
    IntraModeTables t{};
    for (int top = 0; top < 10; ++top) {
        for (int left = 0; left < 10; ++left) {
            uint8_t* row = t.aicProb[top][left];
            // 9 marks a rank without a mode; the decoder rejects it.
            std::fill(row, row + 9, 9);
            if (top > 0 && left > 0) {
                // With neighbour modes 5 and 1 the row becomes 1, 5, 0, 2, 6, 4, 8, 7, 3.
                const int a = std::min(top, left) - 1, b = std::max(top, left) - 1;
                int n = 0;
                row[n++] = static_cast<uint8_t>(a);
                if (b != a) {
                    row[n++] = static_cast<uint8_t>(b);
                }
                for (uint8_t m : kTw8BaseRankOrder) {
                    if (m != a && m != b) {
                        row[n++] = m;
                    }
                }
            }
        }
    }
    // Contexts at an edge offer one or two modes: without an upper neighbour and with left mode 2,
    // rank 0 is mode 2 and rank 1 is mode 0.
    t.aicProb[0][0][0] = 0;
    t.aicProb[0][1][0] = 0, t.aicProb[0][1][1] = 2;
    t.aicProb[0][3][0] = 2, t.aicProb[0][3][1] = 0;
    t.aicProb[1][0][0] = 0, t.aicProb[1][0][1] = 1;
    t.aicProb[2][0][0] = 1, t.aicProb[2][0][1] = 0;

    for (int p = 0; p < 20; ++p) {
        canonicalCodes(pairCodeLengths(p), t.pairCodes[p]);
        make_decode_tables(static_cast<uint32_t>(pairCodeLengths(p).size()), pairCodeLengths(p).data(),
                           t.pairTables[p]);
    }
    for (int left = 0; left < 9; ++left) {
        for (int top = 0; top < 9; ++top) {
            canonicalCodes(singleCodeLengths(left, top), t.singleCodes[left + 1][top + 1]);
        }
    }
    // Must follow the loop, which also fills this context, and precede the window building below.
    std::copy(kSingleCodeLeft0Top0, kSingleCodeLeft0Top0 + 9, t.singleCodes[1][1]);
    t.singleCodes[0][0][0] = 0b11;
    // At the left edge, with top mode 0 or 1, one bit decides: 1 is mode 0 and 0 is mode 1. The
    // top edge below chooses between modes 0 and 2 in the same way.
    for (int top : {0, 1}) {
        t.singleCodes[0][top + 1][0] = 0b11, t.singleCodes[0][top + 1][1] = 0b10;
    }
    for (int left : {0, 2}) {
        t.singleCodes[left + 1][0][0] = 0b11, t.singleCodes[left + 1][0][2] = 0b10;
    }
    for (int left = 0; left < 10; ++left) {
        for (int top = 0; top < 10; ++top) {
            t.singleWindows[left][top] = modeCodeWindows(t.singleCodes[left][top], 9);
        }
    }
    t.topWindows = modeCodeWindows(aic_top_vlc, 16);
    std::fill(std::begin(t.patternOf), std::end(t.patternOf), int8_t(-1));
    for (int p = 19; p >= 0; --p) {
        t.patternOf[aic_table_index[p]] = static_cast<int8_t>(p);
    }
    return t;
}

const IntraModeTables& intraModeTables()
{
    static IntraModeTables tables;
    static std::once_flag once;
    // Concurrent first callers wait here until the tables are complete.
    std::call_once(once, [] { tables = buildIntraModeTables(); });
    return tables;
}

// The symbol whose code begins the next bits, consumed; -1 (nothing consumed) where none does.
int matchCode(const ModeCodeWindows& windows, BitCursor& cursor)
{
    // Peeks seven bits but consumes just the code's length: entry 19 is symbol 2 with length 3.
    const uint32_t entry = windows.entry[cursor.showBits(kModeCodeBits)];
    if (entry == 0) {
        return -1;
    }
    cursor.skip(entry & 7);
    return int(entry >> 3);
}

}  // namespace

// Binding these references builds the tables during static initialization. The decoders call
// intraModeTables() themselves and do not depend on that order.
const uint8_t (&dec_aic_prob_tw8)[10][10][9] = intraModeTables().aicProb;
const uint16_t (&aic_2mode_vlc)[20][81] = intraModeTables().pairCodes;
const uint8_t (&aic_1mode_vlc)[10][10][9] = intraModeTables().singleCodes;

// Returns 0, or 10 at the first code or context it cannot use; modes decoded up to then stay in
// the array.
int decodeIntraTypes_TW8(const DecoderMBInfo& mb, const uint8_t* aboveModes, uint8_t* modes, BitCursor& cursor)
{
    const IntraModeTables& t = intraModeTables();
    auto topContext = [&](int b) -> uint32_t {
        if (b < 4) {
            return (mb.edgeFlags & MB_EDGE_TOP) ? 0 : 1u + aboveModes[b];
        }
        return 1u + modes[b - 4];
    };
    for (int b = 0; b < 16; b += 2) {
        uint32_t info = 0;
        const uint32_t length = cursor.getVLCBits(info);
        if (length == 0) {
            return 10;
        }
        // Length 5 with info 1 gives 4 + 1 - 1 = 4, whose ranks are 0 and 2.
        const uint64_t codeNumber = (1ull << ((length - 1) / 2)) + info - 1;
        if (codeNumber >= 88) {
            return 10;
        }
        uint32_t left;
        if ((b & 3) == 0) {
            // Row b / 4 has not been written yet, so its last entry is still the left macroblock's
            // mode.
            left = (mb.edgeFlags & MB_EDGE_LEFT) ? 0 : 1u + modes[b + 3];
        } else {
            left = 1u + modes[b - 1];
        }
        for (int half = 0; half < 2; ++half) {
            const int block = b + half;
            const uint32_t top = topContext(block);
            // A neighbour mode above 8 would index outside the table, so this check must come
            // before the lookup.
            if (top > 9 || left > 9) {
                return 10;
            }
            const uint8_t mode = t.aicProb[top][left][dec_iprob_tw8[codeNumber][half]];
            modes[block] = mode;
            if (mode > 8) {
                return 10;
            }
            // The second rank is read in the context of the mode just decoded, so the halves
            // cannot be swapped.
            left = 1u + mode;
        }
    }
    return 0;
}

// A block that cannot be decoded is stored as 9 and ends the parse, leaving later entries
// unchanged; the return value is 0 then too.
int decodeIntraTypes(const DecoderMBInfo& mb, const uint8_t* aboveModes, uint8_t* modes, BitCursor& cursor,
                     bool fieldLayout)
{
    const IntraModeTables& t = intraModeTables();
    const bool edgeTop = mb.edgeFlags & MB_EDGE_TOP;
    auto neighbour = [](uint8_t mode) { return mode > 8 ? 9 : int(mode); };
    // The left macroblock's column, taken before this one's modes overwrite it.
    const uint8_t leftColumn[4] = {modes[3], modes[7], modes[11], modes[15]};
    for (int r = 0; r < 4; ++r) {
        // Rows that border the macroblock above: row 0, and in the field layout row 2 too.
        const bool topRow = r == 0 || (fieldLayout && r == 2);
        if (topRow && edgeTop) {
            // Bits that match no code count as symbol 0 and consume nothing, giving four modes 0.
            // Symbol 5 (0101) gives 0, 2, 0, 2.
            const int s = std::max(matchCode(t.topWindows, cursor), 0);
            for (int c = 0; c < 4; ++c) {
                modes[4 * r + c] = static_cast<uint8_t>(2 * ((s >> (3 - c)) & 1));
            }
            continue;
        }
        int c = 0;
        while (c < 4) {
            const int block = 4 * r + c;
            int left;
            if (c == 0) {
                // In the field layout rows 0 and 2 take the left macroblock's first row, rows 1
                // and 3 its last.
                const uint8_t leftMode = fieldLayout ? leftColumn[r % 2 ? 3 : 0] : leftColumn[r];
                left = (mb.edgeFlags & MB_EDGE_LEFT) ? -1 : neighbour(leftMode);
            } else {
                left = neighbour(modes[block - 1]);
            }
            // The top edge was handled above, so aboveModes is read just where a macroblock above
            // exists.
            const int top = neighbour(!topRow ? modes[block - 4] : aboveModes[c]);
            if (left == 9 || top == 9) {
                modes[block] = 9;
                return 0;
            }
            // A pair needs two columns, and its above-right neighbour must lie within the same
            // four.
            if (c < 3) {
                const int aboveRight = neighbour(!topRow ? modes[block - 3] : aboveModes[c + 1]);
                // No listed pattern contains a 9, so an unusable above-right mode falls through to
                // the single codes.
                const int pattern = left < 0 ? -1 : t.patternOf[aboveRight + 10 * top + 100 * left];
                if (pattern >= 0) {
                    // Bits outside the code read as symbol 0 and consume nothing.
                    uint32_t v = 0;
                    decodePrefixSymbol(t.pairTables[pattern], cursor, v);
                    // The symbol is 9 * first + second: 11 means modes 1 and 2.
                    modes[block] = static_cast<uint8_t>(v / 9);
                    modes[block + 1] = static_cast<uint8_t>(v % 9);
                    c += 2;
                    continue;
                }
            }
            const int mode = matchCode(t.singleWindows[left + 1][top + 1], cursor);
            if (mode < 0) {
                modes[block] = 9;
                return 0;
            }
            modes[block] = static_cast<uint8_t>(mode);
            ++c;
        }
    }
    return 0;
}

void decodeIntra16x16Type(uint8_t* modes, BitCursor& cursor)
{
    // The one 2-bit mode fills the sixteen entries, so neighbouring blocks can read it as context
    // like any 4x4 mode.
    std::fill(modes, modes + 16, static_cast<uint8_t>(cursor.getBits(2)));
}

}  // namespace vistrel
