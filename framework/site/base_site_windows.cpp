// Site windows and full screen: the window record the client kit attaches to the top-level
// site (or that the site makes through the platform), the events that tell the user, the
// display mode read on attachment and checked later, and full-screen entry and exit in both
// flavours.
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/platform/site_status_text.h"

// The handler is asked for its registration interface on each call and the reference goes back
// before the return, so nothing is kept between registering and unregistering. Without a handler,
// or with one that lacks the interface, the call does nothing and reports nothing.
void CQZBaseSite::RegisterForEvents(bool bRegister)
{
    if (!m_pEventHandler)
        return;
    IQZSiteEventRegistration* registration = nullptr;
    if (QZ_FAILED(m_pEventHandler->QueryInterface(IID_IQZSiteEventRegistration,
                                                  reinterpret_cast<void**>(&registration))) ||
        !registration)
        return;
    // Both branches pass the same pointer, taken by one fixed path through IQZSiteWindowless2, so
    // a handler that compares addresses sees a single client.
    auto* self = static_cast<IQZSiteWindowless*>(static_cast<IQZSiteWindowless2*>(this));
    if (bRegister)
        registration->Register(self);
    else
        registration->UnRegister(self);
    registration->Release();
}

// The record is kept by pointer, so the caller must keep it alive until DetachWindow. A site
// counts as attached only when the record's window is non-null; a null or empty record does not
// stop a later attachment.
QZRESULT CQZBaseSite::AttachWindow(QZxWindow* pWindow)
{
    if (m_pWindow && m_pWindow->window)
        return QZR_UNEXPECTED;
    _TLSLock();
    const bool bTop = m_pTopLevelSite == this;
    // The parent window is a copy of the record, and SetParentWindow below is given this copy
    // rather than the caller's record.
    if (bTop)
        m_parentWindow = pWindow ? *pWindow : QZxWindow{};
    m_pWindow = pWindow;
    if (bTop && !m_pRootSurface)
        m_pRootSurface = QZHeld(CBaseRootSurface::Create(m_pContext, this));
    _AttachWindow();
    if (bTop) {
        // This reading is the baseline that CheckDisplayMode compares against later.
        _GetDeviceCaps(nullptr, m_nDisplayModeDepth, m_nDisplayModeWidth, m_nDisplayModeHeight);
        // The local reference spans the call, so the surface stays alive whatever SetRootSurface
        // does with the member it came from.
        CBaseRootSurface* root = QZHeld(m_pRootSurface);
        SetRootSurface(root);
        QZReleaseAndNull(root);
        SetParentWindow(&m_parentWindow);
    }
    RegisterForEvents(true);
    // With no user yet, the event is put off through m_bWindowAttachPending. m_bUserKnowsWindow
    // records that the event was sent, and DetachWindow sends its own event only then, so the two
    // stay paired.
    if (m_pUser) {
        m_bWindowAttachPending = false;
        m_bUserKnowsWindow = true;
        SendWindowEvent(SITEEV_WINDOW_ATTACHED);
    } else {
        m_bWindowAttachPending = true;
    }
    _TLSUnlock();
    return QZR_OK;
}

QZRESULT CQZBaseSite::DetachWindow()
{
    if (!m_pWindow || !m_pWindow->window)
        return QZR_UNEXPECTED;
    if (m_pVideoSurface)
        m_pVideoSurface->EndOptimizedBlt();
    // The blitter lock is taken before the site lock and given back after it, the order
    // ExitFullScreen also uses. Swapping the two in one place would invite a deadlock.
    LockBlitters();
    FlushSurfaces();
    _TLSLock();
    RegisterForEvents(false);
    // The user is told while m_pWindow is still set, before anything that belongs to the window is
    // torn down.
    if (m_bUserKnowsWindow) {
        if (m_pUser)
            SendWindowEvent(SITEEV_WINDOW_DETACHED);
        m_bUserKnowsWindow = false;
    }
    if (m_pStatusText) {
        m_pStatusText->Destroy();
        QZReleaseAndNull(m_pStatusText);
    }
    _DestroySliders();
    _DetachWindow();
    m_pWindow = nullptr;
    DestroySurfaces();
    // Others may still hold the root surface, so it is told that the site is gone before this
    // reference is dropped.
    if (m_pRootSurface)
        m_pRootSurface->SiteGone(this);
    QZReleaseAndNull(m_pRootSurface);
    m_pTopLevelSite->RemovePendingTasks(this);
    SetRootSurface(nullptr);
    SetParentWindow(nullptr);
    if (m_pTopLevelSite == this)
        RemoveCallbacks();
    _TLSUnlock();
    UnlockBlitters();
    return QZR_OK;
}

