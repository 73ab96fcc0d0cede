// The site tree: children made and destroyed through their parent, navigation, z-order among
// siblings, visibility, and what the tree shares (root surface, window record, blitter locks).
#include "framework/site/base_site.h"

#include "framework/runtime/preference_helpers.h"

#include "framework/runtime/qz_guids.h"
#include "framework/site/platform/site_status_text.h"

void CQZBaseSite::_TLSLock()
{
    if (IQZMutex* mutex = m_pTopLevelSite->m_pMutex)
        mutex->Lock();
}

void CQZBaseSite::_TLSUnlock()
{
    if (IQZMutex* mutex = m_pTopLevelSite->m_pMutex)
        mutex->Unlock();
}

void CQZBaseSite::RequestClipRecompute()
{
    if (m_pTopLevelSite == this)
        RecomputeClip();
    else
        m_pTopLevelSite->ScheduleCallback(1, 0, false);
}

void CQZBaseSite::DamageOwnRectangle()
{
    const QZxRect rect = {m_topLeft.x, m_topLeft.y, m_topLeft.x + m_size.cx, m_topLeft.y + m_size.cy};
    m_pTopLevelSite->_RecursiveDamageRect(rect, true);
}

QZRESULT CQZBaseSite::CreateChild(IQZSite*& pChild) { return CreateChild(0, pChild); }

QZRESULT CQZBaseSite::CreateChild(int bWindowless, IQZSite*& pChild)
{
    pChild = nullptr;
    _TLSLock();
    CQZBaseSite* child = CreateSite(m_pContext, nullptr, static_cast<long>(m_ChildrenMap.GetCount()));
    if (!child) {
        _TLSUnlock();
        return QZR_OUTOFMEMORY;
    }
    child->AddRef();
    child->EnableWindowless(bWindowless != 0);
    child->m_pParentSite = this;
    child->m_pTopLevelSite = m_pTopLevelSite;
    m_pTopLevelSite->AddRef();
    child->SetRootSurface(m_pRootSurface);
    child->SetParentWindow(&m_parentWindow);
    child->QueryInterface(IID_IQZSite, reinterpret_cast<void**>(&pChild));
    pChild->AddRef();
    m_ChildrenMap.SetAt(pChild, child);
    m_ChildrenList.AddTail(child);
    child->m_topLeft = m_topLeft;
    m_pTopLevelSite->ScheduleCallback(1, 0, false);
    RegisterForEvents(true);
    _TLSUnlock();
    return QZR_OK;
}

QZRESULT CQZBaseSite::DestroyChild(IQZSite* pChild)
{
    LockBlitters();
    FlushSurfaces();
    _TLSLock();
    CQZBaseSite* child = nullptr;
    void* found = nullptr;
    if (pChild && m_ChildrenMap.Lookup(pChild, found))
        child = static_cast<CQZBaseSite*>(found);
    if (child) {
        m_ChildrenMap.RemoveKey(pChild);
        child->Destroy();
        // A child leaving the tree takes its status strip with it: without a window to detach
        // nothing else would, and the strip keeps the child alive.
        if (child->m_pStatusText) {
            child->m_pStatusText->Destroy();
            QZReleaseAndNull(child->m_pStatusText);
        }
        // The event handler's reference would keep the child, and a parent left without
        // children or window, alive.
        child->RegisterForEvents(false);
        if (m_ChildrenMap.IsEmpty() && !(m_pWindow && m_pWindow->window))
            RegisterForEvents(false);
        child->m_pParentSite = nullptr;
        CQZSimpleList::Position pos = m_ChildrenList.Find(child);
        if (pos) {
            CQZSimpleList::Position after = pos;
            m_ChildrenList.GetNext(after);
            while (after)
                --static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(after))->m_lZOrder;
            m_ChildrenList.RemoveAt(pos);
        }
        pChild->Release();
    }
    RequestClipRecompute();
    _TLSUnlock();
    UnlockBlitters();
    if (!child)
        return QZR_FAIL;
    child->UnlockBlitters();
    child->Release();
    return QZR_OK;
}

uint32_t CQZBaseSite::GetNumberOfChildSites() { return static_cast<uint32_t>(m_ChildrenMap.GetCount()); }

QZRESULT CQZBaseSite::GetNthChildSite(unsigned long n, IQZSite*& pChild)
{
    CQZSimpleList::Position pos = n < static_cast<unsigned long>(m_ChildrenMap.GetCount())
                                      ? m_ChildrenList.FindIndex(static_cast<int32_t>(n))
                                      : nullptr;
    if (!pos)
        return QZR_FAIL;
    return static_cast<CQZBaseSite*>(m_ChildrenList.GetAt(pos))->QueryInterface(IID_IQZSite,
                                                                                 reinterpret_cast<void**>(&pChild));
}

QZRESULT CQZBaseSite::GetParentSite(IQZSite*& pParent)
{
    pParent = nullptr;
    if (!m_pParentSite)
        return QZR_FAIL;
    pParent = QZHeld(m_pParentSite->AsSite());
    return QZR_OK;
}

