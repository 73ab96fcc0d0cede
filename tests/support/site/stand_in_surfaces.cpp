#include "framework/site/platform/stand_in_surfaces.h"

#include "framework/runtime/qz_guids.h"

QZRESULT StandInSurface::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVideoSurface), QZ_QI_ENTRY(IQZVideoSurface)};
    return QIFind(entries, iid, out);
}

QZRESULT StandInSurface::Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src)
{
    if (!pHeader)
        return QZR_POINTER;
    m_blts.push_back({pData, *pHeader, dst, src});
    return QZR_OK;
}
