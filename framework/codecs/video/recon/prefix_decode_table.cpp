#include "framework/codecs/video/recon/prefix_decode_table.h"

#include <algorithm>

namespace vistrel {

namespace {

// The symbol and length of the code at the start of a 32-bit window, by the code's lengths and
// first codes.
bool decodeWindow(const PrefixDecodeTable& table, uint32_t window, uint32_t& symbol, uint32_t& length)
{
    const uint32_t top = window & 0xFFFF0000u;
    length = table.nextLength[0];
    if (length > 16) {
        return false;
    }
    while (table.nextLength[length] <= 16 && top >= table.firstCode[table.nextLength[length]]) {
        length = table.nextLength[length];
    }
    if (window < table.firstCode[length]) {
        return false;
    }
    const uint64_t index = table.symbolBase[length] + (uint64_t(window - table.firstCode[length]) >> (32 - length));
    const uint64_t end = length < 16 ? table.symbolBase[length + 1] : table.symbols.size();
    if (index >= end) {
        return false;
    }
    symbol = table.symbols[index];
    return true;
}

// The quick entries: the lowest and highest windows of each leading-bit pattern decode alike to
// a code no longer than the pattern, and every comparison of decodeWindow is a threshold on the
// window, so every window with that pattern decodes so too.
void fillQuickEntries(PrefixDecodeTable& table)
{
    constexpr uint32_t rest = 32 - PrefixDecodeTable::kQuickBits;
    for (uint32_t pattern = 0; pattern < table.quick.size(); ++pattern) {
        const uint32_t low = pattern << rest, high = low | ((1u << rest) - 1);
        uint32_t lowSymbol = 0, lowLength = 0, highSymbol = 0, highLength = 0;
        if (decodeWindow(table, low, lowSymbol, lowLength) && decodeWindow(table, high, highSymbol, highLength) &&
            lowSymbol == highSymbol && lowLength == highLength && lowLength <= PrefixDecodeTable::kQuickBits) {
            table.quick[pattern] = (lowSymbol << 8) | lowLength;
        }
    }
}

}  // namespace

int make_decode_tables(uint32_t symbolCount, const uint8_t* lengths, PrefixDecodeTable& table)
{
    uint32_t counts[18] = {};
    uint32_t longest = 0;
    for (uint32_t j = 0; j < symbolCount; ++j) {
        if (lengths[j] >= 1 && lengths[j] <= 16) {
            ++counts[lengths[j]];
            longest = std::max<uint32_t>(longest, lengths[j]);
        }
    }
    table = PrefixDecodeTable{};
    if (longest == 0) {
        for (uint32_t i = 0; i < 18; ++i) {
            table.nextLength[i] = 1;
            table.firstCode[i] = i == 0 ? 0 : 0xFFFFFFFFu;
        }
        return 1;
    }
    uint32_t code = 0;
    for (uint32_t l = 1; l <= longest; ++l) {
        table.firstCode[l] = code << (32 - l);
        code = (code + counts[l]) << 1;
    }
    for (uint32_t l = longest + 1; l < 18; ++l) {
        table.firstCode[l] = 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < 18; ++i) {
        uint32_t next = longest + 1;
        for (uint32_t l = i + 1; l <= longest; ++l) {
            if (counts[l] != 0) {
                next = l;
                break;
            }
        }
        table.nextLength[i] = next;
    }
    uint32_t base = 0;
    for (uint32_t l = 0; l < 17; ++l) {
        table.symbolBase[l] = base;
        base += counts[l];
    }
    table.symbols.assign(base, 0);
    uint32_t placed[17] = {};
    for (uint32_t j = 0; j < symbolCount; ++j) {
        uint32_t l = lengths[j];
        if (l >= 1 && l <= 16) {
            table.symbols[table.symbolBase[l] + placed[l]++] = static_cast<uint16_t>(j);
        }
    }
    fillQuickEntries(table);
    return 1;
}

uint32_t decodePrefixSymbolSearch(const PrefixDecodeTable& table, uint32_t window, uint32_t& symbol)
{
    uint32_t length = 0;
    return decodeWindow(table, window, symbol, length) ? length : 0;
}

}  // namespace vistrel
