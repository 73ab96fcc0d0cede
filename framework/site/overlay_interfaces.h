// The display overlay between video surfaces: a surface that holds or wants the overlay
// answers IQZOverlayResponse; the engine's overlay manager (IQZOverlayManager) decides which
// surface holds it from how much each one blits.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZOverlayResponse = {0x00000D38, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZOverlayManager = {0x00000D39, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZOverlayResponse : public IUnknown {
public:
    // The manager gives the overlay to this surface, or takes it away.
    virtual QZRESULT OverlayGranted() = 0;
    virtual QZRESULT OverlayRevoked() = 0;

protected:
    ~IQZOverlayResponse() = default;
};

class IQZOverlayManager : public IUnknown {
public:
    // The surface made an overlay: QZR_OK when it becomes the holder, QZR_FAIL when another
    // surface holds it.
    virtual QZRESULT HasOverlay(IQZOverlayResponse* pResponse) = 0;
    // The surface blitted this many pixels now.
    virtual QZRESULT AddStats(IQZOverlayResponse* pResponse, uint32_t ulPixels) = 0;
    // The surface goes away: QZR_FAIL when it never reported.
    virtual QZRESULT RemoveOverlayRequest(IQZOverlayResponse* pResponse) = 0;

protected:
    ~IQZOverlayManager() = default;
};
