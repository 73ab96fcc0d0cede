/*
 * Smooths a decoded picture into a separate output buffer. A call first turns the macroblocks'
 * quantisers and the strength level into a map of three limits per macroblock, then runs the
 * kernel over luma and chroma with that same map, and copies the columns right of the last full
 * group of eight. The procedural functions work on a caller's record; the class wraps such a
 * record and adds timing and a rule for chroma. The map is rebuilt by each filtering call that
 * passes the argument checks, so a new strength takes effect at the next one.
 */
#include "framework/codecs/video/filters/smoothing_filter.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/codecs/video/entry/pia_image.h"
#include "framework/runtime/qz_ticks.h"

namespace vistrel {

namespace {

using SmoothingTriple = std::array<uint8_t, 3>;

// Levels 5 to 7 give the same limits as 1 to 3, level 4 is the weakest that still filters, and
// level 0 gives zeros. Within a triple the limits never decrease, and the map's empty test relies
// on that. Level 1 with quantiser 26 gives 1, 3, 5.
constexpr SmoothingTriple smoothingTripleFor(int level, int qp)
{
    switch (level) {
    case 1:
    case 5:
        if (qp <= 20) return {0, 1, 1};
        if (qp <= 23) return {0, 1, 2};
        if (qp == 24) return {1, 2, 3};
        if (qp == 25) return {1, 2, 4};
        if (qp == 26) return {1, 3, 5};
        if (qp == 27) return {2, 4, 6};
        if (qp == 28) return {2, 5, 7};
        if (qp == 29) return {2, 6, 8};
        return {2, 6, 9};
    case 2:
    case 6:
        if (qp <= 23) return {0, 1, 1};
        if (qp == 24) return {1, 1, 2};
        if (qp == 25) return {1, 1, 3};
        if (qp == 26) return {1, 2, 3};
        if (qp == 27) return {1, 2, 4};
        if (qp == 28) return {1, 2, 5};
        if (qp == 29) return {2, 3, 5};
        return {2, 4, 6};
    case 3:
    case 7:
        if (qp <= 25) return {0, 1, 1};
        return {1, 1, 2};
    case 4:
        return {0, 1, 1};
    default:
        return {0, 0, 0};
    }
}

// Copies the columns from up to but not including to, at the same offset in both planes.
void smoothingCopyColumns(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t from,
                          uint32_t to, uint32_t rows)
{
    // Nothing is left to copy when the width is a multiple of 8. The test also keeps the unsigned
    // difference to - from from wrapping into a huge length.
    if (from >= to) {
        return;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(dst + size_t(r) * dstPitch + from, src + size_t(r) * srcPitch + from, to - from);
    }
}

// The 5-tap correction of c from its neighbours, limited to +-t.
inline int smoothingCorrect(int a, int b, int c, int d, int e, int t)
{
    // The weights 1, 2, -6, 2, 1 add up to zero, so a flat area stays as it is. With neighbours of
    // 100 and c = 108 the sum is -48 and v is -6; a limit of 2 then gives 106. The shift rounds
    // down, so a sum of -6 gives -1 but a sum of 6 gives 0.
    const int v = (a + e + 2 * (b + d) - 6 * c) >> 3;
    return std::clamp(c + std::clamp(v, -t, t), 0, 255);
}

// Eight corrections at once in 16-bit lanes: the sums stay within +-1530, and the arithmetic shift,
// the limit and the saturating pack give the scalar correction's results.
inline __m128i smoothingLoad8(const uint8_t* p)
{
    // Reads exactly eight bytes, with no alignment needed, and widens them with zeros to 16-bit
    // lanes.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i smoothingCorrect8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                 const uint8_t* e, const uint8_t* t)
{
    // Takes pointers to the five taps, so one function serves both passes: the vertical pass gives
    // five rows, the horizontal pass one row at five offsets.
    const __m128i center = smoothingLoad8(c);
    const __m128i limit = smoothingLoad8(t);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(smoothingLoad8(a), smoothingLoad8(e)),
                                      _mm_slli_epi16(_mm_add_epi16(smoothingLoad8(b), smoothingLoad8(d)), 1));
    const __m128i six = _mm_add_epi16(_mm_slli_epi16(center, 2), _mm_slli_epi16(center, 1));
    __m128i v = _mm_srai_epi16(_mm_sub_epi16(sum, six), 3);
    // The limits are bytes widened to 16 bits, so negating them cannot overflow and the signed min
    // and max order them correctly.
    v = _mm_min_epi16(_mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), limit)), limit);
    // The results are in the low eight bytes and the upper half is zero, so callers store just the
    // low 64 bits.
    return _mm_packus_epi16(_mm_add_epi16(center, v), _mm_setzero_si128());
}

