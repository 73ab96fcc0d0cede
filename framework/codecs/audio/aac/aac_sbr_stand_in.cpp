// Stand-in for the SBR tool until its decoder exists (F31 replaces this file): the SBR state is taken
// and kept zeroed, SBR fill elements are recorded but not accepted, so such frames decode as plain Low
// Complexity frames at the core rate.
#include <cstdlib>
#include <cstring>

#include "framework/codecs/audio/aac/aac_stages.h"

struct SBRWorkState {
    int32_t frameCount;
};

int ewac_InitSBR(AACDecoderInstance* inst)
{
    inst->psInfoSBR = static_cast<SBRWorkState*>(std::calloc(1, sizeof(SBRWorkState)));
    return inst->psInfoSBR ? AACErrNone : AACErrSBRInit;
}

void ewac_FreeSBR(AACDecoderInstance* inst)
{
    std::free(inst->psInfoSBR);
    inst->psInfoSBR = nullptr;
}

void ewac_FlushCodecSBR(AACDecoderInstance* inst)
{
    if (inst->psInfoSBR)
        std::memset(inst->psInfoSBR, 0, sizeof(SBRWorkState));
}

int ewac_SBRDataAccepted(int)
{
    return 0;
}

int ewac_DecodeSBRBitstream(AACDecoderInstance*, int)
{
    return AACErrSBRBitstream;
}

int ewac_DecodeSBRData(AACDecoderInstance*, int, int16_t*)
{
    return AACErrSBRData;
}
