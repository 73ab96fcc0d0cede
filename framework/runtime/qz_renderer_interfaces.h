// The renderer contract as the playback engine calls it: every renderer is a plug-in
// (IQZPlugin) that also answers IQZRenderer, and may answer the optional interfaces below
// (renderer-driven packet delivery, first-frame information, property updates). Plug-in
// factories hand out the renderer objects they hold; a persistent renderer's advise sink
// hears of the renderers of its tracks; the audio push-down tells how much audio waits ahead.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZRenderer : public IUnknown {
public:
    // The NUL-ended list of MIME types the renderer takes (owned by the renderer) and its
    // time-sync granularity in ms (the caller presets a default).
    virtual QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) = 0;
    // The stream the renderer plays and the player that drives it.
    virtual QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) = 0;
    virtual QZRESULT EndStream() = 0;
    virtual QZRESULT OnHeader(IQZValues* pHeader) = 0;
    // The packet and the offset (ms) from its time to the player's timeline.
    virtual QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) = 0;
    virtual QZRESULT OnTimeSync(uint32_t ulTime) = 0;
    virtual QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) = 0;
    virtual QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) = 0;
    virtual QZRESULT OnPause(uint32_t ulTime) = 0;
    virtual QZRESULT OnBegin(uint32_t ulTime) = 0;
    virtual QZRESULT OnBuffering(uint32_t ulReason, uint16_t unPercent) = 0;
    // Bit 0 of the flags: the renderer draws into a window (it needs a display site). The
    // buffer, when one is given, is the caller's to release.
    virtual QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) = 0;
    virtual QZRESULT OnEndofPackets() = 0;

protected:
    ~IQZRenderer() = default;
};

// A renderer that paces its own delivery: with buffering enabled it reports its own pending
// status; with packet delivery enabled it is handed packets only while it can accept them.
class IQZRendererDrivenPacketDelivery : public IUnknown {
public:
    virtual bool IsBufferingEnabled() = 0;
    virtual bool IsPacketDeliveryEnabled() = 0;
    virtual bool CanAcceptPackets() = 0;

protected:
    ~IQZRendererDrivenPacketDelivery() = default;
};

class IQZFrameInfo : public IUnknown {
public:
    // The first frame after the last start or seek has been shown.
    virtual bool FirstFrameDisplayed() = 0;

protected:
    ~IQZFrameInfo() = default;
};

class IQZUpdateProperties : public IUnknown {
public:
    // Adds the signed offset (ms) to the times the renderer keeps for its packets.
    virtual QZRESULT UpdatePacketTimeOffset(int32_t lOffset) = 0;
    // The stream's new play times ("End", "Duration").
    virtual QZRESULT UpdatePlayTimes(IQZValues* pProps) = 0;

protected:
    ~IQZUpdateProperties() = default;
};

inline constexpr GUID IID_IQZUpdateProperties2 = {0x5C3E81B7, 0x9D42, 0x4F6A, {0xB8, 0x13, 0x2E, 0x74, 0xA9, 0x06, 0xC5, 0x3D}};

// A renderer asked whether a new stream header can replace the one it plays.
class IQZUpdateProperties2 : public IUnknown {
public:
    // QZR_OK when the renderer can go on with the new header.
    virtual QZRESULT UpdateHeader(IQZValues* pHeader) = 0;

protected:
    ~IQZUpdateProperties2() = default;
};

class IQZPluginFactory : public IUnknown {
public:
    virtual uint16_t GetNumPlugins() = 0;
    // The plug-in object at the index with one reference for the caller.
    virtual QZRESULT GetPlugin(uint16_t unIndex, IUnknown*& pPlugin) = 0;

protected:
    ~IQZPluginFactory() = default;
};

// Told by the source entries of a persistent component's tracks about their durations and
// renderers.
class IQZRendererAdviseSink : public IUnknown {
public:
    virtual QZRESULT TrackDurationSet(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulDuration,
                                      uint32_t ulDelay, bool bLiveSource) = 0;
    virtual QZRESULT RepeatedTrackDurationSet(const char* pszId, uint32_t ulDuration, bool bIndefinite) = 0;
    virtual QZRESULT TrackUpdated(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    // "GroupIndex", "TrackIndex", "Delay", "Duration", "LiveSource" and, when the track has
    // one, the buffer "id".
    virtual QZRESULT RendererInitialized(IUnknown* pRenderer, IUnknown* pStream, IQZValues* pProps) = 0;
    // "GroupIndex", "TrackIndex", "StreamNumber" and, when the track has one, the buffer "id".
    virtual QZRESULT RendererClosed(IUnknown* pRenderer, IQZValues* pProps) = 0;

protected:
    ~IQZRendererAdviseSink() = default;
};

class IQZAudioPushdown2 : public IUnknown {
public:
    // The ms of audio the player is to keep written ahead of playback.
    virtual QZRESULT SetAudioPushdown(uint32_t ulAudioPushdown) = 0;
    // The ms of audio the player keeps written ahead of playback.
    virtual QZRESULT GetAudioPushdown(uint32_t& ulAudioPushdown) = 0;
    // How far the mixed audio reaches past the device clock, in ms (0 when it does not).
    virtual QZRESULT GetCurrentAudioDevicePushdown(uint32_t& ulPushdown) = 0;

protected:
    ~IQZAudioPushdown2() = default;
};