// Both builds: the record's map and planes; the class adds the timing and the chroma pitch
// rule around it.
int smoothingFilterPlanes(SmoothingFilterRecord& record, const uint8_t* srcY, const uint8_t* srcV,
                          const uint8_t* srcU, uint32_t srcPitch, uint32_t srcChromaPitch, uint8_t* dstY,
                          uint8_t* dstV, uint8_t* dstU, uint32_t dstPitch, uint32_t dstChromaPitch, uint32_t width,
                          uint32_t height, bool copyChroma)
{
    // A width of 180 gives 176 filtered columns, and columns 176 to 179 are copied unfiltered.
    const uint32_t filteredWidth = width & ~7u;
    record.kernel(srcY, dstY, record.map, record.mapCols, srcPitch, dstPitch, filteredWidth, height, 16);
    smoothingCopyColumns(srcY, srcPitch, dstY, dstPitch, filteredWidth, width, height);
    const uint32_t chromaWidth = width / 2, chromaHeight = height / 2;
    // With copyChroma set the filtered width is 0, so the kernel is skipped and the copy below
    // takes the whole chroma plane.
    const uint32_t chromaFiltered = copyChroma ? 0 : chromaWidth & ~7u;
    const uint8_t* srcs[2] = {srcV, srcU};
    uint8_t* dsts[2] = {dstV, dstU};
    for (int plane = 0; plane < 2; ++plane) {
        if (chromaFiltered > 0) {
            // A block size of 8 makes an 8x8 chroma block look up the same map entry as the 16x16
            // luma block it belongs to.
            record.kernel(srcs[plane], dsts[plane], record.map, record.mapCols, srcChromaPitch, dstChromaPitch,
                          chromaFiltered, chromaHeight, 8);
        }
        smoothingCopyColumns(srcs[plane], srcChromaPitch, dsts[plane], dstChromaPitch, chromaFiltered, chromaWidth,
                             chromaHeight);
    }
    return PIA_OK;
}

// The minimum width of 16 leaves at least eight chroma columns, one full group for the kernel.
bool smoothingOutputFits(uint32_t width, uint32_t height, uint32_t yPitch, uint32_t uPitch, uint32_t vPitch)
{
    return width >= 16 && height >= 8 && yPitch >= width && uPitch >= width / 2 && vPitch >= width / 2;
}

}  // namespace

// The table has 8 levels and 32 quantisers; SmoothingFilter_SetUpStrengthMap caps both indices to
// that range before reading it.
const SmoothingStrengthLevels smoothingStrengthTable = [] {
    SmoothingStrengthLevels table{};
    for (int level = 0; level < 8; ++level) {
        for (int qp = 0; qp < 32; ++qp) {
            table[size_t(level)][size_t(qp)] = smoothingTripleFor(level, qp);
        }
    }
    return table;
}();

// The order is symmetric within the group: samples 0 and 7, next to the 8-sample block edges, take
// the largest limit t2; samples 2 and 5 take the smallest, t0; the others, including 3 and 4 at
// the middle edge, take t1.
const uint8_t smoothingPositionSelect[8] = {2, 1, 0, 1, 1, 0, 1, 2};

