/*
 * Creates the Decoder behind the PIA_Decoder interface, or returns null with the reason in status.
 */
#include "framework/codecs/video/entry/pia_decoder.h"

#include <new>

#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/recon/dec4x4.h"

namespace vistrel {

PIA_Decoder* PIA_Decoder::CreateDecoder(PIA_FID fid, Nestra* owner, int& status)
{
    if (fid != kFidStartCodeStream && fid != kFidSegmentedStream) {
        status = PIA_UNSUPPORTED_FORMAT;
        return nullptr;
    }
    Decoder* decoder = new (std::nothrow) Decoder(false, fid, owner, status);
    // A failed allocation skips the constructor, so status must be set here.
    if (!decoder) {
        status = PIA_OUT_OF_MEMORY;
        return nullptr;
    }
    // The object exists even when its constructor reports failure, so it is deleted here.
    if (status != PIA_OK) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

// Builds the shared coefficient tables once per process.
int PIA_Decoder::Startup()
{
    // Only the constructor's effect matters; the object itself is discarded.
    const Dec4x4 tables;
    (void)tables;
    return PIA_OK;
}

}  // namespace vistrel
