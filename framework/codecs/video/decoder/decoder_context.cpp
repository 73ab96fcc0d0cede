/*
 * Builds a decoder either from a format id, with its own pool of frames, or as a clone that drops
 * the pool its base set up and takes over another instance's settings and current request. Both
 * constructors report through status and return early on failure, so the caller must test status
 * before using the object.
 */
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
    // Continues after the frames the pool already has. The count moves only once a frame is stored
    // and listed, so a failed allocation leaves it covering valid entries.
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
    for (uint32_t i = 0; i < poolCount; ++i) {
        framePool[i]->ownsRecords = true;
    }
    bBuffers[0].ownsRecords = bBuffers[1].ownsRecords = true;
}

DecoderContext::DecoderContext(const DecoderContext& prototype, int& status)
    : Decoder(false, prototype.fid(), prototype.owner(), status, true)
{
    for (uint32_t i = 0; i < poolCount; ++i) {
        delete framePool[i];
        framePool[i] = nullptr;
    }
    // The list is reset without walking it, because its links lead into the frames just deleted.
    freeList = DecodedFrameList2{};
    poolCount = 0;
    m_ownsFrames = false;
    if (status != PIA_OK) {
        return;
    }
    installVectorKernels(kernels);
    bBuffers[0].ownsRecords = bBuffers[1].ownsRecords = true;
    threadCount = prototype.threadCount;
    poolIndex = prototype.poolIndex;
    takeRequestFrom(prototype);
}

}  // namespace vistrel