// Source and destination must not overlap: the vertical pass of a row reads up to two rows above
// it, which must still be unfiltered. The horizontal pass then works on the vertically corrected
// row.
void C_SmoothingFilter4x4(const uint8_t* src, uint8_t* dst, const uint8_t* map, uint32_t mapCols, uint32_t srcPitch,
                          uint32_t dstPitch, uint32_t width, uint32_t height, uint32_t mbSize)
{
    // The vertical pass of one row (with two repeated samples on each side) and the limits of
    // both passes along it, filled per macroblock.
    std::vector<uint8_t> vertical(width + 4);
    std::vector<uint8_t> verticalLimit(width), horizontalLimit(width);
    const int last = int(height) - 1;
    const uint32_t groups = width / 8 * 8;
    for (int i = 0; i < int(height); ++i) {
        const uint8_t* rows[5];
        for (int k = -2; k <= 2; ++k) {
            // Rows beyond the top or bottom are replaced by the nearest row in the plane; for row
            // 0, the two rows above are row 0 itself.
            rows[k + 2] = src + size_t(std::clamp(i + k, 0, last)) * srcPitch;
        }
        // Luma row 20 with a block size of 16 uses map row 1; chroma row 10 with a block size of 8
        // uses the same one.
        const uint8_t* mapRow = map + size_t(uint32_t(i) / mbSize) * mapCols * 3;
        const uint8_t rowSelect = smoothingPositionSelect[i % 8];
        for (uint32_t mb = 0; mb * mbSize < width; ++mb) {
            const uint8_t* triple = mapRow + mb * 3;
            // The last macroblock may be cut off by the plane's width, and the limit arrays are
            // just width entries long.
            const uint32_t end = std::min(width, (mb + 1) * mbSize);
            for (uint32_t x = mb * mbSize; x < end; ++x) {
                // The vertical limit depends on the row's place in its group and is constant
                // across a macroblock, while the horizontal limit changes with the column.
                verticalLimit[x] = triple[rowSelect];
                horizontalLimit[x] = triple[smoothingPositionSelect[x % 8]];
            }
        }
        // Starting two bytes into the buffer makes v[-2] and v[-1] valid, so the horizontal pass
        // needs no special case at the left edge.
        uint8_t* v = vertical.data() + 2;
        uint32_t x = 0;
        for (; x < groups; x += 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x),
                             smoothingCorrect8(rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x, rows[4] + x,
                                               verticalLimit.data() + x));
        }
        // Handles a remainder of fewer than eight samples. smoothingFilterPlanes passes multiples
        // of 8, for which this loop does not run.
        for (; x < width; ++x) {
            v[x] = uint8_t(smoothingCorrect(rows[0][x], rows[1][x], rows[2][x], rows[3][x], rows[4][x], verticalLimit[x]));
        }
        // The border samples repeat corrected values, so this must come after the vertical pass
        // and before the horizontal one. The last vector load of the horizontal pass reads up to
        // v[width + 1].
        v[-2] = v[-1] = v[0];
        v[width] = v[width + 1] = v[width - 1];
        uint8_t* out = dst + size_t(i) * dstPitch;
        x = 0;
        for (; x < groups; x += 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                             smoothingCorrect8(v + x - 2, v + x - 1, v + x, v + x + 1, v + x + 2,
                                               horizontalLimit.data() + x));
        }
        for (; x < width; ++x) {
            out[x] = uint8_t(smoothingCorrect(v[x - 2], v[x - 1], v[x], v[x + 1], v[x + 2], horizontalLimit[x]));
        }
    }
}

void OPT_C_SmoothingFilter4x4(const uint8_t* src, uint8_t* dst, const uint8_t* map, uint32_t mapCols,
                              uint32_t srcPitch, uint32_t dstPitch, uint32_t width, uint32_t height, uint32_t mbSize)
{
    C_SmoothingFilter4x4(src, dst, map, mapCols, srcPitch, dstPitch, width, height, mbSize);
}

// Overwrites the record without freeing a map it may hold, so a record that has been used must go
// through SmoothingFilter_Delete first. The strength returns to 1.
int SmoothingFilter_Init(SmoothingFilterRecord* record, uint32_t)
{
    *record = SmoothingFilterRecord{};
    record->kernel = OPT_C_SmoothingFilter4x4;
    return PIA_OK;
}

