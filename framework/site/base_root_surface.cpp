/*
 * Keeps an off-screen composition buffer the size of the site or larger, converts pictures into it
 * and passes the changed areas on for display. Lock takes the mutex, fits the composition to the
 * site and fetches the buffer pointer; Blt converts into that buffer and records the target
 * rectangle; Unlock finishes through _MinimalUnlock and frees the mutex. Blt therefore belongs
 * between a successful Lock and its Unlock. A second mutex guards the destroying and creating of
 * the composition surface.
 */
#include "framework/site/base_root_surface.h"

#include <algorithm>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"

namespace {

// An inside-out rectangle, so that the first min and max in ModifyBoundsRect take over the new
// rectangle whole. Adding {10, 20, 110, 70} gives left min(65536, 10) = 10 and right max(0, 110) =
// 110.
constexpr QZxRect kRootSurfaceNoBounds = {65536, 65536, 0, 0};

}  // namespace

// Takes a reference on the context but none on the site, so the site has to outlive its use here.
CBaseRootSurface::CBaseRootSurface(IUnknown* pContext, CQZBaseSite* pSite)
    : m_pContext(pContext), m_pSite(pSite), m_rcBounds(kRootSurfaceNoBounds)
{
    if (m_pContext)
        m_pContext->AddRef();
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), m_pContext);
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pCompMutex), m_pContext);
    m_pColorAccess = new ColorFuncAccess(m_pContext);
    m_pColorAccess->InitColorConverter();
}

CBaseRootSurface::~CBaseRootSurface()
{
    // The converter access and the mutexes were made with the context, so the context is released
    // after them.
    delete m_pColorAccess;
    QZReleaseAndNull(m_pMutex);
    QZReleaseAndNull(m_pCompMutex);
    QZReleaseAndNull(m_pContext);
    m_pSite = nullptr;
    ClearBounds();
}

QZRESULT CBaseRootSurface::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
    return QIFind(entries, iid, out);
}

void CBaseRootSurface::ClearBounds()
{
    // The list holds plain pointers to rectangles allocated in ModifyBoundsRect. They are deleted
    // here first, because RemoveAll is given no way to know their type.
    for (CQZSimpleList::Position pos = m_BoundsRects.GetHeadPosition(); pos;)
        delete static_cast<QZxRect*>(m_BoundsRects.GetNext(pos));
    m_BoundsRects.RemoveAll();
}

// Grows the enclosing rectangle and also keeps a copy of the single one, so both the total area
// and its parts are known. The caller keeps ownership of pRect.
void CBaseRootSurface::ModifyBoundsRect(QZxRect* pRect)
{
    m_rcBounds.left = std::min(m_rcBounds.left, pRect->left);
    m_rcBounds.top = std::min(m_rcBounds.top, pRect->top);
    m_rcBounds.right = std::max(m_rcBounds.right, pRect->right);
    m_rcBounds.bottom = std::max(m_rcBounds.bottom, pRect->bottom);
    m_BoundsRects.AddTail(new QZxRect(*pRect));
}

void CBaseRootSurface::DrawFocusRect(int cid, QZxSize* pSize, uint8_t* pData, CQZBaseSite* pSite)
{
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, cid, pSize->cx, pSize->cy, 0, 0);
    QZxRect rect = {0, 0, pSize->cx, pSize->cy};
    pSite->_DrawFocusRect(pData, &header, &rect, nullptr);
}

void CBaseRootSurface::CreateColorAccess(IUnknown* pContext)
{
    delete m_pColorAccess;
    m_pColorAccess = new ColorFuncAccess(pContext);
}

// On success the mutex stays held until Unlock, so each successful Lock needs one Unlock. On
// failure it is freed here, and Unlock must not follow. SizeChanged takes the same mutex again on
// this path, so it must be one that its holding thread can enter twice.
QZRESULT CBaseRootSurface::Lock(unsigned long /*ulFlags*/)
{
    if (m_pMutex)
        m_pMutex->Lock();
    const QZRESULT result = MinimalLock();
    if (QZ_FAILED(result) && m_pMutex)
        m_pMutex->Unlock();
    return result;
}

