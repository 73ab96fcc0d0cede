// Capture of a site's next drawn frame: the request is kept on the site, the redraw it asks
// for draws the frame, and the surface's Blt converts it into the caller's buffer and answers
// the response.
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_lock.h"

QZRESULT CQZBaseSite::CanCapture(int& bCan)
{
    const bool bPending = m_pCaptureResponse != nullptr;
    const bool bNoInput = m_pVideoSurface && m_pVideoSurface->m_nInputCID == CID_UNKNOWN;
    bCan = !bPending && !m_bSiteNeverBlts && m_pUser && m_pVideoSurface &&
           GetBitmapColor(&m_pVideoSurface->m_lastFrameHeader) != CID_UNKNOWN && !bNoInput;
    if (bPending || bNoInput)
        return QZR_RETRY;
    if (m_bSiteNeverBlts)
        return QZR_FAIL;
    return QZR_OK;
}

QZRESULT CQZBaseSite::Capture(IQZSiteCaptureResponse* pResponse, IQZBuffer* pBuffer, QZxSize* pSize, long lFormat)
{
    SiteLock lock(this);
    int bCan = 0;
    const QZRESULT result = CanCapture(bCan);
    if (result != QZR_OK || !bCan || !pResponse)
        return result;
    m_pCaptureResponse = QZHeld(pResponse);
    // Held until the surface has written into it and answered the response: the caller may
    // let go of its own reference before the frame is drawn.
    m_pCaptureBuffer = QZHeld(pBuffer);
    m_captureSize = pSize ? *pSize : QZxSize{0, 0};
    m_nCaptureFormat = static_cast<int32_t>(lFormat);
    if (m_pUser) {
        QZxEvent event;
        event.event = SITEEV_SURFACE_MODE_CHANGE;
        event.param2 = reinterpret_cast<void*>(uintptr_t{1});
        m_pUser->HandleEvent(&event);
    }
    InternalForceRedraw();
    return QZR_OK;
}
