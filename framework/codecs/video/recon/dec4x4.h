// Coefficient decoding: a macroblock's coded-block pattern and the quantised levels of one 4x4
// block, read with the table set that the table quantiser selects. The 12 table sets are built
// once per process from the project's code lengths and shared, read-only, by every decoder.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/bit_cursor.h"
#include "framework/codecs/video/recon/prefix_decode_table.h"

namespace vistrel {

struct CoefDecodeSet;

// Table quantiser 0..31 to an intra set (entries 0..31) and an inter set (entries 32..63).
extern const uint8_t quantToTableSet[64];

class Dec4x4 {
public:
    // Builds the shared sets on first use; never fails once they exist.
    Dec4x4();

    // Coded-block pattern: selector 0 = inter set, CBP group 0; 1 or 2 = intra set, group
    // selector - 1. Bits 0..15 luma (raster), 16..19 U, 20..23 V.
    uint32_t decode_cbp(uint32_t selector, uint32_t tableQuant, BitCursor& cursor) const;

    // 16 levels in raster order. Selector 0 = inter set; otherwise the intra set, whose luma
    // first-subblock code is chosen by the selector (1, 2 or 3).
    void decode_4x4_block(int32_t* levels, uint32_t selector, bool chroma, uint32_t tableQuant, BitCursor& cursor) const;

    // digitTable plane p of code i (i < 108).
    static uint8_t digit(int plane, uint32_t code);
    static const uint8_t cbpQuadrantMap[16];
    static const uint8_t cbpCodeIndex[16];

private:
    const CoefDecodeSet* intraSet(uint32_t tableQuant) const;
    const CoefDecodeSet* interSet(uint32_t tableQuant) const;

    // The shared sets, fixed once built.
    const CoefDecodeSet* m_intraSets;
    const CoefDecodeSet* m_interSets;
};

}  // namespace vistrel
