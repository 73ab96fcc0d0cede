#include "tests/support/site/stand_in_surfaces.h"

#include <atomic>
#include <new>

#include "framework/runtime/qz_guids.h"
#include "framework/site/platform/surface_makers.h"

namespace {

std::atomic<bool> g_bStandInSurfaces{false};

CBaseSurface* MakeStandInSurface(IUnknown* pContext, CQZBaseSite* pSite)
{
    // A failed allocation yields null rather than an exception.
    return new (std::nothrow) StandInSurface(pContext, pSite);
}

CBaseRootSurface* MakeStandInRootSurface(IUnknown* pContext, CQZBaseSite* pSite)
{
    return new (std::nothrow) StandInRootSurface(pContext, pSite);
}

}  // namespace

void UseStandInSurfaces(bool bUse)
{
    g_bStandInSurfaces = bUse;
    if (bUse)
        SetSurfaceMakers(&MakeStandInSurface, &MakeStandInRootSurface);
    else
        SetSurfaceMakers(nullptr, nullptr);
}

bool UsingStandInSurfaces() { return g_bStandInSurfaces; }

QZRESULT StandInSurface::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVideoSurface), QZ_QI_ENTRY(IQZVideoSurface)};
    return QIFind(entries, iid, out);
}

QZRESULT StandInSurface::Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src)
{
    if (!pHeader)
        return QZR_POINTER;
    // Header and rectangles are copied, but only the pointer to the pixels is kept, so the frame
    // must outlive any read through the record.
    m_blts.push_back({pData, *pHeader, dst, src});
    return QZR_OK;
}
