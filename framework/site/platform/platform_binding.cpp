// This device's platform objects behind the base classes' factory functions. The surfaces are
// stand-ins until the platform surfaces are built.
#include <new>

#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/stand_in_surfaces.h"

CQZBaseSite* CQZBaseSite::CreateSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder)
{
    return new (std::nothrow) CQZMacSite(pContext, pOuter, lZOrder);
}

CBaseSurface* CBaseSurface::Create(IUnknown* pContext, CQZBaseSite* pSite)
{
    return new (std::nothrow) StandInSurface(pContext, pSite);
}

CBaseRootSurface* CBaseRootSurface::Create(IUnknown* pContext, CQZBaseSite* /*pSite*/)
{
    return new (std::nothrow) StandInRootSurface(pContext);
}