int SmoothingFilter_SetUpStrengthMap(SmoothingFilterRecord* record, uint32_t width, uint32_t filteredWidth,
                                     uint32_t height, const DecoderMBInfo* mbInfo)
{
    // The map covers the filtered width, while mbInfo is laid out for the full picture width. At
    // width 180 the map has 11 columns, but a row of mbInfo has 12 entries, so the two strides
    // must not be mixed.
    const uint32_t mapCols = (filteredWidth + 15) / 16, mapRows = (height + 15) / 16;
    const uint32_t pictureCols = (width + 15) / 16;
    const uint32_t length = mapCols * mapRows * 3;
    // The allocation only grows: a smaller picture reuses the block and its aligned pointer. The 8
    // spare bytes leave room for moving the start.
    if (!record->mapAllocation || record->allocationSize < length + 8) {
        delete[] record->mapAllocation;
        record->mapAllocation = new (std::nothrow) uint8_t[length + 8];
        if (!record->mapAllocation) {
            // The old block is already freed here, so the fields are cleared to match, and a later
            // call tries to allocate again.
            record->map = nullptr;
            record->mapLength = record->allocationSize = 0;
            return PIA_OUT_OF_MEMORY;
        }
        record->allocationSize = length + 8;
        const auto address = reinterpret_cast<uintptr_t>(record->mapAllocation);
        // Moves the map up to an 8-byte boundary: an address with remainder 5 advances by 3, one
        // with remainder 0 stays.
        record->map = record->mapAllocation + ((8 - address % 8) % 8);
    }
    record->mapLength = length;
    record->mapCols = mapCols;
    record->mapEmpty = 1;
    const uint32_t level = std::min<uint32_t>(record->strength, 7);
    for (uint32_t r = 0; r < mapRows; ++r) {
        for (uint32_t c = 0; c < mapCols; ++c) {
            const uint32_t qp = std::min<uint32_t>(mbInfo[r * pictureCols + c].qp, 31);
            uint8_t* entry = record->map + (r * mapCols + c) * 3;
            std::memcpy(entry, smoothingStrengthTable[level][qp].data(), 3);
            // The third limit is the largest of its triple, so if it is zero the others are too.
            // One nonzero entry is enough to make the filter run.
            if (entry[2] != 0) {
                record->mapEmpty = 0;
            }
        }
    }
    return PIA_OK;
}

int SmoothingFilter_FilterYUVFrame(SmoothingFilterRecord* record, const uint8_t* srcY, const uint8_t* srcV,
                                   const uint8_t* srcU, uint32_t srcPitch, uint32_t srcChromaPitch, uint8_t* dstY,
                                   uint8_t* dstV, uint8_t* dstU, uint32_t dstPitch, uint32_t dstChromaPitch,
                                   uint32_t width, uint32_t height, const DecoderMBInfo* mbInfo, uint32_t callCheck)
{
    if (srcY == dstY || srcV == dstV || srcU == dstU || width < 16 || height < 8) {
        return PIA_UNSUPPORTED_FORMAT;
    }
    // This entry point expects 100, whereas the class method expects 0. The check comes after the
    // size and in-place tests, so those decide the status when both fail.
    if (callCheck != 100) {
        return PIA_NOT_IMPLEMENTED;
    }
    const int status = SmoothingFilter_SetUpStrengthMap(record, width, width & ~7u, height, mbInfo);
    if (status != PIA_OK) {
        return status;
    }
    // Returns before anything is written to the destination, so on this status the caller has to
    // take the picture from the source.
    if (record->mapEmpty) {
        return PIA_NOTHING_TO_FILTER;
    }
    // Chroma is filtered here whatever its pitch; the pitch rule belongs to the class method.
    return smoothingFilterPlanes(*record, srcY, srcV, srcU, srcPitch, srcChromaPitch, dstY, dstV, dstU, dstPitch,
                                 dstChromaPitch, width, height, false);
}

int SmoothingFilter_CheckOutput(const SmoothingFilterRecord*, uint32_t fid, uint32_t width, uint32_t height,
                                uint32_t yPitch, uint32_t uPitch, uint32_t vPitch)
{
    return fid == 120 && smoothingOutputFits(width, height, yPitch, uPitch, vPitch) ? PIA_OK : PIA_UNSUPPORTED_FORMAT;
}

int SmoothingFilter_SetStrength(SmoothingFilterRecord* record, uint32_t level)
{
    // A rejected level leaves the earlier strength in place.
    if (level > 7) {
        return PIA_VALUE_OUT_OF_RANGE;
    }
    record->strength = level;
    return PIA_OK;
}

uint32_t SmoothingFilter_GetStrength(const SmoothingFilterRecord* record)
{
    return record->strength;
}

void SmoothingFilter_SetTW8(SmoothingFilterRecord* record, uint32_t flag)
{
    record->tw8 = flag;
}

