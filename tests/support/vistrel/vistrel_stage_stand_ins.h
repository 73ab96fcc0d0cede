// Recording stand-ins for the decoder's stages (macroblock layer, deblocking, concealment,
// resampling, smoothing, frame-rate upsampler) while those are built elsewhere. The parse
// stand-in takes any picture: it fills the current frame's planes with the picture's temporal
// reference (low 8 bits), reports no losses and moves the reader to the next picture.
//
// A VistrelStageStandInScope installs them for every decoder made while it lives; its script
// sets their answers and collects what they were asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/decoder_stages.h"

namespace vistrel_writer {

struct VistrelStageScript {
    int parseResult = 0;
    // Called after the fill, for tests that set macroblock records.
    std::function<void(vistrel::Decoder&)> onParse;
    uint32_t lostMacroblocks = 0;
    // Interpolated pictures asked for at each SetUpFRU.
    int fruPictures = 0;
    int fruSetUpResult = 0;
    bool smoothingIntoOutput = false;
    int smoothingResult = vistrel::PIA_NOTHING_TO_FILTER;
    int resampleResult = 0;
    int deblockResult = 0;

    // "parse TR", "deblock KIND q", "conceal key lost", "resample WxH", "smooth", "fru setup", "fru fill".
    std::vector<std::string> calls;
    int fruRemaining = 0;
};

// The value the parse stand-in writes for a temporal reference; interpolated pictures are 250.
inline uint8_t standInSampleValue(uint32_t temporalRef) { return static_cast<uint8_t>(temporalRef & 0xFF); }
inline constexpr uint8_t kStandInInterpolatedValue = 250;
inline constexpr uint8_t kStandInSmoothingOffset = 1;

class VistrelStageStandInScope {
public:
    VistrelStageStandInScope();
    ~VistrelStageStandInScope();
    VistrelStageStandInScope(const VistrelStageStandInScope&) = delete;
    VistrelStageStandInScope& operator=(const VistrelStageStandInScope&) = delete;

    VistrelStageScript& script() { return *m_script; }

private:
    std::shared_ptr<VistrelStageScript> m_script;
};

}  // namespace vistrel_writer
