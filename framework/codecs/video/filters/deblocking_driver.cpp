// The per-macroblock rules of the TW9/10 deblocking filter (masks, clips, forced B edges and the
// order of the edge calls) and the drivers of both builds over them.
#include <cstddef>

#include "framework/codecs/video/entry/pia_image.h"
#include "framework/codecs/video/filters/deblocking_filter.h"

namespace vistrel {

namespace {

// The class build's luma beta2 is 4 x beta up to this many samples (176 x 144).
constexpr uint32_t kSmallPictureSamples = 25344;

// The kernels of a driver by direction, mode and plane.
struct DeblockKernelChoice {
    // Both indexes are bools used as 0 or 1; [1][0] is the edge-mode luma kernel.
    DeblockEdgeKernel horizontal[2][2];  // [edgeMode][chroma]
    DeblockEdgeKernel vertical[2][2];
};

// What the filter needs to know of one macroblock, the current one included. A default object
// means that there is no such macroblock. The filter reads qp only from the current one.
struct DeblockNeighbour {
    bool present = false;
    uint8_t qp = 0;
    uint8_t type = 0;
    uint32_t cbp = 0;
    uint32_t bits = 0;
};

struct DeblockMacroblock {
    DeblockNeighbour cur, left, top, bottom;
};

bool isStrongType(uint8_t type) { return type == MB_INTRA || type == MB_INTRA16x16 || type == MB_P16x16_DC; }

// Tells whether the prediction types of the current macroblock t and its neighbour u differ in a
// way that forces the edge between them. The test is not symmetric: a forward t beside an intra u
// forces it, while an intra t beside a forward u does not.
bool forcesEdge(uint8_t t, uint8_t u)
{
    if (t == MB_B_FORWARD) {
        return u != MB_B_FORWARD;
    }
    if (t == MB_B_BACKWARD) {
        return u != MB_B_BACKWARD;
    }
    if (t == MB_SKIP || t == MB_B_DIRECT || t == MB_B_BIDIR) {
        return u == MB_B_FORWARD || u == MB_B_BACKWARD;
    }
    return false;
}

bool bit(uint32_t word, uint32_t n) { return (word >> n) & 1; }

struct MacroblockFilter {
    // Held by reference, so the kernel choice must outlive this object.
    const DeblockKernelChoice& kernels;
    uint32_t pitch;
    uint32_t picType;
    uint32_t bQp;
    uint32_t lumaBeta2Factor;

    void call(bool horizontal, uint8_t* pix, uint32_t dither, int32_t clipQ, int32_t clipP, int32_t alpha,
              int32_t beta, int32_t beta2, bool chroma, bool edgeMode) const
    {
        const DeblockEdgeKernel kernel =
            horizontal ? kernels.horizontal[edgeMode][chroma] : kernels.vertical[edgeMode][chroma];
        kernel(pix, pitch, dither, clipQ, clipP, alpha, beta, beta2, chroma, edgeMode);
    }

