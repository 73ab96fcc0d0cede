// Presentation events of a player told to the application's advise sinks, their event bits,
// and the response through which timing parties report velocity changes.
#pragma once

#include <cstdint>

#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/unknown.h"

// Declares two callback interfaces and a set of one-bit event flags. An advise sink gets
// presentation events through one method per kind of event, while the velocity response takes
// changes of speed, caps and key-frame mode. The flags draw on both groups, so one 32-bit mask can
// name any mix of them.
inline constexpr GUID IID_IQZClientAdviseSink = {0x5A0C93E3, 0x61B7, 0x4F0E, {0x8D, 0x2A, 0x37, 0xC1, 0x04, 0x9B, 0x52, 0xE6}};
inline constexpr GUID IID_IQZPlaybackVelocityResponse = {0x5A0C93E4, 0x61B7, 0x4F0E, {0x8D, 0x2A, 0x37, 0xC1, 0x04, 0x9B, 0x52, 0xE6}};

// Event bits of the advise-sink fan-out and its mask.
inline constexpr uint32_t QZ_ADVISE_POS_LENGTH = 0x0001;
inline constexpr uint32_t QZ_ADVISE_PRESENTATION_OPENED = 0x0002;
inline constexpr uint32_t QZ_ADVISE_PRESENTATION_CLOSED = 0x0004;
inline constexpr uint32_t QZ_ADVISE_STATISTICS_CHANGED = 0x0008;
inline constexpr uint32_t QZ_ADVISE_PRE_SEEK = 0x0010;
inline constexpr uint32_t QZ_ADVISE_POST_SEEK = 0x0020;
inline constexpr uint32_t QZ_ADVISE_STOP = 0x0040;
inline constexpr uint32_t QZ_ADVISE_PAUSE = 0x0080;
inline constexpr uint32_t QZ_ADVISE_BEGIN = 0x0100;
inline constexpr uint32_t QZ_ADVISE_BUFFERING = 0x0200;
inline constexpr uint32_t QZ_ADVISE_CONTACTING = 0x0400;
// This bit and the next have no method in IQZClientAdviseSink; their like-named methods are in
// IQZPlaybackVelocityResponse.
inline constexpr uint32_t QZ_ADVISE_UPDATE_VELOCITY = 0x0800;
inline constexpr uint32_t QZ_ADVISE_UPDATE_KEY_FRAME_MODE = 0x1000;
// The OR of the bits above: 0x1000 plus 0x0FFF for the twelve lower ones. A further bit, 0x2000,
// would fall outside this mask until it became 0x3FFF.
inline constexpr uint32_t QZ_ADVISE_ALL_EVENTS = 0x1FFF;

// Times in milliseconds.
class IQZClientAdviseSink : public IUnknown {
public:
    virtual QZRESULT OnPosLength(uint32_t ulPosition, uint32_t ulLength) = 0;
    virtual QZRESULT OnPresentationOpened() = 0;
    virtual QZRESULT OnPresentationClosed() = 0;
    virtual QZRESULT OnStatisticsChanged() = 0;
    virtual QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) = 0;
    virtual QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) = 0;
    virtual QZRESULT OnStop() = 0;
    virtual QZRESULT OnPause(uint32_t ulTime) = 0;
    virtual QZRESULT OnBegin(uint32_t ulTime) = 0;
    virtual QZRESULT OnBuffering(uint32_t ulFlags, uint16_t unPercentComplete) = 0;
    virtual QZRESULT OnContacting(const char* pszHostName) = 0;

protected:
    // Protected and non-virtual, so an interface pointer cannot be deleted by its holder; lifetime
    // goes through the IUnknown reference count.
    ~IQZClientAdviseSink() = default;
};

// Velocity is a signed percentage of normal speed (100 normal).
class IQZPlaybackVelocityResponse : public IUnknown {
public:
    virtual QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps* pCaps) = 0;
    // For example, 50 is half speed and 200 is double speed.
    virtual QZRESULT UpdateVelocity(int32_t lVelocity) = 0;
    virtual QZRESULT UpdateKeyFrameMode(bool bKeyFrameMode) = 0;

protected:
    ~IQZPlaybackVelocityResponse() = default;
};
