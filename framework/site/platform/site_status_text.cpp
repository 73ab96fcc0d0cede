/*
 * Manages a strip of status text as the user of a child site. Create asks the parent for the child
 * and attaches this object to it; the child answers through AttachSite, which is where
 * m_pChildSite gets set. Text and size changes then turn into calls on that child, and Destroy
 * undoes both links. Without a child the text is still stored, and Create uses it to decide
 * whether the strip starts out shown.
 */
#include "framework/site/platform/site_status_text.h"

#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_guids.h"

CQZSiteStatusText::~CQZSiteStatusText() { Destroy(); }

QZRESULT CQZSiteStatusText::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZSiteUser)) {
        AddRef();
        *out = static_cast<IQZSiteUser*>(this);
        return QZR_OK;
    }
    return QZR_FAIL;
}

QZRESULT CQZSiteStatusText::AttachSite(IQZSite* pSite)
{
    if (m_pChildSite)
        return QZR_FAIL;
    m_pChildSite = QZHeld(pSite);
    return QZR_OK;
}

QZRESULT CQZSiteStatusText::DetachSite()
{
    if (!m_pChildSite)
        return QZR_FAIL;
    QZReleaseAndNull(m_pChildSite);
    return QZR_OK;
}

QZRESULT CQZSiteStatusText::HandleEvent(QZxEvent* /*pEvent*/) { return QZR_OK; }

// The second face is fetched for each call and released right after, so the callable must not keep
// the pointer.
template <typename Call>
void CQZSiteStatusText::OnChildSite2(Call call)
{
    IQZSite2* site2 = nullptr;
    if (m_pChildSite && QZ_SUCCEEDED(m_pChildSite->QueryInterface(IID_IQZSite2, reinterpret_cast<void**>(&site2))) &&
        site2) {
        call(site2);
        site2->Release();
    }
}

QZRESULT CQZSiteStatusText::Create(IQZSite* pParent)
{
    if (!pParent)
        return QZR_FAIL;
    // This reference passes to m_pParentSite on success and is released on the failure path below.
    pParent->AddRef();
    IQZSite* child = nullptr;
    QZRESULT result = pParent->CreateChild(child);
    if (QZ_SUCCEEDED(result) && child) {
        result = child->AttachUser(this);
        if (QZ_SUCCEEDED(result)) {
            m_pParentSite = pParent;
            const bool bShow = !m_strStatus.empty();
            OnChildSite2([bShow](IQZSite2* site2) { site2->ShowSite(bShow); });
            UpdatePosition();
        }
    }
    QZReleaseAndNull(child);
    // The test for a null parent also catches a CreateChild that succeeds but hands back no child.
    if (QZ_FAILED(result) || !m_pParentSite) {
        pParent->Release();
        return QZR_FAIL;
    }
    return QZR_OK;
}

QZRESULT CQZSiteStatusText::UpdatePosition()
{
    if (!m_pParentSite || !m_pChildSite)
        return QZR_OK;
    QZxSize size;
    QZxPoint position;
    // Only the success of GetPosition matters; its value is unused because the strip is placed in
    // the parent's coordinates.
    if (QZ_FAILED(m_pParentSite->GetSize(size)) || QZ_FAILED(m_pParentSite->GetPosition(position)))
        return QZR_OK;
    m_rcStrip.x = 0;
    m_rcStrip.width = size.cx;
    // A parent 100 high gives y 79 and height 21; one only 10 high gives y 0 and height 10, so y
    // never goes negative.
    m_rcStrip.y = size.cy > StatusStripHeight ? size.cy - StatusStripHeight : 0;
    m_rcStrip.height = size.cy - m_rcStrip.y;
    m_pChildSite->SetPosition({m_rcStrip.x, m_rcStrip.y});
    m_pChildSite->SetSize({m_rcStrip.width, m_rcStrip.height});
    return QZR_OK;
}

QZRESULT CQZSiteStatusText::ParentChangedSize() { return UpdatePosition(); }

void CQZSiteStatusText::SetStatusText(const char* pszText)
{
    // Read before the text is replaced, since raising and showing happen only on the change from
    // empty to non-empty.
    const bool bWasEmpty = m_strStatus.empty();
    std::string text = pszText ? pszText : "";
    if (text == m_strStatus)
        return;
    m_strStatus = std::move(text);
    if (!m_strStatus.empty()) {
        if (m_pChildSite)
            m_pChildSite->ForceRedraw();
        if (bWasEmpty) {
            OnChildSite2([](IQZSite2* site2) { site2->MoveSiteToTop(); });
            OnChildSite2([](IQZSite2* site2) { site2->ShowSite(true); });
        }
    } else {
        OnChildSite2([](IQZSite2* site2) { site2->ShowSite(false); });
    }
}

bool CQZSiteStatusText::Shown()
{
    bool bShown = false;
    OnChildSite2([&bShown](IQZSite2* site2) { bShown = site2->IsSiteVisible(); });
    return bShown;
}

void CQZSiteStatusText::Destroy()
{
    if (m_pChildSite) {
        // DestroyChild and DetachUser drop the parent's reference and the strip's own. This extra
        // one keeps the child alive until both calls are done.
        IQZSite* child = QZHeld(m_pChildSite);
        if (m_pParentSite)
            m_pParentSite->DestroyChild(child);
        child->DetachUser();
        child->Release();
    }
    QZReleaseAndNull(m_pParentSite);
}
