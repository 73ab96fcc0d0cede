// The parse of one macroblock: its type (TW8 code numbers, TW9/10 I-picture bits or the
// context-coded types), intra modes or motion vectors, coded-block pattern and coefficients,
// then its record with the motion-edge marks.
#include <algorithm>
#include <cstring>

#include "framework/codecs/video/bitstream/slice_decoder.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/intra_modes.h"
#include "framework/codecs/video/recon/mv_prediction.h"

namespace vistrel {

namespace {

// The longest vector difference code word accepted (8 data bits).
constexpr uint32_t kMaxVectorCodeLength = 17;

// Indexed by code numbers 0 to 5; numbers 6 to 10 reuse entries 1 to 5 and add a quantiser change.
// The 0xFF entry marks a number that is invalid in P pictures.
constexpr uint8_t kTW8PTypes[6] = {MB_SKIP, MB_P16x16, MB_P8x8, 0xFF, MB_INTRA, MB_INTRA16x16};
constexpr uint8_t kTW8BTypes[6] = {MB_SKIP, MB_B_DIRECT, MB_B_FORWARD, MB_B_BACKWARD, MB_INTRA, MB_INTRA16x16};

bool isIntraType(uint8_t type) { return type == MB_INTRA || type == MB_INTRA16x16; }

// Types that send the DC values of their sixteen luma blocks as one extra block ahead of the
// others.
bool hasDCBlock(uint8_t type) { return type == MB_INTRA16x16 || type == MB_P16x16_DC; }

// Must list exactly the types for which decodeMotionVectors writes the backward vector, since
// parseMacroblock zeroes it afterwards for the rest.
bool keepsBackwardVector(uint8_t type)
{
    return type == MB_B_BIDIR || type == MB_B_BACKWARD || type == MB_EXT_B16 || type == MB_EXT_B18;
}

// Coordinates and sizes count 4x4 blocks from the macroblock's first entry, so the lower 16x8 half
// is x0 0, y0 2, w 4, h 2.
void fillVectors(DecoderPackedMotionVector* entry, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
                 DecoderPackedMotionVector v)
{
    for (uint32_t by = y0; by < y0 + h; ++by) {
        for (uint32_t bx = x0; bx < x0 + w; ++bx) {
            entry[by * stride + bx] = v;
        }
    }
}

}  // namespace

// Outside TW8 the argument is not used and the tables follow runningQuant, which therefore has to
// be set before this call.
void SliceDecoder::setTableQuant(uint8_t sliceQuant)
{
    tableQuant = tw8 ? sliceQuant : tableQuantFor(runningQuant, header.vlcSetOffset, traits);
}

// Stores the type and the quantiser in mb but leaves runningQuant alone; parseMacroblock compares
// the two to see whether the quantiser changed.
int SliceDecoder::readType(DecoderMBInfo& mb, uint32_t mbIndex)
{
    uint8_t q = runningQuant;
    if (header.picType == PIC_I) {
        if (tw8) {
            mb.mbType = reader->Get1Bit() ? MB_INTRA16x16 : MB_INTRA;
        } else if (reader->Get1Bit()) {
            mb.mbType = MB_INTRA16x16;
        } else if (reader->Get1Bit()) {
            mb.mbType = MB_INTRA;
        } else {
            // The remaining I-picture prefix is 00: a quantiser change comes first, then one bit
            // for the type. The shorter prefixes 1 and 01 keep the quantiser.
            reader->GetDQUANT(q, runningQuant, 0);
            mb.mbType = reader->Get1Bit() ? MB_INTRA16x16 : MB_INTRA;
        }
        mb.qp = q;
        return kMacroblockParsed;
    }
    if (!tw8) {
        return decodeMacroBlockType(mb, mbIndex, skipRun);
    }
    uint32_t info = 0;
    const uint32_t length = reader->GetVLCBits(&info);
    if (length == 0) {
        return kMacroblockInvalid;
    }
    // Turns the code word into a number from 0: length 1 gives 0, and length 7 with info 1 gives 8
    // + 1 - 1 = 8. That is entry 3 with a quantiser change, a backward macroblock in a B picture
    // and invalid in a P picture.
    const uint64_t k = (uint64_t(1) << ((length - 1) / 2)) + info - 1;
    if (k > 10) {
        return kMacroblockInvalid;
    }
    const uint8_t* types = header.picType == PIC_B ? kTW8BTypes : kTW8PTypes;
    const uint8_t type = types[k > 5 ? k - 5 : k];
    if (type == 0xFF) {
        return kMacroblockInvalid;
    }
    if (k > 5) {
        reader->GetDQUANT(q, runningQuant, 0);
    }
    mb.mbType = type;
    mb.qp = q;
    return kMacroblockParsed;
}

// Reads each vector as two differences, adds the prediction and spreads the sum over the blocks it
// covers at once, so that it is already in the array when the next vector of the same macroblock
// is predicted.
int SliceDecoder::decodeMotionVectors(DecoderMBInfo& mb, uint32_t mbIndex)
{
    const uint8_t type = mb.mbType;
    // Checked before the type indexes the vector-count table; the extended types pass only in
    // pictures that use them.
    if (type > (extendedTypes() ? MB_EXT_B18 : MB_P16x16_DC)) {
        return kMacroblockInvalid;
    }
    const uint32_t count = kMbTypeVectorCount[type];
    const uint32_t stride = mvStride();
    DecoderPackedMotionVector* entry = mvAt(mbIndex);
    VectorPredictionContext context;
    context.procedural = traits.procedural;
    context.extFlagA = header.extFlagA != 0;
    context.mvStride = stride;
    context.mbCols = mbCols;
    context.mbInfo = mbInfo;
    context.backward = backward;
    BitCursor& cursor = reader->cursor();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t difference[2];
        for (int32_t& d : difference) {
            uint32_t info = 0;
            const uint32_t length = cursor.getVLCBits(info);
            if (length == 0 || length > kMaxVectorCodeLength) {
                return kMacroblockInvalid;
            }
            const int32_t v = int32_t((1u << ((length - 1) / 2)) + info);
            // Code numbers alternate in sign: 1 is 0, 2 is 1, 3 is -1, 4 is 2, 5 is -2. With at
            // most 8 data bits v ends at 511, so a difference stays within -255 to 255.
            d = (v & 1) ? -(v - 1) / 2 : v / 2;
        }
        // The entry of the block the vector starts at.
        uint32_t offset = 0;
        if (type == MB_P8x8 || type == MB_EXT_P8x8) {
            // The quadrant's first block: i = 3 gives two entries right and two rows down, 2 + 2 *
            // stride.
            offset = 2 * (i & 1) + 2 * stride * (i >> 1);
        } else if (type == MB_P16x8 || type == MB_EXT_P16x8) {
            offset = 2 * stride * i;
        } else if (type == MB_P8x16) {
            offset = 2 * i;
        }
        int32_t px = 0, py = 0;
        if (tw8) {
            const int result = computeMotionVectorPredictors_TW8(context, mb, entry + offset, i, px, py);
            if (result) {
                return result;
            }
        } else if (type == MB_B_FORWARD || type == MB_B_BACKWARD || type >= MB_EXT_B15) {
            // The B-picture predictors take the macroblock's first entry and its index, not the
            // entry of the partition as the other predictors do.
            computeMotionVectorPredictorsBFrame(context, mb, entry, px, py, mbIndex);
        } else if (type == MB_B_BIDIR) {
            computeMotionVectorPredictorsBFrameBidir(context, mb, entry, px, py, mbIndex, i);
        } else {
            const int result = computeMotionVectorPredictors(context, mb, entry + offset, i, px, py);
            if (result) {
                return result;
            }
        }
        const DecoderPackedMotionVector v{static_cast<int16_t>(px + difference[0]),
                                          static_cast<int16_t>(py + difference[1])};
        switch (type) {
        case MB_P8x8:
        case MB_EXT_P8x8: fillVectors(entry, stride, 2 * (i & 1), 2 * (i >> 1), 2, 2, v); break;
        case MB_P16x8:
        case MB_EXT_P16x8:
        case MB_EXT_B17: fillVectors(entry, stride, 0, 2 * i, 4, 2, v); break;
        case MB_EXT_B18:
            // The two vectors fill the upper and lower halves, and the first is also kept as the
            // backward vector.
            fillVectors(entry, stride, 0, 2 * i, 4, 2, v);
            if (i == 0) {
                backward[mbIndex] = v;
            }
            break;
        case MB_P8x16: fillVectors(entry, stride, 2 * i, 0, 2, 4, v); break;
        case MB_B_BIDIR:
            // The first vector covers all sixteen blocks; the second goes only to the backward
            // array, as the main array has one vector per block.
            if (i == 0) {
                fillVectors(entry, stride, 0, 0, 4, 4, v);
            } else {
                backward[mbIndex] = v;
            }
            break;
        default:
            fillVectors(entry, stride, 0, 0, 4, 4, v);
            if (type == MB_B_BACKWARD || type == MB_EXT_B16) {
                backward[mbIndex] = v;
            }
            break;
        }
    }
    return kMacroblockParsed;
}

