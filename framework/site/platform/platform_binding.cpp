// This device's platform objects behind the base classes' factory functions (the site tests'
// recording surfaces while they ask for them).
#include <atomic>
#include <new>

#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/mac_surface.h"
#include "framework/site/platform/stand_in_surfaces.h"

CQZBaseSite* CQZBaseSite::CreateSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder)
{
    return new (std::nothrow) CQZMacSite(pContext, pOuter, lZOrder);
}

namespace {
std::atomic<bool> g_bStandInSurfaces{false};
}  // namespace

void UseStandInSurfaces(bool bUse) { g_bStandInSurfaces = bUse; }
bool UsingStandInSurfaces() { return g_bStandInSurfaces; }

CBaseSurface* CBaseSurface::Create(IUnknown* pContext, CQZBaseSite* pSite)
{
    CBaseSurface* pSurface = g_bStandInSurfaces ? new (std::nothrow) StandInSurface(pContext, pSite)
                                                : new (std::nothrow) CMacSurface(pContext, pSite);
    if (pSurface)
        pSurface->InitSurface(pContext);
    return pSurface;
}

// The root surface does not hold the site: the site holds it.
CBaseRootSurface* CBaseRootSurface::Create(IUnknown* pContext, CQZBaseSite* /*pSite*/)
{
    if (g_bStandInSurfaces)
        return new (std::nothrow) StandInRootSurface(pContext);
    return new (std::nothrow) CMacRootSurface(pContext, nullptr);
}
