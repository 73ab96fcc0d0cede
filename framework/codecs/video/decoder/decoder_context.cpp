#include "framework/codecs/video/decoder/decoder_context.h"

#include <new>

#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel {

DecoderContext::DecoderContext(PIA_FID fid, Nestra* owner, int& status) : Decoder(false, fid, owner, status, true)
{
    if (status != PIA_OK) {
        return;
    }
    installVectorKernels(kernels);
    if (fid != kFidStartCodeStream && fid != kFidSegmentedStream) {
        status = PIA_UNSUPPORTED_FORMAT;
        return;
    }
    for (uint32_t i = poolCount; i < kProceduralPoolFrames; ++i) {
        framePool[i] = new (std::nothrow) DecodedFrame;
        if (!framePool[i]) {
            status = PIA_OUT_OF_MEMORY;
            return;
        }
        framePool[i]->frameIndex = i;
        freeList.append(framePool[i]);
        poolCount = i + 1;
    }
}

}  // namespace vistrel
