/*
 * Rebuilds inter macroblocks: each motion vector is split into a whole-sample offset and a phase,
 * the phase picks an interpolation kernel, and the prediction is copied or added to the residual
 * in the output plane. Luma predicts the whole macroblock into a scratch buffer before it touches
 * the plane, so a vector out of range can be refused with the plane unchanged. Chroma works block
 * by block, has no such check and leans on the clamping of referenceBlock. The public functions
 * differ only in the plane type and the vector rules they pass on.
 */
#include "framework/codecs/video/recon/inter_prediction.h"

#include "framework/codecs/video/recon/edge_emulation.h"
#include "framework/codecs/video/recon/mv_prediction.h"

namespace vistrel {

namespace inter_detail {

// A reduced vector is rounded to a whole sample and gets phase 0, so kernel 0 of the table is
// used. With unit 4, component 2 gives 0 and 3 gives 1; with unit 3, component 1 gives 0 and 2
// gives 1.
void splitVector(const SyntaxRules& rules, int32_t component, bool reduced, int32_t& integer, int32_t& phase)
{
    if (reduced) {
        integer = (component + 1) / rules.unit;
        phase = 0;
    } else if (rules.unit == 4) {
        MV_Sub2FullPels(component, integer, phase);
    } else {
        MV_Sub2FullPels_TW8(component, integer, phase);
    }
}

// The two ways differ only for odd negative values: -3 becomes -2 by the shift and -1 by the
// division.
int32_t halveComponent(int32_t component, bool shift)
{
    return shift ? component >> 1 : component / 2;
}

void predictLumaBlock(const ReconContext& context, const LumaInterpolateKernel* table, const uint8_t* reference,
                      int32_t px, int32_t py, int32_t phaseX, int32_t phaseY, int32_t n, uint8_t* destination,
                      int32_t rowStep)
{
    // The border of 16 must match the padding really present around the luma plane, since
    // referenceBlock reads that far in place.
    const ReferencePlane plane{reference, context.pitch, static_cast<int32_t>(context.width),
                               static_cast<int32_t>(context.height), 16};
    EdgeEmulationBuffer emulation;
    uint32_t sourcePitch = 0;
    const uint8_t* source = referenceBlock(plane, px, py, n, rowStep, emulation, sourcePitch);
    // Sixteen kernels, phaseY choosing the row of four, so both phases must lie in 0..3. The
    // source may lie in the local emulation buffer, which lives until the kernel returns.
    table[4 * phaseY + phaseX](source, destination, sourcePitch, static_cast<uint32_t>(n));
}

void predictChromaBlock(const ReconContext& context, const ChromaInterpolateKernel* table, const uint8_t* reference,
                        int32_t px, int32_t py, int32_t phaseX, int32_t phaseY, uint8_t* destination)
{
    // Chroma has half the size and half the border of luma but is stepped with the same pitch.
    const ReferencePlane plane{reference, context.pitch, static_cast<int32_t>(context.width / 2),
                               static_cast<int32_t>(context.height / 2), 8};
    EdgeEmulationBuffer emulation;
    uint32_t sourcePitch = 0;
    const uint8_t* source = referenceBlock(plane, px, py, 4, 1, emulation, sourcePitch);
    table[4 * phaseY + phaseX](source, destination, sourcePitch);
}

// Indices of the vectors at the top-left of each 8x8 quarter, two columns and two rows apart. A
// stride of 5 gives 0, 2, 10 and 12.
void quarterEntries(uint32_t mvStride, uint32_t (&entries)[4])
{
    entries[0] = 0;
    entries[1] = 2;
    entries[2] = 2 * mvStride;
    entries[3] = 2 * mvStride + 2;
}

}  // namespace inter_detail

namespace {

using inter_detail::SyntaxRules;

enum class InterShape { None, Whole, Quarters };

// None means that no luma is predicted here; the residual step still runs and takes the prediction
// buffer as the caller left it. TW8 accepts only the first four types, and the MB_EXT types count
// only when the procedural trait is set.
InterShape lumaShape(const ReconContext& context, uint8_t mbType, bool tw8)
{
    switch (mbType) {
    case MB_P16x16:
    case MB_B_FORWARD:
    case MB_B_BACKWARD:
        return InterShape::Whole;
    case MB_P8x8:
        return InterShape::Quarters;
    default:
        break;
    }
    if (tw8) {
        return InterShape::None;
    }
    switch (mbType) {
    case MB_P16x16_DC:
        return InterShape::Whole;
    case MB_P16x8:
    case MB_P8x16:
        return InterShape::Quarters;
    case MB_EXT_P16x16:
    case MB_EXT_B15:
    case MB_EXT_B16:
        return context.traits.procedural ? InterShape::Whole : InterShape::None;
    case MB_EXT_P16x8:
    case MB_EXT_P8x8:
    case MB_EXT_B17:
    case MB_EXT_B18:
        return context.traits.procedural ? InterShape::Quarters : InterShape::None;
    default:
        return InterShape::None;
    }
}

// Luma and chroma both ask this, so the two planes of a macroblock drop the fractional part
// together.
bool reducedB(const ReconContext& context, uint8_t mbType)
{
    return context.cpuSetting <= 40 && (mbType == MB_B_FORWARD || mbType == MB_B_BACKWARD);
}

int reconstructLuma(const ReconContext& context, const SyntaxRules& rules, uint8_t mbType,
                    DecoderPackedMotionVector* vectors, const uint8_t* reference, uint8_t* lumaPlane, uint32_t x,
                    uint32_t y, const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction)
{
    const InterShape shape = lumaShape(context, mbType, rules.tw8);
    const bool reduced = reducedB(context, mbType);
    // Limits for the top-left sample of each predicted block, after its quarter offset and
    // whole-sample motion are added. At width 64, bx may run from -14 to 75, or from -15 to 76 for
    // TW8.
    const int32_t low = rules.tw8 ? -15 : -14;
    const int32_t extra = rules.tw8 ? 13 : 12;
    const LumaInterpolateKernel* table = rules.tw8 ? context.kernels->lumaInterpolate : context.kernels->lumaInterpolate4;
    uint32_t entries[4];
    inter_detail::quarterEntries(context.mvStride, entries);
    const int blocks = shape == InterShape::Whole ? 1 : (shape == InterShape::Quarters ? 4 : 0);
    const int32_t n = shape == InterShape::Whole ? 16 : 8;
    for (int k = 0; k < blocks; ++k) {
        const DecoderPackedMotionVector& vector = vectors[entries[k]];
        int32_t ix, px, iy, py;
        inter_detail::splitVector(rules, vector.x, reduced, ix, px);
        inter_detail::splitVector(rules, vector.y, reduced, iy, py);
        const int32_t bx = static_cast<int32_t>(x) + (blocks == 4 ? xoff8[k] : 0) + ix;
        const int32_t by = static_cast<int32_t>(y) + (blocks == 4 ? yoff8[k] : 0) + iy;
        if (bx < low || bx >= static_cast<int32_t>(context.width) + extra || by < low ||
            by >= static_cast<int32_t>(context.height) + extra) {
            // One bad quarter zeroes the vectors of all the blocks in this shape, including
            // quarters already predicted. The output plane has not been written yet; the scratch
            // prediction may have been. The caller learns of it from the return value 1.
            for (int q = 0; q < blocks; ++q) {
                vectors[entries[q]] = DecoderPackedMotionVector{};
            }
            return 1;
        }
        // The scratch prediction has a fixed pitch of 16, whatever the picture pitch is.
        uint8_t* destination = prediction + (blocks == 4 ? xoff8[k] + 16 * yoff8[k] : 0);
        inter_detail::predictLumaBlock(context, table, reference, bx, by, px, py, n, destination);
    }
    const uint32_t pitch = context.pitch;
    // Runs only after every block has been predicted. Block 6, for example, is column 2, row 1: it
    // goes to (x + 8, y + 4), is read from prediction + 72 and takes its residual from coefs + 96.
    for (int i = 0; i < 16; ++i) {
        uint8_t* destination = lumaPlane + (x + 4 * (i % 4)) + pitch * (y + 4 * (i / 4));
        const uint8_t* source = prediction + 4 * (i % 4) + 64 * (i / 4);
        // An empty block still keeps its slot of 16 coefficients, so the offsets of later blocks
        // do not move.
        if (blockEmpty[i]) {
            context.kernels->copy4x4(source, pitch, destination);
        } else {
            context.kernels->add4x4(source, coefs + 16 * i, pitch, destination);
        }
    }
    return 0;
}

void reconstructChroma(const ReconContext& context, const SyntaxRules& rules, const int32_t* coefs,
                       const DecoderMBInfo& mb, const DecoderPackedMotionVector* vectors, const uint8_t* reference,
                       uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t first, const int8_t* blockEmpty,
                       uint8_t* prediction)
{
    const bool reduced = reducedB(context, mb.mbType);
    // The procedural TW8 function halves by a shift; the others toward zero.
    const bool shift = context.traits.procedural && rules.tw8;
    const ChromaInterpolateKernel* table =
        rules.tw8 ? context.kernels->chromaInterpolate : context.kernels->chromaInterpolate4;
    uint32_t entries[4];
    inter_detail::quarterEntries(context.mvStride, entries);
    const int32_t cx = static_cast<int32_t>(x / 2), cy = static_cast<int32_t>(y / 2);
    const uint32_t pitch = context.pitch;
    // All four vectors are read whatever the macroblock type, so a type with a single luma vector
    // needs it stored in all four entries.
    for (int k = 0; k < 4; ++k) {
        const DecoderPackedMotionVector& vector = vectors[entries[k]];
        int32_t ix, px, iy, py;
        // Halving comes before the split, so the phase is counted in chroma samples. A reduced
        // quarter-sample component of 11 becomes 5, then (5 + 1) / 4 = 1 whole sample.
        inter_detail::splitVector(rules, inter_detail::halveComponent(vector.x, shift), reduced, ix, px);
        inter_detail::splitVector(rules, inter_detail::halveComponent(vector.y, shift), reduced, iy, py);
        const int32_t ox = 4 * (k % 2), oy = 4 * (k / 2);
        // The scratch block is used at once and overwritten by the next pass, so 4x4 samples are
        // enough for it.
        inter_detail::predictChromaBlock(context, table, reference, cx + ox + ix, cy + oy + iy, px, py, prediction);
        uint8_t* destination = chromaPlane + (cx + ox) + pitch * static_cast<uint32_t>(cy + oy);
        // The two arrays are indexed differently: blockEmpty from the plane's first block number,
        // coefs from the plane's own first block.
        if (blockEmpty[first + k]) {
            context.kernels->copy4x4(prediction, pitch, destination);
        } else {
            context.kernels->add4x4(prediction, coefs + 16 * k, pitch, destination);
        }
    }
}

// The unit is the number of vector steps in one sample. splitVector tests for exactly 4 and sends
// any other unit to the TW8 split.
constexpr SyntaxRules kQuarterRules{false, 4};
constexpr SyntaxRules kThirdRules{true, 3};

}  // namespace

// Returns 0 when the macroblock was written and 1 when a vector left the allowed range. In the
// second case the caller's vectors have been changed.
int reconstructLumaMacroblock(const ReconContext& context, uint8_t mbType, DecoderPackedMotionVector* vectors,
                              const uint8_t* referenceLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                              const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction)
{
    return reconstructLuma(context, kQuarterRules, mbType, vectors, referenceLuma, lumaPlane, x, y, blockEmpty, coefs,
                           prediction);
}

// Same contract as the function above, with vectors in thirds of a sample, the wider position
// limits and the shorter list of macroblock types.
int reconstructLumaMacroblock_TW8(const ReconContext& context, uint8_t mbType, DecoderPackedMotionVector* vectors,
                                  const uint8_t* referenceLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                                  const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction)
{
    return reconstructLuma(context, kThirdRules, mbType, vectors, referenceLuma, lumaPlane, x, y, blockEmpty, coefs,
                           prediction);
}

// Handles one chroma plane per call, so U and V each need their own reference, output plane,
// coefficients and first block number. x and y are luma positions and are halved inside.
void reconstructChromaBlock(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                            const DecoderPackedMotionVector* vectors, const uint8_t* referenceChroma,
                            uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t first, const int8_t* blockEmpty,
                            uint8_t* prediction)
{
    reconstructChroma(context, kQuarterRules, coefs, mb, vectors, referenceChroma, chromaPlane, x, y, first,
                      blockEmpty, prediction);
}

// Vectors are in thirds of a sample here, and with the procedural trait they are halved by a
// shift, which moves odd negative components one step further down.
void reconstructChromaBlock_TW8(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                                const DecoderPackedMotionVector* vectors, const uint8_t* referenceChroma,
                                uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t first,
                                const int8_t* blockEmpty, uint8_t* prediction)
{
    reconstructChroma(context, kThirdRules, coefs, mb, vectors, referenceChroma, chromaPlane, x, y, first, blockEmpty,
                      prediction);
}

}  // namespace vistrel
