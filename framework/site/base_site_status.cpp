// The status text shown over a site, the sites of a tree that show video and share one
// overlay during a transition, and the upgrade request for a missing colour converter.
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/site_status_text.h"

QZRESULT CQZBaseSite::SetStatus(const char* pszText)
{
    if (m_pTopLevelSite != this)
        m_pTopLevelSite->SetStatus(pszText);
    _TLSLock();
    if (pszText && *pszText) {
        // A new text cancels a clear still waiting from an earlier call; otherwise a later
        // callback run could remove the new text.
        m_ulStatusClearTime = 0;
        if (!m_pStatusText) {
            m_pStatusText = QZHeld(new CQZSiteStatusText);
            m_pStatusText->Create(AsSite());
            m_pStatusText->ParentChangedSize();
        }
        m_pStatusText->SetStatusText(pszText);
    } else {
        // The text goes at the first callback run more than 100 ms from now.
        m_ulStatusClearTime = GetTickCount();
        ScheduleCallback(2, 100, false);
    }
    _TLSUnlock();
    return QZR_OK;
}

// Adds the qualifying sites of this subtree to the top-level site's list, parents before their
// children. A site needs a YUV picture, something to draw, permission to blt and no transition
// border.
void CQZBaseSite::FindVideoSites()
{
    CQZBaseSite* top = m_pTopLevelSite;
    const bool bHasPicture = m_pVideoSurface && IsYUVColor(GetBitmapColor(&m_pVideoSurface->m_lastFrameHeader));
    const bool bHasSomethingToDraw = (m_Region && m_Region->count > 0) || !m_AlphaBlendNotifiers.IsEmpty();
    const bool bNoBorders = m_TransitionLines.count == 0 || m_nTransitionBorderWidth == 0;
    if (bHasPicture && bHasSomethingToDraw && !m_bSiteNeverBlts && bNoBorders) {
        top->m_VideoSites.AddTail(this);
        // One site with a transition other than the default marks the whole tree.
        if (m_pTransitionFunc != &DefaultTransition)
            top->m_bVideoSiteTransition = true;
    }
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->FindVideoSites();
}

// Has to be called on the top-level site: it clears its own list and flag, while FindVideoSites
// fills those of the top-level site.
void CQZBaseSite::FindLinkedSites()
{
    m_VideoSites.RemoveAll();
    m_bVideoSiteTransition = false;
    FindVideoSites();
    if (!m_bVideoSiteTransition || m_VideoSites.GetCount() < 2)
        return;
    CQZBaseSite* shown = nullptr;
    // The first site in tree order whose overlay is shown becomes the one the others link to.
    for (CQZSimpleList::Position pos = m_VideoSites.GetHeadPosition(); pos && !shown;) {
        auto* site = static_cast<CQZBaseSite*>(m_VideoSites.GetNext(pos));
        if (site->m_pVideoSurface->IsOverlayShown())
            shown = site;
    }
    if (!shown)
        return;
    for (CQZSimpleList::Position pos = m_VideoSites.GetHeadPosition(); pos;) {
        auto* site = static_cast<CQZBaseSite*>(m_VideoSites.GetNext(pos));
        // Only sites with exactly the same origin and size share the overlay; a difference of one
        // pixel keeps a site out.
        if (site == shown || site->m_topLeft.x != shown->m_topLeft.x || site->m_topLeft.y != shown->m_topLeft.y ||
            site->m_size.cx != shown->m_size.cx || site->m_size.cy != shown->m_size.cy)
            continue;
        site->m_pVideoSurface->LinkOverlay(shown);
        shown->m_pVideoSurface->AddLinkedSite(site);
    }
}

// However many requests have gathered, one upgrade is asked for, on behalf of the first site. The
// requests are owned by the map's entries, so they are deleted before RemoveAll drops the
// pointers. The flag is cleared even when there were none.
void CQZBaseSite::ScheduleUpgrade()
{
    if (!m_ColorConverterRequests.IsEmpty()) {
        auto first = m_ColorConverterRequests.Begin();
        InternalScheduleUpgrade(0, 0, static_cast<IQZSite*>(first.get_key()));
        for (auto it = m_ColorConverterRequests.Begin(); it != m_ColorConverterRequests.End(); ++it)
            delete static_cast<SiteColorConverterRequest*>(*it);
        m_ColorConverterRequests.RemoveAll();
    }
    m_bUpgradeRequested = false;
}

namespace {

// True when the player's site manager holds the site.
bool SiteStatusPlayerHoldsSite(IUnknown* pPlayer, IQZSite* pSite)
{
    IQZSiteManager2* manager = nullptr;
    if (!pPlayer || QZ_FAILED(pPlayer->QueryInterface(IID_IQZSiteManager2, reinterpret_cast<void**>(&manager))) ||
        !manager)
        return false;
    bool bHolds = false;
    unsigned long ulCount = 0;
    manager->GetNumberOfSites(ulCount);
    for (unsigned long i = 0; i < ulCount && !bHolds; ++i) {
        IQZSite* site = nullptr;
        bHolds = QZ_SUCCEEDED(manager->GetSiteAt(i, site)) && site == pSite;
    }
    manager->Release();
    return bHolds;
}

}  // namespace

// Finds the player whose site manager holds the site and files the upgrade under it. When no
// player matches, the first one is used.
void CQZBaseSite::InternalScheduleUpgrade(unsigned long /*ulFirst*/, unsigned long /*ulSecond*/, IQZSite* pSite)
{
    IQZClientEngine* engine = nullptr;
    if (!m_pContext || QZ_FAILED(m_pContext->QueryInterface(IID_IQZClientEngine, reinterpret_cast<void**>(&engine))) ||
        !engine)
        return;
    const uint16_t count = engine->GetPlayerCount();
    IUnknown* chosen = nullptr;
    // With a single player the search is skipped, since the fallback below would pick that player
    // anyway.
    for (uint16_t i = 0; count > 1 && i < count && !chosen; ++i) {
        IUnknown* player = nullptr;
        if (QZ_SUCCEEDED(engine->GetPlayer(i, player)) && SiteStatusPlayerHoldsSite(player, pSite))
            chosen = player;
        else
            QZReleaseAndNull(player);
    }
    if (!chosen && count > 0)
        engine->GetPlayer(0, chosen);
    if (chosen)
        AddToAutoUpgradeCollection("colo", chosen);
    QZReleaseAndNull(chosen);
    engine->Release();
}