QZRESULT CBaseRootSurface::Unlock(unsigned long /*ulFlags*/, QZxWindow* pWindow, CQZBaseSite* pSite)
{
    // The site is set only for the length of _MinimalUnlock, which can read it from the member,
    // and is cleared before another thread can get the mutex.
    m_pBltSite = pSite;
    const QZRESULT result = _MinimalUnlock(pWindow);
    m_pBltSite = nullptr;
    if (m_pMutex)
        m_pMutex->Unlock();
    return result;
}

QZRESULT CBaseRootSurface::Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src,
                               CQZBaseSite* pSite)
{
    if (!pData || !pHeader)
        return QZR_FAIL;
    return MinimalBlt(pData, pHeader, dst, src, pSite);
}

// Does the first half of a two-step conversion for formats with no direct converter to the
// composition's format: the whole picture goes to I420 at its own size. Success also means that a
// converter from I420 onwards exists; running it is left to MinimalBlt.
QZRESULT CBaseRootSurface::ConvertThroughScratch(int32_t fromCID, uint8_t* pData, QZBitmapInfoHeader* pHeader,
                                                 int32_t pitch, CQZBaseSite* pSite, uint8_t*& pScratch,
                                                 long& scratchPitch)
{
    unsigned long width = 0;
    unsigned long height = 0;
    _GetYUVScratchWidthHeight(&width, &height);
    const auto pictureWidth = static_cast<unsigned long>(pHeader->width);
    const auto pictureHeight = static_cast<unsigned long>(pHeader->height);
    // Any difference in size rebuilds the scratch surface, a smaller picture included. Whether
    // that worked shows in the pointer fetched below, which is cleared first.
    if (width != pictureWidth || height != pictureHeight)
        _CreateYUVScratchSurface(pictureWidth, pictureHeight);
    pScratch = nullptr;
    scratchPitch = 0;
    _GetYUVScratchSurfacePointer(&pScratch, &scratchPitch);
    if (!pScratch)
        return QZR_FAIL;
    const bool toI420 = m_pColorAccess->CheckColorConverter(fromCID, CID_I420);
    if (pSite)
        pSite->ColorConverterRequest(fromCID, CID_I420, toI420);
    if (!toI420)
        return QZR_FAIL;
    const int result = m_pColorAccess->ColorConvert(
        CID_I420, pScratch, pHeader->width, pHeader->height, static_cast<int>(scratchPitch), 0, 0, pHeader->width,
        pHeader->height, fromCID, pData, pHeader->width, pHeader->height, pitch, 0, 0, pHeader->width, pHeader->height);
    if (result == -1)
        return QZR_FAIL;
    const bool fromI420 = m_pColorAccess->CheckColorConverter(CID_I420, m_nCompositionCID);
    if (pSite)
        pSite->ColorConverterRequest(CID_I420, m_nCompositionCID, fromI420);
    return fromI420 ? QZR_OK : QZR_FAIL;
}

