// The residual a Vistrel macroblock's quantised levels must give: dequantisation and the inverse
// transforms written out from their formulas for the encoder, sharing nothing with the decoder.
#pragma once

#include <array>
#include <cstdint>

namespace vistrel_writer {

using VistrelLevelBlock = std::array<int32_t, 16>;

struct VistrelResidualInput {
    bool tw8 = false;
    bool iPicture = false;
    uint8_t mbType = 0;
    uint32_t quant = 0;
    // Blocks 0..15 luma (raster), 16..19 U, 20..23 V; cbp bit n set when block n is coded.
    std::array<VistrelLevelBlock, 24> levels{};
    uint32_t cbp = 0;
    // The separately coded luma DC block (intra 16x16 and P16x16 with DC).
    VistrelLevelBlock dcLevels{};
};

struct VistrelResidualOutput {
    int32_t residual[24][16] = {};
    bool blockEmpty[24] = {};
};

VistrelResidualOutput modelResidual(const VistrelResidualInput& input);

// The forward direction, for choosing levels: the levels of one block whose residual comes near
// residual (raster order) at quantiser quant. A luma block (every position at quant), a chroma
// block (its own DC and AC quantisers), or the DC block of a macroblock from its 16 block DC
// values (TW9/10 intra 16x16 quantisers).
enum class VistrelLevelKind { Luma, Chroma, IntraDC };
VistrelLevelBlock modelChooseLevels(const int32_t (&residual)[16], VistrelLevelKind kind, uint32_t quant);

}  // namespace vistrel_writer
