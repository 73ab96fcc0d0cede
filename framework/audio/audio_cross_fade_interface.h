// An audio player's cross-fade between two of its audio streams, as a renderer asks for it when
// it moves from one sub-stream to another.
#pragma once

#include <cstdint>

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZAudioCrossFade = {0x00002401, 0x0901, 0x11D1,
                                               {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZAudioCrossFade : public IUnknown {
public:
    // Fades pFrom out from ulFromStart and pTo in from ulToStart over ulDuration ms.
    virtual QZRESULT CrossFade(IQZAudioStream* pFrom, IQZAudioStream* pTo, uint32_t ulFromStart, uint32_t ulToStart,
                               uint32_t ulDuration) = 0;

protected:
    ~IQZAudioCrossFade() = default;
};