QZRESULT CBaseRootSurface::MinimalBlt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src,
                                      CQZBaseSite* pSite)
{
    int32_t from = GetBitmapColor(pHeader);
    int32_t pitch = GetBitmapPitch(pHeader);
    const bool found = m_pColorAccess->CheckColorConverter(from, m_nCompositionCID);
    if (pSite)
        pSite->ColorConverterRequest(from, m_nCompositionCID, found);
    // The source extent is cut to the picture's size: with a picture 320 wide and src running from
    // 0 to 400, width is 320. The target rectangle is not cut along with it, so the picture is
    // scaled to fill it.
    const int width = std::min(pHeader->width, src.right - src.left);
    const int height = std::min(pHeader->height, src.bottom - src.top);
    uint8_t* pixels = pData;
    if (!found) {
        long scratchPitch = 0;
        if (QZ_FAILED(ConvertThroughScratch(from, pData, pHeader, pitch, pSite, pixels, scratchPitch)))
            return QZR_FAIL;
        // From here on the scratch picture stands in for the original. It has the same width and
        // height, so the src coordinates still hold.
        from = CID_I420;
        pitch = static_cast<int32_t>(scratchPitch);
    }
    if (m_pSite)
        m_pSite->CheckColorSettings();
    const int result = m_pColorAccess->ColorConvert(
        m_nCompositionCID, m_pCompositionBuffer, m_nCompositionWidth, m_nCompositionHeight, m_lCompositionPitch,
        dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, from, pixels, pHeader->width, pHeader->height,
        pitch, src.left, src.top, width, height);
    // While the site has its composition locked, the pixels only gather in the buffer and are not
    // passed on one by one.
    if (!(pSite && pSite->IsCompositionLocked()) && result != -1)
        _MinimalBlt(dst);
    if (result != 0)
        return QZR_FAIL;
    ModifyBoundsRect(&dst);
    return QZR_OK;
}

QZRESULT CBaseRootSurface::SizeChanged()
{
    if (m_pMutex)
        m_pMutex->Lock();
    // The order is m_pMutex first, then the composition mutex, released in reverse. Code that
    // takes both must keep to it to avoid a deadlock.
    LockCompMutex();
    QZxSize size;
    if (m_pSite)
        m_pSite->GetSize(size);
    m_nSiteWidth = size.cx;
    m_nSiteHeight = size.cy;
    QZRESULT result = QZR_OK;
    // The surface only has to be large enough. With a composition of 640x480, a site of 320x240
    // keeps it, while one of 800x240 has it rebuilt.
    const bool fits = m_nSiteWidth <= m_nCompositionWidth && m_nSiteHeight <= m_nCompositionHeight;
    if (!m_bCompositionEnabled || !fits) {
        if (_DestroyCompositionSurface() != 0)
            result = QZR_FAIL;
        else if (_CreateCompositionSurface() != 0)
            result = QZR_FAIL;
    }
    UnlockCompMutex();
    if (m_pMutex)
        m_pMutex->Unlock();
    return result;
}

QZRESULT CBaseRootSurface::MinimalLock()
{
    if (QZ_FAILED(SizeChanged()))
        return QZR_FAIL;
    long pitch = 0;
    if (_LockComposition(&m_pCompositionBuffer, &pitch) != 0)
        return QZR_FAIL;
    m_lCompositionPitch = static_cast<int32_t>(pitch);
    // Bounds start afresh only once the buffer is locked, so a failed lock keeps those of the
    // previous round.
    m_rcBounds = kRootSurfaceNoBounds;
    ClearBounds();
    return QZR_OK;
}

void CBaseRootSurface::BltComposition()
{
    // The whole site counts as changed, whatever single rectangles were recorded before.
    m_rcBounds = {0, 0, m_nSiteWidth, m_nSiteHeight};
    if (m_bCompositionEnabled) {
        QZxRect whole = m_rcBounds;
        _MinimalBlt(whole);
    }
}

void CBaseRootSurface::LockCompMutex()
{
    if (m_pCompMutex)
        m_pCompMutex->Lock();
}

void CBaseRootSurface::UnlockCompMutex()
{
    if (m_pCompMutex)
        m_pCompMutex->Unlock();
}

void CBaseRootSurface::DestroySurfaces()
{
    LockCompMutex();
    _DestroyCompositionSurface();
    UnlockCompMutex();
}

void CBaseRootSurface::ReInitSurfaces()
{
    LockCompMutex();
    // A new surface is created only if the old one was destroyed, all under one hold of the mutex,
    // so no other holder sees the state in between.
    if (_DestroyCompositionSurface() == 0)
        _CreateCompositionSurface();
    UnlockCompMutex();
}
