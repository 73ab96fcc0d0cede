/*
 * Matches the engine's site requests to client sites by request id. The first request becomes the
 * root whatever its id, later ones become children, and SitesNotNeeded looks the id up again to
 * take the site down. Each held site carries one reference, taken right after creation and
 * released after Destroy. Gaining visual content is reported as soon as the root exists, while
 * losing it waits for DoneChangeLayout, so a root replaced within one layout change causes no
 * callback.
 */
#include "framework/clientkit/client_site_supplier.h"

#include "framework/clientkit/client_site.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/query_helpers.h"

CQZClientSiteSupplier::CQZClientSiteSupplier(IQZPlayer* pPlayer, SQZClientWindow* pWindow, void* pUserInfo,
                                             const QZClientCallbacks* pCallbacks)
    : m_pPlayer(pPlayer), m_pWindow(pWindow), m_pUserInfo(pUserInfo), m_pCallbacks(pCallbacks)
{
}

CQZClientSiteSupplier::~CQZClientSiteSupplier()
{
    // Children go before the root, since a child's Destroy asks the parent's engine site to
    // destroy it and the root's is gone after its own Destroy. GetAt returning false past the last
    // record ends the loop.
    CQZClientSite* child = nullptr;
    for (uint32_t i = 0; m_pChildSites && m_pChildSites->GetAt(i, &child); ++i) {
        child->Destroy();
        child->Release();
    }
    if (m_pRootSite) {
        m_pRootSite->Destroy();
        QZReleaseAndNull(m_pRootSite);
    }
}

QZRESULT CQZClientSiteSupplier::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteSupplier), QZ_QI_ENTRY(IQZSiteSupplier)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientSiteSupplier::SitesNeeded(uint32_t ulRequestId, IQZValues* pProps)
{
    if (!pProps)
        return QZR_INVALID_PARAMETER;
    if (!m_pWindow)
        return QZR_FAIL;
    if (!m_pRootSite) {
        // Stored in the member before Create runs, because OnChangedIdealSize ignores a site that
        // isn't m_pRootSite and a resize during creation would go unreported.
        m_pRootSite = new CQZClientSite(ulRequestId, m_pPlayer, nullptr, this);
        m_pRootSite->AddRef();
        const QZRESULT result = m_pRootSite->Create(m_pWindow, pProps);
        if (QZ_FAILED(result)) {
            m_pRootSite->Destroy();
            QZReleaseAndNull(m_pRootSite);
            return result;
        }
        if (!m_bHasVisualContent) {
            m_bHasVisualContent = true;
            if (m_pCallbacks->OnVisualStateChanged)
                m_pCallbacks->OnVisualStateChanged(m_pUserInfo, true);
        }
        return result;
    }
    auto* child = new CQZClientSite(ulRequestId, m_pPlayer, m_pRootSite, this);
    child->AddRef();
    const QZRESULT result = child->CreateChild(pProps);
    if (QZ_FAILED(result)) {
        child->Destroy();
        child->Release();
        return result;
    }
    if (!m_pChildSites)
        m_pChildSites = std::make_unique<CQZFlatArray>(sizeof(CQZClientSite*));
    // The array copies the pointer, and the reference taken above goes with it; if the push fails,
    // that reference is released here.
    if (!m_pChildSites->Push(&child)) {
        child->Destroy();
        child->Release();
        return QZR_OUTOFMEMORY;
    }
    return result;
}

QZRESULT CQZClientSiteSupplier::SitesNotNeeded(uint32_t ulRequestId)
{
    // The ideal size goes back to 0x0 without a callback, so a later root asking for the same size
    // as the old one is reported again.
    if (m_pRootSite && m_pRootSite->GetRequestId() == ulRequestId) {
        m_pRootSite->Destroy();
        QZReleaseAndNull(m_pRootSite);
        // The loss of visual content is told at the end of the layout change.
        m_lIdealWidth = 0;
        m_lIdealHeight = 0;
        return QZR_OK;
    }
    // A record is itself a site pointer, so the record's address is a pointer to a pointer and is
    // dereferenced once before the id is read.
    auto hasRequestId = [](const void* pRecord, const void* pKey) {
        return (*static_cast<CQZClientSite* const*>(pRecord))->GetRequestId() == *static_cast<const uint32_t*>(pKey);
    };
    uint32_t index = 0;
    CQZClientSite* child = nullptr;
    if (!m_pChildSites || !m_pChildSites->FindRecord(&ulRequestId, hasRequestId, 0, &index, &child))
        return QZR_INVALID_PARAMETER;
    // Taken out of the array first; the local pointer keeps the reference until the release below.
    if (!m_pChildSites->Remove(index))
        return QZR_OUTOFMEMORY;
    if (m_pChildSites->GetCount() == 0)
        m_pChildSites.reset();
    child->Destroy();
    child->Release();
    return QZR_OK;
}

QZRESULT CQZClientSiteSupplier::DoneChangeLayout()
{
    const bool hasVisual = m_pRootSite != nullptr;
    if (hasVisual != m_bHasVisualContent) {
        m_bHasVisualContent = hasVisual;
        if (m_pCallbacks->OnVisualStateChanged)
            m_pCallbacks->OnVisualStateChanged(m_pUserInfo, hasVisual);
    }
    return QZR_OK;
}

void CQZClientSiteSupplier::OnChangedIdealSize(CQZClientSite* pSite, QZxSize size)
{
    if (pSite != m_pRootSite || (size.cx == m_lIdealWidth && size.cy == m_lIdealHeight))
        return;
    // Stored before the callback, so GetIdealSize called from inside it gives the new size.
    m_lIdealWidth = size.cx;
    m_lIdealHeight = size.cy;
    if (m_pCallbacks->OnIdealSizeChanged)
        m_pCallbacks->OnIdealSizeChanged(m_pUserInfo, size.cx, size.cy);
}

IQZVideoControl* CQZClientSiteSupplier::GetVideoControl()
{
    return m_pRootSite ? QZQueryAs<IQZVideoControl>(m_pRootSite->GetSite(), IID_IQZVideoControl) : nullptr;
}

void CQZClientSiteSupplier::DrawSite(const QZxRect& rect)
{
    if (m_pRootSite)
        m_pRootSite->Draw(rect);
}

bool CQZClientSiteSupplier::SetStatus(const char* pszText)
{
    return m_pRootSite && QZ_SUCCEEDED(m_pRootSite->SetStatus(pszText));
}

bool CQZClientSiteSupplier::SetSize(QZxSize size)
{
    return m_pRootSite && QZ_SUCCEEDED(m_pRootSite->SetSize(size));
}

void CQZClientSiteSupplier::GetIdealSize(int32_t* plWidth, int32_t* plHeight) const
{
    if (plWidth)
        *plWidth = m_lIdealWidth;
    if (plHeight)
        *plHeight = m_lIdealHeight;
}
