#include "framework/codecs/video/recon/kernel_table.h"

#include "framework/codecs/video/recon/b_reconstruction.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/interpolation.h"
#include "framework/codecs/video/recon/intra_prediction.h"

namespace vistrel {

void installScalarKernels(VistrelKernelTable& table, const VistrelBuildTraits& traits)
{
    table = VistrelKernelTable{};
    table.transform4x4 = C_ITransform4x4;
    table.intra16x16Transform = C_Intra16x16ITransform4x4;
    table.transform4x4DCOnly = [](int32_t* coefs, int32_t) { C_ITransform4x4_DCOnly(coefs); };
    table.dequant4x4 = C_Dequant4x4;
    table.dequant4x4Intra16x16 = C_Dequant4x4_Intra16x16;
    table.intra16x16RestoreDC = C_Intra16x16RestoreDC;
    table.planarPredict = C_PlanarPredict;
    table.directBLuma = C_DirectB_InterpolMB_Lu;
    table.directBChroma = C_DirectB_InterpolMB_Cr;
    table.add4x4 = C_Add4x4;
    table.add4x4Direct = C_Add4x4_Direct;
    table.add4x4PredPitch4 = C_Add4x4_PredPitch4;
    table.copy4x4 = C_Copy4x4;
    table.copy4x4PredPitch4 = C_Copy4x4_PredPitch4;
    table.copy4x4SrcDstPitch = traits.procedural ? OPT_C_Copy4x4_SrcDstPitch : C_Copy4x4_SrcDstPitch;
    table.copyMBLuma = C_CopyMBLuma;
    table.copyMBChroma = C_CopyMBChroma;
    table.lumaInterpolate4 = gc_C_InterpolateTable4;
    table.lumaInterpolate4Bidir = gc_C_InterpolateTable4;
    table.chromaInterpolate4 = gc_C_InterpolateChromaTable4;
    if (traits.procedural) {
        table.lumaInterpolate = OPT_gc_C_InterpolateTable;
        table.chromaInterpolate = OPT_gc_C_InterpolateChromaTable;
        table.lumaInterpolate4i2 = gc_C_InterpolateTable4i2;
        table.chromaInterpolate4i2 = gc_C_InterpolateChromaTable4i2;
        table.directBLumaField = C_DirectB_InterpolMB_Lui;
    } else {
        table.lumaInterpolate = gc_C_InterpolateTable;
        table.chromaInterpolate = gc_C_InterpolateChromaTable;
    }
}

}  // namespace vistrel
