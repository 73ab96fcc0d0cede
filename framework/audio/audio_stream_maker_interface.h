// What a renderer asks of its presentation's audio player: its audio streams, post-mix hooks,
// stream-information responses and volumes. The audio services' player and a decode-only
// stage's player answer it; the player's stream removal is IQZAudioPlayer2.
#pragma once

#include <cstdint>

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZAudioStreamMaker = {0x3B8E52C1, 0x7A04, 0x4D6F, {0x91, 0x2E, 0x5C, 0xA8, 0x17, 0xD3, 0x60, 0x4B}};

class IQZAudioHook;
class IQZAudioStreamInfoResponse;
class IQZVolume;

class IQZAudioStreamMaker : public IUnknown {
public:
    // A new stream with one reference for the caller.
    virtual QZRESULT CreateAudioStream(IQZAudioStream*& pStream) = 0;
    // A hook given every mixed block of the player (held); bDisableWrite silences the output,
    // bFinal puts the hook after those already there.
    virtual QZRESULT AddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal) = 0;
    virtual QZRESULT RemovePostMixHook(IQZAudioHook* pHook) = 0;
    virtual uint16_t GetAudioStreamCount() = 0;
    // The stream at the position, with a reference for the caller, or null.
    virtual IQZAudioStream* GetAudioStream(uint16_t uIndex) = 0;
    // A response told about every stream that finished its initialisation (held).
    virtual QZRESULT SetStreamInfoResponse(IQZAudioStreamInfoResponse* pResponse) = 0;
    virtual QZRESULT RemoveStreamInfoResponse(IQZAudioStreamInfoResponse* pResponse) = 0;
    // The player's own volume and the output device's, each with a reference, or null.
    virtual IQZVolume* GetAudioVolume() = 0;
    virtual IQZVolume* GetDeviceVolume() = 0;

protected:
    ~IQZAudioStreamMaker() = default;
};

// A new stream from the player's stream maker: QZR_NOT_INITIALIZED without a player or a maker,
// QZR_OUTOFMEMORY when the maker answers success with no stream.
inline QZRESULT CreateAudioStreamThroughMaker(IUnknown* pPlayer, IQZAudioStream*& pStream)
{
    pStream = nullptr;
    IQZAudioStreamMaker* maker = nullptr;
    if (!pPlayer || QZ_FAILED(pPlayer->QueryInterface(IID_IQZAudioStreamMaker, reinterpret_cast<void**>(&maker))) ||
        !maker)
        return QZR_NOT_INITIALIZED;
    const QZRESULT res = maker->CreateAudioStream(pStream);
    maker->Release();
    if (QZ_SUCCEEDED(res) && !pStream)
        return QZR_OUTOFMEMORY;
    return res;
}

inline constexpr GUID IID_IQZAudioPlayer2 = {0x3B8E52C2, 0x7A04, 0x4D6F, {0x91, 0x2E, 0x5C, 0xA8, 0x17, 0xD3, 0x60, 0x4B}};

class IQZAudioPlayer2 : public IUnknown {
public:
    // Removes, pauses, resumes, flushes or stops the player's streams given (the actions of
    // QZ_AUDIO_STREAMS_REMOVE and the others), or hands them the device-reflush hint.
    virtual QZRESULT ManageAudioStreams(IUnknown** ppStreams, uint32_t ulCount, uint32_t ulAction,
                                        uint32_t ulReserved) = 0;

protected:
    ~IQZAudioPlayer2() = default;
};
