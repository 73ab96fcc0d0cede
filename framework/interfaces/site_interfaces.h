// The display site as its users see it: a rectangle of a window tree that a user (a
// renderer) draws into through the site's video surface, with its size, damage and redraw,
// and the second site interface with visibility, z-order and the video surface. The site's
// further faces (tree, windows, capture, full screen, colour, transitions, composition,
// focus) and its watchers are in site_faces.h.
#pragma once

#include <cstdint>

#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZSite = {0x00000D02, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZSite2 = {0x00000D03, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZVideoSurface = {0x00000D10, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZSingleThreadExecOnly = {0x00000D11, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZSiteUser;
class IQZSiteWatcher;
class IQZPassiveSiteWatcher;
struct QZxRegion;
struct QZxWindow;

class IQZVideoSurface : public IUnknown {
public:
    virtual QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) = 0;
    virtual QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* pHeader) = 0;
    virtual QZRESULT OptimizedBlt(uint8_t* pData, QZxRect& dst, QZxRect& src) = 0;
    virtual QZRESULT EndOptimizedBlt() = 0;
    virtual QZRESULT GetOptimizedFormat(uint32_t& ulFourCC) = 0;
    virtual QZRESULT GetPreferredFormat(uint32_t& ulFourCC) = 0;

protected:
    ~IQZVideoSurface() = default;
};

// The video surface of a site that sends sub-rectangle updates: its user draws the boxes of
// the dirty region, each destination box from the source box at the same index.
class IQZSubRectVideoSurface : public IQZVideoSurface {
public:
    virtual QZRESULT BltSubRects(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRegion* pDst, QZxRegion* pSrc,
                                 float fScaleX, float fScaleY) = 0;

protected:
    ~IQZSubRectVideoSurface() = default;
};

class IQZSite : public IUnknown {
public:
    virtual QZRESULT AttachUser(IQZSiteUser* pUser) = 0;
    virtual QZRESULT DetachUser() = 0;
    virtual QZRESULT GetUser(IQZSiteUser*& pUser) = 0;
    virtual QZRESULT CreateChild(IQZSite*& pChild) = 0;
    virtual QZRESULT DestroyChild(IQZSite* pChild) = 0;
    virtual QZRESULT AttachWatcher(IQZSiteWatcher* pWatcher) = 0;
    virtual QZRESULT DetachWatcher() = 0;
    virtual QZRESULT SetPosition(QZxPoint position) = 0;
    virtual QZRESULT GetPosition(QZxPoint& position) = 0;
    virtual QZRESULT SetSize(QZxSize size) = 0;
    virtual QZRESULT GetSize(QZxSize& size) = 0;
    virtual QZRESULT DamageRect(QZxRect rect) = 0;
    virtual QZRESULT DamageRegion(QZxRegion* pRegion) = 0;
    virtual QZRESULT ForceRedraw() = 0;

protected:
    ~IQZSite() = default;
};

class IQZSite2 : public IUnknown {
public:
    virtual QZRESULT UpdateSiteWindow(QZxWindow* pWindow) = 0;
    virtual QZRESULT ShowSite(bool bShow) = 0;
    virtual bool IsSiteVisible() = 0;
    virtual QZRESULT SetZOrder(int32_t lZOrder) = 0;
    virtual QZRESULT GetZOrder(int32_t& lZOrder) = 0;
    virtual QZRESULT MoveSiteToTop() = 0;
    // The site's video surface with one reference; QZR_FAIL without a surface.
    virtual QZRESULT GetVideoSurface(IQZVideoSurface*& pSurface) = 0;
    virtual uint32_t GetNumberOfChildSites() = 0;
    virtual QZRESULT AddPassiveSiteWatcher(IQZPassiveSiteWatcher* pWatcher) = 0;
    virtual QZRESULT RemovePassiveSiteWatcher(IQZPassiveSiteWatcher* pWatcher) = 0;
    virtual QZRESULT SetCursor(void* pCursor, void*& pOldCursor) = 0;

protected:
    ~IQZSite2() = default;
};

// A site that may only be used from one thread answers TRUE.
class IQZSingleThreadExecOnly : public IUnknown {
public:
    virtual bool IsSingleThreadExecOnly() = 0;

protected:
    ~IQZSingleThreadExecOnly() = default;
};
