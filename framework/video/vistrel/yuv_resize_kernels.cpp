/*
 * Resizes rows with SSE and AVX2 in two passes that share one process-wide level.
 * BuildResizeColumnBlocks packs the column table into blocks of eight, FilterRowVector uses them
 * to turn a source row into 16-bit sums scaled by 8, and BlendRowsVector mixes two such rows into
 * bytes. Both passes return how many leading columns they finished, and the caller must carry on
 * from that column. A return of 0 leaves it the whole row.
 */
#include "framework/video/vistrel/yuv_resize_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>

namespace {

// Asks the processor once, widest set first, and keeps the answer in a static whose initialisation
// is thread-safe.
ResizeLevel ProcessorResizeLevel()
{
    static const ResizeLevel level = __builtin_cpu_supports("avx2")    ? ResizeLevel::kAvx2
                                     : __builtin_cpu_supports("ssse3") ? ResizeLevel::kSsse3
                                     : __builtin_cpu_supports("sse2")  ? ResizeLevel::kSse2
                                                                       : ResizeLevel::kNone;
    return level;
}

// A function-local static, so the level is set up on first use, even when that comes from another
// file's static initialiser.
std::atomic<ResizeLevel>& ChosenResizeLevel()
{
    static std::atomic<ResizeLevel> level{ProcessorResizeLevel()};
    return level;
}

// One block: the 16 bytes from base shuffled into left, right pairs, weighed and summed into
// 16-bit lanes. The sums are at most 8 * 255, so the saturating multiply-add is exact.
__attribute__((target("ssse3"))) inline void FilterBlock128(const unsigned char* row, const ResizeColumnBlocks& blocks,
                                                            int b, int16_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + blocks.base[b]));
    const __m128i pairs = _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(blocks.pick[b])));
    // The operand order matters: maddubs takes the first operand as unsigned (the pixels) and the
    // second as signed (the weights). Left 0, right 200 and weight 3 give 0 * 5 + 200 * 3 = 600.
    const __m128i sums = _mm_maddubs_epi16(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(blocks.weigh[b])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * b), sums);
}

// The target attribute lets this function use SSSE3 even if the rest of the build does not, so it
// may be reached only through a level the processor has.
__attribute__((target("ssse3"))) int FilterRowSsse3(const unsigned char* row, const ResizeColumnBlocks& blocks,
                                                    int16_t* out)
{
    for (int b = 0; b < blocks.count; ++b) {
        FilterBlock128(row, blocks, b, out);
    }
    return 8 * blocks.count;
}

// Two blocks a step, one in each 128-bit lane.
__attribute__((target("avx2"))) int FilterRowAvx2(const unsigned char* row, const ResizeColumnBlocks& blocks,
                                                  int16_t* out)
{
    int b = 0;
    for (; b + 2 <= blocks.count; b += 2) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + blocks.base[b]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + blocks.base[b + 1]));
        // The byte shuffle works within each 128-bit lane, so each block's 16 bytes must sit in
        // the lane that holds its offsets.
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        // One 32-byte load covers the rows of blocks b and b + 1. The aligned load holds because b
        // is even here and the array is aligned to 32.
        const __m256i pairs =
            _mm256_shuffle_epi8(bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks.pick[b])));
        const __m256i sums =
            _mm256_maddubs_epi16(pairs, _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks.weigh[b])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), sums);
    }
    // An odd count leaves one last block, done in 128 bits.
    if (b < blocks.count) {
        FilterBlock128(row, blocks, b, out);
    }
    return 8 * blocks.count;
}

// Eight columns: t << 3 plus fy times (u - t), all modulo 2^16, shifted down logically.
inline __m128i Blend8(const int16_t* T, const int16_t* U, __m128i fy)
{
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(T));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(U));
    // The sum equals (8 - fy) * t + fy * u, so with fy from 0 to 8 and rows of at most 2040 it
    // stays within 16320 and the shift gives at most 255. For t = 600, u = 1000 and fy = 4 it is
    // 4800 + 1600 = 6400, which becomes 100.
    const __m128i blend = _mm_add_epi16(_mm_slli_epi16(t, 3), _mm_mullo_epi16(_mm_sub_epi16(u, t), fy));
    return _mm_srli_epi16(blend, 6);
}

