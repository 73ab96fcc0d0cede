/*
 * Builds intra predictions from samples already reconstructed around a block and writes them, with
 * or without residual, into the picture plane. In the 4x4 path the luma and chroma functions
 * gather neighbours, predict into a small packed buffer and write the block before going on, since
 * the next block predicts from it. In the 16x16 path the whole prediction is made first and then
 * written in 4x4 pieces. Edge flags decide which neighbours may be read, and missing ones are
 * replaced by the other side or by 128. The kernel table in the context does the final copy or
 * add.
 */
#include "framework/codecs/video/recon/intra_prediction.h"

#include <cstring>

#include "framework/codecs/video/recon/block_kernels.h"

namespace vistrel {

// Blocks are numbered in raster order, four to a row. These tables mark the blocks that touch the
// macroblock's left and top borders, where the edge flags matter; inner blocks have both
// neighbours inside the macroblock.
const uint8_t left_edge_tab16[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
const uint8_t top_edge_tab16[16] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t left_edge_tab4[4] = {1, 0, 1, 0};
// Luma block whose mode a chroma 4x4 block reuses: the top-left block of the matching 8x8 quarter,
// so chroma block 3 takes the mode of luma block 10.
const uint8_t chroma_block_address[4] = {0, 2, 8, 10};
// Field layout variant: the modes come from luma rows 0 and 1, which belong to one field, instead
// of rows 0 and 2.
const uint8_t chroma_block_address_i[4] = {0, 2, 4, 6};

namespace {

// Neighbours of one 4x4 block: t[0] is Q (above-left), t[1..8] T0..T7; l likewise with L0..L7.
struct IntraNeighbours4x4 {
    int t[9];
    int l[9];
};

// Where the block sits and what is available around it.
struct IntraBlockPlace {
    bool topMissing;
    bool leftMissing;
    // The two flags below tell whether the samples past the corner are already reconstructed; they
    // count only when both the top and the left neighbour are present.
    bool aboveRight;
    bool belowLeft;
};

// Reads just the neighbours that exist and fills in the rest, so predict4x4 can use all entries
// without checking edges. The pitch is cast to int because the offsets are negative.
IntraNeighbours4x4 gatherNeighbours4x4(const uint8_t* block, uint32_t pitch, const IntraBlockPlace& place)
{
    IntraNeighbours4x4 n{};
    // With nothing to predict from, mid-grey is used throughout; any mode then gives a flat 128,
    // for example DC (8 * 128 + 4) >> 3 = 128.
    if (place.topMissing && place.leftMissing) {
        for (int i = 0; i < 9; ++i) {
            n.t[i] = n.l[i] = 128;
        }
        return n;
    }
    if (!place.topMissing) {
        for (int k = 0; k < 4; ++k) {
            n.t[1 + k] = block[k - static_cast<int>(pitch)];
        }
    }
    if (!place.leftMissing) {
        for (int k = 0; k < 4; ++k) {
            n.l[1 + k] = block[k * static_cast<int>(pitch) - 1];
        }
    }
    // One missing side becomes a copy of the other, so DC turns into the mean of the side that
    // exists. The corner is 128 here because it lies outside the picture too.
    if (place.topMissing) {
        std::memcpy(n.t + 1, n.l + 1, 4 * sizeof(int));
        n.t[0] = n.l[0] = 128;
    } else if (place.leftMissing) {
        std::memcpy(n.l + 1, n.t + 1, 4 * sizeof(int));
        n.t[0] = n.l[0] = 128;
    } else {
        n.t[0] = n.l[0] = block[-static_cast<int>(pitch) - 1];
    }
    // Must follow the substitution, since T3 and L3 are the values repeated when the extension
    // cannot be read. A block on the left edge repeats T3 even if its above-right samples exist.
    const bool bothPresent = !place.topMissing && !place.leftMissing;
    for (int k = 0; k < 4; ++k) {
        n.t[5 + k] = bothPresent && place.aboveRight ? block[4 + k - static_cast<int>(pitch)] : n.t[4];
        n.l[5 + k] = bothPresent && place.belowLeft ? block[(4 + k) * static_cast<int>(pitch) - 1] : n.l[4];
    }
    return n;
}

// Mean rounded half up: avg2(1, 2) = 4 >> 1 = 2.
int avg2(int a, int b)
{
    return (a + b + 1) >> 1;
}

// Weights 1-2-1 with rounding: avg3(1, 2, 4) = (1 + 4 + 4 + 2) >> 2 = 2.
int avg3(int a, int b, int c)
{
    return (a + 2 * b + c + 2) >> 2;
}

// Fills the packed 4x4 prediction (pitch 4) for a mode 0..8.
void predict4x4(int mode, const IntraNeighbours4x4& n, uint8_t* p)
{
    const int* T = n.t + 1;  // T[-1] = Q
    const int* L = n.l + 1;  // L[-1] = Q
    const int Q = n.t[0];
    // The cast loses nothing: the weights of each formula add up to its divisor, so values stay
    // within 0..255 and need no clamp.
    auto put = [p](int row, int col, int value) { p[4 * row + col] = static_cast<uint8_t>(value); };
    switch (mode) {
    case 0: {
        const int dc = (T[0] + T[1] + T[2] + T[3] + L[0] + L[1] + L[2] + L[3] + 4) >> 3;
        std::memset(p, dc, 16);
        break;
    }
    case 1:
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                put(r, c, T[c]);
            }
        }
        break;
    case 2:
        for (int r = 0; r < 4; ++r) {
            std::memset(p + 4 * r, L[r], 4);
        }
        break;
    // Samples are constant along the down-right diagonals. For c - r = 1 the first index is T[-1],
    // the corner, which is valid because T points one past the start of t.
    case 3:
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                if (c > r) {
                    put(r, c, avg3(T[c - r - 2], T[c - r - 1], T[c - r]));
                } else if (c == r) {
                    put(r, c, avg3(L[0], Q, T[0]));
                } else {
                    put(r, c, avg3(L[r - c - 2], L[r - c - 1], L[r - c]));
                }
            }
        }
        break;
    case 4:
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Constant along the anti-diagonals, mixing both sides equally. At s = 6 the
                // general formula would need index 8, past the end of both arrays, so the last
                // sample has its own four-value mean.
                const int s = r + c;
                put(r, c,
                    s <= 5 ? (L[s] + 2 * L[s + 1] + L[s + 2] + T[s] + 2 * T[s + 1] + T[s + 2] + 4) >> 3
                           : (L[6] + L[7] + T[6] + T[7] + 2) >> 2);
            }
        }
        break;
    case 5: {
        const int row0[4] = {avg2(Q, T[0]), avg2(T[0], T[1]), avg2(T[1], T[2]), avg2(T[2], T[3])};
        const int row1[4] = {avg3(L[0], Q, T[0]), avg3(Q, T[0], T[1]), avg3(T[0], T[1], T[2]), avg3(T[1], T[2], T[3])};
        for (int c = 0; c < 4; ++c) {
            put(0, c, row0[c]);
            put(1, c, row1[c]);
        }
        put(2, 0, avg3(Q, L[0], L[1]));
        put(3, 0, avg3(L[0], L[1], L[2]));
        // Rows 2 and 3 repeat rows 0 and 1 one sample to the right; the column this leaves open
        // comes from the left neighbours.
        for (int c = 1; c < 4; ++c) {
            put(2, c, row0[c - 1]);
            put(3, c, row1[c - 1]);
        }
        break;
    }
    case 6:
        // The first sample of rows 0 and 1 also blends in the left side, so it is set apart from
        // the loop. Rows 2 and 3 continue the same filters one sample further along the top,
        // reaching T6 at most.
        put(0, 0, (2 * T[0] + 2 * T[1] + L[1] + 2 * L[2] + L[3] + 4) >> 3);
        put(1, 0, (T[0] + 2 * T[1] + T[2] + L[2] + 2 * L[3] + L[4] + 4) >> 3);
        for (int c = 1; c < 4; ++c) {
            put(0, c, avg2(T[c], T[c + 1]));
            put(1, c, avg3(T[c], T[c + 1], T[c + 2]));
        }
        for (int c = 0; c < 4; ++c) {
            put(2, c, avg2(T[c + 1], T[c + 2]));
            put(3, c, avg3(T[c + 1], T[c + 2], T[c + 3]));
        }
        break;
    case 7: {
        put(0, 0, (T[1] + 2 * T[2] + T[3] + 2 * L[0] + 2 * L[1] + 4) >> 3);
        put(0, 1, (L[0] + 2 * L[1] + L[2] + T[2] + 2 * T[3] + T[4] + 4) >> 3);
        // Each named value is stored twice, at (r, c) and at (r + 1, c - 2), because the direction
        // moves two columns for each row.
        const int v02 = (T[3] + 2 * T[4] + T[5] + 2 * L[1] + 2 * L[2] + 4) >> 3;
        const int v03 = (L[1] + 2 * L[2] + L[3] + T[4] + 2 * T[5] + T[6] + 4) >> 3;
        const int v12 = (T[5] + 2 * T[6] + T[7] + 2 * L[2] + 2 * L[3] + 4) >> 3;
        const int v13 = (L[2] + 3 * L[3] + T[6] + 3 * T[7] + 4) >> 3;
        const int v22 = (L[3] + L[4] + T[6] + T[7] + 2) >> 2;
        const int v23 = avg3(L[3], L[4], L[5]);
        put(0, 2, v02);
        put(1, 0, v02);
        put(0, 3, v03);
        put(1, 1, v03);
        put(1, 2, v12);
        put(2, 0, v12);
        put(1, 3, v13);
        put(2, 1, v13);
        put(2, 2, v22);
        put(3, 0, v22);
        put(2, 3, v23);
        put(3, 1, v23);
        put(3, 2, avg2(L[4], L[5]));
        put(3, 3, avg3(L[4], L[5], L[6]));
        break;
    }
    // Mode 8, as both callers stop at modes above 8. Each row is the previous one moved right by
    // two: a and b start row 0 and end row 1, and two new values from the left side come in front.
    default: {
        const int a = avg2(Q, L[0]), b = avg3(L[0], Q, T[0]), c = avg3(Q, T[0], T[1]), d = avg3(T[0], T[1], T[2]);
        const int e = avg2(L[0], L[1]), f = avg3(Q, L[0], L[1]), g = avg2(L[1], L[2]), h = avg3(L[0], L[1], L[2]);
        const int i = avg2(L[2], L[3]), j = avg3(L[1], L[2], L[3]);
        const int rows[4][4] = {{a, b, c, d}, {e, f, a, b}, {g, h, e, f}, {i, j, g, h}};
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                put(r, col, rows[r][col]);
            }
        }
        break;
    }
    }
}

