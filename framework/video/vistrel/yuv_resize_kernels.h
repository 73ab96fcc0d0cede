// Vector passes of the plane resizer. They give exactly the values of the scalar passes in
// yuv_resize.cpp, which remain the reference and finish what the vector passes leave.
#pragma once

#include <cstdint>

// The vector passes that run: the widest the processor has. Tests choose a narrower level (or
// none, for the scalar passes) to compare them; a level above the processor's is lowered. SSE2
// has no byte shuffle, so at that level only the vertical blend is vectorised.
enum class ResizeLevel { kNone, kSse2, kSsse3, kAvx2 };
ResizeLevel resizeLevel();
void setResizeLevel(ResizeLevel level);

// Widest destination row the table path takes; wider rows use the per-pixel path.
constexpr int kResizeMaxTableWidth = 4096;

// The horizontal pass in blocks of eight destination columns: each block reads 16 source bytes
// from base and picks its left and right samples with one shuffle, then weighs them in pairs.
struct ResizeColumnBlocks {
    static constexpr int kMaxBlocks = kResizeMaxTableWidth / 8;
    // Leading blocks the shuffle takes (their samples lie within 16 bytes inside the row).
    int count = 0;
    int32_t base[kMaxBlocks];
    alignas(32) uint8_t pick[kMaxBlocks][16];   // left, right offsets from base, by column
    alignas(32) int8_t weigh[kMaxBlocks][16];   // 8 - weight, weight, by column
};

// Builds the blocks of w columns (left, right, weight as the scalar pass reads them) over a
// source row of srcWidth bytes.
void BuildResizeColumnBlocks(const int32_t* left, const int32_t* right, const int16_t* weight, int w, int srcWidth,
                             ResizeColumnBlocks& blocks);

// T of the columns of the leading blocks (8 * left + weight * (right - left)); returns the first
// column not filtered (0 when the level has no shuffle).
int FilterRowVector(const unsigned char* row, const ResizeColumnBlocks& blocks, int16_t* out);

// The vertical blend (8t + fy(u - t)) >> 6 of filtered rows into bytes, modulo 2^16 as the scalar
// pass; returns the first column not blended.
int BlendRowsVector(unsigned char* out, const int16_t* T, const int16_t* U, int fy, int w);
