// Who makes the surfaces of the sites: this device's surfaces unless other makers were
// installed (the site tests install recording surfaces that keep what is blitted).
#pragma once

#include "framework/runtime/qz_result.h"

class CBaseRootSurface;
class CBaseSurface;
class CQZBaseSite;
class IUnknown;

using QZSurfaceMaker = CBaseSurface* (*)(IUnknown* pContext, CQZBaseSite* pSite);
using QZRootSurfaceMaker = CBaseRootSurface* (*)(IUnknown* pContext, CQZBaseSite* pSite);

// Null makers bring this device's surfaces back.
void SetSurfaceMakers(QZSurfaceMaker makeSurface, QZRootSurfaceMaker makeRootSurface);
