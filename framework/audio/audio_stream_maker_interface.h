// A player that makes audio streams for a renderer without being the audio services' own
// player: renderers ask for this when their player is not one.
#pragma once

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZAudioStreamMaker = {0x3B8E52C1, 0x7A04, 0x4D6F, {0x91, 0x2E, 0x5C, 0xA8, 0x17, 0xD3, 0x60, 0x4B}};

class IQZAudioStreamMaker : public IUnknown {
public:
    // A new stream with one reference for the caller.
    virtual QZRESULT CreateAudioStream(IQZAudioStream*& pStream) = 0;

protected:
    ~IQZAudioStreamMaker() = default;
};
