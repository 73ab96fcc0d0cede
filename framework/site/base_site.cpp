// The site object: construction and destruction, its faces and reference count, context and
// configuration, the transition parameters, and the attachment of its user and watchers.
#include "framework/site/base_site.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/platform/site_status_text.h"
#include "framework/site/site_properties.h"

// Every site starts as its own top-level site. Without an outer object the site is its own
// identity, stored through the IQZSubRectSite base, the same path IsOwnIdentity compares against.
// The helper objects are made with this site still under construction, so a virtual call on it at
// this point would not reach the platform site's overrides.
CQZBaseSite::CQZBaseSite(IUnknown* pContext, IUnknown* pOuter, long lZOrder)
    : m_pOuterUnknown(pOuter ? pOuter : static_cast<IUnknown*>(static_cast<IQZSubRectSite*>(this))),
      m_pTopLevelSite(this),
      m_pContext(pContext),
      m_lZOrder(static_cast<int32_t>(lZOrder))
{
    // With a null context the class factory, scheduler and event handler pointers stay null, and
    // without a factory there is no values object either.
    if (m_pContext) {
        m_pContext->AddRef();
        m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
    }
    if (m_pClassFactory)
        m_pClassFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&m_pValues));
    if (m_pContext) {
        m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
        m_pContext->QueryInterface(IID_IQZSiteEventHandler, reinterpret_cast<void**>(&m_pEventHandler));
    }
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), m_pContext);
    m_pVideoSurface = QZHeld(CBaseSurface::Create(m_pContext, this));
    m_pColorAccess = new ColorFuncAccess(m_pContext);
    m_pCallback = new BaseSiteCallback(this);
    m_pCallback->AddRef();
    m_pDirtyRegion = QZCreateRegion();
}

// Takes the site out of everything that points to it without holding it, then drops what it owns.
// The platform part of the object is already destroyed when this body runs, so its hook overrides
// can no longer be reached from here.
CQZBaseSite::~CQZBaseSite()
{
    QZReleaseAndNull(m_pMutex);
    RegisterForEvents(false);
    QZReleaseAndNull(m_pEventHandler);
    // The top-level site keeps these two as plain pointers, which would dangle after this site is
    // gone.
    if (m_pTopLevelSite->m_pLastClickedSite == this)
        m_pTopLevelSite->m_pLastClickedSite = nullptr;
    if (m_pTopLevelSite->m_pMouseOverSite == this)
        m_pTopLevelSite->m_pMouseOverSite = nullptr;
    delete m_pColorAccess;
    m_pColorAccess = nullptr;
    RemoveCallbacks();
    QZReleaseAndNull(m_pCallback);
    QZReleaseAndNull(m_pScrollCallback);
    // The loop takes the first key anew each time, so it ends only because DestroyChild removes
    // the child from the map.
    while (!m_ChildrenMap.IsEmpty())
        DestroyChild(static_cast<IQZSite*>(m_ChildrenMap.Begin().get_key()));
    m_ChildrenList.RemoveAll();
    // GetNext returns the current entry and moves pos on, which is why the loop has no step of its
    // own.
    for (CQZSimpleList::Position pos = m_PassiveWatchers.GetHeadPosition(); pos;)
        static_cast<IQZPassiveSiteWatcher*>(m_PassiveWatchers.GetNext(pos))->Release();
    m_PassiveWatchers.RemoveAll();
    _EmptyBlenderList();
    _EmptyNotifierList();
    // Queued tasks carry a bare site pointer. One left in the queue would run later on a deleted
    // site.
    m_pTopLevelSite->RemovePendingTasks(this);
    if (m_pStatusText) {
        m_pStatusText->Destroy();
        QZReleaseAndNull(m_pStatusText);
    }
    QZReleaseAndNull(m_pKeyboardFocusUser);
    for (auto it = m_ColorConverterRequests.Begin(); it != m_ColorConverterRequests.End(); ++it)
        delete static_cast<SiteColorConverterRequest*>(*it);
    m_ColorConverterRequests.RemoveAll();
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pValues);
    QZReleaseAndNull(m_pVideoSurface);
    // The root surface may outlive this site and does not hold it, so it is told before the
    // reference goes. On a site other than the one it was made for, SiteGone changes nothing.
    if (m_pRootSurface)
        m_pRootSurface->SiteGone(this);
    QZReleaseAndNull(m_pRootSurface);
    QZReleaseAndNull(m_pCaptureResponse);
    QZReleaseAndNull(m_pCaptureBuffer);
    // A child holds a reference on its top-level site. It goes only now, because the steps above
    // still reach the top-level site through this pointer; a top-level site holds none on itself.
    if (m_pTopLevelSite != this)
        m_pTopLevelSite->Release();
    QZDestroyRegion(m_Region);
    QZDestroyRegion(m_RegionWithoutChildren);
    QZDestroyRegion(m_RegionWithChildren);
    QZDestroyRegion(m_pDirtyRegion);
    // The focus shape is a union, and bit 4 marks the polygon form, the one that owns an array.
    // Without the test, a rectangle's coordinates would be deleted as a pointer.
    if (m_ulFocusShapeFlags & 4)
        delete[] m_focusShape.polygon.points;
    QZReleaseAndNull(m_pCustomLinePattern);
}

