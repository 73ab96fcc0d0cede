// The root surface of a site tree: a composition buffer in one colour format into which the
// tree's surfaces convert their pictures, rectangle by rectangle, and from which the platform
// pushes the drawn area to the screen. The platform root surface supplies the buffer, the I420
// scratch picture and the screen through the underscore hooks.
//
// Locks: m_pMutex is held from a successful Lock to Unlock (one whole blit of a surface) and
// around size checks; m_pCompMutex, taken inside it, guards making and destroying the buffer.
#pragma once

#include <cstdint>

#include "framework/interfaces/site_faces.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"
#include "framework/site/color_func_access.h"

class CQZBaseSite;

class CBaseRootSurface : public IUnknown, public CQZBaseCountingObject {
public:
    // A new platform root surface for the top-level site, with reference count 0.
    static CBaseRootSurface* Create(IUnknown* pContext, CQZBaseSite* pSite);

    CBaseRootSurface(IUnknown* pContext, CQZBaseSite* pSite);
    CBaseRootSurface(const CBaseRootSurface&) = delete;
    CBaseRootSurface& operator=(const CBaseRootSurface&) = delete;
    ~CBaseRootSurface() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    virtual QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src, CQZBaseSite* pSite);
    virtual QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* /*pHeader*/) { return QZR_NOTIMPL; }
    virtual QZRESULT OptimizedBlt(uint8_t* /*pData*/, QZxRect& /*dst*/, QZxRect& /*src*/) { return QZR_NOTIMPL; }
    virtual QZRESULT EndOptimizedBlt() { return QZR_NOTIMPL; }
    virtual QZRESULT GetOptimizedFormat(uint32_t& /*ulFourCC*/) { return QZR_NOTIMPL; }
    virtual QZRESULT GetPreferredFormat(uint32_t& /*ulFourCC*/) { return QZR_NOTIMPL; }
    virtual void SetResolution() {}
    virtual void GetDisplayModes() {}
    // Widens the drawn area by the rectangle and keeps a copy of it.
    virtual void ModifyBoundsRect(QZxRect* pRect);
    virtual void _PreFlightBlt(QZxRect& /*rect*/) {}
    virtual bool _OptimizedSurfaceOpened() { return true; }
    virtual int _GetNumberOfMonitors() { return 1; }
    virtual bool _RectOnNthMonitor(QZxRect rect, unsigned long /*n*/, QZxRect& out)
    {
        out = rect;
        return true;
    }
    virtual bool _IsHardwareAccelerationAvail() { return false; }
    virtual bool _AcquireHardwareAcceleration() { return false; }
    virtual bool _LoseHardwareAcceleration() { return false; }
    virtual bool _EnableHardwareAcceleration() { return false; }
    virtual bool _DisableHardwareAcceleration() { return false; }
    virtual void DrawFocusRect(int cid, QZxSize* pSize, uint8_t* pData, CQZBaseSite* pSite);

    // Platform hooks: the I420 scratch picture (a null pointer means none), the composition
    // buffer (0 on success) and the screen.
    virtual void _BltFromScratchToComposition() = 0;
    virtual void _DebugBlt() = 0;
    virtual void _GetYUVScratchWidthHeight(unsigned long* pWidth, unsigned long* pHeight) = 0;
    virtual void _CreateYUVScratchSurface(unsigned long width, unsigned long height) = 0;
    virtual void _GetYUVScratchSurfacePointer(uint8_t** ppPixels, long* pPitch) = 0;
    virtual void CreateScratchSurface() = 0;
    virtual void ScratchLock() = 0;
    virtual void ScratchUnlock() = 0;
    virtual QZRESULT _MinimalUnlock(QZxWindow* pWindow) = 0;
    virtual int _LockComposition(uint8_t** ppBuffer, long* pPitch) = 0;
    virtual int _CreateCompositionSurface() = 0;
    virtual int _DestroyCompositionSurface() = 0;

    // Pushes one rectangle of the buffer to the screen.
    virtual void _MinimalBlt(QZxRect& /*rect*/) {}
    // Paints the borders around a full-screen picture.
    virtual void _FillBorders() {}
    virtual void CreateColorAccess(IUnknown* pContext);
    // Checks the display after the tree moved.
    virtual void CheckDisplay() {}
    virtual int GetMonitor() { return 0; }

    // Takes the surface lock and obtains the buffer; the lock stays held only on success.
    QZRESULT Lock(unsigned long ulFlags);
    // Pushes the drawn area to the screen and releases the surface lock.
    QZRESULT Unlock(unsigned long ulFlags, QZxWindow* pWindow, CQZBaseSite* pSite);
    QZRESULT MinimalBlt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src, CQZBaseSite* pSite);
    // Remakes the buffer when the site outgrew it.
    QZRESULT SizeChanged();
    QZRESULT MinimalLock();
    // Pushes the whole buffer to the screen.
    void BltComposition();
    bool IsCompositionEnabled() { return m_bCompositionEnabled; }
    void LockCompMutex();
    void UnlockCompMutex();
    void DestroySurfaces();
    void ReInitSurfaces();
    void FillBorders() { _FillBorders(); }
    // The site lets go of the surface: the surface no longer reports to it.
    void SiteGone(const CQZBaseSite* pSite)
    {
        if (m_pSite == pSite)
            m_pSite = nullptr;
    }

    // Fields, in declaration order.
    IQZMutex* m_pMutex = nullptr;
    IQZMutex* m_pCompMutex = nullptr;
    CQZSimpleList m_BoundsRects;
    IUnknown* m_pContext = nullptr;
    // The top-level site the surface was made for; not held (the site holds the surface), it
    // tells the surface when it lets go of it (SiteGone).
    CQZBaseSite* m_pSite = nullptr;
    int32_t m_nCompositionCID = 0;
    uint8_t* m_pCompositionBuffer = nullptr;
    int32_t m_nCompositionWidth = 0;
    int32_t m_nCompositionHeight = 0;
    int32_t m_lCompositionPitch = 0;
    QZxRect m_rcBounds;
    int32_t m_nSiteWidth = 0;
    int32_t m_nSiteHeight = 0;
    bool m_bCompositionEnabled = false;
    CQZBaseSite* m_pBltSite = nullptr;
    ColorFuncAccess* m_pColorAccess = nullptr;

private:
    void ClearBounds();
    // Converts the whole picture into the I420 scratch, reporting both converter lookups to the
    // blitting site; the scratch's pixels and pitch, or QZR_FAIL.
    QZRESULT ConvertThroughScratch(int32_t fromCID, uint8_t* pData, QZBitmapInfoHeader* pHeader, int32_t pitch,
                                   CQZBaseSite* pSite, uint8_t*& pScratch, long& scratchPitch);
};
