// Timing interfaces of video renderers: the smoothed playback time a renderer reports, its
// untimed mode (every frame shown as soon as it is decoded), and the scheduler a context may
// offer for interrupt-safe callers.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZRenderTimeLine = {0x6D1C7A40, 0x2E5B, 0x4F8A, {0x9C, 0x31, 0x5B, 0x7E, 0x02, 0xD4, 0xA6, 0x11}};
inline constexpr GUID IID_IQZUntimedRenderer = {0x6D1C7A41, 0x2E5B, 0x4F8A, {0x9C, 0x31, 0x5B, 0x7E, 0x02, 0xD4, 0xA6, 0x11}};

class IQZRenderTimeLine : public IUnknown {
public:
    // The renderer's playback time in ms; QZR_OK only while it plays.
    virtual QZRESULT GetTimeLineValue(uint32_t& ulTime) = 0;

protected:
    ~IQZRenderTimeLine() = default;
};

class IQZUntimedRenderer : public IUnknown {
public:
    virtual bool IsUntimedRendering() = 0;
    virtual QZRESULT SetUntimedRendering(bool bUntimed) = 0;

protected:
    ~IQZUntimedRenderer() = default;
};

// The same operations as IQZScheduler, answered by a context for callbacks that are safe
// outside the engine thread.
class IQZOptimizedScheduler : public IQZScheduler {
protected:
    ~IQZOptimizedScheduler() = default;
};
