// A canonical prefix code ready for decoding: built from the code length of every symbol and
// read through a 32-bit window, shortest code lengths first.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "framework/codecs/video/bitstream/bit_cursor.h"

namespace vistrel {

struct PrefixDecodeTable {
    // nextLength[i]: the smallest length in use above i (longest + 1 from the longest on).
    uint32_t nextLength[18] = {};
    // firstCode[L]: the first code of length L, left-aligned; all ones after the longest length.
    uint32_t firstCode[18] = {};
    // symbolBase[L]: symbols whose code is shorter than L.
    uint32_t symbolBase[17] = {};
    // The symbols in code order.
    std::vector<uint16_t> symbols;
    // By the window's leading kQuickBits bits: symbol << 8 | length of the code they begin, or 0
    // where the code is longer (or the bits begin none) and the lengths are searched.
    static constexpr uint32_t kQuickBits = 8;
    std::array<uint32_t, 1u << kQuickBits> quick{};
};

// Builds the table of a canonical code (lengths 1..16, 0 = symbol without code); returns 1.
int make_decode_tables(uint32_t symbolCount, const uint8_t* lengths, PrefixDecodeTable& table);

// The search of the code lengths for a window whose leading bits have no quick entry: the
// length of the code the window begins, with its symbol, or 0 outside the code.
uint32_t decodePrefixSymbolSearch(const PrefixDecodeTable& table, uint32_t window, uint32_t& symbol);

// Reads one symbol at the cursor. A window outside the code (an incomplete or empty code)
// gives false and consumes nothing. The quick entries are inline: most codes are short.
inline bool decodePrefixSymbol(const PrefixDecodeTable& table, BitCursor& cursor, uint32_t& symbol)
{
    const uint32_t window = cursor.peek32();
    if (const uint32_t entry = table.quick[window >> (32 - PrefixDecodeTable::kQuickBits)]) {
        symbol = entry >> 8;
        cursor.skip(entry & 0xFF);
        return true;
    }
    const uint32_t length = decodePrefixSymbolSearch(table, window, symbol);
    cursor.skip(length);
    return length != 0;
}

}  // namespace vistrel
