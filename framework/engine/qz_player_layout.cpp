// Display sites: every drawing renderer and every layout site group is hooked to its site by
// the player's site manager; when the manager has no site for it yet, the application's site
// supplier is asked for one, a burst of such requests bracketed by one layout change.
#include <strings.h>

#include "framework/engine/qz_player.h"
#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_renderer_interfaces.h"

// The flag is reduced to true or false before it reaches the entries, so 1 and 4 have the same
// effect.
QZRESULT QZPlayer::SetupLayout(uint32_t ulFlag)
{
    ForEachEntry([ulFlag](SourceInfo* pEntry) { pEntry->SetupRendererSites(ulFlag != 0); });
    return QZR_OK;
}

QZRESULT QZPlayer::DisableScreenSaver() { return QZR_OK; }

// A false m_bLayoutDoneSent means a change is already open. The first request of a burst clears
// the flag and tells the supplier; later ones return at once, so three requests in a row give one
// BeginChangeLayout.
void QZPlayer::BeginLayoutChange()
{
    if (!m_bLayoutDoneSent)
        return;
    m_bLayoutDoneSent = false;
    if (m_pSiteSupplier)
        m_pSiteSupplier->BeginChangeLayout();
}

// The caller must have checked that m_pSiteSupplier is set, as both callers here do. The reference
// added to pObject belongs to m_sitesNeeded and is given back in CleanupLayout.
void QZPlayer::RequestSites(IUnknown* pObject, IQZValues* pDestination)
{
    BeginLayoutChange();
    const uint32_t ulRequestId = m_ulNextSiteRequestId++;
    pObject->AddRef();
    // The request is recorded before the supplier is called, so the list already holds its id if
    // the supplier calls back into the player from SitesNeeded.
    m_sitesNeeded.emplace_back(pObject, ulRequestId);
    m_pSiteSupplier->SitesNeeded(ulRequestId, pDestination);
    DisableScreenSaver();
}

// A null renderer, or one that is neither a site user supplier nor a site user, needs no site and
// counts as success.
QZRESULT QZPlayer::SetupRendererSite(IUnknown* pRenderer, IQZValues* pDestination, uint32_t)
{
    if (!pRenderer)
        return QZR_OK;
    bool bIsSupplier = true;
    // The supplier interface is asked for first because the answer picks the hookup call below: a
    // supplier goes through HookupByPlayToFrom, a plain site user through the single-site call.
    IUnknown* pObject = QZQueryAs<IQZSiteUserSupplier>(pRenderer, IID_IQZSiteUserSupplier);
    if (!pObject) {
        bIsSupplier = false;
        pObject = QZQueryAs<IQZSiteUser>(pRenderer, IID_IQZSiteUser);
    }
    if (!pObject)
        return QZR_OK;
    if (m_pSiteManager && m_pSiteSupplier && !m_pSiteManager->IsSiteAvailableByPlayToFrom(pDestination, false)) {
        CheckIfRendererNeedFocus(pRenderer);
        RequestSites(pObject, pDestination);
    }
    // The hookup is tried even when a site had to be requested just above, so a site the supplier
    // creates during SitesNeeded is used at once.
    if (m_pSiteManager) {
        if (bIsSupplier)
            m_pSiteManager->HookupByPlayToFrom(pObject, pDestination, false);
        else
            m_pSiteManager->HookupSingleSiteByPlayToFrom(pObject, pDestination, false);
    }
    pObject->Release();
    return QZR_OK;
}

// Either the GrabFocus preference or one matching MIME type is enough to ask for focus. The type
// list ends with a null pointer and is compared without regard to case.
void QZPlayer::CheckIfRendererNeedFocus(IUnknown* pRenderer)
{
    bool bNeedFocus = false;
    ReadPrefBOOL(m_pPreferences, "GrabFocus", bNeedFocus);
    if (IQZRenderer* pAsRenderer = QZQueryAs<IQZRenderer>(pRenderer, IID_IQZRenderer)) {
        const char** ppMimeTypes = nullptr;
        uint32_t ulGranularity = 100;
        if (QZ_SUCCEEDED(pAsRenderer->GetRendererInfo(ppMimeTypes, ulGranularity)) && ppMimeTypes) {
            for (const char** pp = ppMimeTypes; *pp; ++pp) {
                if (strcasecmp(*pp, "MIMETYPE1") == 0 || strcasecmp(*pp, "MIMETYPE2") == 0)
                    bNeedFocus = true;
            }
        }
        pAsRenderer->Release();
    }
    if (m_pSiteManager && bNeedFocus)
        m_pSiteManager->NeedFocus(true);
}

QZRESULT QZPlayer::AddLayoutSiteGroup(IUnknown* pGroup)
{
    m_bLayoutSiteGroupPresent = true;
    SetupLayoutSiteGroup(pGroup, 0);
    return QZR_OK;
}

QZRESULT QZPlayer::RemoveLayoutSiteGroup(IUnknown* pGroup)
{
    IUnknown* pObject = QZQueryAs<IQZSiteUserSupplier>(pGroup, IID_IQZSiteUserSupplier);
    if (!pObject)
        pObject = QZQueryAs<IQZSiteUser>(pGroup, IID_IQZSiteUser);
    if (IQZValues* pValues = QZQueryAs<IQZValues>(pObject, IID_IQZValues)) {
        if (m_pSiteManager)
            m_pSiteManager->RemoveSitesByLSGName(pValues, false);
        pValues->Release();
    }
    QZReleaseAndNull(pObject);
    m_bLayoutSiteGroupPresent = false;
    return QZR_OK;
}

// Works like SetupRendererSite, but the key is the group's own values instead of a destination
// passed in. An object without IQZValues is left unhooked, and the call still succeeds.
QZRESULT QZPlayer::SetupLayoutSiteGroup(IUnknown* pGroup, uint32_t)
{
    bool bIsSupplier = true;
    IUnknown* pObject = QZQueryAs<IQZSiteUserSupplier>(pGroup, IID_IQZSiteUserSupplier);
    if (!pObject) {
        bIsSupplier = false;
        pObject = QZQueryAs<IQZSiteUser>(pGroup, IID_IQZSiteUser);
    }
    if (!pObject)
        return QZR_OK;
    IQZValues* pValues = QZQueryAs<IQZValues>(pObject, IID_IQZValues);
    if (pValues) {
        if (m_pSiteManager && m_pSiteSupplier && !m_pSiteManager->IsSiteAvailableByLSGName(pValues, false))
            RequestSites(pObject, pValues);
        if (m_pSiteManager) {
            if (bIsSupplier)
                m_pSiteManager->HookupByLSGName(pObject, pValues, false);
            else
                m_pSiteManager->HookupSingleSiteByLSGName(pObject, pValues, false);
        }
        pValues->Release();
    }
    pObject->Release();
    return QZR_OK;
}

// Undoes the hookups first and then withdraws the site requests, giving back the reference that
// RequestSites took for each. The references are released even when there is no supplier left to
// tell.
QZRESULT QZPlayer::CleanupLayout()
{
    if (m_pSiteManager)
        m_pSiteManager->UnhookAll();
    // The list is moved to a local, so a request added while the supplier handles SitesNotNeeded
    // goes into the emptied member and does not disturb this loop.
    const auto requests = std::move(m_sitesNeeded);
    m_sitesNeeded.clear();
    for (const auto& request : requests) {
        if (m_pSiteSupplier) {
            BeginLayoutChange();
            m_pSiteSupplier->SitesNotNeeded(request.second);
        }
        request.first->Release();
    }
    return QZR_OK;
}