// Chooses among four kernels. A packed prediction has 4 samples per row (the 4x4 path); otherwise
// the rows are 16 apart, as in the macroblock buffer of the 16x16 path. For an empty block the
// coefficients are not passed on at all.
void writeIntraBlock(const VistrelKernelTable& kernels, const uint8_t* prediction, bool packed, bool empty,
                     const int32_t* coefs, uint32_t pitch, uint8_t* destination)
{
    if (packed) {
        if (empty) {
            kernels.copy4x4PredPitch4(prediction, pitch, destination);
        } else {
            kernels.add4x4PredPitch4(prediction, coefs, pitch, destination);
        }
    } else if (empty) {
        kernels.copy4x4(prediction, pitch, destination);
    } else {
        kernels.add4x4(prediction, coefs, pitch, destination);
    }
}

// Row above (top) and column to the left (left) of a square of size samples, with the 16x16
// substitutions for a missing neighbour.
struct IntraEdges16 {
    int top[16];
    int left[16];
};

// The first pass never touches memory on a missing side; the second replaces those zeros. For size
// 8 just the first eight entries are meaningful.
IntraEdges16 gatherEdges16(const uint8_t* origin, uint32_t pitch, int size, bool topMissing, bool leftMissing)
{
    IntraEdges16 edges{};
    for (int k = 0; k < size; ++k) {
        edges.top[k] = topMissing ? 0 : origin[k - static_cast<int>(pitch)];
        edges.left[k] = leftMissing ? 0 : origin[k * static_cast<int>(pitch) - 1];
    }
    for (int k = 0; k < size; ++k) {
        if (topMissing && leftMissing) {
            edges.top[k] = edges.left[k] = 128;
        } else if (topMissing) {
            edges.top[k] = edges.left[k];
        } else if (leftMissing) {
            edges.left[k] = edges.top[k];
        }
    }
    return edges;
}

}  // namespace

