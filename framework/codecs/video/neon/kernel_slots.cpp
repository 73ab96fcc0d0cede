/*
 * Points the slots of a kernel table at this namespace's vector kernels, filling just the slots
 * assigned here and leaving the edge filters to installEdgeFilterSet.
 */
#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel::inline VISTREL_VECTOR_SET {

void installKernelSet(VistrelKernelTable& table)
{
    table.copy4x4 = S_Copy4x4_NEON;
    table.copy4x4PredPitch4 = S_Copy4x4_PredPitch4_NEON;
    table.add4x4 = S_Add4x4_NEON;
    table.add4x4PredPitch4 = S_Add4x4_PredPitch4_NEON;
    table.add4x4Direct = S_Add4x4_Direct_NEON;
    table.copyMBLumaChroma = S_CopyMBLumaChroma_NEON;
    table.transform4x4DCOnly = C_ITransform4x4_DCOnly_NEON;
    table.dequantTransform4x4 = C_DQIT4x4_NEON;
    table.dequantTransformRestoreDC = C_DQIT4x4_RestoreDC_NEON;
    table.dequantTransformIntra16x16 = C_DQIT4x4_Intra16x16_NEON;
    table.intra16x16Luma = ReconstructLumaIntraBlock_16x16_NEON;
    table.intra16x16Chroma = ReconstructChromaIntraBlock_16x16_NEON;
    table.planarPredict = C_PlanarPredict_NEON;
    table.directBLuma = C_DirectB_InterpolMB_Lu_NEON;
    table.directBChroma = C_DirectB_InterpolMB_Cr_NEON;
    // Indexed by 4 x vertical + horizontal quarter phase: entry 6 is H02V01.
    table.lumaInterpolate4 = C_InterpolateTable4_NEON;
    // The same table serves here because its kernels overwrite the destination and never average
    // with it.
    table.lumaInterpolate4Bidir = C_InterpolateTable4_NEON;
    // Same index order, but entry 15 repeats entry 10, H02V02.
    table.chromaInterpolate4 = C_InterpolateChromaTable4_NEON;
}

}  // namespace vistrel::inline VISTREL_VECTOR_SET
