/*
 * Builds B macroblocks in two passes, first a blended prediction and then the residual added on
 * top of it in the output plane. The direct entry points pick quarter or third sample rules and
 * share reconstructDirectLuma and reconstructDirectChroma, which scale the co-located vectors with
 * the weights from computeDirectScales; the bidirectional ones use the two vectors they are given.
 * Luma functions for frame rows check positions before they touch the plane and return 1 on
 * rejection, while chroma functions return nothing and check nothing. The caller supplies the
 * scratch prediction buffer, whose halves are swapped between luma and chroma.
 */
#include "framework/codecs/video/recon/b_reconstruction.h"

#include <algorithm>

#include "framework/codecs/video/recon/inter_prediction.h"
#include "framework/codecs/video/recon/mv_prediction.h"

namespace vistrel {

namespace {

using inter_detail::SyntaxRules;

// The second value is the number of vector steps per sample; the limit functions multiply sample
// positions by it to get clamp bounds in vector units.
constexpr SyntaxRules kBQuarterRules{false, 4};
constexpr SyntaxRules kBThirdRules{true, 3};

// Sample a comes from the older picture and is weighted by sB, b from the newer and weighted by
// sF. With a = 100, b = 200, sF = 12288 and sB = 4096 the sum is 2875392 with rounding, and the
// shift by 14 gives 175.
uint8_t blendSample(int a, int b, uint32_t copyFlag, int32_t sF, int32_t sB)
{
    if (copyFlag) {
        return static_cast<uint8_t>(a);
    }
    // This case also covers sF = sB = 0, which computeDirectScales returns for an unusable picture
    // distance: the weighted formula would then give 0 for every sample, whereas this gives the
    // average. For weights of 8192 each both formulas agree.
    if (sF == sB) {
        return static_cast<uint8_t>((a + b + 1) >> 1);
    }
    return static_cast<uint8_t>((sB * a + sF * b + 8192) >> 14);
}

// The sources are read in consecutive rows in either mode; only the destination row changes.
void blendRows(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
               uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB, int size, bool field)
{
    for (int r = 0; r < size; ++r) {
        // In field mode source rows 0, 1 and 7 go to 0, 2 and 14, and rows 8, 9 and 15 go to 1, 3
        // and 15. The constant 8 is half of a 16-row block, so field mode is only meaningful with
        // size 16.
        const int row = field ? (r < 8 ? 2 * r : 2 * (r - 8) + 1) : r;
        uint8_t* out = destination + static_cast<size_t>(row) * dstPitch;
        for (int c = 0; c < size; ++c) {
            out[c] = blendSample(older[r * predPitch + c], newer[r * predPitch + c], copyFlag, sF, sB);
        }
    }
}

// For these co-located types the direct paths use zero vectors and do not read the vector array.
// MB_SKIP is further singled out by the callers, which set copyFlag for it so that the older
// sample is taken unblended.
bool withoutVectors(uint8_t colocatedType)
{
    return colocatedType == MB_INTRA || colocatedType == MB_INTRA16x16 || colocatedType == MB_SKIP;
}

// Co-located types that are neither here nor in withoutVectors are treated as having four vectors,
// one for each 8x8 quarter.
bool oneVector(uint8_t colocatedType)
{
    return colocatedType == MB_P16x16 || colocatedType == MB_P16x16_DC;
}

// Callers pair this with oneVector, since a single zero entry says nothing about the other
// quarters of a macroblock with four vectors.
bool isZero(const DecoderPackedMotionVector& v)
{
    return v.x == 0 && v.y == 0;
}

// Forward and clamped backward component of a co-located component v.
void deriveComponent(int32_t v, int32_t sF, int32_t low, int32_t high, int32_t& f, int32_t& b)
{
    if (v == 0) {
        f = b = 0;
        return;
    }
    // The rounding is towards the larger value at a half: with sF = 8192, v = 5 gives f = 3 and b
    // = -2, while v = -5 gives f = -2 and b = 3. Since b is f - v, the two vectors always differ
    // by exactly v unless the clamp acts.
    f = (sF * v + 8192) >> 14;
    // Only the backward part is limited here. An out-of-range forward part passes through, and the
    // luma path rejects it later in positionAccepted.
    b = std::clamp(f - v, low, high);
}

// Inclusive bounds for a backward vector, in vector steps and relative to the block's own
// position, not in picture coordinates.
struct DirectLimits {
    int32_t lowX, highX, lowY, highY;
};

// Backward clamp range of a luma block of size n at (X, Y).
DirectLimits lumaDirectLimits(const ReconContext& context, const SyntaxRules& rules, int32_t bx, int32_t by, int n)
{
    // The cast to signed matters because the bounds subtract positions and go negative; unsigned
    // arithmetic would wrap.
    const int32_t w = static_cast<int32_t>(context.width), h = static_cast<int32_t>(context.height);
    const int32_t u = rules.unit;
    if (rules.tw8) {
        return {-u * bx - 41, u * (w - bx) + (n == 16 ? -10 : 14), -u * by - 32, u * (h - by) + (n == 16 ? -19 : 5)};
    }
    // Dividing by 4 shows the reach in samples: a block may start as far left as -13.75 and as far
    // right as width - 3.25 for size 16, or width + 4.75 for size 8. For bx = 0 and width 176 the
    // x range of a 16x16 block is -55 to 691. Both ends contain -u * bx, so their distance does
    // not depend on the position and low stays below high, as std::clamp requires.
    return {-u * bx - 55, u * (w - bx) + (n == 16 ? -13 : 19), -u * by - 43, u * (h - by) + (n == 16 ? -25 : 7)};
}

// Backward clamp range of chroma: the whole 8x8 block at (cx, cy) or one 4x4 block at (BX, BY).
DirectLimits chromaDirectLimits(const ReconContext& context, const SyntaxRules& rules, int32_t bx, int32_t by,
                                bool whole)
{
    const int32_t w2 = static_cast<int32_t>(context.width / 2), h2 = static_cast<int32_t>(context.height / 2);
    const int32_t u = rules.unit;
    // In quarter steps -27 lets a block start 6.75 samples before the plane. The upper margin
    // depends on whole because one bound has to serve an 8x8 block in that case and a 4x4 block
    // otherwise.
    const int32_t below = rules.tw8 ? -20 : -27;
    const int32_t above = rules.tw8 ? (whole ? -4 : -10) : (whole ? -5 : -13);
    return {-u * bx + below, u * (w2 - bx) + above, -u * by + below, u * (h2 - by) + above};
}

// Must run after the blend, because it adds to the samples already in the plane. Blocks are in
// raster order with 16 coefficients each: i = 6 lands at (x + 8, y + 4) and reads from coefs + 96.
// A nonzero blockEmpty entry means that the block is skipped and its coefficients are not read.
void addResidualInPlace(const ReconContext& context, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                        const int8_t* blockEmpty, const int32_t* coefs)
{
    const uint32_t pitch = context.pitch;
    for (int i = 0; i < 16; ++i) {
        if (!blockEmpty[i]) {
            context.kernels->add4x4Direct(lumaPlane + (x + 4 * (i % 4)) + pitch * (y + 4 * (i / 4)), coefs + 16 * i,
                                          pitch);
        }
    }
}

// Tests the full-sample start of a block against a window around the picture. The lower bound is
// inclusive and the upper exclusive, so low = -14 and extra = 12 accept -14 to width + 11.
bool positionAccepted(const ReconContext& context, int32_t px, int32_t py, int32_t low, int32_t extra)
{
    return px >= low && px < static_cast<int32_t>(context.width) + extra && py >= low &&
           py < static_cast<int32_t>(context.height) + extra;
}

// Shared luma path of the two frame-row direct functions. It returns 1 before anything is written
// to the plane, although the scratch buffer may by then hold the predictions of earlier quarters.
int reconstructDirectLuma(const ReconContext& context, const SyntaxRules& rules, uint8_t mbType,
                          uint8_t colocatedType, const DecoderPackedMotionVector* colocated, const uint8_t* newer,
                          const uint8_t* older, uint8_t* lumaPlane, uint32_t x, uint32_t y, int32_t sF, int32_t sB,
                          const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction)
{
    const uint32_t pitch = context.pitch;
    const size_t origin = x + static_cast<size_t>(pitch) * y;
    // Without motion both predictions are simply the samples at the same place in the references,
    // so the kernel blends straight from the reference planes at their own pitch and the scratch
    // buffer is not used.
    if (withoutVectors(colocatedType) || (oneVector(colocatedType) && isZero(colocated[0]))) {
        context.kernels->directBLuma(lumaPlane + origin, older + origin, newer + origin, pitch, pitch,
                                     colocatedType == MB_SKIP ? 1 : 0, sF, sB);
    } else {
        // Handed to splitVector for each component; luma and chroma use the same threshold, so
        // both planes split their vectors under the same setting.
        const bool reduced = context.cpuSetting <= 40;
        const LumaInterpolateKernel* table =
            rules.tw8 ? context.kernels->lumaInterpolate
                      : (context.traits.procedural ? context.kernels->lumaInterpolate4Bidir
                                                   : context.kernels->lumaInterpolate4);
        uint32_t entries[4];
        // Gives the index of each quarter's vector in the co-located array, which is laid out with
        // mvStride.
        inter_detail::quarterEntries(context.mvStride, entries);
        const int blocks = oneVector(colocatedType) ? 1 : 4;
        const int n = blocks == 1 ? 16 : 8;
        for (int k = 0; k < blocks; ++k) {
            const int32_t bx = static_cast<int32_t>(x) + (blocks == 4 ? xoff8[k] : 0);
            const int32_t by = static_cast<int32_t>(y) + (blocks == 4 ? yoff8[k] : 0);
            const DecoderPackedMotionVector& v = colocated[entries[k]];
            const DirectLimits limits = lumaDirectLimits(context, rules, bx, by, n);
            int32_t fx, bxv, fy, byv;
            deriveComponent(v.x, sF, limits.lowX, limits.highX, fx, bxv);
            deriveComponent(v.y, sF, limits.lowY, limits.highY, fy, byv);
            int32_t ifx, pfx, ify, pfy, ibx, pbx, iby, pby;
            inter_detail::splitVector(rules, fx, reduced, ifx, pfx);
            inter_detail::splitVector(rules, fy, reduced, ify, pfy);
            inter_detail::splitVector(rules, bxv, reduced, ibx, pbx);
            inter_detail::splitVector(rules, byv, reduced, iby, pby);
            // Both positions are checked before either prediction is made, so the interpolators
            // are not called with a start outside the window.
            if (!positionAccepted(context, bx + ifx, by + ify, -14, 12) ||
                !positionAccepted(context, bx + ibx, by + iby, -14, 12)) {
                return 1;
            }
            const int offset = blocks == 4 ? xoff8[k] + 16 * yoff8[k] : 0;
            // Older predictions go to the first 256 bytes and newer ones to the second, with
            // offset placing a quarter inside the 16-wide block.
            inter_detail::predictLumaBlock(context, table, older, bx + ifx, by + ify, pfx, pfy, n, prediction + offset);
            inter_detail::predictLumaBlock(context, table, newer, bx + ibx, by + iby, pbx, pby, n,
                                           prediction + 256 + offset);
        }
        // The copy flag is a constant 0 because a co-located MB_SKIP has already taken the branch
        // without vectors.
        context.kernels->directBLuma(lumaPlane + origin, prediction, prediction + 256, 16, pitch, 0, sF, sB);
    }
    // For a skipped macroblock blockEmpty and coefs are not read.
    if (mbType != MB_SKIP) {
        addResidualInPlace(context, lumaPlane, x, y, blockEmpty, coefs);
    }
    return 0;
}

// Mirrors the luma path at half size, but has no way to reject a position: the forward vector is
// used as derived and only the backward one is clamped.
void reconstructDirectChroma(const ReconContext& context, const SyntaxRules& rules, uint8_t mbType,
                             uint8_t colocatedType, const int32_t* coefs, const DecoderPackedMotionVector* colocated,
                             const uint8_t* newer, const uint8_t* older, uint8_t* chromaPlane, uint32_t x, uint32_t y,
                             int32_t sF, int32_t sB, uint32_t first, const int8_t* blockEmpty, uint8_t* prediction)
{
    const uint32_t pitch = context.pitch;
    const int32_t cx = static_cast<int32_t>(x / 2), cy = static_cast<int32_t>(y / 2);
    // Chroma rows are stepped with the same pitch as luma rows; only the coordinates are halved.
    const size_t origin = static_cast<size_t>(cx) + static_cast<size_t>(pitch) * static_cast<size_t>(cy);
    if (withoutVectors(colocatedType) || (oneVector(colocatedType) && isZero(colocated[0]))) {
        reconDirectInterpChroma(context, chromaPlane + origin, coefs, older + origin, newer + origin, pitch, pitch,
                                mbType, colocatedType == MB_SKIP ? 1 : 0, sF, sB, first, blockEmpty);
        return;
    }
    const bool reduced = context.cpuSetting <= 40;
    // The procedural TW9/10 function halves by a shift; the class build and both TW8 functions
    // toward zero.
    const bool shift = context.traits.procedural && !rules.tw8;
    const ChromaInterpolateKernel* table =
        rules.tw8 ? context.kernels->chromaInterpolate : context.kernels->chromaInterpolate4;
    const bool whole = oneVector(colocatedType);
    uint32_t entries[4];
    inter_detail::quarterEntries(context.mvStride, entries);
    // Prediction always runs in 4x4 blocks, even when one vector serves the whole macroblock.
    for (int k = 0; k < 4; ++k) {
        const int32_t ox = 4 * (k % 2), oy = 4 * (k / 2);
        const int32_t bx = cx + ox, by = cy + oy;
        const DecoderPackedMotionVector& v = colocated[whole ? 0 : entries[k]];
        // With a single vector all four blocks take their limits from (cx, cy). Limits taken from
        // each block's own position could clamp the same vector differently and pull the 8x8
        // prediction apart.
        const DirectLimits limits = chromaDirectLimits(context, rules, whole ? cx : bx, whole ? cy : by, whole);
        int32_t fx, bxv, fy, byv;
        // The vector is halved before it is scaled. Scaling first would round differently and give
        // other chroma positions.
        deriveComponent(inter_detail::halveComponent(v.x, shift), sF, limits.lowX, limits.highX, fx, bxv);
        deriveComponent(inter_detail::halveComponent(v.y, shift), sF, limits.lowY, limits.highY, fy, byv);
        int32_t ifx, pfx, ify, pfy, ibx, pbx, iby, pby;
        inter_detail::splitVector(rules, fx, reduced, ifx, pfx);
        inter_detail::splitVector(rules, fy, reduced, ify, pfy);
        inter_detail::splitVector(rules, bxv, reduced, ibx, pbx);
        inter_detail::splitVector(rules, byv, reduced, iby, pby);
        // Older goes to the upper half and newer to the lower, the reverse of luma, and the blend
        // call below passes the halves to match. Block k = 3 has ox = oy = 4 and so starts at byte
        // 68 of its half.
        inter_detail::predictChromaBlock(context, table, older, bx + ifx, by + ify, pfx, pfy,
                                         prediction + 256 + ox + 16 * oy);
        inter_detail::predictChromaBlock(context, table, newer, bx + ibx, by + iby, pbx, pby, prediction + ox + 16 * oy);
    }
    reconDirectInterpChroma(context, chromaPlane + origin, coefs, prediction + 256, prediction, 16, pitch, mbType, 0,
                            sF, sB, first, blockEmpty);
}

}  // namespace

// Scalar 16x16 blend, taking its arguments in the order in which the directBLuma kernel is called.
// The two pitches are separate because the sources may be the 16-wide scratch buffer or a
// reference plane.
void C_DirectB_InterpolMB_Lu(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
                             uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB)
{
    blendRows(destination, older, newer, predPitch, dstPitch, copyFlag, sF, sB, 16, false);
}

// The 8x8 counterpart for one chroma plane, with the argument order of directBChroma.
void C_DirectB_InterpolMB_Cr(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
                             uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB)
{
    blendRows(destination, older, newer, predPitch, dstPitch, copyFlag, sF, sB, 8, false);
}

// Takes the two fields stacked one above the other in the sources and interleaves them in the
// destination, which is how reconstructLumaMacroblockDirecti lays out its predictions.
void C_DirectB_InterpolMB_Lui(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
                              uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB)
{
    blendRows(destination, older, newer, predPitch, dstPitch, copyFlag, sF, sB, 16, true);
}

// Turns picture distances into weights with 16384 as one. For trB = 1, trOlder = 254, trNewer = 2
// and a modulus of 256 the distances become 3 and 4, so sF = 12288 and sB = 4096: the nearer,
// newer picture weighs more.
void computeDirectScales(int32_t trB, int32_t trOlder, int32_t trNewer, int32_t trModulus, int32_t& sF, int32_t& sB)
{
    int32_t trb = trB - trOlder, trd = trNewer - trOlder;
    if (trb < 0) {
        trb += trModulus;
    }
    if (trd < 0) {
        trd += trModulus;
    }
    // A B picture that appears to lie beyond the newer reference is treated as lying at the older
    // one: p = 0 gives sF = 0 and sB = 16384, and the blend then returns the older sample
    // unchanged.
    const int32_t p = trb <= trd ? trb : 0;
    if (trd >= 1) {
        // Both divisions truncate, so the sum can fall just short of 16384: p = 1 and trd = 3 give
        // 5461 and 10922. The product needs p below 131072 to fit in 32 bits.
        sF = (p * 16384) / trd;
        sB = ((trd - p) * 16384) / trd;
    } else {
        // Avoids dividing by zero when both references carry the same time. The equal weights make
        // the blend a plain average, and derived forward vectors become 0.
        sF = sB = 0;
    }
}

// Uses one forward and one backward vector for the whole 16x16 block; sF and sB weight the samples
// only and do not alter the vectors.
int reconstructLumaMacroblockBidir(const ReconContext& context, uint8_t mbType, DecoderPackedMotionVector* forward,
                                   DecoderPackedMotionVector* backward, const uint8_t* newerLuma,
                                   const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y, int32_t sF,
                                   int32_t sB, const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction)
{
    (void)mbType;
    const bool reduced = context.cpuSetting <= 40;
    int32_t ifx, pfx, ify, pfy, ibx, pbx, iby, pby;
    inter_detail::splitVector(kBQuarterRules, forward->x, reduced, ifx, pfx);
    inter_detail::splitVector(kBQuarterRules, forward->y, reduced, ify, pfy);
    inter_detail::splitVector(kBQuarterRules, backward->x, reduced, ibx, pbx);
    inter_detail::splitVector(kBQuarterRules, backward->y, reduced, iby, pby);
    const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
    // The window is one sample wider on each side than in the direct path. The vectors are zeroed
    // through the caller's pointers, so a later chroma call given the same vectors predicts
    // without motion.
    if (!positionAccepted(context, px + ifx, py + ify, -15, 13) ||
        !positionAccepted(context, px + ibx, py + iby, -15, 13)) {
        *forward = DecoderPackedMotionVector{};
        *backward = DecoderPackedMotionVector{};
        return 1;
    }
    const LumaInterpolateKernel* table =
        context.traits.procedural ? context.kernels->lumaInterpolate4Bidir : context.kernels->lumaInterpolate4;
    inter_detail::predictLumaBlock(context, table, olderLuma, px + ifx, py + ify, pfx, pfy, 16, prediction);
    inter_detail::predictLumaBlock(context, table, newerLuma, px + ibx, py + iby, pbx, pby, 16, prediction + 256);
    context.kernels->directBLuma(lumaPlane + x + static_cast<size_t>(context.pitch) * y, prediction, prediction + 256,
                                 16, context.pitch, 0, sF, sB);
    // There is no MB_SKIP test here, so blockEmpty must be valid on every successful call.
    addResidualInPlace(context, lumaPlane, x, y, blockEmpty, coefs);
    return 0;
}

// Performs no position check of its own and uses the vectors as they stand after the luma call.
void reconstructChromaMacroBlockBidir(const ReconContext& context, uint8_t mbType, const int32_t* coefs,
                                      const DecoderPackedMotionVector* forward,
                                      const DecoderPackedMotionVector* backward, const uint8_t* newerChroma,
                                      const uint8_t* olderChroma, uint8_t* chromaPlane, uint32_t x, uint32_t y,
                                      int32_t sF, int32_t sB, uint32_t first, const int8_t* blockEmpty,
                                      uint8_t* prediction)
{
    const bool reduced = context.cpuSetting <= 40;
    const bool shift = context.traits.procedural;
    int32_t ifx, pfx, ify, pfy, ibx, pbx, iby, pby;
    inter_detail::splitVector(kBQuarterRules, inter_detail::halveComponent(forward->x, shift), reduced, ifx, pfx);
    inter_detail::splitVector(kBQuarterRules, inter_detail::halveComponent(forward->y, shift), reduced, ify, pfy);
    inter_detail::splitVector(kBQuarterRules, inter_detail::halveComponent(backward->x, shift), reduced, ibx, pbx);
    inter_detail::splitVector(kBQuarterRules, inter_detail::halveComponent(backward->y, shift), reduced, iby, pby);
    const int32_t cx = static_cast<int32_t>(x / 2), cy = static_cast<int32_t>(y / 2);
    const ChromaInterpolateKernel* table = context.kernels->chromaInterpolate4;
    // All four 4x4 blocks share the split computed above, so only their offsets differ.
    for (int k = 0; k < 4; ++k) {
        const int32_t ox = 4 * (k % 2), oy = 4 * (k / 2);
        inter_detail::predictChromaBlock(context, table, olderChroma, cx + ox + ifx, cy + oy + ify, pfx, pfy,
                                         prediction + 256 + ox + 16 * oy);
        inter_detail::predictChromaBlock(context, table, newerChroma, cx + ox + ibx, cy + oy + iby, pbx, pby,
                                         prediction + ox + 16 * oy);
    }
    // The scratch pitch of 16 applies to an 8-wide block as well, which leaves bytes 8 to 15 of
    // each prediction row unused.
    reconDirectInterpChroma(context, chromaPlane + cx + static_cast<size_t>(context.pitch) * static_cast<size_t>(cy),
                            coefs, prediction + 256, prediction, 16, context.pitch, mbType, 0, sF, sB, first,
                            blockEmpty);
}

int reconstructLumaMacroblockDirect(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                    const DecoderPackedMotionVector* colocated, const uint8_t* newerLuma,
                                    const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y, int32_t sF,
                                    int32_t sB, const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction)
{
    return reconstructDirectLuma(context, kBQuarterRules, mbType, colocatedType, colocated, newerLuma, olderLuma,
                                 lumaPlane, x, y, sF, sB, blockEmpty, coefs, prediction);
}

int reconstructLumaMacroblockDirect_TW8(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                        const DecoderPackedMotionVector* colocated, const uint8_t* newerLuma,
                                        const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                                        int32_t sF, int32_t sB, const int8_t* blockEmpty, const int32_t* coefs,
                                        uint8_t* prediction)
{
    return reconstructDirectLuma(context, kBThirdRules, mbType, colocatedType, colocated, newerLuma, olderLuma,
                                 lumaPlane, x, y, sF, sB, blockEmpty, coefs, prediction);
}

// Predicts quarters 0 and 1 from the even rows and 2 and 3 from the odd rows. There is no shortcut
// for zero motion and no position check, so it always returns 0.
int reconstructLumaMacroblockDirecti(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                     const DecoderPackedMotionVector* colocated, const uint8_t* newerLuma,
                                     const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                                     int32_t sF, int32_t sB, const int8_t* blockEmpty, const int32_t* coefs,
                                     uint8_t* prediction)
{
    const bool zeroVectors = withoutVectors(colocatedType);
    uint32_t entries[4];
    inter_detail::quarterEntries(context.mvStride, entries);
    for (int k = 0; k < 4; ++k) {
        const int32_t bx = static_cast<int32_t>(x) + 8 * (k % 2);
        // The lower quarters start one row down, not eight, because they belong to the other
        // field. With y = 32 the four quarters start at rows 32, 32, 33 and 33.
        const int32_t by = static_cast<int32_t>(y) + k / 2;
        // All four entries are read even when the co-located type has one vector, so the array
        // must hold a valid vector for each quarter. The copy is needed because the zero vector is
        // a temporary.
        const DecoderPackedMotionVector v = zeroVectors ? DecoderPackedMotionVector{} : colocated[entries[k]];
        const DirectLimits limits = lumaDirectLimits(context, kBQuarterRules, bx, by, 8);
        int32_t fx, bxv, fy, byv;
        deriveComponent(v.x, sF, limits.lowX, limits.highX, fx, bxv);
        deriveComponent(v.y, sF, limits.lowY, limits.highY, fy, byv);
        int32_t ifx, pfx, ify, pfy, ibx, pbx, iby, pby;
        // This split does not take the cpuSetting threshold that the frame-row functions pass to
        // splitVector.
        MV_Sub2FullPels_B(fx, ifx, pfx);
        MV_Sub2FullPels_B(fy, ify, pfy);
        MV_Sub2FullPels_B(bxv, ibx, pbx);
        MV_Sub2FullPels_B(byv, iby, pby);
        // Quarters 2 and 3 start at bytes 128 and 136, so rows 0 to 7 of the scratch block hold
        // the even field and rows 8 to 15 the odd one.
        const int offset = 8 * (k % 2) + 16 * 8 * (k / 2);
        inter_detail::predictLumaBlock(context, context.kernels->lumaInterpolate4i2, olderLuma, bx + ifx, by + ify, pfx,
                                       pfy, 8, prediction + offset, 2);
        inter_detail::predictLumaBlock(context, context.kernels->lumaInterpolate4i2, newerLuma, bx + ibx, by + iby, pbx,
                                       pby, 8, prediction + 256 + offset, 2);
    }
    const uint32_t pitch = context.pitch;
    // The copy flag is worked out here because a co-located MB_SKIP also comes through the general
    // path; its newer prediction is made but not used in the result.
    context.kernels->directBLumaField(lumaPlane + x + static_cast<size_t>(pitch) * y, prediction, prediction + 256, 16,
                                      pitch, colocatedType == MB_SKIP ? 1 : 0, sF, sB);
    if (mbType != MB_SKIP) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t r = static_cast<uint32_t>(i / 4), c = static_cast<uint32_t>(i % 4);
            if (!blockEmpty[i]) {
                context.kernels->add4x4Direct(lumaPlane + (x + 4 * c) + pitch * (y + 8 * (r % 2) + r / 2),
                                              coefs + 16 * i, 2 * pitch);
            }
        }
    }
    return 0;
}