// Fits a plane to the top row and left column and writes it with 16 samples per row. Both
// neighbours and the corner must exist: at k = 8, top(-1) and left(-1) both read the corner
// sample.
void C_PlanarPredict(const uint8_t* mbTopLeft, uint32_t pitch, uint8_t* buffer)
{
    const int p = static_cast<int>(pitch);
    auto top = [&](int k) { return static_cast<int>(mbTopLeft[k - p]); };
    auto left = [&](int k) { return static_cast<int>(mbTopLeft[k * p - 1]); };
    int h = 0, v = 0;
    for (int k = 1; k <= 8; ++k) {
        h += k * (top(7 + k) - top(7 - k));
        v += k * (left(7 + k) - left(7 - k));
    }
    // Slopes in 1/32 of a sample. A top row rising by 1 per sample gives h = 2 * 204 = 408 and b =
    // (408 + 102) >> 4 = 31, just under one sample per column.
    const int b = (h + (h >> 2)) >> 4;
    const int c = (v + (v >> 2)) >> 4;
    // Value at column 7, row 7: the mean of the two far end samples in 1/32 units, with 16 added
    // so that the final shift rounds.
    const int a = 16 * (top(15) + left(15)) + 16;
    int rowStart = a - 7 * b - 7 * c;
    for (int y = 0; y < 16; ++y, rowStart += c) {
        int value = rowStart;
        for (int x = 0; x < 16; ++x, value += b) {
            // The plane is extrapolated from the edges and can leave 0..255, hence the clamp.
            buffer[16 * y + x] = clampSample(value >> 5);
        }
    }
}

