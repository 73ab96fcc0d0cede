// A source's buffer control: told of the source's buffering, pauses, seeks and clip end, and,
// for the water-mark kind, of how far the buffer runs ahead of playback.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

class QZSource;

inline constexpr GUID IID_IQZBufferControl = {0x6619560D, 0xBD86, 0x4DF5, {0xA4, 0xD9, 0xE2, 0xBF, 0x88, 0xC5, 0x22, 0x70}};
inline constexpr GUID IID_IQZWatermarkBufferControl = {0xACFD9069, 0xCC7D, 0x45CF, {0xB7, 0x52, 0x5A, 0xE5, 0xAF, 0x05, 0xBF, 0x57}};

class IQZBufferControl : public IUnknown {
public:
    virtual QZRESULT Init(IUnknown* pContext) = 0;
    // The source starts rebuffering (bytes and time it buffers).
    virtual QZRESULT OnBuffering(uint32_t ulBytes, uint32_t ulTime) = 0;
    virtual QZRESULT OnBufferingDone() = 0;
    virtual QZRESULT OnResume() = 0;
    virtual QZRESULT OnPause() = 0;
    virtual QZRESULT OnSeek() = 0;
    virtual QZRESULT OnClipEnd() = 0;
    virtual QZRESULT Close() = 0;

protected:
    ~IQZBufferControl() = default;
};

class IQZWatermarkBufferControl : public IQZBufferControl {
public:
    // Held; QZR_FAIL for none (the old one is released all the same).
    virtual QZRESULT SetSource(QZSource* pSource) = 0;
    // The largest excess buffered time (ms) over the source's streams and the sum of their
    // excess bytes.
    virtual QZRESULT OnBufferReport(uint32_t ulExcessTime, uint32_t ulExcessBytes) = 0;
    // Back to level 0 without telling anyone.
    virtual QZRESULT ClearChillState() = 0;

protected:
    ~IQZWatermarkBufferControl() = default;
};
