/*
 * Ties a site to its context, its scheduler entry and the process's overlay. The constructor makes
 * one redraw callback that points back at the site and looks up the mutex and the engine; the
 * destructor undoes this and takes a waiting entry out of the scheduler. Extended full-screen
 * requests run the plain hook and pass its result on to the watchers.
 */
#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/mac_surface.h"

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

// The display this device reports to the sites.
constexpr uint16_t kMacSiteDisplayDepth = 32;
constexpr uint16_t kMacSiteDisplayWidth = 480;
constexpr uint16_t kMacSiteDisplayHeight = 640;
constexpr long kMacSiteSliderSize = 16;

}  // namespace

QZRESULT MacSiteRedrawCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT MacSiteRedrawCallback::Func()
{
    m_pSite->_TLSLock();
    // Cleared before the redraw, so a handle stored while ForceRedraw runs is kept, and the
    // destructor does not try to remove an entry that has already run.
    m_ulPendingHandle = 0;
    m_pSite->ForceRedraw();
    m_pSite->_TLSUnlock();
    return QZR_OK;
}

CQZMacSite::CQZMacSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder) : CQZBaseSite(pContext, pOuter, lZOrder)
{
    m_pRedrawCallback = new MacSiteRedrawCallback(this);
    m_pRedrawCallback->AddRef();
    if (m_pContext) {
        m_pContext->QueryInterface(IID_IQZCoreMutex, reinterpret_cast<void**>(&m_pCoreMutex));
        m_pContext->QueryInterface(IID_IQZClientEngine, reinterpret_cast<void**>(&m_pClientEngine));
    }
}

CQZMacSite::~CQZMacSite()
{
    QZReleaseAndNull(m_pCoreMutex);
    QZReleaseAndNull(m_pClientEngine);
    // The entry must leave the scheduler while the site still exists, since Func works through the
    // plain m_pSite pointer.
    if (m_pRedrawCallback->m_ulPendingHandle && m_pScheduler) {
        m_pScheduler->Remove(m_pRedrawCallback->m_ulPendingHandle);
        m_pRedrawCallback->m_ulPendingHandle = 0;
    }
    QZReleaseAndNull(m_pRedrawCallback);
}

void CQZMacSite::_AttachUser(IQZSiteUser* /*pUser*/)
{
    // A child takes the flag as it stands at this moment; a later change at the top-level site
    // does not reach it by itself.
    if (m_pTopLevelSite != this) {
        m_bBltsOnEventsOnly = static_cast<CQZMacSite*>(m_pTopLevelSite)->m_bBltsOnEventsOnly;
        return;
    }
    if (!m_pUserWindowless)
        return;
    IQZValues* pValues = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pValues, m_pContext)) || !pValues)
        return;
    QZxEvent event;
    event.event = SITEEV_QUERY_PROPERTIES;
    event.param1 = pValues;
    m_pUserWindowless->EventOccurred(&event);
    uint32_t ulValue = 0;
    // Without an answer the flag keeps its earlier value; it is not reset to false.
    if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("SiteBltsOnEventsOnly", ulValue)))
        m_bBltsOnEventsOnly = ulValue != 0;
    pValues->Release();
}

void CQZMacSite::_Destroy(QZxWindow* /*pWindow*/)
{
    CMacSurface::ReleaseOverlayOf(m_pVideoSurface);
}

void CQZMacSite::_GetDeviceCaps(void* /*pDevice*/, uint16_t& nBitsPerPixel, uint16_t& nWidth, uint16_t& nHeight)
{
    nBitsPerPixel = kMacSiteDisplayDepth;
    nWidth = kMacSiteDisplayWidth;
    nHeight = kMacSiteDisplayHeight;
}

QZRESULT CQZMacSite::_EnterFullScreenExt(QZxWindow* pWindow, IQZValues* /*pOptions*/)
{
    const QZRESULT result = _EnterFullScreen(pWindow);
    FullScreenEntered(result);
    return result;
}

QZRESULT CQZMacSite::_ExitFullScreenExt()
{
    const QZRESULT result = _ExitFullScreen();
    FullScreenExited(result);
    return result;
}

void CQZMacSite::_GetSystemSizeOfSliders(long* pWidth, long* pHeight)
{
    if (pWidth)
        *pWidth = kMacSiteSliderSize;
    if (pHeight)
        *pHeight = kMacSiteSliderSize;
}

// Climbs the parents until a site has none, so a chain of these sites yields null at every depth.
void* CQZMacSite::_GetContainingWindow()
{
    return m_pParentSite ? m_pParentSite->_GetContainingWindow() : nullptr;
}
