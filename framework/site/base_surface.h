// The video surface of a site: what its user blits frames through. The platform binding makes
// the surface of every site through CBaseSurface::Create; until the blit path is built the
// binding makes a stand-in that keeps what it is given.
#pragma once

#include "framework/runtime/unknown.h"
#include "framework/site/site_interfaces.h"

class CQZBaseSite;

class CBaseSurface : public IQZVideoSurface, public CQZBaseCountingObject {
public:
    // A new platform surface for the site, with reference count 0.
    static CBaseSurface* Create(IUnknown* pContext, CQZBaseSite* pSite);

    // Hooks around a site leaving the tree: no blit runs between lock and unlock.
    virtual void _LockBlitter() {}
    virtual void _UnlockBlitter() {}
    virtual void _FlushSurfaces() {}
};