// The cast must follow the same base path as in the constructor. The site has several IUnknown
// bases at different addresses, and another path would make a site without an outer object look
// aggregated.
bool CQZBaseSite::IsOwnIdentity() const
{
    return m_pOuterUnknown == static_cast<const IUnknown*>(static_cast<const IQZSubRectSite*>(this));
}

QZRESULT CQZBaseSite::SiteNonDelegatingQueryInterface(const GUID& iid, void** out)
{
    if (m_pValues && QZ_SUCCEEDED(m_pValues->QueryInterface(iid, out)))
        return QZR_OK;
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IQZSubRectSite*>(this)},
        {&IID_IQZSite, static_cast<IQZSubRectSite*>(this)},
        QZ_QI_ENTRY(IQZSite2),
        QZ_QI_ENTRY(IQZSite3),
        QZ_QI_ENTRY(IQZSiteCapture),
        QZ_QI_ENTRY(IQZSiteTreeNavigation),
        QZ_QI_ENTRY(IQZInterruptSafe),
        {&IID_IQZSiteWindowless, static_cast<IQZSiteWindowless2*>(this)},
        QZ_QI_ENTRY(IQZSiteWindowless2),
        QZ_QI_ENTRY(IQZSiteWindowed),
        QZ_QI_ENTRY(IQZStatusMessage),
        QZ_QI_ENTRY(IQZSiteFullScreen),
        QZ_QI_ENTRY(IQZSiteFullScreenExt),
        QZ_QI_ENTRY(IQZVideoControl),
        QZ_QI_ENTRY(IQZSiteTransition),
        QZ_QI_ENTRY(IQZSiteComposition),
        QZ_QI_ENTRY(IQZKeyBoardFocus),
        QZ_QI_ENTRY(IQZDrawFocus),
        QZ_QI_ENTRY(IQZSubRectSite),
        QZ_QI_ENTRY(RARIdizirIziruridovodi),
    };
    return QIFind(entries, iid, out);
}

uint32_t CQZBaseSite::SiteNonDelegatingAddRef() { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }

// fetch_sub returns the count before the change, so a count of 1 gives remaining 0 and deletes the
// site. Nothing may touch a member after that, hence the constant result.
uint32_t CQZBaseSite::SiteNonDelegatingRelease()
{
    const int32_t remaining = m_lRefCount.fetch_sub(1) - 1;
    if (remaining != 0)
        return static_cast<uint32_t>(remaining);
    delete this;
    return 0;
}

// The three public operations go to the outer object when there is one, so an aggregated site
// shares its count and identity. Only the non-delegating forms act on the site's own count.
QZRESULT CQZBaseSite::QueryInterface(const GUID& iid, void** out)
{
    return IsOwnIdentity() ? SiteNonDelegatingQueryInterface(iid, out) : m_pOuterUnknown->QueryInterface(iid, out);
}

uint32_t CQZBaseSite::AddRef() { return IsOwnIdentity() ? SiteNonDelegatingAddRef() : m_pOuterUnknown->AddRef(); }

uint32_t CQZBaseSite::Release() { return IsOwnIdentity() ? SiteNonDelegatingRelease() : m_pOuterUnknown->Release(); }

