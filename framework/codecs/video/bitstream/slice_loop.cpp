// The loop over slices and macroblocks of one picture: slice headers, lost segments, missing
// macroblocks, edge flags, motion-edge marks and the batched reconstruction.
#include <algorithm>
#include <cstdlib>

#include "framework/codecs/video/bitstream/slice_decoder.h"
#include "framework/codecs/video/recon/b_reconstruction.h"
#include "framework/codecs/video/recon/inter_prediction.h"
#include "framework/codecs/video/recon/intra_prediction.h"

namespace vistrel {

namespace {

// These types get their middle edges tested as well as their outer ones. The lists don't tell the
// three apart: for MB_P16x8 the middle vertical edge is tested too, and the comparison simply
// finds equal vectors there.
bool hasSeveralVectors(uint8_t type) { return type == MB_P8x8 || type == MB_P16x8 || type == MB_P8x16; }

// One component is enough: against (0, 0), a vector (4, 0) differs while (3, -3) does not. The
// threshold is in vector units, whatever fraction of a sample these count.
bool vectorsDiffer(const DecoderPackedMotionVector& a, const DecoderPackedMotionVector& b)
{
    return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4;
}

// The blocks whose left (vertical) and top (horizontal) edges are tested for motion edges.
struct MotionEdgeLists {
    // Eight entries are the most a list receives: four blocks on the outer edge and four on the
    // middle one. A further edge in either list function needs larger arrays.
    uint8_t vertical[8];
    uint32_t verticalCount;
    uint8_t horizontal[8];
    uint32_t horizontalCount;
};

// The procedural build's lists for the extended types with several vectors; a marked block n
// sets bits kExtendedMarkBits[n] and kExtendedMarkBits[n] + 4.
constexpr uint8_t kExtendedMarkBits[8] = {0, 1, 2, 3, 8, 9, 10, 11};

// Asked only when traits.procedural is set; otherwise the type goes through hasSeveralVectors,
// whatever its value.
bool extendedSeveralVectors(uint8_t type)
{
    return type == MB_EXT_P16x8 || type == MB_EXT_P8x8 || type == MB_EXT_B17 || type == MB_EXT_B18;
}

// The block numbers here address only the first two rows of the vector array (n / 4 is 0 or 1),
// and kExtendedMarkBits spreads them over all sixteen mark bits. They are not interchangeable with
// the numbers motionEdgeLists returns.
MotionEdgeLists extendedMotionEdgeLists(uint8_t type, uint8_t edgeFlags)
{
    MotionEdgeLists lists{};
    const bool left = edgeFlags & MB_EDGE_LEFT;
    for (uint8_t b = 0; b < 8; b += 2) {
        // Blocks 0 and 4 lie on the macroblock's left edge; 2 and 6 (MB_EXT_P8x8) in its middle.
        const bool middle = b % 4 != 0;
        // For middle blocks the type decides, for outer blocks the edge flag. MB_EXT_P8x8 away
        // from any edge gives 0, 2, 4, 6; on a left edge it gives 2, 6; the other extended types
        // give 0, 4 or nothing.
        if (middle ? type == MB_EXT_P8x8 : !left) {
            lists.vertical[lists.verticalCount++] = b;
        }
    }
    // The test of blocks 0 to 3 reads the vectors of the row above, which a macroblock with the
    // top flag must not use: they lie outside the picture or belong to another slice.
    if (!(edgeFlags & MB_EDGE_TOP)) {
        for (uint8_t b = 0; b < 4; ++b) {
            lists.horizontal[lists.horizontalCount++] = b;
        }
    }
    return lists;
}

// The outer edges are listed only where the neighbour may be compared; the middle ones lie inside
// the macroblock and need no flag. With several vectors and no edge flag both lists are full; with
// both flags set, vertical keeps 2, 6, 10, 14 and horizontal 8 to 11. A single-vector macroblock
// with both flags yields empty lists, so nothing is marked.
MotionEdgeLists motionEdgeLists(bool severalVectors, uint8_t edgeFlags)
{
    MotionEdgeLists lists{};
    auto add = [](uint8_t* list, uint32_t& count, std::initializer_list<uint8_t> blocks) {
        for (uint8_t b : blocks) {
            list[count++] = b;
        }
    };
    const bool left = edgeFlags & MB_EDGE_LEFT;
    const bool top = edgeFlags & MB_EDGE_TOP;
    if (severalVectors) {
        if (!left) {
            add(lists.vertical, lists.verticalCount, {0, 4, 8, 12});
        }
        add(lists.vertical, lists.verticalCount, {2, 6, 10, 14});
        if (!top) {
            add(lists.horizontal, lists.horizontalCount, {0, 1, 2, 3});
        }
        add(lists.horizontal, lists.horizontalCount, {8, 9, 10, 11});
    } else {
        if (!left) {
            add(lists.vertical, lists.verticalCount, {0, 4, 8, 12});
        }
        if (!top) {
            add(lists.horizontal, lists.horizontalCount, {0, 1, 2, 3});
        }
    }
    return lists;
}

}  // namespace

// Rebuilt from the public picture fields at each call, so a change of those fields between
// pictures needs no further update here.
ReconContext SliceDecoder::reconContext() const
{
    ReconContext context;
    context.kernels = kernels;
    context.traits = traits;
    context.width = width;
    context.height = height;
    context.pitch = pitch;
    context.mvStride = mvStride();
    context.cpuSetting = cpuSetting;
    return context;
}

// Needs width, height, batchSize and mbInfo to be set already, and must run before parseBitStream,
// which relies on mbCols, mbRows and the batch slots.
void SliceDecoder::startNextFrame()
{
    mbCols = width / 16;
    mbRows = height / 16;
    // A 64x48 picture has 12 macroblocks, so a batchSize of 100 becomes 12 and one of 8 stays 8.
    // The lower bound keeps a batchSize of 0 from stalling the loop in parseBitStream.
    m_batchLength = std::max<uint32_t>(1, std::min(batchSize, mbCols * mbRows));
    // The slots only grow and are kept from picture to picture, so a slot may still hold an
    // earlier macroblock's data until a parse fills it.
    if (batch.size() < m_batchLength) {
        batch.resize(m_batchLength);
    }
    lossSeen = false;
    for (uint32_t row = 0; row < mbRows; ++row) {
        for (uint32_t col = 0; col < mbCols; ++col) {
            DecoderMBInfo& mb = mbInfo[row * mbCols + col];
            // A plain assignment, not an OR: it also removes the slice edges setSliceEdgeTypes
            // added for the previous picture. In a picture one macroblock wide, each macroblock
            // gets both the left and the right flag.
            mb.edgeFlags = static_cast<uint8_t>((col == 0 ? MB_EDGE_LEFT : 0) | (col + 1 == mbCols ? MB_EDGE_RIGHT : 0) |
                                                (row == 0 ? MB_EDGE_TOP : 0) |
                                                (row + 1 == mbRows ? MB_EDGE_BOTTOM : 0));
            mb.missing = 0;
        }
    }
}

// Flags the macroblocks whose upper neighbour comes before the slice's first one. With 11 columns
// and first = 14 (row 1, column 3), the top flag goes to 14..21 and then to 22..24; macroblock 25
// lies below 14, inside the slice. Only the first needs a new left flag, since the later ones
// follow a macroblock of the same slice or start a row. first must be below the macroblock count.
void SliceDecoder::setSliceEdgeTypes(uint32_t first)
{
    const uint32_t c = mbCols, r = first / c;
    mbInfo[first].edgeFlags |= MB_EDGE_LEFT | MB_EDGE_TOP;
    for (uint32_t k = first + 1; k < c * (r + 1); ++k) {
        mbInfo[k].edgeFlags |= MB_EDGE_TOP;
    }
    // A slice starting in the last row has no row below it; without this test the loop would write
    // past the end of mbInfo.
    if (r + 1 < mbRows) {
        for (uint32_t k = c * (r + 1); k < first + c; ++k) {
            mbInfo[k].edgeFlags |= MB_EDGE_TOP;
        }
    }
}

// Conceals from..to-1 by turning them into skipped macroblocks with zero vectors and copying the
// same position of the older reference. An empty range changes nothing and leaves lossSeen alone.
// The marks are not final: a later slice may start at an earlier macroblock and decode over them.
void SliceDecoder::insertMissingMacroBlocks(uint32_t from, uint32_t to)
{
    const auto& copy = kernels->copy4x4SrcDstPitch;
    if (from < to) {
        lossSeen = true;
        if (waitReferenceRows && older) {
            // The copy has no motion, so the rows down to the last missing macroblock are enough.
            // With 4 columns and to = 6, macroblock 5 is in row 1 and two rows are awaited.
            waitReferenceRows(std::min(mbRows, (to - 1) / mbCols + 1));
        }
    }
    for (uint32_t k = from; k < to; ++k) {
        DecoderMBInfo& mb = mbInfo[k];
        // Nothing of the picture the records held before may reach the filters.
        mb.qp = 0;
        mb.mbType = MB_SKIP;
        mb.missing = 1;
        mb.cbp = 0;
        mb.deblockBits = 0;
        // The vector array is one grid over the picture width, so a macroblock's four rows of four
        // entries lie mvStride() apart. The edge tests of the macroblocks to the right and below
        // read these entries.
        DecoderPackedMotionVector* entry = mvAt(k);
        for (uint32_t by = 0; by < 4; ++by) {
            std::fill(entry + by * mvStride(), entry + by * mvStride() + 4, DecoderPackedMotionVector{});
        }
        if (!older) {
            continue;
        }
        const size_t x = 16 * (k % mbCols), y = 16 * (k / mbCols);
        for (size_t b = 0; b < 16; ++b) {
            const size_t offset = (y + 4 * (b / 4)) * pitch + x + 4 * (b % 4);
            copy(older.y + offset, pitch, current.y + offset);
        }
        for (size_t b = 0; b < 4; ++b) {
            const size_t offset = (y / 2 + 4 * (b / 2)) * pitch + x / 2 + 4 * (b % 2);
            copy(older.u + offset, pitch, current.u + offset);
            copy(older.v + offset, pitch, current.v + offset);
        }
    }
}

// Compares each listed block's vector with the one to its left or above and ORs marks into
// deblockBits. The neighbours' vectors must be final by then, as raster order ensures for the left
// and upper ones. Both directions share a bit: a single-vector macroblock that differs from its
// left and upper neighbours gets 0x1111 | 0xF = 0x111F.
void SliceDecoder::setDeblockCoefs(DecoderMBInfo& mb, uint32_t mbIndex, uint8_t colocatedType)
{
    if (header.deblockOff) {
        return;
    }
    uint8_t type = mb.mbType;
    const DecoderPackedMotionVector* entry = mvAt(mbIndex);
    if (header.picType == PIC_I || (header.picType == PIC_B && (type == MB_SKIP || type == MB_B_DIRECT))) {
        type = colocatedType;
        entry = mvIPAt(mbIndex);
    }
    const bool extended = traits.procedural && extendedSeveralVectors(type);
    const MotionEdgeLists lists =
        extended ? extendedMotionEdgeLists(type, mb.edgeFlags) : motionEdgeLists(hasSeveralVectors(type), mb.edgeFlags);
    auto mark = [&](uint32_t n) {
        // An extended mark covers two block rows: n = 4 maps to 8 and sets bits 8 and 12, n = 2
        // sets bits 2 and 6.
        mb.deblockBits |= extended ? (0x11u << kExtendedMarkBits[n]) : (1u << n);
    };
    const uint32_t stride = mvStride();
    for (uint32_t i = 0; i < lists.verticalCount; ++i) {
        const uint32_t n = lists.vertical[i];
        const DecoderPackedMotionVector* block = entry + (n / 4) * stride + n % 4;
        // For blocks in column 0, block[-1] is the last column of the macroblock to the left. The
        // lists leave these blocks out under the left flag, which keeps the read inside the row
        // and the slice.
        if (vectorsDiffer(block[0], block[-1])) {
            mark(n);
        }
    }
    for (uint32_t i = 0; i < lists.horizontalCount; ++i) {
        const uint32_t n = lists.horizontal[i];
        const DecoderPackedMotionVector* block = entry + (n / 4) * stride + n % 4;
        // The cast comes before the minus because stride is unsigned and 32 bits wide: negated as
        // it is, it would become a huge positive offset.
        if (vectorsDiffer(block[0], block[-static_cast<ptrdiff_t>(stride)])) {
            mark(n);
        }
    }
}

// Unlike setDeblockCoefs, this puts the marks into cbp and marks the blocks on both sides of an
// edge, so it also changes the records of the left and upper macroblocks. It must run after this
// macroblock's own cbp is stored, and the coded-block pattern can't be recovered from cbp
// afterwards. Only MB_P8x8 has its middle edges tested.
void SliceDecoder::setDeblockCoefs_TW8(DecoderMBInfo& mb, uint32_t mbIndex, uint8_t colocatedType)
{
    if (header.deblockOff) {
        return;
    }
    uint8_t type = mb.mbType;
    const DecoderPackedMotionVector* entry = mvAt(mbIndex);
    if (header.picType == PIC_I || (header.picType == PIC_B && (type == MB_SKIP || type == MB_B_DIRECT))) {
        type = colocatedType;
        entry = mvIPAt(mbIndex);
    }
    const MotionEdgeLists lists = motionEdgeLists(type == MB_P8x8, mb.edgeFlags);
    const uint32_t stride = mvStride();
    for (uint32_t i = 0; i < lists.verticalCount; ++i) {
        const uint32_t n = lists.vertical[i];
        const DecoderPackedMotionVector* block = entry + (n / 4) * stride + n % 4;
        if (vectorsDiffer(block[0], block[-1])) {
            mb.cbp |= 1u << n;
            if (n % 4 != 0) {
                mb.cbp |= 1u << (n - 1);
            } else {
                // The block across the edge is in the left macroblock's last column: n = 4 here
                // pairs with its block 7. The left flag keeps n % 4 == 0 out of the list, so
                // mbIndex - 1 exists.
                mbInfo[mbIndex - 1].cbp |= 1u << (n + 3);
            }
        }
    }
    for (uint32_t i = 0; i < lists.horizontalCount; ++i) {
        const uint32_t n = lists.horizontal[i];
        const DecoderPackedMotionVector* block = entry + (n / 4) * stride + n % 4;
        if (vectorsDiffer(block[0], block[-static_cast<ptrdiff_t>(stride)])) {
            mb.cbp |= 1u << n;
            if (n >= 4) {
                mb.cbp |= 1u << (n - 4);
            } else {
                // The same pairing upwards: block 1 here meets block 13, in the bottom row of the
                // macroblock above.
                mbInfo[mbIndex - mbCols].cbp |= 1u << (n + 12);
            }
        }
    }
}

// Picks the prediction by type and picture type and writes the macroblock into current. The order
// of the tests matters: MB_SKIP means a plain copy in a P picture but direct prediction in a B
// picture, and both must be caught before the general inter path at the end. Answers 1 when luma
// fails; the chroma calls have no result that is looked at.
int SliceDecoder::reconstructMacroblock(uint32_t mbIndex, BatchSlot& slot)
{
    const ReconContext context = reconContext();
    DecoderMBInfo& mb = mbInfo[mbIndex];
    const uint32_t x = 16 * (mbIndex % mbCols), y = 16 * (mbIndex / mbCols);
    alignas(16) uint8_t prediction[512];
    DecoderPackedMotionVector* vectors = mvAt(mbIndex);
    // The slot holds 24 blocks of 16 coefficients: 0..15 luma, 16..19 U, 20..23 V. The same
    // numbering gives the 16 + 4 * p passed to the chroma functions.
    const int32_t* chromaCoefs[2] = {slot.coefs + 16 * 16, slot.coefs + 20 * 16};
    uint8_t* planes[2] = {current.u, current.v};
    const uint8_t* olderChroma[2] = {older.u, older.v};
    const uint8_t* newerChroma[2] = {newer.u, newer.v};
    const uint8_t type = mb.mbType;

    if (type == MB_INTRA) {
        if (reconstructLumaIntraMacroblock(context, mb, current.y, x, y, slot.intraModes, slot.blockEmpty, slot.coefs,
                                           prediction)) {
            return 1;
        }
        for (int p = 0; p < 2; ++p) {
            reconstructChromaIntraBlock(context, chromaCoefs[p], mb, planes[p], x, y, slot.intraModes,
                                        slot.blockEmpty, prediction, 16 + 4 * p, slot.fieldLayout);
        }
        return 0;
    }
    if (type == MB_INTRA16x16) {
        // The procedural build's vector kernels take the vertical and plane modes of luma and
        // every chroma mode; the others stay scalar.
        const uint8_t mode = slot.intraModes[0];
        if (kernels->intra16x16Luma && (mode == 1 || mode == 3)) {
            // The kernel's call yields no error, so the mode must be checked against the edge
            // flags first. The scalar function on the other branch reports the failure itself.
            if (!intra16x16LumaModeUsable(mode, mb.edgeFlags)) {
                return 1;
            }
            kernels->intra16x16Luma(current.y + size_t(y) * pitch + x, pitch, slot.coefs, mode, mb.edgeFlags,
                                    slot.blockEmpty);
        } else if (reconstructLumaIntraMacroblock_16x16(context, mb, current.y, x, y, slot.intraModes,
                                                        slot.blockEmpty, slot.coefs, prediction)) {
            return 1;
        }
        for (int p = 0; p < 2; ++p) {
            if (kernels->intra16x16Chroma && mode <= 3) {
                uint32_t noResidual = 0;
                for (int k = 0; k < 4; ++k) {
                    // Packs the four empty marks with block k in byte k: 1, 0, 1, 1 gives
                    // 0x01010001. The cast to uint8_t keeps a negative mark from spreading its
                    // sign bits over the other bytes.
                    noResidual |= uint32_t(uint8_t(slot.blockEmpty[16 + 4 * p + k])) << (8 * k);
                }
                kernels->intra16x16Chroma(planes[p] + size_t(y / 2) * pitch + x / 2, pitch, chromaCoefs[p],
                                          mb.edgeFlags, mode, noResidual);
            } else {
                reconstructChromaIntraBlock_16x16(context, chromaCoefs[p], mb, planes[p], x, y, 16 + 4 * p,
                                                  slot.intraModes, slot.blockEmpty, prediction);
            }
        }
        return 0;
    }
    // A skipped macroblock of a P picture has neither vector nor residual: it is the older
    // reference's macroblock at the same position, and the slot isn't read.
    if (header.picType == PIC_P && type == MB_SKIP) {
        const size_t luma = size_t(y) * pitch + x, chroma = size_t(y / 2) * pitch + x / 2;
        if (kernels->copyMBLumaChroma) {
            kernels->copyMBLumaChroma(current.y + luma, older.y + luma, current.u + chroma, older.u + chroma,
                                      current.v + chroma, older.v + chroma, pitch);
        } else {
            kernels->copyMBLuma(current.y + luma, older.y + luma, pitch);
            kernels->copyMBChroma(current.u + chroma, older.u + chroma, pitch);
            kernels->copyMBChroma(current.v + chroma, older.v + chroma, pitch);
        }
        return 0;
    }
    if (header.picType == PIC_B && (type == MB_SKIP || type == MB_B_DIRECT)) {
        const uint8_t colocatedType = mbInfoIP[mbIndex].mbType;
        const DecoderPackedMotionVector* colocated = mvIPAt(mbIndex);
        // Pictures with the extended types predict the luma of direct macroblocks by fields.
        auto luma = tw8             ? reconstructLumaMacroblockDirect_TW8
                    : extendedTypes() ? reconstructLumaMacroblockDirecti
                                      : reconstructLumaMacroblockDirect;
        if (luma(context, type, colocatedType, colocated, newer.y, older.y, current.y, x, y, directScaleFwd,
                 directScaleBwd, slot.blockEmpty, slot.coefs, prediction)) {
            return 1;
        }
        auto chroma = tw8 ? reconstructChromaMacroBlockDirect_TW8 : reconstructChromaMacroBlockDirect;
        for (int p = 0; p < 2; ++p) {
            chroma(context, type, colocatedType, chromaCoefs[p], colocated, newerChroma[p], olderChroma[p], planes[p],
                   x, y, directScaleFwd, directScaleBwd, 16 + 4 * p, slot.blockEmpty, prediction);
        }
        return 0;
    }
    if (type == MB_B_BIDIR) {
        // The forward vectors are in the block array, while the backward one is a single vector
        // per macroblock in its own array. Both references get the same constant, so temporal
        // distance plays no part here as it does for direct macroblocks.
        if (reconstructLumaMacroblockBidir(context, type, vectors, &backward[mbIndex], newer.y, older.y, current.y, x,
                                           y, 8192, 8192, slot.blockEmpty, slot.coefs, prediction)) {
            return 1;
        }
        for (int p = 0; p < 2; ++p) {
            reconstructChromaMacroBlockBidir(context, type, chromaCoefs[p], vectors, &backward[mbIndex],
                                             newerChroma[p], olderChroma[p], planes[p], x, y, 8192, 8192, 16 + 4 * p,
                                             slot.blockEmpty, prediction);
        }
        return 0;
    }
    // What remains is predicted from one reference. Backward types also keep their vectors in the
    // block array, so only the reference changes and the same functions serve both directions.
    const bool fromNewer = type == MB_B_BACKWARD || type == MB_EXT_B16 || type == MB_EXT_B18;
    const SlicePlanes& reference = fromNewer ? newer : older;
    auto luma = tw8 ? reconstructLumaMacroblock_TW8 : reconstructLumaMacroblock;
    if (luma(context, type, vectors, reference.y, current.y, x, y, slot.blockEmpty, slot.coefs, prediction)) {
        return 1;
    }
    const uint8_t* referenceChroma[2] = {reference.u, reference.v};
    auto chroma = tw8 ? reconstructChromaBlock_TW8 : reconstructChromaBlock;
    for (int p = 0; p < 2; ++p) {
        chroma(context, chromaCoefs[p], mb, vectors, referenceChroma[p], planes[p], x, y, 16 + 4 * p,
               slot.blockEmpty, prediction);
    }
    return 0;
}

// Takes the longest vertical component, up or down, so a vector pointing upwards may wait for more
// rows than it reads, but never for fewer. The type is not looked at.
uint32_t SliceDecoder::referenceRowsNeeded(uint32_t mbIndex) const
{
    const uint32_t row = mbIndex / mbCols;
    int32_t reach = 0;
    auto scan = [&reach](const DecoderPackedMotionVector* vectors, uint32_t stride) {
        for (uint32_t by = 0; by < 4; ++by) {
            for (uint32_t bx = 0; bx < 4; ++bx) {
                reach = std::max(reach, std::abs(int32_t(vectors[by * stride + bx].y)));
            }
        }
    };
    scan(mvAt(mbIndex), mvStride());
    if (header.picType == PIC_B) {
        // Direct vectors are the co-located ones scaled down.
        scan(mvIPAt(mbIndex), mvStride());
        if (backward) {
            reach = std::max(reach, std::abs(int32_t(backward[mbIndex].y)));
        }
    }
    // Vectors count thirds or quarters of a sample; the interpolation reads three lines beyond.
    const uint32_t lastLine = 16 * row + 15 + uint32_t(reach) / 2 + 4;
    return std::min(mbRows, lastLine / 16 + 1);
}

// Slot k - from belongs to macroblock k, so from must be the batchStart the macroblocks were
// parsed with. An empty range answers to and reconstructs nothing.
uint32_t SliceDecoder::reconstructBatch(uint32_t from, uint32_t to)
{
    for (uint32_t k = from; k < to; ++k) {
        if (waitReferenceRows && header.picType != PIC_I) {
            waitReferenceRows(referenceRowsNeeded(k));
        }
        if (reconstructMacroblock(k, batch[k - from]) != 0) {
            if (reconstructedUpTo) {
                // Also reported on failure, so that a waiting thread learns of the macroblocks
                // before k; k itself is not included.
                reconstructedUpTo(k);
            }
            return k;
        }
    }
    if (reconstructedUpTo) {
        reconstructedUpTo(to);
    }
    return to;
}

// Parses macroblocks into a batch, reconstructs the batch and goes on until the picture is full. A
// macroblock that fails ends its slice: decoding resumes at a slice start if the reader stands at
// one, otherwise the rest of the picture is concealed. Lost macroblocks still count as
// kSliceLoopDecoded; a bad slice header, a failed recovery or absent references give
// kSliceLoopFailed. The early returns leave lostMBCount untouched.
int SliceDecoder::parseBitStream()
{
    const uint32_t count = mbCols * mbRows;
    switch (header.picType) {
    case PIC_I: break;
    case PIC_P:
        if (!older) {
            return kSliceLoopFailed;
        }
        break;
    case PIC_B:
        if (!older || !newer || !mbInfoIP || !mvIP) {
            return kSliceLoopFailed;
        }
        computeDirectScales(int32_t(header.temporalRef), int32_t(older.temporalRef), int32_t(newer.temporalRef),
                            trModulus, directScaleFwd, directScaleBwd);
        break;
    default: return kSliceLoopBadPictureType;
    }
    runningQuant = header.quant;
    m_tw8SliceQuant = header.quant;
    setTableQuant(m_tw8SliceQuant);
    skipRun = 0;
    std::fill(std::begin(m_leftModes), std::end(m_leftModes), uint8_t(0));

    uint32_t mbIndex = 0, batchStart = 0;
    bool firstSlice = true, endOfData = false, failed = false;
    // The first macroblock not decoded when the picture ends early.
    uint32_t stopAt = count;
    auto sliceStart = [this] { return (tw8 ? reader->GetSSC_TW8() : reader->GetSSC()) == 1; };
    auto readSlice = [&]() {
        int firstMB = 0, tail = 0, quant = -1;
        // The slice header is read into a copy, so the picture's own header stays as the caller
        // set it.
        PictureHeader scratch = header;
        const int valid = tw8 ? reader->GetSliceHeader_TW8(firstSlice, firstMB, tail, quant, &scratch)
                              : reader->GetSliceHeader(firstSlice, firstMB, tail, quant, &scratch);
        if (!valid || firstMB < 0 || uint32_t(firstMB) >= count) {
            return false;
        }
        const uint32_t first = uint32_t(firstMB);
        skipRun = 0;
        // With macroblocks 0..2 decoded and a slice starting at 5, 3 and 4 are marked missing. A
        // slice starting before mbIndex leaves no gap; the loop just moves back and decodes from
        // there.
        if (first > mbIndex) {
            insertMissingMacroBlocks(mbIndex, first);
        }
        // The batch restarts here too, so whatever was parsed must have been reconstructed before
        // readSlice is called; its slots are about to be reused.
        batchStart = mbIndex = first;
        setSliceEdgeTypes(first);
        // quant keeps its initial -1 when the header carries no quantiser, and the values in force
        // then stay.
        if (quant >= 0) {
            runningQuant = static_cast<uint8_t>(std::min(quant, 31));
            m_tw8SliceQuant = runningQuant;
        }
        setTableQuant(m_tw8SliceQuant);
        firstSlice = false;
        return true;
    };
    // Reconstructs the parsed part of the batch; false when a macroblock failed (mbIndex is then
    // the failing one).
    auto reconstructParsed = [&]() {
        // Leaves batchStart equal to mbIndex, so the next parsed macroblock uses slot 0.
        const uint32_t done = reconstructBatch(batchStart, mbIndex);
        const bool complete = done == mbIndex;
        mbIndex = done;
        batchStart = done;
        return complete;
    };

    // Set when a slice header was just read after a failure: parsing goes on at once.
    bool resumeAtParse = false;
    while (mbIndex < count && !failed && stopAt == count) {
        batchStart = mbIndex;
        // The bound is worked out anew each time because readSlice moves batchStart. The slot
        // number mbIndex - batchStart therefore stays below m_batchLength across a slice change.
        while (mbIndex < batchStart + m_batchLength && mbIndex < count) {
            if (!resumeAtParse) {
                bool produceSkip = false;
                if (!reader->IsSegmentValid()) {
                    const int recovery = reader->LossRecovery(1);
                    if (recovery == 0) {
                        failed = true;
                        break;
                    }
                    if (recovery == 2) {
                        endOfData = true;
                        // A skipRun of 2 or more means skipped macroblocks are still due from a
                        // run already read. They need no more data, so they are produced even
                        // though the data has ended.
                        if (skipRun <= 1) {
                            break;
                        }
                        produceSkip = true;
                    }
                }
                // No slice start is looked for while a skip run is pending: the reader is already
                // past the run's code, and a start found there would cut the run short. The first
                // slice's header is read without looking for a start.
                if (!produceSkip && (skipRun < 2 || firstSlice) && (firstSlice || sliceStart())) {
                    // The result can be ignored: on failure mbIndex falls back to the failing
                    // macroblock, and readSlice conceals from there to the new slice. If
                    // macroblock 0 fails and the next slice starts at 10, 0..9 are lost.
                    reconstructParsed();
                    if (!readSlice()) {
                        failed = true;
                        break;
                    }
                }
            }
            resumeAtParse = false;
            // A B picture's parse reads the newer reference's co-located records of its row.
            if (waitReferenceRows && header.picType == PIC_B) {
                waitReferenceRows(std::min(mbRows, mbIndex / mbCols + 1));
            }
            if (parseMacroblock(mbIndex, mbIndex - batchStart) != kMacroblockParsed) {
                // mbIndex still names the macroblock that failed to parse, so readSlice counts it
                // as missing: a failure at 1 followed by a slice at 6 loses 1..5.
                if (sliceStart()) {
                    reconstructParsed();
                    if (!readSlice()) {
                        failed = true;
                        break;
                    }
                    resumeAtParse = true;
                    continue;
                }
                reconstructParsed();
                // Read after reconstructParsed, which may have moved mbIndex back to an earlier
                // macroblock that failed there.
                stopAt = mbIndex;
                break;
            }
            ++mbIndex;
        }
        if (failed || stopAt < count) {
            break;
        }
        if (!reconstructParsed()) {
            // The reader already stands behind the whole parsed batch, not behind the failing
            // macroblock. Whether decoding can resume thus depends on where the batch ended: if
            // that is inside the slice, everything from the failing macroblock on is concealed,
            // even when a later slice exists.
            if (!sliceStart()) {
                stopAt = mbIndex;
                break;
            }
            failed = !readSlice();
            resumeAtParse = true;
            continue;
        }
        if (endOfData) {
            stopAt = mbIndex;
            break;
        }
    }
    // A picture that failed is not filled up; its remaining macroblocks keep the records and
    // samples they had.
    if (!failed && stopAt < count) {
        insertMissingMacroBlocks(stopAt, count);
    }
    // Counted from the marks at the end rather than along the way, since a slice that starts
    // earlier can decode macroblocks already marked. With slices at 0 (three macroblocks), 6 and
    // then 4, macroblocks 3..5 are marked first and only 3 remains.
    lostMBCount = 0;
    for (uint32_t k = 0; k < count; ++k) {
        lostMBCount += mbInfo[k].missing;
    }
    return failed ? kSliceLoopFailed : kSliceLoopDecoded;
}

}  // namespace vistrel