int BlendRowsSse2(unsigned char* out, const int16_t* T, const int16_t* U, int fy, int w)
{
    const __m128i weight = _mm_set1_epi16(int16_t(fy));
    int i = 0;
    for (; i + 16 <= w; i += 16) {
        const __m128i bytes = _mm_packus_epi16(Blend8(T + i, U + i, weight), Blend8(T + i + 8, U + i + 8, weight));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

__attribute__((target("avx2"))) inline __m256i Blend16(const int16_t* T, const int16_t* U, __m256i fy)
{
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(T));
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(U));
    const __m256i blend = _mm256_add_epi16(_mm256_slli_epi16(t, 3), _mm256_mullo_epi16(_mm256_sub_epi16(u, t), fy));
    return _mm256_srli_epi16(blend, 6);
}

__attribute__((target("avx2"))) int BlendRowsAvx2(unsigned char* out, const int16_t* T, const int16_t* U, int fy,
                                                  int w)
{
    const __m256i weight = _mm256_set1_epi16(int16_t(fy));
    int i = 0;
    for (; i + 32 <= w; i += 32) {
        // The pack interleaves the lanes; the permute puts the quarters back in order.
        const __m256i packed = _mm256_packus_epi16(Blend16(T + i, U + i, weight), Blend16(T + i + 16, U + i + 16, weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // The 128-bit pass takes one more group of 16 if it fits: a width of 50 gives 32 + 16 = 48,
    // leaving two columns to the caller.
    return i + BlendRowsSse2(out + i, T + i, U + i, fy, w - i);
}

}  // namespace

ResizeLevel resizeLevel()
{
    // Relaxed order is enough because the level guards no other data.
    return ChosenResizeLevel().load(std::memory_order_relaxed);
}

void setResizeLevel(ResizeLevel level)
{
    // The minimum relies on the enum running from narrowest to widest; asking for kAvx2 therefore
    // restores the processor's own level.
    ChosenResizeLevel().store(std::min(level, ProcessorResizeLevel()), std::memory_order_relaxed);
}

// Needs left and right that do not decrease along the row, since only the first left and last
// right sample of a block are checked, and w of at most kResizeMaxTableWidth, the room in the
// arrays.
void BuildResizeColumnBlocks(const int32_t* left, const int32_t* right, const int16_t* weight, int w, int srcWidth,
                             ResizeColumnBlocks& blocks)
{
    blocks.count = 0;
    for (int b = 0; b < w / 8; ++b) {
        const int first = 8 * b;
        const int32_t base = left[first];
        // Offsets must fit a 16-byte shuffle, and the load must end inside the row. At three
        // source columns per destination column the eighth left sample is already 21 past the
        // base, so no block is taken. The first misfit ends the build because count describes an
        // unbroken run from column 0.
        if (right[first + 7] - base > 15 || base + 16 > srcWidth) {
            return;
        }
        blocks.base[b] = base;
        for (int k = 0; k < 8; ++k) {
            blocks.pick[b][2 * k] = uint8_t(left[first + k] - base);
            blocks.pick[b][2 * k + 1] = uint8_t(right[first + k] - base);
            blocks.weigh[b][2 * k] = int8_t(8 - weight[first + k]);
            blocks.weigh[b][2 * k + 1] = int8_t(weight[first + k]);
        }
        blocks.count = b + 1;
    }
}

int FilterRowVector(const unsigned char* row, const ResizeColumnBlocks& blocks, int16_t* out)
{
    switch (resizeLevel()) {
        case ResizeLevel::kAvx2:
            return FilterRowAvx2(row, blocks, out);
        case ResizeLevel::kSsse3:
            return FilterRowSsse3(row, blocks, out);
        case ResizeLevel::kSse2:
        case ResizeLevel::kNone:
            break;
    }
    return 0;
}

int BlendRowsVector(unsigned char* out, const int16_t* T, const int16_t* U, int fy, int w)
{
    switch (resizeLevel()) {
        case ResizeLevel::kAvx2:
            return BlendRowsAvx2(out, T, U, fy, w);
        // The blend needs no byte shuffle, so the SSSE3 level shares the SSE2 code.
        case ResizeLevel::kSsse3:
        case ResizeLevel::kSse2:
            return BlendRowsSse2(out, T, U, fy, w);
        case ResizeLevel::kNone:
            break;
    }
    return 0;
}