// Returns 0, or 1 at the first mode above 8, with the blocks before it already written. This
// matters for TW9/10, where decodeIntraTypes returns 0 even when it stopped at a mode 9.
int reconstructLumaIntraMacroblock(const ReconContext& context, const DecoderMBInfo& mb, uint8_t* lumaPlane, uint32_t x,
                                   uint32_t y, const uint8_t* modes, const int8_t* blockEmpty, const int32_t* coefs,
                                   uint8_t* buffer)
{
    const uint32_t pitch = context.pitch;
    uint8_t* mbOrigin = lumaPlane + y * pitch + x;
    for (int i = 0; i < 16; ++i) {
        if (modes[i] > 8) {
            return 1;
        }
        // Blocks 7, 11 and 15 have their above-right samples in the next macroblock, not yet
        // reconstructed; block 3 has them in the row above unless the macroblock is at the right
        // edge. Below-left exists for 0, 4 and 8, whose left macroblock is done; for inner blocks
        // it comes later in the order.
        const IntraBlockPlace place{
            top_edge_tab16[i] && (mb.edgeFlags & MB_EDGE_TOP),
            left_edge_tab16[i] && (mb.edgeFlags & MB_EDGE_LEFT),
            !(i == 7 || i == 11 || i == 15 || (i == 3 && (mb.edgeFlags & MB_EDGE_RIGHT))),
            i == 0 || i == 4 || i == 8,
        };
        uint8_t* block = mbOrigin + 4 * (i / 4) * pitch + 4 * (i % 4);
        predict4x4(modes[i], gatherNeighbours4x4(block, pitch, place), buffer);
        writeIntraBlock(*context.kernels, buffer, true, blockEmpty[i] != 0, coefs + 16 * i, pitch, block);
    }
    return 0;
}

// x and y are luma positions, halved here for the chroma plane, which has the same pitch. coefs
// starts at this plane's first block, whereas blockEmpty is shared and needs flagOffset. A mode
// above 8 ends the work without a result, leaving the remaining blocks as they were.
void reconstructChromaIntraBlock(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                                 uint8_t* chromaPlane, uint32_t x, uint32_t y, const uint8_t* modes,
                                 const int8_t* blockEmpty, uint8_t* buffer, uint32_t flagOffset, bool fieldLayout)
{
    const uint32_t pitch = context.pitch;
    uint8_t* origin = chromaPlane + (y / 2) * pitch + x / 2;
    const uint8_t* addresses = fieldLayout ? chroma_block_address_i : chroma_block_address;
    for (int k = 0; k < 4; ++k) {
        const int mode = modes[addresses[k]];
        if (mode > 8) {
            return;
        }
        // The same rules on a 2x2 grid: block 2 finds its above-right samples in block 1, block 3
        // would need the next macroblock, and only block 0 has a finished below-left neighbour.
        const IntraBlockPlace place{
            k < 2 && (mb.edgeFlags & MB_EDGE_TOP),
            left_edge_tab4[k] && (mb.edgeFlags & MB_EDGE_LEFT),
            !(k == 3 || (k == 1 && (mb.edgeFlags & MB_EDGE_RIGHT))),
            k == 0,
        };
        uint8_t* block = origin + 4 * (k / 2) * pitch + 4 * (k % 2);
        predict4x4(mode, gatherNeighbours4x4(block, pitch, place), buffer);
        writeIntraBlock(*context.kernels, buffer, true, blockEmpty[flagOffset + k] != 0, coefs + 16 * k, pitch, block);
    }
}