void reconstructChromaMacroBlockDirect(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                       const int32_t* coefs, const DecoderPackedMotionVector* colocated,
                                       const uint8_t* newerChroma, const uint8_t* olderChroma, uint8_t* chromaPlane,
                                       uint32_t x, uint32_t y, int32_t sF, int32_t sB, uint32_t first,
                                       const int8_t* blockEmpty, uint8_t* prediction)
{
    reconstructDirectChroma(context, kBQuarterRules, mbType, colocatedType, coefs, colocated, newerChroma, olderChroma,
                            chromaPlane, x, y, sF, sB, first, blockEmpty, prediction);
}

void reconstructChromaMacroBlockDirect_TW8(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                           const int32_t* coefs, const DecoderPackedMotionVector* colocated,
                                           const uint8_t* newerChroma, const uint8_t* olderChroma,
                                           uint8_t* chromaPlane, uint32_t x, uint32_t y, int32_t sF, int32_t sB,
                                           uint32_t first, const int8_t* blockEmpty, uint8_t* prediction)
{
    reconstructDirectChroma(context, kBThirdRules, mbType, colocatedType, coefs, colocated, newerChroma, olderChroma,
                            chromaPlane, x, y, sF, sB, first, blockEmpty, prediction);
}

// The common last step of all chroma paths. The blend has to come first because it overwrites the
// destination to which the residual is added.
void reconDirectInterpChroma(const ReconContext& context, uint8_t* destination, const int32_t* coefs,
                             const uint8_t* older, const uint8_t* newer, uint32_t predPitch, uint32_t pitch,
                             uint8_t mbType, uint32_t copyFlag, int32_t sF, int32_t sB, uint32_t first,
                             const int8_t* blockEmpty)
{
    context.kernels->directBChroma(destination, older, newer, predPitch, pitch, copyFlag, sF, sB);
    if (mbType == MB_SKIP) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        // The flags are indexed from first, but coefs already points at this plane's own first
        // block. With first = 20 and k = 3 the flag is blockEmpty[23], the coefficients start at
        // coefs + 48 and the block sits 4 samples right and 4 rows down.
        if (!blockEmpty[first + k]) {
            context.kernels->add4x4Direct(destination + 4 * (k % 2) + 4 * static_cast<size_t>(pitch) * (k / 2),
                                          coefs + 16 * k, pitch);
        }
    }
}

}  // namespace vistrel
