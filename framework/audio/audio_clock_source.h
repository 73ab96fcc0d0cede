// Outside clocks an audio player's fake timeline may follow, and the player's side that takes
// them in.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZClockSource = {0x7B2E51C4, 0x96A0, 0x4D3F, {0x8C, 0x1B, 0x35, 0xE9, 0x02, 0x6D, 0xA7, 0x48}};
inline constexpr GUID IID_IQZClockSourceManager = {0xC4F07A93, 0x1E26, 0x4B85, {0xA9, 0x3D, 0x60, 0x8B, 0x7F, 0x12, 0xC5, 0x04}};

// An outside clock the fake timeline may follow.
class IQZClockSource : public IUnknown {
public:
    virtual QZRESULT ActivateClock(uint32_t ulCurrentTime) = 0;
    virtual QZRESULT StartClock() = 0;
    // Replaces the tick count in ulTime by the source's time.
    virtual QZRESULT GetClockTime(uint32_t& ulTime) = 0;
    virtual QZRESULT StopClock() = 0;
    virtual QZRESULT DeactivateClock() = 0;

protected:
    ~IQZClockSource() = default;
};

class IQZClockSourceManager : public IUnknown {
public:
    virtual QZRESULT RegisterClockSource(IQZClockSource* pSource) = 0;
    virtual QZRESULT UnregisterClockSource(IQZClockSource* pSource) = 0;

protected:
    ~IQZClockSourceManager() = default;
};
