// The procedural build's decoder instance: the same road as the class build's Decoder, with the
// procedural rules (one picture per call, no frame-rate upsampler, ten pool frames and one B
// buffer, a B picture without references skipped, I pictures always deblocked at the picture's
// quantiser, the smoothing record, and the messages that build does not answer) and the vector
// kernels in its kernel table. Its frames hold their own macroblock records, so that clones of
// the record on the decoding pool's workers decode several pictures at once.
#pragma once

#include "framework/codecs/video/decoder/vistrel_decoder.h"

namespace vistrel {

inline constexpr uint32_t kProceduralPoolFrames = 10;
// The worker count the Init entry gives every procedural decoder.
inline constexpr uint32_t kProceduralThreadCount = 4;

class DecoderContext : public Decoder {
public:
    // status: 0, 2 out of memory, or 8 for a format other than 19 and 23.
    DecoderContext(PIA_FID fid, Nestra* owner, int& status);
    // A worker's clone: its own reader, stages, parse block and B buffer, the prototype's
    // settings, and the prototype's pool frames (not owned).
    DecoderContext(const DecoderContext& prototype, int& status);
};

}  // namespace vistrel
