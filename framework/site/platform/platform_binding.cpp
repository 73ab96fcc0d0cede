// This device's platform objects behind the base classes' factory functions (or the surface
// makers installed in their place).
#include <atomic>
#include <new>

#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/mac_surface.h"
#include "framework/site/platform/surface_makers.h"

CQZBaseSite* CQZBaseSite::CreateSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder)
{
    return new (std::nothrow) CQZMacSite(pContext, pOuter, lZOrder);
}

namespace {
std::atomic<QZSurfaceMaker> g_surfaceMaker{nullptr};
std::atomic<QZRootSurfaceMaker> g_rootSurfaceMaker{nullptr};
}  // namespace

void SetSurfaceMakers(QZSurfaceMaker makeSurface, QZRootSurfaceMaker makeRootSurface)
{
    g_surfaceMaker = makeSurface;
    g_rootSurfaceMaker = makeRootSurface;
}

CBaseSurface* CBaseSurface::Create(IUnknown* pContext, CQZBaseSite* pSite)
{
    const QZSurfaceMaker make = g_surfaceMaker;
    CBaseSurface* pSurface = make ? make(pContext, pSite) : new (std::nothrow) CMacSurface(pContext, pSite);
    if (pSurface)
        pSurface->InitSurface(pContext);
    return pSurface;
}

// The root surface points back at its top-level site without holding it: the site holds the
// surface and tells it when it lets go (window detached, site destroyed).
CBaseRootSurface* CBaseRootSurface::Create(IUnknown* pContext, CQZBaseSite* pSite)
{
    if (const QZRootSurfaceMaker make = g_rootSurfaceMaker)
        return make(pContext, pSite);
    return new (std::nothrow) CMacRootSurface(pContext, pSite);
}
