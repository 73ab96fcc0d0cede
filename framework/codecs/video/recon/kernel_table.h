// The decoder's kernel slots and the reconstruction context the macroblock functions read.
// Both builds install the scalar kernels here; the procedural build's vector twins then replace
// them, and fill the slots only it has (the fused dequantise-and-transform kernels, the whole
// skipped-macroblock copy and the intra 16x16 kernels).
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/build_traits.h"

namespace vistrel {

// (source, destination with pitch 16, source pitch, block size n).
using LumaInterpolateKernel = void (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t);
// (source, destination with pitch 16, source pitch): one 4x4 block.
using ChromaInterpolateKernel = void (*)(const uint8_t*, uint8_t*, uint32_t);
// (destination, older prediction, newer prediction, prediction pitch, destination pitch,
// copyFlag, sF, sB).
using DirectBlendKernel = void (*)(uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, int32_t,
                                   int32_t);

struct VistrelKernelTable {
    void (*transform4x4)(int32_t*) = nullptr;
    void (*intra16x16Transform)(int32_t*) = nullptr;
    // (block, dc): the caller has stored dc into coefficient 0.
    void (*transform4x4DCOnly)(int32_t*, int32_t) = nullptr;
    // Procedural only: (block, DC multiplier << 16 | AC multiplier[, dc]).
    void (*dequantTransform4x4)(int32_t*, uint32_t) = nullptr;
    void (*dequantTransformIntra16x16)(int32_t*, uint32_t) = nullptr;
    void (*dequantTransformRestoreDC)(int32_t*, uint32_t, int32_t) = nullptr;
    int (*dequant4x4)(int32_t*, uint32_t, uint32_t) = nullptr;
    int (*dequant4x4Intra16x16)(int32_t*, uint32_t, uint32_t) = nullptr;
    void (*intra16x16RestoreDC)(int32_t, int32_t*) = nullptr;
    DirectBlendKernel directBLuma = nullptr;
    DirectBlendKernel directBLumaField = nullptr;
    DirectBlendKernel directBChroma = nullptr;
    void (*planarPredict)(const uint8_t*, uint32_t, uint8_t*) = nullptr;
    void (*add4x4)(const uint8_t*, const int32_t*, uint32_t, uint8_t*) = nullptr;
    void (*add4x4Direct)(uint8_t*, const int32_t*, uint32_t) = nullptr;
    void (*add4x4PredPitch4)(const uint8_t*, const int32_t*, uint32_t, uint8_t*) = nullptr;
    void (*copy4x4)(const uint8_t*, uint32_t, uint8_t*) = nullptr;
    void (*copy4x4PredPitch4)(const uint8_t*, uint32_t, uint8_t*) = nullptr;
    void (*copy4x4SrcDstPitch)(const uint8_t*, uint32_t, uint8_t*) = nullptr;
    void (*copyMBLuma)(uint8_t*, const uint8_t*, uint32_t) = nullptr;
    void (*copyMBChroma)(uint8_t*, const uint8_t*, uint32_t) = nullptr;
    // Procedural only: (dstY, srcY, dstU, srcU, dstV, srcV, pitch).
    void (*copyMBLumaChroma)(uint8_t*, const uint8_t*, uint8_t*, const uint8_t*, uint8_t*, const uint8_t*,
                             uint32_t) = nullptr;
    // Procedural only: intra 16x16 luma (dst, pitch, coefs, mode, edgeFlags, blockEmpty) for
    // modes 1 and 3, and chroma (dst, pitch, coefs, edgeFlags, mode, noResidualWord).
    void (*intra16x16Luma)(uint8_t*, uint32_t, const int32_t*, uint8_t, uint32_t, const int8_t*) = nullptr;
    void (*intra16x16Chroma)(uint8_t*, uint32_t, const int32_t*, uint32_t, uint8_t, uint32_t) = nullptr;
    // Tables of 16 kernels indexed by 4 * vertical phase + horizontal phase.
    const LumaInterpolateKernel* lumaInterpolate4 = nullptr;
    const LumaInterpolateKernel* lumaInterpolate4Bidir = nullptr;
    const LumaInterpolateKernel* lumaInterpolate = nullptr;
    const LumaInterpolateKernel* lumaInterpolate4i2 = nullptr;
    const ChromaInterpolateKernel* chromaInterpolate4 = nullptr;
    const ChromaInterpolateKernel* chromaInterpolate = nullptr;
    const ChromaInterpolateKernel* chromaInterpolate4i2 = nullptr;
};

// The scalar kernels of the build: the class build's C kernels, and for the procedural build
// the same kernels in its slots (its field tables and the OPT_ third-sample copies included).
void installScalarKernels(VistrelKernelTable& table, const VistrelBuildTraits& traits);

// What the macroblock reconstruction functions need of the decoder instance.
struct ReconContext {
    const VistrelKernelTable* kernels = nullptr;
    VistrelBuildTraits traits;
    // Luma size of the picture; every plane shares the pitch (width + 32 in the decoder).
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    // Block vector entries per row (four per macroblock).
    uint32_t mvStride = 0;
    // 0..100; 40 or less selects the reduced mode of single-direction and direct B macroblocks.
    uint32_t cpuSetting = 50;
};

}  // namespace vistrel
