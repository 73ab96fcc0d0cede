// The root surface of a site tree, where composed pictures meet. The platform binding makes it
// through CBaseRootSurface::Create; until composition is built the binding's root surface is
// inert.
#pragma once

#include "framework/runtime/unknown.h"

class CQZBaseSite;

class CBaseRootSurface : public IUnknown, public CQZBaseCountingObject {
public:
    // A new platform root surface for the top-level site, with reference count 0.
    static CBaseRootSurface* Create(IUnknown* pContext, CQZBaseSite* pSite);

    virtual bool _OptimizedSurfaceOpened() { return true; }
    // Paints the borders around a full-screen picture.
    virtual void FillBorders() {}
    // Checks the display after the tree moved.
    virtual void CheckDisplay() {}
    // Releases and rebuilds the composition surface.
    virtual void DestroySurfaces() {}
    virtual void ReInitSurfaces() {}
};
