// The procedural build's decoder instance: the same road as the class build's Decoder, with the
// procedural rules (one picture per call, no frame-rate upsampler, ten pool frames and one B
// buffer, a B picture without references skipped, I pictures always deblocked at the picture's
// quantiser, the smoothing record, and the messages that build does not answer) and the vector
// kernels in its kernel table.
#pragma once

#include "framework/codecs/video/decoder/vistrel_decoder.h"

namespace vistrel {

inline constexpr uint32_t kProceduralPoolFrames = 10;

class DecoderContext : public Decoder {
public:
    // status: 0, 2 out of memory, or 8 for a format other than 19 and 23.
    DecoderContext(PIA_FID fid, Nestra* owner, int& status);
};

}  // namespace vistrel
