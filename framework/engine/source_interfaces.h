// Interfaces a source offers besides its stream list (group and track of the source, rate
// adaptation per stream, live latency statistics, level normalisation, fast start, the file
// format's back channel), the push-down gauge of a renderer, and the player services a source
// uses that the source-host interface does not carry.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZAudioPlayer;

class IQZStreamSource2 : public IUnknown {
public:
    virtual QZRESULT GetGroupIndex(uint16_t& unGroupIndex) = 0;
    virtual QZRESULT GetTrackIndex(uint16_t& unTrackIndex) = 0;
    virtual QZRESULT GetPersistentComponentID(uint32_t& ulComponentId) = 0;

protected:
    ~IQZStreamSource2() = default;
};

class IQZClientRateAdaptControl : public IUnknown {
public:
    virtual QZRESULT Enable(uint16_t unStreamNumber) = 0;
    virtual QZRESULT Disable(uint16_t unStreamNumber) = 0;
    virtual QZRESULT IsEnabled(uint16_t unStreamNumber, bool& bEnabled) = 0;

protected:
    ~IQZClientRateAdaptControl() = default;
};

class IQZSourceLatencyStats : public IUnknown {
public:
    virtual QZRESULT SetLiveSyncOffset(uint32_t ulOffset) = 0;
    virtual QZRESULT NewPacketTimeStamp(uint32_t ulTime) = 0;
    virtual QZRESULT GetLatencyStats(uint32_t& ulAverage, uint32_t& ulMinimum, uint32_t& ulMaximum) = 0;
    virtual QZRESULT ResetLatencyStats() = 0;

protected:
    ~IQZSourceLatencyStats() = default;
};

class IQZAudioLevelNormalization : public IUnknown {
public:
    virtual QZRESULT SetSoundLevelOffset(int16_t nOffset) = 0;
    virtual int16_t GetSoundLevelOffset() = 0;

protected:
    ~IQZAudioLevelNormalization() = default;
};

class IQZFastStartControl : public IUnknown {
public:
    virtual QZRESULT EnableFastStart() = 0;

protected:
    ~IQZFastStartControl() = default;
};

class IQZBackChannel : public IUnknown {
public:
    virtual QZRESULT PacketReady(IQZPacket* pPacket) = 0;

protected:
    ~IQZBackChannel() = default;
};

// A renderer's gauge of the media it holds ahead of playback.
class IQZMediaPushdown : public IUnknown {
public:
    // The ms of media queued ahead of the presentation time and the number of queued frames.
    virtual QZRESULT GetCurrentPushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames) = 0;

protected:
    ~IQZMediaPushdown() = default;
};

// What a source asks of its player besides IQZSourcePlayerHost, found by QueryInterface on
// the player. A player that does not answer it gives none of these services: the source then
// has no audio player, no meta information, no group tracks and no navigator.
class IQZSourcePlayerServices : public IUnknown {
public:
    // The presentation's audio player with one reference for the caller, or null.
    virtual CQZAudioPlayer* GetAudioPlayer() = 0;
    virtual bool IsQuickSeekMode() = 0;
    // The engine marks the presentation as one whose sources do not start fast (it plays an
    // object stream).
    virtual bool IsROBPresentation() = 0;
    // QZR_FAIL when the player has no meta-information object.
    virtual QZRESULT UpdateMetaInfo(IQZValues* pInfo) = 0;
    // The track's properties and its request properties from the player's group manager,
    // each with one reference for the caller; a failure without the group or track.
    virtual QZRESULT GetTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*& pTrackProps,
                              IQZValues*& pRequestProps) = 0;
    // Hands a navigation to the player's hyper-navigation object; QZR_OK without one.
    virtual QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                                        const char* pszTargetRegion, IQZValues* pParams, IUnknown* pSource) = 0;
    // The persistent-component manager has a root component not marked to be closed.
    virtual bool HasOpenPersistentRoot() = 0;
    // The presentation duration in ms, 0 while unknown.
    virtual uint32_t GetPresentationDuration() = 0;
    virtual void SetSubordinateLifetimeStream() = 0;
    virtual void SetKeyFrameInterval(uint32_t ulInterval) = 0;

protected:
    ~IQZSourcePlayerServices() = default;
};
