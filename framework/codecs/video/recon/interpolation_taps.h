// The filter constants of the quarter-sample luma and chroma kernels, shared by the scalar
// kernels and their vector twins.
#pragma once

namespace vistrel {

// 6-tap filters of the quarter phases 1..3 on offsets -2..+3, with rounding and shift.
inline constexpr int kQuarterTaps[4][6] = {
    {0, 0, 1, 0, 0, 0}, {1, -5, 52, 20, -5, 1}, {1, -5, 20, 20, -5, 1}, {1, -5, 20, 52, -5, 1}};
inline constexpr int kQuarterRound[4] = {0, 32, 16, 32};
inline constexpr int kQuarterShift[4] = {0, 6, 5, 6};

struct BilinearWeights {
    int a, b, c, e, bias, shift;
};

// Quarter-sample chroma by [v][h]: a, b on the row, c, e on the row below; the biases belong to
// each member.
inline constexpr BilinearWeights kQuarterChroma[4][4] = {
    {{1, 0, 0, 0, 0, 0}, {3, 1, 0, 0, 1, 2}, {1, 1, 0, 0, 1, 1}, {1, 3, 0, 0, 1, 2}},
    {{3, 0, 1, 0, 2, 2}, {9, 3, 3, 1, 7, 4}, {3, 3, 1, 1, 4, 3}, {3, 9, 1, 3, 7, 4}},
    {{1, 0, 1, 0, 0, 1}, {3, 1, 3, 1, 4, 3}, {1, 1, 1, 1, 1, 2}, {1, 3, 1, 3, 4, 3}},
    {{1, 0, 3, 0, 2, 2}, {3, 1, 9, 3, 7, 4}, {1, 1, 3, 3, 4, 3}, {1, 3, 3, 9, 7, 4}},
};

}  // namespace vistrel