// Reads and reconstructs the residual in stream order: the separate DC block if the type has one,
// sixteen luma blocks, then eight chroma blocks. Decoding moves the shared reader, so blocks
// cannot be reordered or skipped without losing the place in the stream.
void SliceDecoder::decodeCoefficients(const DecoderMBInfo& mb, uint32_t cbp, BatchSlot& slot)
{
    const uint32_t q = mb.qp;
    const bool intra = isIntraType(mb.mbType);
    const bool dcSeparate = hasDCBlock(mb.mbType);
    const VistrelKernelTable& k = *kernels;
    // The procedural build's dequantisation is fused with the transform.
    const bool fused = k.dequantTransform4x4 != nullptr;
    std::fill(std::begin(slot.blockEmpty), std::end(slot.blockEmpty), int8_t(1));
    alignas(16) int32_t dc[16] = {};
    uint32_t lumaSelector = intra ? 1 : 0;
    if (dcSeparate) {
        reader->DecodeSuperSubBlockCoefficients(dc, 3, false, tableQuant);
        uint32_t qDC = q, qAC = q;
        if (tw8) {
            if (header.picType == PIC_I) {
                qDC = qAC = luma_quant_DC_TW8[q];
            }
        } else {
            qDC = mb.mbType == MB_INTRA16x16 ? luma_intra_quant_DC[q] : luma_inter_quant_DC[q];
        }
        if (fused) {
            const auto& table = tw8 ? (header.picType == PIC_I ? LumaQuantIntraTW8 : LumaQuant)
                                    : (mb.mbType == MB_INTRA16x16 ? LumaQuantIntra16x16 : LumaQuantInter16x16);
            k.dequantTransformIntra16x16(dc, table[q & 31]);
        } else if (k.dequant4x4Intra16x16(dc, qDC, qAC)) {
            k.intra16x16Transform(dc);
        }
        // Blocks whose DC was sent separately use their own coefficient tables, whether the
        // macroblock is intra or inter.
        lumaSelector = 2;
    }
    for (uint32_t n = 0; n < 16; ++n) {
        int32_t* block = slot.coefs + 16 * n;
        if (cbp & (1u << n)) {
            reader->DecodeSuperSubBlockCoefficients(block, lumaSelector, false, tableQuant);
            if (fused && dcSeparate) {
                k.dequantTransformRestoreDC(block, LumaQuant[q & 31], dc[n]);
            } else if (fused) {
                k.dequantTransform4x4(block, LumaQuant[q & 31]);
            } else {
                k.dequant4x4(block, q, q);
                if (dcSeparate) {
                    // The DC goes in after dequantisation and before the transform: it has already
                    // been scaled with the DC block and would otherwise be scaled twice.
                    k.intra16x16RestoreDC(dc[n], block);
                }
                k.transform4x4(block);
            }
            slot.blockEmpty[n] = 0;
        } else if (dcSeparate && dc[n] != 0) {
            // An uncoded block can still have a DC value. It is cleared first because nothing was
            // decoded into it here, then marked as not empty so that its residual counts. Blocks
            // with neither keep whatever the slot held, so blockEmpty must be consulted before
            // their coefficients are used.
            std::memset(block, 0, 16 * sizeof(int32_t));
            block[0] = dc[n];
            k.transform4x4DCOnly(block, dc[n]);
            slot.blockEmpty[n] = 0;
        }
    }
    const uint32_t chromaSelector = intra ? 1 : 0;
    for (uint32_t n = 16; n < 24; ++n) {
        if (!(cbp & (1u << n))) {
            continue;
        }
        int32_t* block = slot.coefs + 16 * n;
        reader->DecodeSuperSubBlockCoefficients(block, chromaSelector, true, tableQuant);
        if (fused) {
            k.dequantTransform4x4(block, ChromaQuant[q & 31]);
        } else {
            // Chroma has no separate DC block; its DC is only scaled by a different table than the
            // other coefficients.
            k.dequant4x4(block, chroma_quant_DC[q], chroma_quant[q]);
            k.transform4x4(block);
        }
        slot.blockEmpty[n] = 0;
    }
}

