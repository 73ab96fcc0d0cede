/*
 * Turns coded-block bits and quantisers into byte maps, then runs an edge filter whose strengths
 * come from those maps. SetUpStrengthMap lays six maps out in one reusable allocation, fills those
 * of the requested planes and records in lumaEmpty and chromaEmpty whether a nonzero strength was
 * written. FilterYUVFrame calls it first and filters a plane only when its flag allows, so old
 * bytes in a reused allocation are not applied to a plane that was not filled. The map writer and
 * the kernel repeat the same band, edge and pitch arithmetic and must change together.
 */
#include "framework/codecs/video/filters/deblocking_filter_tw8.h"

#include <cstring>

#include "framework/codecs/video/entry/pia_image.h"

namespace vistrel {

// Indexed by the quantiser's low five bits. Entries 0 to 10 are 0, so blocks with those quantisers
// leave their edges unfiltered even when coded.
const uint8_t tw8StrengthTable[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                      2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5};

int32_t clipd1(int32_t x, int32_t c) { return x < -c ? -c : (x > c ? c : x); }

// Bands are rounded up and edges counted strictly inside the width: 16x16 gives 2 bands * 3 edges
// * 8 = 48 bytes. The width test also keeps width - 1 from wrapping at 0.
uint32_t tw8VerticalMapSize(uint32_t width, uint32_t height)
{
    return width < 5 ? 0 : ((height + 7) / 8) * ((width - 1) / 4) * 8;
}

// Rounding to 8 lets the kernel read whole groups of 8 columns, and the writer store whole groups
// of 4, without running into the next edge's row.
uint32_t tw8HorizontalMapPitch(uint32_t width) { return (width + 7) & ~7u; }

uint32_t tw8HorizontalMapSize(uint32_t width, uint32_t height)
{
    return height < 5 ? 0 : ((height - 1) / 4) * tw8HorizontalMapPitch(width);
}

// Without a hook the memory comes from PIA_Allocate. The result may be null, and callers have to
// test it.
void* deblockingMapAllocate(void* (*hook)(size_t), size_t size)
{
    return hook ? hook(size) : PIA_Allocate(size, 1);
}

namespace {

uint8_t filterTW8Sample(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One line across an edge: a, b before it (a farther), c, d after it.
void filterTW8Line(uint8_t* b, ptrdiff_t across, int32_t strength)
{
    // All four samples are read before either is written. Edges lie 4 apart and each touches only
    // two samples on either side, so parallel edges do not influence one another.
    const int32_t A = b[-across], B = b[0], C = b[across], D = b[2 * across];
    const int32_t d = clipd1((A - D + 4 * (C - B)) >> 3, strength);
    b[0] = filterTW8Sample(B + d);
    b[across] = filterTW8Sample(C - d);
}

// Which 4x4 blocks of a plane are coded: blocksPerMb 4 (luma) or 2 (chroma), cbp bits from base.
struct TW8PlaneBlocks {
    const DeblockingMbArrays& mbs;
    const uint8_t* strengths;
    uint32_t mbCols;
    uint32_t blocksPerMb;
    uint32_t base;

    uint32_t mbOf(uint32_t bx, uint32_t by) const { return (by / blocksPerMb) * mbCols + bx / blocksPerMb; }
    bool coded(uint32_t bx, uint32_t by) const
    {
        // Bits run row by row inside a macroblock. Luma block (5, 2) lies in macroblock column 1,
        // row 0, and uses bit 4 * 2 + 1 = 9.
        const uint32_t n = base + blocksPerMb * (by % blocksPerMb) + bx % blocksPerMb;
        return (mbs.cbp[mbOf(bx, by) * mbs.cbpStride] >> n) & 1;
    }
    // The mask keeps the index inside the 32-entry table.
    uint8_t strengthOf(uint32_t bx, uint32_t by) const { return strengths[mbs.qp[mbOf(bx, by) * mbs.qpStride] & 31]; }
    // Block r right of or below the edge, block l left of or above it.
    uint8_t segment(uint32_t rx, uint32_t ry, uint32_t lx, uint32_t ly) const
    {
        if (coded(rx, ry)) {
            return strengthOf(rx, ry);
        }
        return coded(lx, ly) ? strengthOf(lx, ly) : 0;
    }
};

// Fills a plane's two maps; answers whether any byte is nonzero.
bool fillTW8PlaneMaps(const TW8PlaneBlocks& blocks, uint32_t width, uint32_t height, uint8_t* vertical,
                      uint8_t* horizontal, bool withHorizontal)
{
    bool any = false;
    const uint32_t blockRows = height / 4;
    if (vertical && width >= 5) {
        const uint32_t edges = (width - 1) / 4;
        for (uint32_t band = 0; band * 8 < height; ++band) {
            for (uint32_t e = 0; e < edges; ++e) {
                const uint32_t rx = e + 1;
                uint8_t* out = vertical + (band * edges + e) * 8;
                for (uint32_t half = 0; half < 2; ++half) {
                    const uint32_t by = 2 * band + half;
                    // A band may reach below the last full block row, where there is no block to
                    // look up. At height 20 the third band covers block rows 4 and 5, and row 5
                    // gets 0.
                    const uint8_t s = by < blockRows ? blocks.segment(rx, by, rx - 1, by) : 0;
                    std::memset(out + 4 * half, s, 4);
                    any = any || s;
                }
            }
        }
    }
    if (horizontal && withHorizontal && height >= 5) {
        const uint32_t pitch = tw8HorizontalMapPitch(width);
        for (uint32_t e = 0; (e + 1) * 4 < height; ++e) {
            uint8_t* row = horizontal + e * pitch;
            // Clears the padding columns between width and pitch, which the groups below do not
            // reach.
            std::memset(row, 0, pitch);
            for (uint32_t g = 0; 4 * g < width; ++g) {
                const uint8_t s = blocks.segment(g, e + 1, g, e);
                std::memset(row + 4 * g, s, 4);
                any = any || s;
            }
        }
    }
    return any;
}

// A null map skips its direction. Vertical edges must be finished first, because the horizontal
// pass reads and corrects samples that the vertical pass may have changed.
void edgeFilterTW8Plane(uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height, const uint8_t* verticalMap,
                        const uint8_t* horizontalMap)
{
    if (height == 0) {
        return;
    }
    if (width >= 5 && verticalMap) {
        const uint32_t edges = (width - 1) / 4;
        for (uint32_t band = 0; band * 8 < height; ++band) {
            for (uint32_t e = 0; e < edges; ++e) {
                const uint8_t* bytes = verticalMap + (band * edges + e) * 8;
                for (uint32_t half = 0; half < 2; ++half) {
                    // Only the first byte of four is tested, so a map has to give all four samples
                    // of a segment the same strength, or at least never start a nonzero segment
                    // with 0.
                    if (!bytes[4 * half]) {
                        continue;
                    }
                    for (uint32_t i = 0; i < 4; ++i) {
                        const uint32_t y = 8 * band + 4 * half + i;
                        // Drops the rows of the last band that lie below the plane when height is
                        // not a multiple of 8.
                        if (y < height) {
                            // Points at the sample just left of the edge, as filterTW8Line
                            // expects; the horizontal pass passes row y - 1 and steps by pitch
                            // instead.
                            filterTW8Line(plane + size_t(y) * pitch + 4 * (e + 1) - 1, 1, bytes[4 * half + i]);
                        }
                    }
                }
            }
        }
    }
    if (height >= 5 && horizontalMap) {
        const uint32_t mapPitch = tw8HorizontalMapPitch(width);
        for (uint32_t e = 0; (e + 1) * 4 < height; ++e) {
            const uint32_t y = 4 * (e + 1);
            for (uint32_t group = 0; 8 * group < width; ++group) {
                const uint8_t* bytes = horizontalMap + e * mapPitch + 8 * group;
                for (uint32_t half = 0; half < 2; ++half) {
                    if (!bytes[4 * half]) {
                        continue;
                    }
                    for (uint32_t i = 0; i < 4; ++i) {
                        const uint32_t x = 8 * group + 4 * half + i;
                        if (x < width) {
                            filterTW8Line(plane + size_t(y - 1) * pitch + x, ptrdiff_t(pitch), bytes[4 * half + i]);
                        }
                    }
                }
            }
        }
    }
}

uint32_t roundUp8(uint32_t v) { return (v + 7) & ~7u; }

}  // namespace

void C_EdgeFilter4x4_TW8(uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height, const uint8_t* verticalMap,
                         const uint8_t* horizontalMap)
{
    edgeFilterTW8Plane(plane, pitch, width, height, verticalMap, horizontalMap);
}

// Runs the same loop as C_EdgeFilter4x4_TW8, so both give identical samples for identical maps.
void OPT_C_EdgeFilter4x4_TW8(uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height,
                             const uint8_t* verticalMap, const uint8_t* horizontalMap)
{
    edgeFilterTW8Plane(plane, pitch, width, height, verticalMap, horizontalMap);
}

DeblockingFilter_TW8::DeblockingFilter_TW8() = default;

DeblockingFilter_TW8::~DeblockingFilter_TW8() { release(); }

// The maps point into the allocation, so they are cleared with it, and a size of 0 forces the next
// setup to allocate again.
void DeblockingFilter_TW8::release()
{
    PIA_Free(allocation);
    allocation = nullptr;
    std::memset(maps, 0, sizeof(maps));
    allocatedSize = 0;
}

int DeblockingFilter_TW8::SetUpStrengthMap(uint32_t width, uint32_t height, const DeblockingMbArrays& mbs,
                                           uint32_t skipLuma, uint32_t chromaFlag)
{
    // Each size is rounded to 8 so that every map starts at a multiple of 8 from the allocation's
    // start. For 16x16 the sizes are 48, 48, 8, 8, 8, 8, and with the 8 spare bytes the total is
    // 136.
    const uint32_t sizes[6] = {roundUp8(tw8VerticalMapSize(width, height)),
                               roundUp8(tw8HorizontalMapSize(width, height)),
                               roundUp8(tw8VerticalMapSize(width / 2, height / 2)),
                               roundUp8(tw8HorizontalMapSize(width / 2, height / 2)),
                               roundUp8(tw8VerticalMapSize(width / 2, height / 2)),
                               roundUp8(tw8HorizontalMapSize(width / 2, height / 2))};
    uint32_t total = 8;
    for (uint32_t s : sizes) {
        total += s;
    }
    // The allocation only grows; a smaller picture reuses the larger block and just places its
    // maps anew.
    if (!allocation || allocatedSize < total) {
        release();
        allocation = static_cast<uint8_t*>(deblockingMapAllocate(allocate, total));
        if (!allocation) {
            lumaEmpty = chromaEmpty = 1;
            return PIA_OUT_OF_MEMORY;
        }
        allocatedSize = total;
    }
    uint8_t* p = allocation;
    for (int i = 0; i < 6; ++i) {
        // A plane too small for an edge gets a null map, which the fill and the kernel both take
        // as nothing to do.
        maps[i] = sizes[i] ? p : nullptr;
        p += sizes[i];
    }
    lumaEmpty = chromaEmpty = 1;
    const uint32_t mbCols = width / 16;
    if (!skipLuma && height != 0) {
        const TW8PlaneBlocks luma{mbs, strengthTable, mbCols, 4, 0};
        lumaEmpty = fillTW8PlaneMaps(luma, width, height, maps[0], maps[1], height > 4) ? 0 : 1;
    }
    // Chroma is handled when exactly one argument is nonzero: chromaFlag alone gives luma and
    // chroma, skipLuma alone gives chroma only, neither gives luma only, and both give nothing.
    // FilterYUVFrame repeats this test and must stay in step.
    if ((skipLuma != 0) != (chromaFlag != 0)) {
        bool any = false;
        for (uint32_t plane = 0; plane < 2; ++plane) {
            const TW8PlaneBlocks chroma{mbs, strengthTable, mbCols, 2, 16 + 4 * plane};
            // The fill stands left of the || so that the second plane's maps are written even when
            // the first already had a strength.
            any = fillTW8PlaneMaps(chroma, width / 2, height / 2, maps[2 + 2 * plane], maps[3 + 2 * plane],
                                   height > 8) ||
                  any;
        }
        chromaEmpty = any ? 0 : 1;
    }
    return PIA_OK;
}

int DeblockingFilter_TW8::FilterYUVFrame(uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane, uint32_t width,
                                         uint32_t height, uint32_t pitch, uint32_t, const DeblockingMbArrays& mbs,
                                         uint32_t skipLuma, uint32_t chromaFlag)
{
    const int status = SetUpStrengthMap(width, height, mbs, skipLuma, chromaFlag);
    if (status != PIA_OK) {
        return status;
    }
    if (!skipLuma && !lumaEmpty) {
        C_EdgeFilter4x4_TW8(yPlane, pitch, width, height, maps[0], maps[1]);
    }
    if ((skipLuma != 0) != (chromaFlag != 0) && !chromaEmpty) {
        // U takes maps 2 and 3, built from cbp bits 16 to 19, and V takes maps 4 and 5, from bits
        // 20 to 23. The parameters list V before U. Both chroma planes use the luma pitch.
        C_EdgeFilter4x4_TW8(uPlane, pitch, width / 2, height / 2, maps[2], maps[3]);
        C_EdgeFilter4x4_TW8(vPlane, pitch, width / 2, height / 2, maps[4], maps[5]);
    }
    return PIA_OK;
}

int DeblockingFilterTW8_SetUpStrengthMap(DeblockingFilterTW8Record& record, uint32_t width, uint32_t height,
                                         const DeblockingMbArrays& mbs, uint32_t skipLuma, uint32_t chromaFlag)
{
    return record.SetUpStrengthMap(width, height, mbs, skipLuma, chromaFlag);
}

int DeblockingFilterTW8_FilterYUVFrame(DeblockingFilterTW8Record& record, uint8_t* yPlane, uint8_t* vPlane,
                                       uint8_t* uPlane, uint32_t width, uint32_t height, uint32_t pitch,
                                       uint32_t implementationId, const DeblockingMbArrays& mbs, uint32_t skipLuma,
                                       uint32_t chromaFlag)
{
    return record.FilterYUVFrame(yPlane, vPlane, uPlane, width, height, pitch, implementationId, mbs, skipLuma,
                                 chromaFlag);
}

}  // namespace vistrel
