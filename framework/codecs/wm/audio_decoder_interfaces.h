// The interfaces the Windows Media audio decoders offer beside the framework's audio decoder
// (framework/codecs/audio/audio_decoder.h): its renderer extension (the times that go with the
// input); they also take their context and the stream's values through the runtime's setup
// interface.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/audio_decoder.h"
#include "framework/runtime/qz_object_setup_interface.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZAudioDecoderRenderer : public IQZAudioDecoder {
public:
    virtual QZRESULT SetStartTime(uint32_t ulTime) = 0;
    virtual QZRESULT SetNextFrameTime(uint32_t ulTime) = 0;

protected:
    ~IQZAudioDecoderRenderer() = default;
};

inline constexpr GUID IID_IQZAudioDecoderRenderer = {
    0x26A1B641, 0x7C2E, 0x4E55, {0x9B, 0x41, 0x1D, 0x63, 0x0E, 0x8A, 0x52, 0x10}};