QZRESULT CQZBaseSite::SetContext(IUnknown* pContext)
{
    if (!pContext)
        return QZR_UNEXPECTED;
    // The new context is referenced before the old one is released, so setting the same context
    // again cannot free it in between. The factory, values and scheduler obtained in the
    // constructor are not fetched again.
    pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetConfiguration(IQZValues* /*pConfiguration*/) { return QZR_OK; }

namespace {

// Applies the property's decimal number to the field when the property is present.
template <class T, class Convert>
void SiteApplyNumber(IQZValues* pValues, const char* pszName, T& field, Convert convert)
{
    IQZBuffer* pBuffer = nullptr;
    if (const char* text = SiteCStringProperty(pValues, pszName, pBuffer))
        field = convert(std::strtoll(text, nullptr, 10));
    // The text is converted before this release, as the buffer is what backs it.
    QZReleaseAndNull(pBuffer);
}

int32_t SiteClampedNumber(long long value, int32_t low, int32_t high)
{
    // Clamps while the value is still 64 bits wide. Narrowing 4294967297 first would give 1,
    // whereas here an upper bound of 255 gives 255.
    return static_cast<int32_t>(std::clamp<long long>(value, low, high));
}

}  // namespace

// Looks up the generator by type and subtype name, then applies the numeric parameters, and only
// then decides on the result. A call without a known subtype therefore returns QZR_FAIL with the
// parameters already updated, while the previous generator and progress stay in place.
QZRESULT CQZBaseSite::Initialize(IQZValues* pParams)
{
    if (!pParams)
        return QZR_FAIL;
    const TransitionTypeRecord* type = nullptr;
    const TransitionSubtypeRecord* subtype = nullptr;
    IQZBuffer* pBuffer = nullptr;
    if (const char* name = SiteCStringProperty(pParams, "type", pBuffer)) {
        for (int32_t i = 0; i < z_nNumberTransitionTypes && !type; ++i) {
            // Names must match exactly, including case. The first matching entry ends the search.
            if (std::strcmp(z_TransitionTable[i].name, name) == 0)
                type = &z_TransitionTable[i];
        }
    }
    QZReleaseAndNull(pBuffer);
    if (type) {
        // Subtype names are searched only within the type found, so a subtype without a known type
        // is never looked at.
        if (const char* name = SiteCStringProperty(pParams, "subType", pBuffer)) {
            for (int32_t i = 0; i < type->count && !subtype; ++i) {
                if (std::strcmp(type->subtypes[i].name, name) == 0)
                    subtype = &type->subtypes[i];
            }
        }
        QZReleaseAndNull(pBuffer);
    }

    // Only the number 1 switches a flag on. The text "true" reads as 0 and switches it off.
    auto flag = [](long long value) { return value == 1; };
    auto word = [](long long value) { return static_cast<uint32_t>(value); };
    // Repeats and the border width come from the presentation: kept within bounds, so that
    // no shape divides by zero or runs its generator without end.
    auto repeat = [](long long value) {
        // A repeat of 0 becomes 1 and one of 100 becomes 64.
        return SiteClampedNumber(value, kSiteTransitionMinRepeat, kSiteTransitionMaxRepeat);
    };
    auto border = [](long long value) { return SiteClampedNumber(value, 0, kSiteTransitionMaxBorderWidth); };
    SiteApplyNumber(pParams, "reverse", m_bTransitionReversed, flag);
    SiteApplyNumber(pParams, "TranIn", m_bTransitionIn, flag);
    SiteApplyNumber(pParams, "VerticalRepeat", m_nTransitionVertRepeat, repeat);
    SiteApplyNumber(pParams, "HorizontalRepeat", m_nTransitionHorzRepeat, repeat);
    SiteApplyNumber(pParams, "BorderWidth", m_nTransitionBorderWidth, border);
    SiteApplyNumber(pParams, "BorderColor", m_ulTransitionBorderColor, word);
    SiteApplyNumber(pParams, "FadeColor", m_ulTransitionFadeColor, word);
    SiteApplyNumber(pParams, "BlendBorder", m_bTransitionBlendBorder, flag);

    if (!subtype)
        return QZR_FAIL;
    m_pTransitionFunc = subtype->generator;
    // A newly chosen shape starts from zero progress.
    m_lTransitionCompletion = 0;
    return QZR_OK;
}

// Needs an attached user, as m_pUser is used without a check. The window may be missing, in which
// case the event carries a null handle.
void CQZBaseSite::SendWindowEvent(uint32_t ulEvent)
{
    QZxEvent event;
    event.event = ulEvent;
    event.window = m_pWindow ? m_pWindow->window : nullptr;
    m_pUser->HandleEvent(&event);
}

// Takes one user at a time and holds a reference on it. The check for an existing user comes
// first, so a null argument on an occupied site answers QZR_UNEXPECTED and not QZR_POINTER.
QZRESULT CQZBaseSite::AttachUser(IQZSiteUser* pUser)
{
    if (m_pUser)
        return QZR_UNEXPECTED;
    if (!pUser)
        return QZR_POINTER;
    if (m_pParentSite && pUser->NeedsWindowedSites())
        _NeedWindowedSite();
    // Stored before AttachSite, so that a user calling back into the site from there already finds
    // itself attached.
    m_pUser = pUser;
    m_pUser->AddRef();
    // Only the top-level site asks for the windowless face; on a child m_pUserWindowless is not
    // set here.
    if (m_pTopLevelSite == this)
        pUser->QueryInterface(IID_IQZSiteWindowless, reinterpret_cast<void**>(&m_pUserWindowless));
    _AttachUser(pUser);
    pUser->AttachSite(AsSite());
    // A window notice still owed is sent after AttachSite, when the user already knows its site.
    // m_bUserKnowsWindow then makes DetachUser send the matching detach notice.
    if (m_bWindowAttachPending) {
        m_bWindowAttachPending = false;
        m_bUserKnowsWindow = true;
        SendWindowEvent(SITEEV_WINDOW_ATTACHED);
    }
    return QZR_OK;
}

QZRESULT CQZBaseSite::DetachUser()
{
    if (!m_pUser)
        return QZR_UNEXPECTED;
    QZReleaseAndNull(m_pUserWindowless);
    RemoveCallbacks();
    if (m_bUserKnowsWindow) {
        SendWindowEvent(SITEEV_WINDOW_DETACHED);
        m_bUserKnowsWindow = false;
    }
    // The user may drop its reference on the site inside DetachSite. This extra one keeps the
    // members valid until the work below is done.
    AddRef();
    // A user that refuses to let go stays attached, and the caller learns why.
    const QZRESULT result = m_pUser->DetachSite();
    if (result == QZR_OK) {
        CQZBaseSite* top = m_pTopLevelSite;
        // The top-level site holds its own reference on the focused user, which has to go along
        // with the attachment.
        if (top->m_pKeyboardFocusUser == m_pUser)
            QZReleaseAndNull(top->m_pKeyboardFocusUser);
        QZReleaseAndNull(m_pUser);
    }
    // May destroy the site, so after this only the local result is used.
    Release();
    // A success code other than QZR_OK also means that the user stayed, and it is turned into
    // QZR_FAIL so that callers testing for failure notice it.
    return result == QZR_OK ? QZR_OK : (QZ_FAILED(result) ? result : QZR_FAIL);
}

QZRESULT CQZBaseSite::GetUser(IQZSiteUser*& pUser)
{
    if (!m_pUser)
        return QZR_UNEXPECTED;
    // The caller receives its own reference and must release it.
    pUser = QZHeld(m_pUser);
    return QZR_OK;
}

// A null watcher is accepted and leaves the place empty. The optional second interface is a
// separate reference, released on its own in DetachWatcher.
QZRESULT CQZBaseSite::AttachWatcher(IQZSiteWatcher* pWatcher)
{
    if (m_pWatcher)
        return QZR_UNEXPECTED;
    m_pWatcher = pWatcher;
    if (!pWatcher)
        return QZR_OK;
    pWatcher->QueryInterface(IID_IQZSiteWatcher2, reinterpret_cast<void**>(&m_pWatcher2));
    pWatcher->AddRef();
    pWatcher->AttachSite(AsSite());
    return QZR_OK;
}

QZRESULT CQZBaseSite::DetachWatcher()
{
    if (!m_pWatcher)
        return QZR_UNEXPECTED;
    // The watcher is told while both references are still held, so it cannot vanish during the
    // call.
    m_pWatcher->DetachSite();
    QZReleaseAndNull(m_pWatcher2);
    QZReleaseAndNull(m_pWatcher);
    return QZR_OK;
}

QZRESULT CQZBaseSite::AddPassiveSiteWatcher(IQZPassiveSiteWatcher* pWatcher)
{
    if (!pWatcher)
        return QZR_POINTER;
    pWatcher->AddRef();
    // Duplicates are not filtered: a watcher added twice is held twice, told twice, and needs two
    // removals.
    m_PassiveWatchers.AddTail(pWatcher);
    return QZR_OK;
}

QZRESULT CQZBaseSite::RemovePassiveSiteWatcher(IQZPassiveSiteWatcher* pWatcher)
{
    CQZSimpleList::Position pos = m_PassiveWatchers.Find(pWatcher);
    if (!pos)
        return QZR_FAIL;
    m_PassiveWatchers.RemoveAt(pos);
    pWatcher->Release();
    return QZR_OK;
}

// The member pointer selects which notice is sent, so entering and leaving full screen share one
// walk. Watchers without the second interface are skipped.
void CQZBaseSite::TellFullScreenWatchers(QZRESULT (IQZPassiveSiteWatcher2::*notice)(long), long lResult)
{
    for (CQZSimpleList::Position pos = m_PassiveWatchers.GetHeadPosition(); pos;) {
        auto* watcher = static_cast<IQZPassiveSiteWatcher*>(m_PassiveWatchers.GetNext(pos));
        IQZPassiveSiteWatcher2* second = nullptr;
        if (QZ_SUCCEEDED(watcher->QueryInterface(IID_IQZPassiveSiteWatcher2, reinterpret_cast<void**>(&second))) &&
            second) {
            (second->*notice)(lResult);
            // Gives back the reference from QueryInterface; the list's own reference on the
            // watcher is untouched.
            second->Release();
        }
    }
}

void CQZBaseSite::FullScreenEntered(long lResult)
{
    TellFullScreenWatchers(&IQZPassiveSiteWatcher2::FullScreenEntered, lResult);
}

void CQZBaseSite::FullScreenExited(long lResult)
{
    TellFullScreenWatchers(&IQZPassiveSiteWatcher2::FullScreenExited, lResult);
}