    void filter(uint8_t* yMb, uint8_t* vMb, uint8_t* uMb, DeblockMacroblock mb) const;
};

// Builds one bit mask per edge direction and plane, then walks the blocks and calls a kernel for
// each set bit. The macroblock is taken by value because the function edits its copy. The samples
// are filtered in place, so the order of the calls is part of the result.
void MacroblockFilter::filter(uint8_t* yMb, uint8_t* vMb, uint8_t* uMb, DeblockMacroblock mb) const
{
    DeblockNeighbour* neighbours[3] = {&mb.left, &mb.top, &mb.bottom};
    for (DeblockNeighbour* n : neighbours) {
        if (!n->present) {
            n->cbp = n->bits = 0;
            // A missing neighbour takes the current type. It then adds no strength of its own, and
            // forcesEdge gives false for two equal types, so the picture border is never forced.
            n->type = mb.cur.type;
        }
    }
    if (picType == PIC_I) {
        mb.cur.bits = mb.left.bits = mb.top.bits = mb.bottom.bits = 0;
    }
    // Masking with 31 keeps both table indexes in 0 to 31.
    const uint32_t qp = mb.cur.qp & 31, bq = bQp & 31;
    const int32_t alpha = alpha_tab[qp], beta = beta_tab[qp], betaB = beta_tab[bq];
    const int32_t beta2Luma = int32_t(lumaBeta2Factor) * beta, beta2Chroma = 3 * beta;
    const bool strongCur = isStrongType(mb.cur.type);
    const bool strongLeft = isStrongType(mb.left.type), strongTop = isStrongType(mb.top.type),
               strongBottom = isStrongType(mb.bottom.type);
    // Row 2 of the clip table serves strong types and row 1 the others. The neighbours' clips also
    // use the current macroblock's qp, not their own.
    auto clipOf = [qp](bool strong) { return int32_t(deblockClipTable[strong ? 2 : 1][qp]); };
    const int32_t clipCur = clipOf(strongCur), clipLeft = clipOf(strongLeft), clipTop = clipOf(strongTop),
                  clipBottom = clipOf(strongBottom);
    const int32_t clipStrongQp = deblockClipTable[2][qp], clipStrongB = deblockClipTable[2][bq];

    // Luma masks.
    const uint32_t cbpCur = mb.cur.cbp, cbpLeft = mb.left.cbp, cbpTop = mb.top.cbp, cbpBottom = mb.bottom.cbp;
    // Bit n stands for luma block n in raster order, so blocks 0 to 3 are the top row. Bits 16 to
    // 19 are the top row of the macroblock below.
    const uint32_t yTo = (cbpCur & 0xFFFF) | mb.cur.bits | (((cbpBottom | mb.bottom.bits) & 0xF) << 16);
    // In yV bit n is the left edge of block n, in yH its top edge. An edge is marked if the block
    // on either side is: with only block 0 coded, cbpCur = 1 gives yV = 0x3 and yH = 0x11. The
    // left macroblock's column 3 (bits 3, 7, 11, 15) moves down by 3 onto column 0, and the upper
    // one's row 3 moves down by 12 onto row 0.
    uint32_t yV = yTo | (((cbpCur & 0xFFFF) << 1) & ~0x1111u) | ((cbpLeft & 0x8888) >> 3);
    uint32_t yH = yTo | (((cbpCur & 0xFFFF) << 4) & 0xFFFF0) | ((cbpTop & 0xF000) >> 12);
    if (!mb.left.present) {
        yV &= ~0x1111u;
    }
    if (!mb.top.present) {
        yH &= ~0xFu;
    }
    // A bottom edge with a strong type on either side is left out here. When the macroblock below
    // is filtered, the same pair of types sets its topStrong, and the edge is filtered there in
    // edge mode.
    if (!mb.bottom.present || strongCur || strongBottom) {
        yH &= ~0xF0000u;
    }
    // These hold the P side of the outer edges: the bottom row of the macroblock above and the
    // right column of the one to the left, left at their own bit positions.
    const uint32_t topRowP = (cbpTop | mb.top.bits) & 0xF000;
    const uint32_t leftColP = (cbpLeft | mb.left.bits) & 0x8888;
    uint32_t topStrong = (strongCur || strongTop) ? 0xF : 0;
    uint32_t leftStrong = (strongCur || strongLeft) ? 0x1111 : 0;

    // Chroma masks, U (shift 16) and V (shift 20).
    struct ChromaMasks {
        uint32_t cur, left, top, cTo, cV, cH, topStrong, leftStrong;
    } chroma[2];
    // Chroma has four blocks, 0 and 1 above 2 and 3, with bits 4 and 5 for the top row of the
    // macroblock below. If only block 0 is coded, cur = 1 gives cV = 3 and cH = 5. Unlike luma,
    // these masks take nothing from the deblock bits.
    for (int p = 0; p < 2; ++p) {
        const uint32_t s = p == 0 ? 16 : 20;
        ChromaMasks& c = chroma[p];
        c.cur = (cbpCur >> s) & 0xF;
        c.left = (cbpLeft >> s) & 0xF;
        c.top = (cbpTop >> s) & 0xF;
        const uint32_t bottom = (cbpBottom >> s) & 0xF;
        c.cTo = c.cur | ((bottom & 3) << 4);
        c.cV = c.cTo | ((c.cur << 1) & 0xA) | ((c.left & 0xA) >> 1);
        c.cH = c.cTo | ((c.cTo << 2) & ~3u) | ((c.top & 0xC) >> 2);
        if (!mb.left.present) {
            c.cV &= ~5u;
        }
        if (!mb.top.present) {
            c.cH &= ~3u;
        }
        if (!mb.bottom.present || strongCur || strongBottom) {
            c.cH &= ~0x30u;
        }
        c.topStrong = (strongCur || strongTop) ? 3 : 0;
        c.leftStrong = (strongCur || strongLeft) ? 5 : 0;
    }

    bool leftForced = false, topForced = false, bottomForced = false;
    if (picType == PIC_B) {
        const uint8_t t = mb.cur.type;
        leftForced = forcesEdge(t, mb.left.type);
        topForced = forcesEdge(t, mb.top.type);
        bottomForced = forcesEdge(t, mb.bottom.type);
        if (leftForced) {
            // The strong mask has to be taken before yV is filled, since it should hold only edges
            // already marked. If column 0 of yV is 0x0011, blocks 0 and 4 go to edge mode, while
            // blocks 8 and 12, marked only by the next line, take the plain forced call. In the
            // other order all four would be strong.
            leftStrong |= yV & 0x1111;
            yV |= 0x1111;
            for (ChromaMasks& c : chroma) {
                c.leftStrong |= c.cV & 5;
                c.cV |= 5;
            }
        }
        if (topForced) {
            // As on the left, strength comes from the edges marked so far. Top edges added by the
            // next line stay out of topStrong, and the top call below needs both bits, so they are
            // not filtered from this side.
            topStrong |= yH & 0xF;
            yH |= 0xF;
            for (ChromaMasks& c : chroma) {
                c.topStrong |= c.cH & 3;
                c.cH |= 3;
            }
        }
        if (bottomForced) {
            // Forcing marks all four luma bottom edges again, even if a strong type removed them
            // above, while the chroma bottom edges are taken out.
            yH |= 0xF0000;
            for (ChromaMasks& c : chroma) {
                c.cH &= ~0x30u;
            }
        }
    }

    // Luma edge calls.
    auto c = [&](uint32_t n) { return bit(yTo, n) ? clipCur : 0; };
    // Each block runs in a fixed order: the edge below it, its left edge if plain, its top edge if
    // strong, and last its left edge if strong. Plain top edges of row 0 are not called here; they
    // belong to the bottom edges of the macroblock above.
    for (uint32_t n = 0; n < 16; ++n) {
        const uint32_t j = n / 4, i = n % 4;
        uint8_t* block = yMb + 4 * j * pitch + 4 * i;
        // In row 0 the dither index is 0, 4, 8, 12; in the other rows it equals n, so block 6 uses
        // 6.
        const uint32_t dither = j == 0 ? 4 * i : 4 * j + i;
        // Bit n + 4 is the top edge of the block one row down. For n from 12 to 15 that is the
        // macroblock's bottom edge, and the call is given the samples at 16 rows down, in the
        // macroblock below.
        if (bit(yH, n + 4)) {
            int32_t clipQ, betaUsed = beta;
            if (n <= 11) {
                clipQ = c(n + 4);
            } else if (n == 12) {
                clipQ = bit(yTo, 16) ? clipCur : 0;
            } else if (bottomForced) {
                clipQ = clipStrongB;
                betaUsed = betaB;
            } else {
                clipQ = bit(yTo, n + 4) ? clipBottom : 0;
            }
            call(true, block + 4 * pitch, dither, clipQ, c(n), alpha, betaUsed, beta2Luma, false, false);
        }
        bool leftEdgeModeCall = false;
        int32_t leftClipP = 0;
        if (bit(yV, n)) {
            if (i > 0) {
                call(false, block, dither, c(n), c(n - 1), alpha, beta, beta2Luma, false, false);
            } else {
                leftClipP = bit(leftColP, n + 3) ? clipLeft : 0;
                if (bit(leftStrong, n)) {
                    // An edge-mode left call is only noted here, because the top edge of the same
                    // block has to be filtered first.
                    leftEdgeModeCall = true;
                } else if (leftForced) {
                    call(false, block, dither, clipStrongB, leftClipP, alpha, betaB, beta2Luma, false, false);
                } else {
                    call(false, block, dither, c(n), leftClipP, alpha, beta, beta2Luma, false, false);
                }
            }
        }
        if (j == 0 && bit(yH, n) && bit(topStrong, n)) {
            // Block n of row 0 lies under block n + 12 of the macroblock above.
            const int32_t clipP = bit(topRowP, n + 12) ? clipTop : 0;
            call(true, block, dither, topForced ? clipStrongQp : c(n), clipP, alpha, beta, beta2Luma, false, true);
        }
        if (leftEdgeModeCall) {
            call(false, block, dither, leftForced ? clipStrongQp : c(n), leftClipP, alpha, beta, beta2Luma, false,
                 true);
        }
    }

    // Chroma edge calls, each plane on its own.
    uint8_t* planes[2] = {uMb, vMb};
    for (int p = 0; p < 2; ++p) {
        const ChromaMasks& m = chroma[p];
        uint8_t* base = planes[p];
        // In both planes horizontal-edge calls take dither 0 for the left column and 8 for the
        // right, and vertical-edge calls 0 for the upper row and 8 for the lower.
        auto cc = [&](uint32_t k) { return bit(m.cTo, k) ? clipCur : 0; };
        // The left macroblock touches this one with its blocks 1 and 3.
        const int32_t leftTop = bit(m.left, 1) ? clipLeft : 0, leftBottom = bit(m.left, 3) ? clipLeft : 0;
        // Block 0.
        if (bit(m.cH, 2)) {
            call(true, base + 4 * pitch, 0, cc(2), cc(0), alpha, beta, beta2Chroma, true, false);
        }
        if (bit(m.cV, 0) && !bit(m.leftStrong, 0)) {
            call(false, base, 0, leftForced ? clipStrongB : cc(0), leftTop, alpha, betaB, beta2Chroma, true, false);
        }
        if (bit(m.cH, 0) && bit(m.topStrong, 0)) {
            call(true, base, 0, topForced ? clipStrongQp : cc(0), bit(m.top, 2) ? clipTop : 0, alpha, beta,
                 beta2Chroma, true, true);
        }
        if (bit(m.cV, 0) && bit(m.leftStrong, 0)) {
            call(false, base, 0, leftForced ? clipStrongQp : cc(0), leftTop, alpha, beta, beta2Chroma, true, true);
        }
        // Block 1.
        if (bit(m.cH, 3)) {
            // Block 1 has no outer left edge, so its left edge is an inner one and is never called
            // in edge mode.
            call(true, base + 4 * pitch + 4, 8, cc(3), cc(1), alpha, beta, beta2Chroma, true, false);
        }
        if (bit(m.cV, 1)) {
            call(false, base + 4, 0, cc(1), cc(0), alpha, beta, beta2Chroma, true, false);
        }
        if (bit(m.cH, 1) && bit(m.topStrong, 1)) {
            call(true, base + 4, 8, topForced ? clipStrongQp : cc(1), bit(m.top, 3) ? clipTop : 0, alpha, beta,
                 beta2Chroma, true, true);
        }
        // Block 2.
        if (bit(m.cH, 4)) {
            call(true, base + 8 * pitch, 0, bit(m.cTo, 4) ? clipCur : 0, cc(2), alpha, beta, beta2Chroma, true, false);
        }
        if (bit(m.cV, 2)) {
            // Block 2 takes one of three left calls: edge mode if strong, the bQp clip and beta if
            // only forced, and the ordinary values otherwise.
            if (bit(m.leftStrong, 2)) {
                call(false, base + 4 * pitch, 8, leftForced ? clipStrongQp : cc(2), leftBottom, alpha, beta,
                     beta2Chroma, true, true);
            } else if (leftForced) {
                call(false, base + 4 * pitch, 8, clipStrongB, leftBottom, alpha, betaB, beta2Chroma, true, false);
            } else {
                call(false, base + 4 * pitch, 8, cc(2), leftBottom, alpha, beta, beta2Chroma, true, false);
            }
        }
        // Block 3.
        if (bit(m.cH, 5)) {
            call(true, base + 8 * pitch + 4, 8, bit(m.cTo, 5) ? clipBottom : 0, cc(3), alpha, beta, beta2Chroma, true,
                 false);
        }
        if (bit(m.cV, 3)) {
            call(false, base + 4 * pitch + 4, 8, cc(3), cc(2), alpha, beta, beta2Chroma, true, false);
        }
    }
}

// Reads macroblock k through four separate strides, so the values may lie in plain arrays or
// inside records. The result is marked present, so k must be a real macroblock.
DeblockNeighbour neighbourAt(const DeblockingMbArrays& mbs, uint32_t k)
{
    DeblockNeighbour n;
    n.present = true;
    n.qp = mbs.qp[k * mbs.qpStride];
    n.type = mbs.type[k * mbs.typeStride];
    n.cbp = mbs.cbp[k * mbs.cbpStride];
    n.bits = mbs.deblockBits[k * mbs.deblockBitsStride];
    return n;
}

void filterWholePicture(const DeblockKernelChoice& kernels, uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane,
                        uint32_t width, uint32_t height, uint32_t pitch, const DeblockingMbArrays& mbs,
                        uint32_t picType, uint32_t bQp, uint32_t beta2Factor)
{
    // Only whole macroblocks are filtered: a width of 180 gives 11 columns and leaves the last 4
    // samples of each row alone.
    const uint32_t mbCols = width / 16, mbRows = height / 16;
    if (mbCols == 0 || mbRows == 0) {
        return;
    }
    const MacroblockFilter filter{kernels, pitch, picType, bQp, beta2Factor};
    for (uint32_t r = 0; r < mbRows; ++r) {
        for (uint32_t col = 0; col < mbCols; ++col) {
            // With 11 columns, row 1 and column 2 give k = 13, its neighbours being 12 on the
            // left, 2 above and 24 below. Neighbours outside the picture keep their default state
            // and count as missing.
            const uint32_t k = r * mbCols + col;
            DeblockMacroblock mb;
            mb.cur = neighbourAt(mbs, k);
            if (col > 0) {
                mb.left = neighbourAt(mbs, k - 1);
            }
            if (r > 0) {
                mb.top = neighbourAt(mbs, k - mbCols);
            }
            if (r + 1 < mbRows) {
                mb.bottom = neighbourAt(mbs, k + mbCols);
            }
            // Both chroma planes use the luma pitch. At pitch 176 the same macroblock starts at 16
            // * 176 + 32 = 2848 in luma and 8 * 176 + 16 = 1424 in chroma.
            const size_t luma = size_t(16 * r) * pitch + 16 * col, chroma = size_t(8 * r) * pitch + 8 * col;
            filter.filter(yPlane + luma, vPlane + chroma, uPlane + chroma, mb);
        }
    }
}

// One kernel per direction fills all four places; edge mode and plane still reach it as arguments.
// Note that vertical comes first here but second in the structure.
DeblockKernelChoice classKernels(DeblockEdgeKernel vertical, DeblockEdgeKernel horizontal)
{
    return DeblockKernelChoice{{{horizontal, horizontal}, {horizontal, horizontal}},
                               {{vertical, vertical}, {vertical, vertical}}};
}

DeblockKernelChoice recordKernels(const DeblockingFilterRecord& record)
{
    // Outside edge mode luma and chroma share HW or VW; edge mode has a kernel for each.
    return DeblockKernelChoice{{{record.HW, record.HW}, {record.HLS, record.HCS}},
                               {{record.VW, record.VW}, {record.VLS, record.VCS}}};
}

}  // namespace

// Points into the first record and copies nothing, so the records must stay in place while the
// arrays are in use. The strides keep their defaults.
DeblockingMbArrays DeblockingMbArrays::of(const DecoderMBInfo* records)
{
    DeblockingMbArrays arrays;
    arrays.qp = &records->qp;
    arrays.type = &records->mbType;
    arrays.cbp = &records->cbp;
    arrays.deblockBits = &records->deblockBits;
    return arrays;
}

int DeblockingFilter::FilterYUVFrameNew(uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane, uint32_t width,
                                        uint32_t height, uint32_t pitch, uint32_t, const DeblockingMbArrays& mbs,
                                        uint32_t picType, uint32_t bQp)
{
    // Both kernels must be set before the next call, which reads them from these members.
    vertical = C_EdgeFilter4V;
    horizontal = C_EdgeFilter4H;
    EdgeFilter4x4StrongOptimizedNSM(yPlane, vPlane, uPlane, width, height, pitch, mbs, picType, bQp);
    return PIA_OK;
}

void DeblockingFilter::EdgeFilter4x4StrongOptimizedNSM(uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane,
                                                       uint32_t width, uint32_t height, uint32_t pitch,
                                                       const DeblockingMbArrays& mbs, uint32_t picType, uint32_t bQp)
{
    // 176 x 144 is exactly 25344 samples and still gets 4; 352 x 288 gets 3.
    const uint32_t factor = width * height <= kSmallPictureSamples ? 4 : 3;
    filterWholePicture(classKernels(vertical, horizontal), yPlane, vPlane, uPlane, width, height, pitch, mbs, picType,
                       bQp, factor);
}

// Sets up the map fields and keeps the table's address, so the table must outlive the record. The
// kernels are not touched and have to be installed before filtering. A map the record already owns
// would be lost, so it has to be released first.
void DeblockingFilter_Init(DeblockingFilterRecord& record, const uint8_t* tw8StrengthTable)
{
    record.mapAllocation = record.verticalMap = record.horizontalMap = nullptr;
    record.mapSize = 0;
    record.mapEmpty = 1;
    record.tw8StrengthTable = tw8StrengthTable;
}

void DeblockingFilter_InstallScalarKernels(DeblockingFilterRecord& record)
{
    record.HW = record.HLS = record.HCS = C_EdgeFilter4H;
    record.VW = record.VLS = record.VCS = C_EdgeFilter4V;
}

void DeblockingFilter_Delete(DeblockingFilterRecord& record)
{
    // The two map pointers are cleared along with the allocation, so none of them is left pointing
    // at freed memory.
    PIA_Free(record.mapAllocation);
    record.mapAllocation = record.verticalMap = record.horizontalMap = nullptr;
    record.mapSize = 0;
}

void DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM(DeblockingFilterRecord& record, uint8_t* yPlane, uint8_t* vPlane,
                                                       uint8_t* uPlane, uint32_t width, uint32_t height,
                                                       uint32_t pitch, const DeblockingMbArrays& mbs,
                                                       uint32_t picType, uint32_t bQp)
{
    // The factor is fixed at 3 here, so small pictures get a different beta2 from the class
    // build's.
    filterWholePicture(recordKernels(record), yPlane, vPlane, uPlane, width, height, pitch, mbs, picType, bQp, 3);
}

// Filters one macroblock. The sample pointers already stand at its first samples, and mbInfo is
// its record within a raster array of mbCols per row. The type and cbp of the record below are
// read too, so they must be filled in before the call unless the bottom flag is set.
void DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM2(DeblockingFilterRecord& record, uint8_t* yMb, uint8_t* vMb,
                                                        uint8_t* uMb, uint32_t pitch, uint32_t mbCols,
                                                        const DecoderMBInfo* mbInfo, uint32_t bQp,
                                                        uint32_t useDeblockBits, uint32_t edgeFlags)
{
    const DeblockingMbArrays arrays = DeblockingMbArrays::of(mbInfo);
    DeblockMacroblock mb;
    mb.cur = neighbourAt(arrays, 0);
    // The signed type is needed for the negative offset to the row above; with 11 columns that
    // record is at mbInfo - 11.
    const ptrdiff_t cols = ptrdiff_t(mbCols);
    // The arrays are built at the wanted record and read at index 0, so the strides play no part.
    auto at = [&](ptrdiff_t offset) { return neighbourAt(DeblockingMbArrays::of(mbInfo + offset), 0); };
    // A set edge flag leaves that neighbour missing, which also keeps the code from reading a
    // record outside the array.
    if (!(edgeFlags & MB_EDGE_LEFT)) {
        mb.left = at(-1);
    }
    if (!(edgeFlags & MB_EDGE_TOP)) {
        mb.top = at(-cols);
    }
    if (!(edgeFlags & MB_EDGE_BOTTOM)) {
        mb.bottom = at(cols);
    }
    const DeblockKernelChoice kernels = recordKernels(record);
    // useDeblockBits takes the place of the picture type, so the filter compares it with PIC_I to
    // drop the deblock bits and with PIC_B to force edges.
    const MacroblockFilter filter{kernels, pitch, useDeblockBits, bQp, 3};
    filter.filter(yMb, vMb, uMb, mb);
}

}  // namespace vistrel
