#include "framework/clientkit/client_site_supplier.h"

#include <algorithm>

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
    for (CQZClientSite* child : m_childSites) {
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
    m_childSites.push_back(child);
    return result;
}

QZRESULT CQZClientSiteSupplier::SitesNotNeeded(uint32_t ulRequestId)
{
    if (m_pRootSite && m_pRootSite->GetRequestId() == ulRequestId) {
        m_pRootSite->Destroy();
        QZReleaseAndNull(m_pRootSite);
        // The loss of visual content is told at the end of the layout change.
        m_lIdealWidth = 0;
        m_lIdealHeight = 0;
        return QZR_OK;
    }
    auto it = std::find_if(m_childSites.begin(), m_childSites.end(),
                           [&](CQZClientSite* child) { return child->GetRequestId() == ulRequestId; });
    if (it == m_childSites.end())
        return QZR_INVALID_PARAMETER;
    CQZClientSite* child = *it;
    m_childSites.erase(it);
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