QZRESULT CQZBaseSite::Create(void* pParentWindow, uint32_t style)
{
    if (m_pWindow && m_pWindow->window)
        return QZR_FAIL;
    _TLSLock();
    void* handle = _Create(pParentWindow, style);
    if (handle) {
        // AttachWindow keeps the pointer it is given, so the record has to be a member and not a
        // local.
        m_createdWindow = QZxWindow{};
        m_createdWindow.window = handle;
        if (m_pTopLevelSite == this)
            m_bCreatedOwnWindow = true;
        // AttachWindow takes the site lock again inside this one, so the lock must let the same
        // thread enter twice. Destroy relies on the same when it calls DetachWindow.
        AttachWindow(&m_createdWindow);
    }
    _TLSUnlock();
    return handle ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZBaseSite::Destroy()
{
    if (m_pVideoSurface)
        m_pVideoSurface->EndOptimizedBlt();
    _DestroySliders();
    if (!m_pWindow || !m_pWindow->window)
        return QZR_UNEXPECTED;
    _TLSLock();
    // DetachWindow clears m_pWindow, so the record is copied first for _Destroy, which runs once
    // the site has let go of the window.
    QZxWindow copy = *m_pWindow;
    DetachWindow();
    _Destroy(&copy);
    m_pWindow = nullptr;
    if (m_pTopLevelSite != this)
        m_pTopLevelSite->ScheduleCallback(1, 0, false);
    _TLSUnlock();
    return QZR_OK;
}

// Each site on the way up reads the preference into its own flag, false when it cannot be read,
// before it passes the call to its parent. Only the site without a parent goes on to the platform.
QZRESULT CQZBaseSite::EnterFullScreen()
{
    m_bPostageStamp = false;
    bool bPostageStamp = false;
    if (QZ_SUCCEEDED(ReadPrefBOOL(m_pContext, "FullScreenData\\PostageStamp", bPostageStamp)))
        m_bPostageStamp = bPostageStamp;
    if (m_pParentSite)
        return m_pParentSite->EnterFullScreen();
    if (IsFullScreen())
        return QZR_OK;
    _TLSLock();
    // Set before the platform call and kept whatever that returns: it records which flavour was
    // asked for last, and the two exits choose their path by it.
    m_bFullScreenNoExt = true;
    // A postage stamp grows from the size the site had before full screen.
    m_postageStampSize = m_size;
    const QZRESULT result = _EnterFullScreen(nullptr);
    _TLSUnlock();
    return result;
}

// The two exits test m_bFullScreenNoExt in opposite senses, so a site hands over at most once and
// cannot loop. A child's flag need not match, because the parent tests its own again. Outside full
// screen this flavour answers QZR_OK, the other QZR_UNEXPECTED.
QZRESULT CQZBaseSite::ExitFullScreen()
{
    if (!m_bFullScreenNoExt)
        return ExitFullScreenExt();
    if (m_pParentSite)
        return m_pParentSite->ExitFullScreen();
    if (!m_bInFullScreen)
        return QZR_OK;
    LockBlitters();
    FlushSurfaces();
    _TLSLock();
    const QZRESULT result = _ExitFullScreen();
    _TLSUnlock();
    UnlockBlitters();
    return result;
}

QZRESULT CQZBaseSite::EnterFullScreenExt(QZxWindow* pWindow, IQZValues* pOptions)
{
    if (m_pParentSite)
        return m_pParentSite->EnterFullScreenExt(pWindow, pOptions);
    if (m_bInFullScreen)
        return QZR_UNEXPECTED;
    if (m_pWatcher2) {
        int nAnswer = 1;
        m_pWatcher2->FullScreenEntering(&nAnswer);
    }
    _TLSLock();
    m_bFullScreenNoExt = false;
    m_postageStampSize = m_size;
    const QZRESULT result = _EnterFullScreenExt(pWindow, pOptions);
    _TLSUnlock();
    return result;
}

QZRESULT CQZBaseSite::ExitFullScreenExt()
{
    if (m_bFullScreenNoExt)
        return ExitFullScreen();
    if (m_pParentSite)
        return m_pParentSite->ExitFullScreenExt();
    if (!m_bInFullScreen)
        return QZR_UNEXPECTED;
    if (m_pWatcher2) {
        int nAnswer = 1;
        m_pWatcher2->FullScreenExiting(&nAnswer);
    }
    _TLSLock();
    const QZRESULT result = _ExitFullScreenExt();
    _TLSUnlock();
    return result;
}

QZRESULT CQZBaseSite::TestFullScreen(void* pTestBitmap, const char* pszStatusText)
{
    return _TestFullScreen(pTestBitmap, pszStatusText);
}

bool CQZBaseSite::IsFullScreen() { return m_pParentSite ? m_pParentSite->IsFullScreen() : m_bInFullScreen; }

QZRESULT CQZBaseSite::UpdateSiteWindow(QZxWindow* /*pWindow*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetCursor(void* /*pCursor*/, void*& /*pOldCursor*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::EnableWindowless(bool /*bEnable*/) { return QZR_OK; }

void CQZBaseSite::CheckDisplayMode(void* pDevice)
{
    if (m_pTopLevelSite != this)
        return;
    uint16_t depth = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    _GetDeviceCaps(pDevice, depth, width, height);
    // A zero in any of the three counts as no reading, and the stored mode stays.
    if (!depth || !width || !height)
        return;
    if (depth == m_nDisplayModeDepth && width == m_nDisplayModeWidth && height == m_nDisplayModeHeight)
        return;
    // The new mode is stored before the rebuild, because ReInitSurfaces reaches BeginOptimizedBlt,
    // which calls back here; that inner call then finds no change and returns.
    m_nDisplayModeDepth = depth;
    m_nDisplayModeWidth = width;
    m_nDisplayModeHeight = height;
    if (m_pRootSurface && m_pRootSurface->_OptimizedSurfaceOpened()) {
        DestroySurfaces();
        _ReInitPrimarySurface();
        ReInitSurfaces();
    }
}

void CQZBaseSite::DestroySurfaces()
{
    if (m_pVideoSurface)
        m_pVideoSurface->DestroySurfaces();
    if (m_pRootSurface)
        m_pRootSurface->DestroySurfaces();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->DestroySurfaces();
}

void CQZBaseSite::ReInitSurfaces()
{
    if (m_pVideoSurface)
        m_pVideoSurface->ReInitSurfaces();
    // Children hold the same root surface, so only the site without a parent rebuilds it;
    // otherwise it would be rebuilt once per site.
    if (!m_pParentSite && m_pRootSurface)
        m_pRootSurface->ReInitSurfaces();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->ReInitSurfaces();
}

void CQZBaseSite::FillColorKey()
{
    if (m_pVideoSurface)
        m_pVideoSurface->FillColorKey();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->FillColorKey();
}
