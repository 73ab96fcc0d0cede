/*
 * Lets one surface at a time hold the process's overlay and show its frames through the video
 * layer. _CreateOverlay takes the overlay from whichever surface had it, _LockInternalSurface
 * gives out the buffer to fill, and _UpdateOverlay shows it. Holder and layer are cleared together
 * whenever the holder gives the overlay up.
 */
#include "framework/site/platform/mac_surface.h"

#include <new>

#include "framework/site/base_site.h"

CMacSurface::~CMacSurface()
{
    // Another surface may have taken the overlay since; then its holder and layer entries must
    // stay.
    if (zm_pOverlaySurface == this) {
        zm_pOverlaySurface = nullptr;
        zm_pVideoLayer = nullptr;
    }
    delete[] m_pOverlayBuffer;
}

QZRESULT CMacSurface::Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src)
{
    if (pData)
        return CBaseSurface::Blt(pData, pHeader, dst, src);
    m_pSite->m_bFrameBlitted = true;
    return QZR_OK;
}

int CMacSurface::_GetCaps(uint32_t* pCaps)
{
    if (pCaps)
        *pCaps = m_bUseOverlay ? 1u : 0u;
    return QZR_OK;
}

int CMacSurface::_CreateOverlay(int /*nOverlay*/, int /*cid*/, int width, int height)
{
    // Taken without telling the earlier holder, which keeps its buffer but fails the check in
    // _UpdateOverlay from now on.
    zm_pOverlaySurface = this;
    m_nBltMode = kBltModeOverlay;
    m_nDisplayWidth = width;
    m_nDisplayHeight = height;
    QZxWindow* pWindow = m_pSite->GetWindow();
    zm_pVideoLayer = pWindow ? static_cast<QZVideoLayerTarget*>(pWindow->window) : nullptr;
    if (zm_pVideoLayer)
        zm_pVideoLayer->setFrameSize(width, height);
    m_nDisplayCID = CID_RGB24;
    m_lOverlayPitch = width * 3;
    // Three bytes a pixel: 320 x 240 gives a pitch of 960 and a size of 230400.
    m_ulOverlaySize = static_cast<uint32_t>(width) * 3u * static_cast<uint32_t>(height);
    delete[] m_pOverlayBuffer;
    m_pOverlayBuffer = new (std::nothrow) uint8_t[m_ulOverlaySize];
    if (!m_pOverlayBuffer)
        m_ulOverlaySize = 0;
    return QZR_OK;
}

int CMacSurface::_LockInternalSurface(uint8_t** ppPixels, long* pPitch, QZxSize& /*size*/)
{
    *ppPixels = m_pOverlayBuffer;
    *pPitch = m_lOverlayPitch;
    return QZR_OK;
}

void CMacSurface::_UpdateOverlay(QZxRect* /*pDst*/, QZxRect* /*pSrc*/, long /*flags*/)
{
    if (zm_pOverlaySurface == this && zm_pVideoLayer && m_pOverlayBuffer)
        zm_pVideoLayer->display(m_pOverlayBuffer);
}

void CMacSurface::_ReleaseSurface()
{
    if (zm_pOverlaySurface == this) {
        zm_pOverlaySurface = nullptr;
        zm_pVideoLayer = nullptr;
    }
}

void CMacSurface::ReleaseOverlayOf(CBaseSurface* pSurface)
{
    if (pSurface && pSurface == zm_pOverlaySurface) {
        zm_pOverlaySurface = nullptr;
        zm_pVideoLayer = nullptr;
    }
}
