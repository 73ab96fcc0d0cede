// The video surface of a site: what its user blits frames through. The platform binding makes
// the surface of every site through CBaseSurface::Create; until the blit path is built the
// binding makes a stand-in that keeps what it is given.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "framework/runtime/unknown.h"
#include "framework/site/site_interfaces.h"

class CQZBaseSite;

class CBaseSurface : public IQZVideoSurface, public CQZBaseCountingObject {
public:
    // A new platform surface for the site, with reference count 0.
    static CBaseSurface* Create(IUnknown* pContext, CQZBaseSite* pSite);

    ~CBaseSurface() override { std::free(m_pImage); }

    // Hooks around a site leaving the tree: no blit runs between lock and unlock.
    virtual void _LockBlitter() {}
    virtual void _UnlockBlitter() {}
    virtual void _FlushSurfaces() {}

    // Moves the overlay after the site moved by (x, y).
    virtual void UpdateDestRect(int /*x*/, int /*y*/) {}
    // Asks for the colour key to be painted again.
    virtual void FillColorKey() {}
    // Shares the overlay of the site's surface during a transition; remembers a site that
    // shows through this surface's overlay.
    virtual void LinkOverlay(CQZBaseSite* /*pSite*/) {}
    virtual void AddLinkedSite(CQZBaseSite* /*pSite*/) {}
    // True while the surface has a display buffer and draws through the overlay.
    virtual bool IsOverlayShown() { return false; }
    // True when the pixel at the window point is more transparent than the threshold.
    virtual bool IsPixelTransparent(QZxPoint /*point*/, int /*nThreshold*/) { return false; }
    // Told after each redraw where the last blit went.
    virtual void UpdateBltStats(QZxRect* /*pLastBlt*/) {}
    // Drops the YUV pictures kept for the blends of the current clip.
    virtual void _RemoveYUVImageLists() {}
    // Releases and rebuilds the display surfaces (display mode changes).
    virtual void DestroySurfaces() {}
    virtual void ReInitSurfaces() {}

    // Frees the composed image.
    void FreeImage()
    {
        std::free(m_pImage);
        m_pImage = nullptr;
    }

    // The composed image (malloc family) and the header of the last frame drawn.
    uint8_t* m_pImage = nullptr;
    QZBitmapInfoHeader m_lastFrameHeader;
    // How frames reach the screen: 0 through the root surface's composition, 1 overlay, 2 an
    // off-screen buffer.
    int32_t m_nBltMode = 0;
};