double SmoothingFilter_GetTiming(const SmoothingFilterRecord*)
{
    return 0;
}

void SmoothingFilter_Delete(SmoothingFilterRecord* record)
{
    delete[] record->mapAllocation;
    // Clearing the pointers makes a second call harmless and lets the next map setup allocate
    // afresh. The kernel and strength are kept.
    record->mapAllocation = record->map = nullptr;
    record->mapLength = record->allocationSize = 0;
    record->mapEmpty = 1;
}

SmoothingFilter::SmoothingFilter(uint32_t implementationId)
{
    SmoothingFilter_Init(&m_record, implementationId);
    m_record.kernel = C_SmoothingFilter4x4;
    // The ring starts full of 4.0, so GetTiming returns 4 before the first call. After one call of
    // 20 ms it returns (15 * 4 + 20) / 16 = 5.
    std::fill(std::begin(m_timing), std::end(m_timing), 4.0);
}

SmoothingFilter::~SmoothingFilter()
{
    SmoothingFilter_Delete(&m_record);
}

// The argument has no effect: the kernel is the same one the constructor sets.
void SmoothingFilter::SetMMX(uint32_t)
{
    m_record.kernel = C_SmoothingFilter4x4;
    m_record.layout = 0;
}

int SmoothingFilter::SetStrength(uint32_t level)
{
    return SmoothingFilter_SetStrength(&m_record, level);
}

int SmoothingFilter::CheckOutput(uint32_t fid, uint32_t width, uint32_t height, uint32_t yPitch, uint32_t uPitch,
                                 uint32_t vPitch) const
{
    // The class accepts two planar format ids, where the procedural check accepts 120; the size
    // and pitch tests are shared.
    const bool planar = fid == kFidYUV420 || fid == kFidYUV420Same;
    return planar && smoothingOutputFits(width, height, yPitch, uPitch, vPitch) ? PIA_OK : PIA_UNSUPPORTED_FORMAT;
}

int SmoothingFilter::SetUpStrengthMap(uint32_t width, uint32_t filteredWidth, uint32_t height,
                                      const DecoderMBInfo* mbInfo)
{
    return SmoothingFilter_SetUpStrengthMap(&m_record, width, filteredWidth, height, mbInfo);
}

int SmoothingFilter::FilterYUVFrame(const uint8_t* srcY, const uint8_t* srcV, const uint8_t* srcU, uint32_t srcPitch,
                                    uint32_t srcChromaPitch, uint8_t* dstY, uint8_t* dstV, uint8_t* dstU,
                                    uint32_t dstPitch, uint32_t dstChromaPitch, uint32_t width, uint32_t height,
                                    const DecoderMBInfo* mbInfo, uint32_t callCheck)
{
    if (srcY == dstY || srcV == dstV || srcU == dstU || width < 16 || height < 8) {
        return PIA_UNSUPPORTED_FORMAT;
    }
    const uint32_t start = GetTickCount();
    if (callCheck != 0) {
        return PIA_NOT_IMPLEMENTED;
    }
    int status = SetUpStrengthMap(width, width & ~7u, height, mbInfo);
    if (status != PIA_OK) {
        return status;
    }
    if (m_record.mapEmpty) {
        status = PIA_NOTHING_TO_FILTER;
    } else {
        // Chroma is copied unfiltered when the destination's chroma pitch is not a multiple of 4:
        // a pitch of 90 copies, 88 filters.
        smoothingFilterPlanes(m_record, srcY, srcV, srcU, srcPitch, srcChromaPitch, dstY, dstV, dstU, dstPitch,
                              dstChromaPitch, width, height, dstChromaPitch % 4 != 0);
    }
    // Calls that return early with an error never get here, so they leave the ring alone. A call
    // that found nothing to filter is still counted, with its short duration.
    m_timing[m_timingIndex] = double(GetTickCount() - start);
    m_timingIndex = (m_timingIndex + 1) % 16;
    return status;
}

double SmoothingFilter::GetTiming() const
{
    double sum = 0;
    for (double t : m_timing) {
        sum += t;
    }
    // The factor is 1/16, the size of the ring, whose entries are all valid from construction on.
    return sum * 0.0625;
}

}  // namespace vistrel