// DC works at any edge, mode 1 needs the row above, mode 2 the left column, and planar both plus
// the corner.
bool intra16x16LumaModeUsable(int mode, uint32_t edgeFlags)
{
    const bool topMissing = (edgeFlags & MB_EDGE_TOP) != 0;
    const bool leftMissing = (edgeFlags & MB_EDGE_LEFT) != 0;
    return mode <= 3 && !(mode == 3 && (topMissing || leftMissing)) && !(mode == 1 && topMissing) &&
           !(mode == 2 && leftMissing);
}

// Returns 1 before anything is written if the mode cannot be used at this edge. buffer must hold
// 256 samples, since the whole macroblock is predicted before the first block is stored.
int reconstructLumaIntraMacroblock_16x16(const ReconContext& context, const DecoderMBInfo& mb, uint8_t* lumaPlane,
                                         uint32_t x, uint32_t y, const uint8_t* modes, const int8_t* blockEmpty,
                                         const int32_t* coefs, uint8_t* buffer)
{
    const uint32_t pitch = context.pitch;
    uint8_t* origin = lumaPlane + y * pitch + x;
    const bool topMissing = (mb.edgeFlags & MB_EDGE_TOP) != 0;
    const bool leftMissing = (mb.edgeFlags & MB_EDGE_LEFT) != 0;
    const int mode = modes[0];
    if (!intra16x16LumaModeUsable(mode, mb.edgeFlags)) {
        return 1;
    }
    if (mode == 3) {
        context.kernels->planarPredict(origin, pitch, buffer);
    } else {
        const IntraEdges16 edges = gatherEdges16(origin, pitch, 16, topMissing, leftMissing);
        // 16 is half of the 32 samples summed, for rounding. With one side missing, its copy keeps
        // the divisor right: a left column of 100 gives (3200 + 16) >> 5 = 100.
        int dc = 16;
        for (int k = 0; k < 16; ++k) {
            dc += edges.top[k] + edges.left[k];
        }
        dc >>= 5;
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                buffer[16 * r + c] = static_cast<uint8_t>(mode == 0 ? dc : (mode == 1 ? edges.top[c] : edges.left[r]));
            }
        }
    }
    for (int i = 0; i < 16; ++i) {
        // 64 is four rows of 16: block 6 starts at 64 + 8 = 72, row 4, column 8 of the buffer.
        writeIntraBlock(*context.kernels, buffer + 64 * (i / 4) + 4 * (i % 4), false, blockEmpty[i] != 0,
                        coefs + 16 * i, pitch, origin + 4 * (i / 4) * pitch + 4 * (i % 4));
    }
    return 0;
}

// Predicts an 8x8 chroma block from the luma macroblock's mode. Unlike luma there is no edge
// check: mode 1 without a row above uses the left samples that gatherEdges16 put in its place.
void reconstructChromaIntraBlock_16x16(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                                       uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t flagOffset,
                                       const uint8_t* modes, const int8_t* blockEmpty, uint8_t* buffer)
{
    const uint32_t pitch = context.pitch;
    uint8_t* origin = chromaPlane + (y / 2) * pitch + x / 2;
    const int mode = modes[0];
    if (mode > 3) {
        return;
    }
    const IntraEdges16 edges =
        gatherEdges16(origin, pitch, 8, (mb.edgeFlags & MB_EDGE_TOP) != 0, (mb.edgeFlags & MB_EDGE_LEFT) != 0);
    int dc = 8;
    for (int k = 0; k < 8; ++k) {
        dc += edges.top[k] + edges.left[k];
    }
    dc >>= 4;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Mode 3 has no planar form here and takes the DC value, like mode 0.
            const int value = mode == 1 ? edges.top[c] : (mode == 2 ? edges.left[r] : dc);
            buffer[16 * r + c] = static_cast<uint8_t>(value);
        }
    }
    // The 8x8 prediction keeps the 16-sample row spacing that the unpacked kernels expect, so
    // block 3 starts at 64 + 4 = 68.
    for (int k = 0; k < 4; ++k) {
        writeIntraBlock(*context.kernels, buffer + 64 * (k / 2) + 4 * (k % 2), false, blockEmpty[flagOffset + k] != 0,
                        coefs + 16 * k, pitch, origin + 4 * (k / 2) * pitch + 4 * (k % 2));
    }
}

}  // namespace vistrel
