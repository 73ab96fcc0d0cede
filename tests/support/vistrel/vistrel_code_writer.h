// Encoders of the Vistrel entropy codes for tests. Prefix codes are rebuilt here from the
// project's code lengths with the writer's own canonical construction (never from the
// decoder's tables), so a fault in the decoder's table building cannot pass both sides.
//
//   VistrelPrefixCode        one canonical code: symbol -> (code, length)
//   VistrelCoefWriter        coded-block patterns and 4x4 levels (up to 536) for every table set
//   writeIntraModes / _TW8   the 16 4x4 intra modes of one macroblock in its neighbour context
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/vistrel/vistrel_bit_writer.h"

namespace vistrel_writer {

struct VistrelPrefixCode {
    std::vector<uint32_t> codes;
    std::vector<uint8_t> lengths;

    static VistrelPrefixCode fromLengths(const std::vector<uint8_t>& lengths);
    bool has(uint32_t symbol) const { return symbol < lengths.size() && lengths[symbol] != 0; }
    void write(VistrelBitWriter& writer, uint32_t symbol) const;
};

// The largest level magnitude a 4x4 block can carry.
inline constexpr int32_t kMaxLevelMagnitude = 536;

class VistrelCoefWriter {
public:
    // Table selector and table quantiser as the decoder takes them: selector 0 = inter set,
    // 1 or 2 = intra CBP group (for blocks: 1..3 = intra luma first-subblock code).
    void writeCbp(VistrelBitWriter& writer, uint32_t selector, uint32_t tableQuant, uint32_t cbp) const;
    // 16 levels in raster order; magnitudes up to kMaxLevelMagnitude (536 only at a subblock's
    // first position, 535 elsewhere).
    void writeBlock(VistrelBitWriter& writer, uint32_t selector, bool chroma, uint32_t tableQuant,
                    const std::array<int32_t, 16>& levels) const;

    // The set the table quantiser selects (intra 0..4, inter 0..6).
    static int intraSetFor(uint32_t tableQuant);
    static int interSetFor(uint32_t tableQuant);
};

// Context of one macroblock's intra modes: its edge flags (1 left, 4 top missing), the modes of
// blocks 3, 7, 11, 15 of the macroblock to its left and the bottom modes of the one above.
struct VistrelIntraContext {
    uint8_t edgeFlags = 0;
    std::array<uint8_t, 4> leftColumn{};
    std::array<uint8_t, 4> aboveRow{};
    // TW9/10 field layout: rows 0 and 2 border the macroblock above; column 0 of rows 0, 2 and
    // of rows 1, 3 borders the left macroblock's row 0 and row 3.
    bool fieldLayout = false;
};

// TW9/10: writes the codes that decode to modes; false when some mode has no code in its
// context (nothing is written then).
bool writeIntraModes(VistrelBitWriter& writer, const VistrelIntraContext& context, const std::array<uint8_t, 16>& modes);
// TW8: pairs of ranks as code numbers; false when a mode is not allowed in its context.
bool writeIntraModes_TW8(VistrelBitWriter& writer, const VistrelIntraContext& context,
                         const std::array<uint8_t, 16>& modes);

}  // namespace vistrel_writer