// Completes the record after the coefficients have been read, so widening the pattern here cannot
// affect parsing. Intra types count all 24 blocks as coded and MB_P16x16_DC all 16 luma blocks: a
// pattern of 0x30000 becomes 0x3FFFF.
void SliceDecoder::finishMacroblock(DecoderMBInfo& mb, uint32_t mbIndex, uint32_t cbp)
{
    mb.qp = runningQuant;
    if (isIntraType(mb.mbType)) {
        cbp = 0xFFFFFF;
    } else if (mb.mbType == MB_P16x16_DC) {
        cbp |= 0xFFFF;
    }
    mb.cbp = cbp;
    mb.deblockBits = 0;
    mb.missing = 0;
    // Without a record array to look up, the co-located macroblock is treated as skipped.
    const uint8_t colocated = mbInfoIP ? mbInfoIP[mbIndex].mbType : uint8_t(MB_SKIP);
    if (tw8) {
        setDeblockCoefs_TW8(mb, mbIndex, colocated);
    } else {
        setDeblockCoefs(mb, mbIndex, colocated);
    }
}

// Parses in stream order: type and quantiser, intra modes or vectors, block pattern, coefficients.
// A result other than kMacroblockParsed returns early, with the record and slot possibly half
// written and the neighbour modes not yet updated.
int SliceDecoder::parseMacroblock(uint32_t mbIndex, uint32_t slotIndex)
{
    DecoderMBInfo& mb = mbInfo[mbIndex];
    BatchSlot& slot = batch[slotIndex];
    const int typeResult = readType(mb, mbIndex);
    if (typeResult != kMacroblockParsed) {
        return typeResult;
    }
    // Has to happen before the pattern is read, since both the pattern and the coefficients use
    // tables chosen by tableQuant.
    if (mb.qp != runningQuant) {
        runningQuant = mb.qp;
        // TW8 keeps the slice quantiser's tables for the whole slice.
        if (!tw8) {
            tableQuant = tableQuantFor(runningQuant, header.vlcSetOffset, traits);
        }
    }
    // One row of modes serves the whole picture, four per macroblock column: with 11 columns,
    // macroblock 13 is in column 2 and starts at entry 8.
    uint8_t* above = aboveIntraModes + 4 * (mbIndex % mbCols);
    // Needed here as well as in decodeCoefficients, because a skipped macroblock does not get that
    // far and would keep the slot's earlier marks.
    std::fill(std::begin(slot.blockEmpty), std::end(slot.blockEmpty), int8_t(1));
    uint32_t cbp = 0;
    if (isIntraType(mb.mbType)) {
        if (mb.mbType == MB_INTRA) {
            for (int r = 0; r < 4; ++r) {
                // The left neighbour's modes are handed over in the slot's right column, entries
                // 3, 7, 11 and 15, the same entries saved for the next macroblock at the end.
                slot.intraModes[4 * r + 3] = m_leftModes[r];
            }
            // Pictures with the extended types say for each such macroblock whether its modes
            // are laid out as two fields.
            slot.fieldLayout = !tw8 && extendedTypes() && reader->Get1Bit();
            const int result = tw8 ? decodeIntraTypes_TW8(mb, above, slot.intraModes, reader->cursor())
                                   : decodeIntraTypes(mb, above, slot.intraModes, reader->cursor(), slot.fieldLayout);
            if (result != 0) {
                return kMacroblockInvalid;
            }
        } else {
            decodeIntra16x16Type(slot.intraModes, reader->cursor());
        }
        // Intra macroblocks store zero vectors so that later vector predictions do not pick up
        // values left in the array.
        fillVectors(mvAt(mbIndex), mvStride(), 0, 0, 4, 4, DecoderPackedMotionVector{});
        cbp = reader->GetSuperCBP(mb.mbType == MB_INTRA16x16 ? 2 : 1, tableQuant);
        decodeCoefficients(mb, cbp, slot);
    } else {
        // Inter macroblocks record mode 0, which is what intra neighbours to the right and below
        // will then see.
        std::fill(std::begin(slot.intraModes), std::end(slot.intraModes), uint8_t(0));
        // Neither type carries vectors in the stream, but a direct macroblock still goes on to
        // read a pattern and coefficients.
        if (mb.mbType == MB_SKIP || mb.mbType == MB_B_DIRECT) {
            fillVectors(mvAt(mbIndex), mvStride(), 0, 0, 4, 4, DecoderPackedMotionVector{});
        } else {
            const int result = decodeMotionVectors(mb, mbIndex);
            if (result != kMacroblockParsed) {
                return kMacroblockInvalid;
            }
        }
        if (!keepsBackwardVector(mb.mbType) && backward) {
            backward[mbIndex] = DecoderPackedMotionVector{};
        }
        if (mb.mbType != MB_SKIP) {
            cbp = reader->GetSuperCBP(mb.mbType == MB_P16x16_DC ? 2 : 0, tableQuant);
            decodeCoefficients(mb, cbp, slot);
        }
    }
    for (int r = 0; r < 4; ++r) {
        m_leftModes[r] = slot.intraModes[4 * r + 3];
    }
    // The bottom row of modes replaces the entries above only now, because the intra mode decoding
    // still needed the old ones.
    std::copy(slot.intraModes + 12, slot.intraModes + 16, above);
    finishMacroblock(mb, mbIndex, cbp);
    return kMacroblockParsed;
}

}  // namespace vistrel
