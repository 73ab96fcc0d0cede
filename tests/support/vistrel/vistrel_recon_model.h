// The reconstruction model: the samples a Vistrel macroblock must reconstruct to, computed one
// sample at a time from the macroblock's description (type, intra modes, vectors, residual) and
// its references, under either build's rules. It shares no code or tables with the decoder's
// kernels, so that one misreading cannot pass both.
//
// Pictures are unpadded planes; every reference read takes the nearest picture sample (the
// value a padded, edge-expanded reference holds there), so reads far outside the picture are
// defined. The decoder's position checks still decide which macroblocks fail, and the model
// makes the same checks.
//
// Interface for the slice loop, the procedural build and their encoders:
//   VistrelModelPlane, VistrelModelPicture       planes and pictures; syntheticPicture
//   VistrelModelMacroblock, VistrelModelSettings description and build/syntax
//   modelReconstructMacroblock                   writes one macroblock of the current picture
//   modelLumaQuarter / modelLumaThird / modelChromaQuarter / modelChromaThird  single samples
//   modelPredictP, modelPredictB, modelPredictBidir  vector predictors, so that vector
//                                                differences can be coded
//   modelDirectScales                            the temporal weights of a B picture
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel_writer {

struct VistrelModelPlane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> samples;

    VistrelModelPlane() = default;
    VistrelModelPlane(int w, int h) : width(w), height(h), samples(static_cast<size_t>(w * h), 0) {}
    // The nearest picture sample.
    int at(int x, int y) const;
    uint8_t& operator()(int x, int y) { return samples[static_cast<size_t>(y * width + x)]; }
};

struct VistrelModelPicture {
    VistrelModelPlane y, u, v;

    VistrelModelPicture() = default;
    VistrelModelPicture(int width, int height) : y(width, height), u(width / 2, height / 2), v(width / 2, height / 2) {}
};

// A picture of smooth gradients with noise and hard edges, the same for the same seed.
VistrelModelPicture syntheticPicture(int width, int height, uint32_t seed);

struct VistrelModelVector {
    int x = 0;
    int y = 0;
};

// Macroblock types, as the decoder numbers them.
enum VistrelModelMbType : uint8_t {
    kModelIntra = 0,
    kModelIntra16x16 = 1,
    kModelP16x16 = 2,
    kModelP8x8 = 3,
    kModelBForward = 4,
    kModelBBackward = 5,
    kModelSkip = 6,
    kModelBDirect = 7,
    kModelP16x8 = 8,
    kModelP8x16 = 9,
    kModelBBidir = 10,
    kModelP16x16DC = 11,
    // Procedural extension types: 12..14 predict as P16x16, P16x8, P8x8; 15 and 17 forward,
    // 16 and 18 backward (one reference each), 17 and 18 in quarters.
    kModelExtP16x16 = 12,
    kModelExtP16x8 = 13,
    kModelExtP8x8 = 14,
    kModelExtB15 = 15,
    kModelExtB16 = 16,
    kModelExtB17 = 17,
    kModelExtB18 = 18,
};

struct VistrelModelMacroblock {
    uint8_t mbType = kModelIntra;
    // Bit 0 left, bit 1 above-right, bit 2 above missing.
    uint8_t edgeFlags = 0;
    // Luma position (multiples of 16).
    int x = 0;
    int y = 0;
    // 4x4 modes in raster order, or the 16x16 mode in entry 0.
    uint8_t intraModes[16] = {};
    // Intra 4x4 modes laid out as two fields (procedural pictures with the extended types): the
    // chroma blocks take the modes of luma blocks 0, 2, 4, 6.
    bool fieldLayout = false;
    // Vector of each 8x8 quarter (raster order); one-vector types use quarter 0. B types: the
    // forward vector (MB_B_BACKWARD: its one vector); backward: the bidirectional one.
    VistrelModelVector quarter[4];
    VistrelModelVector backward;
    // Direct and skipped B macroblocks: the co-located macroblock of the newer reference.
    uint8_t colocatedType = kModelSkip;
    VistrelModelVector colocated[4];
    // Residual samples (already inverse transformed) of blocks 0..15 luma, 16..19 U, 20..23 V,
    // and whether each block has none.
    int32_t residual[24][16] = {};
    bool blockEmpty[24] = {};
};

struct VistrelModelSettings {
    bool tw8 = false;
    bool procedural = false;
    uint32_t cpuSetting = 50;
    // Q14 weights of direct macroblocks (bidirectional ones always use 8192, 8192).
    int sF = 8192;
    int sB = 8192;
    // Procedural direct macroblocks of pictures with the extension flag: field prediction.
    bool fieldDirect = false;
};

// Writes the macroblock into current (from older/newer where it needs them: P and forward
// types read older, backward types newer). Returns 0, or 1 when the decoder refuses it (a mode
// or vector it does not accept); a refused inter macroblock leaves current unchanged except
// that the 4x4 intra blocks before a refused mode stay written.
int modelReconstructMacroblock(VistrelModelPicture& current, const VistrelModelPicture* older,
                               const VistrelModelPicture* newer, const VistrelModelMacroblock& mb,
                               const VistrelModelSettings& settings);

// One predicted sample at integer position (x, y) and phase (h, v).
int modelLumaQuarter(const VistrelModelPlane& plane, int x, int y, int h, int v);
int modelLumaThird(const VistrelModelPlane& plane, int x, int y, int h, int v);
// Chroma: (3, 3) gives the (2, 2) value unless trueQuarter33 (the field kernels).
int modelChromaQuarter(const VistrelModelPlane& plane, int x, int y, int h, int v, bool trueQuarter33 = false);
int modelChromaThird(const VistrelModelPlane& plane, int x, int y, int h, int v);

// The temporal weights of a B picture from the three temporal references.
void modelDirectScales(int trB, int trOlder, int trNewer, int trModulus, int& sF, int& sB);

// Vector predictors over a picture's vector field: one vector per 4x4 block (stride entries per
// row) and one backward vector and type per macroblock.
struct VistrelModelVectorField {
    int mbCols = 0;
    int mbRows = 0;
    std::vector<VistrelModelVector> blocks;
    std::vector<VistrelModelVector> backward;
    std::vector<uint8_t> types;
    std::vector<uint8_t> edges;

    VistrelModelVectorField(int cols, int rows);
    int stride() const { return 4 * mbCols; }
    VistrelModelVector& block(int bx, int by) { return blocks[static_cast<size_t>(by * stride() + bx)]; }
};

// The P predictor of vector k of macroblock mb (TW8 or TW9/10 rules); false for a type without a rule.
bool modelPredictP(const VistrelModelVectorField& field, int mb, int k, bool tw8, VistrelModelVector& out);
// The single-direction B predictor (forward or backward by the macroblock's type).
VistrelModelVector modelPredictB(const VistrelModelVectorField& field, int mb, bool procedural);
// The bidirectional predictor: k 0 forward, 1 backward.
VistrelModelVector modelPredictBidir(const VistrelModelVectorField& field, int mb, int k, bool procedural);
// Pictures with the extended types (procedural build): the B and bidirectional predictors by
// type groups, k 0 the forward group, 1 the backward group; rowDistance 4 for types 17 and 18.
VistrelModelVector modelPredictBGroups(const VistrelModelVectorField& field, int mb, int k, int rowDistance);

}  // namespace vistrel_writer