CQZBaseSite* CQZBaseSite::GetTopLevelSite()
{
    CQZBaseSite* site = this;
    while (site->m_pParentSite)
        site = site->m_pParentSite;
    return site;
}

CQZBaseSite* CQZBaseSite::GetContainingCQZBaseSite()
{
    for (CQZBaseSite* site = this; site; site = site->m_pParentSite) {
        if (site->m_pWindow && site->m_pWindow->window)
            return site;
    }
    return nullptr;
}

QZRESULT CQZBaseSite::SetZOrder(int32_t lZOrder)
{
    if (!m_pParentSite)
        return QZR_UNEXPECTED;
    _TLSLock();
    const int32_t count = m_pParentSite->m_ChildrenMap.GetCount();
    if (lZOrder == -1 || lZOrder >= count)
        lZOrder = count - 1;
    if (lZOrder != m_lZOrder) {
        m_pParentSite->UpdateZOrder(this, 0, lZOrder);
        DamageOwnRectangle();
    }
    RequestClipRecompute();
    _TLSUnlock();
    return QZR_OK;
}

QZRESULT CQZBaseSite::GetZOrder(int32_t& lZOrder)
{
    lZOrder = m_lZOrder;
    return QZR_OK;
}

QZRESULT CQZBaseSite::MoveSiteToTop()
{
    SetZOrder(-1);
    return QZR_OK;
}

void CQZBaseSite::UpdateZOrder(CQZBaseSite* pChild, long /*lOldZOrder*/, long lNewZOrder)
{
    CQZSimpleList::Position pos = m_ChildrenList.Find(pChild);
    if (!pos)
        return;
    m_ChildrenList.RemoveAt(pos);
    int32_t n = 0;
    bool placed = false;
    for (pos = m_ChildrenList.GetHeadPosition(); pos;) {
        CQZSimpleList::Position at = pos;
        auto* sibling = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
        if (!placed && lNewZOrder < sibling->m_lZOrder) {
            m_ChildrenList.InsertBefore(at, pChild);
            pChild->m_lZOrder = n++;
            placed = true;
        }
        sibling->m_lZOrder = n++;
    }
    if (!placed) {
        m_ChildrenList.AddTail(pChild);
        pChild->m_lZOrder = n;
    }
}

QZRESULT CQZBaseSite::ShowSite(bool bShow)
{
    _TLSLock();
    if (bShow != m_bIsVisible) {
        m_bIsVisible = bShow;
        DamageOwnRectangle();
        RequestClipRecompute();
    }
    _ShowSite(bShow);
    SizeSliders();
    _TLSUnlock();
    return QZR_OK;
}

bool CQZBaseSite::IsSiteVisible()
{
    bool visible = m_bIsVisible;
    if (m_pParentSite)
        visible = visible && m_pParentSite->IsSiteVisible();
    return visible && _CheckForVisibleChild();
}

bool CQZBaseSite::_CheckForVisibleChild()
{
    if (m_bIsVisible && !m_bSiteNeverBlts)
        return true;
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
        if (static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->_CheckForVisibleChild())
            return true;
    }
    return false;
}

QZRESULT CQZBaseSite::SetShowImageFlag(bool /*bShow*/) { return QZR_OK; }

void CQZBaseSite::SetRootSurface(CBaseRootSurface* pRoot)
{
    CBaseRootSurface* held = QZHeld(pRoot);
    if (m_pRootSurface && m_pRootSurface != pRoot)
        m_pRootSurface->SiteGone(this);
    QZReleaseAndNull(m_pRootSurface);
    m_pRootSurface = held;
    uint32_t ulWinDraw = 0;
    if (pRoot && QZ_SUCCEEDED(ReadPrefUINT32(m_pContext, "UseWinDraw", ulWinDraw))) {
        if (ulWinDraw == 1)
            pRoot->_EnableHardwareAcceleration();
        else
            pRoot->_DisableHardwareAcceleration();
    }
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->SetRootSurface(pRoot);
}

void CQZBaseSite::SetParentWindow(QZxWindow* pWindow)
{
    m_parentWindow = pWindow ? *pWindow : QZxWindow{};
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->SetParentWindow(pWindow);
}

QZxWindow* CQZBaseSite::GetParentWindow()
{
    if (m_pWindow && m_pWindow->window)
        return m_pWindow;
    return m_pParentSite ? m_pParentSite->GetParentWindow() : nullptr;
}

QZxWindow* CQZBaseSite::GetWindow() { return GetParentWindow(); }

void CQZBaseSite::ForSubtreeSurfaces(void (CBaseSurface::*hook)())
{
    if (m_pVideoSurface)
        (m_pVideoSurface->*hook)();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->ForSubtreeSurfaces(hook);
}

void CQZBaseSite::LockBlitters() { ForSubtreeSurfaces(&CBaseSurface::_LockBlitter); }

void CQZBaseSite::UnlockBlitters() { ForSubtreeSurfaces(&CBaseSurface::_UnlockBlitter); }

void CQZBaseSite::FlushSurfaces() { ForSubtreeSurfaces(&CBaseSurface::_FlushSurfaces); }
