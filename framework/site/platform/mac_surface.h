// This device's platform surfaces. A video surface reaches the screen one way only: its frames
// are copied into the process's single overlay buffer, which is handed to the app's video
// layer (the native handle of the site's window record). The root surface composes nothing.
#pragma once

#include <cstdint>

#include "framework/interfaces/video_layer_target.h"
#include "framework/site/base_root_surface.h"
#include "framework/site/base_surface.h"

class CMacSurface : public CBaseSurface {
public:
    CMacSurface(IUnknown* pContext, CQZBaseSite* pSite) : CBaseSurface(pContext, pSite) {}
    ~CMacSurface() override;

    // Without data only marks the site's frame as blitted.
    QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) override;

    void _GetWindowDeviceCords(QZxRect* /*pOut*/) override {}
    bool _AllowsOverlayShrinking() override { return true; }
    void _ReleaseSurface(CBaseRootSurface* /*pRoot*/) override {}
    void _DrawBlack(void* /*pWindow*/) override {}
    int _BltToPrimary(QZxRect& /*dst*/, QZxRect& /*src*/) override { return QZR_OK; }
    void _CreateBuffer() override {}
    int _GetCaps(uint32_t* pCaps) override;
    int _CreateOverlay(int nOverlay, int cid, int width, int height) override;
    int _LockInternalSurface(uint8_t** ppPixels, long* pPitch, QZxSize& size) override;
    int _UnlockInternalSurface(uint8_t* /*pPixels*/) override { return QZR_OK; }
    uint32_t _GetDisplayBufferSize() override { return m_pOverlayBuffer ? m_ulOverlaySize : 0; }
    void _SetupDCObjects(void* /*pDC*/, void** /*ppSaved1*/, void** /*ppSaved2*/) override {}
    void _FillRectangle(void* /*pDC*/, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void _RestoreDCObjects(void* /*pDC*/, void* /*pSaved1*/, void* /*pSaved2*/) override {}
    void _GetCompositionSurfaceQZxDC(void** ppDC) override { *ppDC = nullptr; }
    void _ReleaseCompositionSurfaceQZxDC(void* /*pDC*/) override {}
    long _InsureColorMatch(long colour) override { return colour; }
    void _SetColorKey(long /*low*/, long /*high*/) override {}
    void _UpdateOverlay(QZxRect* pDst, QZxRect* pSrc, long flags) override;
    bool _IsSurfaceVisible() override { return true; }
    // The video layer copies each picture it is handed.
    bool _OverlayShowsCopies() override { return true; }
    void _ReleaseSurface() override;
    void* _GetDC(QZxWindow* /*pWindow*/) override { return nullptr; }
    void _ReleaseDC(QZxWindow* /*pWindow*/, void* /*pDC*/) override {}
    virtual void __Sleep(int /*ms*/) {}
    void CleanUpOverlay() {}

    // The site goes away: a surface that holds the overlay gives it up.
    static void ReleaseOverlayOf(CBaseSurface* pSurface);
    // The surface that holds the process's overlay, and the layer it shows through.
    static CMacSurface* OverlaySurface() { return zm_pOverlaySurface; }
    static QZVideoLayerTarget* VideoLayer() { return zm_pVideoLayer; }

    uint8_t* m_pOverlayBuffer = nullptr;
    int32_t m_lOverlayPitch = 0;
    uint32_t m_ulOverlaySize = 0;

private:
    // Only the holder's updates reach the layer, and the layer is forgotten with the holder,
    // so no surface shows its buffer at another's frame size or through a layer that went.
    static inline CMacSurface* zm_pOverlaySurface = nullptr;
    static inline QZVideoLayerTarget* zm_pVideoLayer = nullptr;
};

class CMacRootSurface : public CBaseRootSurface {
public:
    CMacRootSurface(IUnknown* pContext, CQZBaseSite* pSite) : CBaseRootSurface(pContext, pSite) {}
    ~CMacRootSurface() override = default;

    void _PreFlightBlt(QZxRect& /*rect*/) override {}
    int _GetNumberOfMonitors() override { return 1; }
    bool _RectOnNthMonitor(QZxRect /*rect*/, unsigned long /*n*/, QZxRect& /*out*/) override { return false; }
    void _BltFromScratchToComposition() override {}
    void _DebugBlt() override {}
    void _GetYUVScratchWidthHeight(unsigned long* pWidth, unsigned long* pHeight) override
    {
        *pWidth = 0;
        *pHeight = 0;
    }
    void _CreateYUVScratchSurface(unsigned long /*width*/, unsigned long /*height*/) override {}
    void _GetYUVScratchSurfacePointer(uint8_t** ppPixels, long* pPitch) override
    {
        *ppPixels = nullptr;
        *pPitch = 0;
    }
    void CreateScratchSurface() override {}
    void ScratchLock() override {}
    void ScratchUnlock() override {}
    QZRESULT _MinimalUnlock(QZxWindow* /*pWindow*/) override { return QZR_OK; }
    int _LockComposition(uint8_t** /*ppBuffer*/, long* /*pPitch*/) override { return QZR_OK; }
    int _CreateCompositionSurface() override
    {
        m_nCompositionCID = CID_RGB32;
        return QZR_OK;
    }
    int _DestroyCompositionSurface() override { return QZR_OK; }
    void _MinimalBlt(QZxRect& /*rect*/) override {}
};
