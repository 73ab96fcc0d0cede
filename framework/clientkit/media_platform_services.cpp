// The media platform's service lookup: its own interfaces, then the platform services pass
// (members), then, only for what that pass does not know, the context pass (the Init context
// and the services the root makes on demand). A child ends each pass with its parent's.
#include <new>

#include "framework/clientkit/media_platform.h"
#include "framework/clientkit/media_platform_kicker.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/sources/client_net_services_shim.h"

namespace {

// The platform services pass does not know the interface.
constexpr QZRESULT kPlatformServiceUnknown = static_cast<QZRESULT>(0x80040021u);

// Compares by value and stops at the first match; an empty list gives false.
bool IsOneOf(const GUID& iid, std::initializer_list<const GUID*> ids)
{
    for (const GUID* id : ids) {
        if (IsEqualGUID(iid, *id))
            return true;
    }
    return false;
}

// The member's answer; an empty member answers QZR_NOTIMPL.
QZRESULT AskMember(IUnknown* pMember, const GUID& iid, void** out)
{
    if (!pMember)
        return QZR_NOTIMPL;
    return pMember->QueryInterface(iid, out);
}

}  // namespace

QZRESULT CQZMediaPlatform::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    *out = nullptr;
    // The platform's own interfaces are tried first, so neither a member nor the Init context can
    // answer in their place.
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZMediaPlatform),
        QZ_QI_ENTRY(IQZCommonClassFactory),
        QZ_QI_ENTRY(IQZObjectManagerPrivate),
    };
    if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
        return QZR_OK;
    QZRESULT res = PlatformServicesPass(iid, out);
    // Only the unknown code opens the context pass. A query for IID_IQZCookies comes back as
    // QZR_NOTIMPL, so the Init context is not asked even if it has cookies; an interface that no
    // branch lists does reach it.
    if (res == kPlatformServiceUnknown)
        res = ContextPass(iid, out);
    // Success with a null pointer counts as not found. Whatever code the passes gave,
    // QZR_OUTOFMEMORY included, the caller sees only QZR_NOINTERFACE.
    if (QZ_SUCCEEDED(res) && *out)
        return QZR_OK;
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT CQZMediaPlatform::PlatformServicesPass(const GUID& iid, void** out)
{
    // Survives only when no branch below matches, which is how a listed but empty member
    // (QZR_NOTIMPL) is told apart from an interface this pass does not know.
    QZRESULT res = kPlatformServiceUnknown;
    {
        // Guards this platform's members alone. The block ends before the parent is asked, so a
        // child's lock is not held while the parent takes its own.
        std::lock_guard lock(m_lock);
        if (IsOneOf(iid, {&IID_IQZPreferences, &IID_IQZPreferences2, &IID_IQZPreferences3}))
            res = AskMember(m_pPreferences, iid, out);
        else if (IsEqualGUID(iid, IID_IQZMutex))
            res = AskMember(m_pMutex, iid, out);
        else if (IsOneOf(iid, {&IID_IQZScheduler, &IID_IQZScheduler2}))
            res = AskMember(m_pScheduler, iid, out);
        else if (IsOneOf(iid, {&IID_IQZOptimizedScheduler, &IID_IQZOptimizedScheduler2}))
            res = AskMember(m_pOptimizedScheduler, iid, out);
        else if (IsOneOf(iid, {&IID_IQZMediaPlatformKicker, &IID_IQZMediaPlatformKicker2}))
            res = AskMember(m_pKicker ? static_cast<IUnknown*>(static_cast<IQZContextUser*>(m_pKicker)) : nullptr, iid, out);
        else if (IsOneOf(iid, {&IID_IQZNetServices, &IID_IQZNetworkServices}))
            res = AnswerNetServices(iid, out);
        else if (IsEqualGUID(iid, IID_IQZRegistry))
            res = AskMember(m_pRegistry, iid, out);
        else if (IsOneOf(iid, {&IID_IQZNetInterfaces, &IID_IQZCookiesHelper, &IID_IQZCookies, &IID_IQZCookies2,
                               &IID_IQZCookies3}))
            res = QZR_NOTIMPL;
    }
    // Both an unknown interface and an empty or refusing member move on to the parent, whose
    // answer replaces this one.
    if (QZ_FAILED(res) && m_pParent)
        return m_pParent->PlatformServicesPass(iid, out);
    return res;
}

QZRESULT CQZMediaPlatform::AnswerNetServices(const GUID& iid, void** out)
{
    // Only a platform without a parent makes the shim, on the first query. A child with no net
    // services answers QZR_NOTIMPL, which sends PlatformServicesPass to the parent, so the family
    // shares the root's shim. The caller must hold m_lock, since the member is tested and filled
    // here.
    if (!m_pNetServices && !m_pParent) {
        CQZClientNetServicesShim* pShim = nullptr;
        if (QZ_FAILED(CQZClientNetServicesShim::CreateObject(&pShim)))
            return QZR_OUTOFMEMORY;
        pShim->AddRef();
        m_pNetServices = pShim;
        pShim->RegisterContext(AsContext());
    }
    return AskMember(m_pNetServices ? static_cast<IUnknown*>(static_cast<CUnknownIMP*>(m_pNetServices)) : nullptr, iid,
                     out);
}

QZRESULT CQZMediaPlatform::ContextPass(const GUID& iid, void** out)
{
    // For a child the order is its own Init context, then the parent's, and so on up to the root.
    if (m_pInitContext && QZ_SUCCEEDED(m_pInitContext->QueryInterface(iid, out)) && *out)
        return QZR_OK;
    *out = nullptr;
    if (m_pParent)
        return m_pParent->ContextPass(iid, out);
    // Only the root gets this far. The lock is taken after the Init context was asked, so that
    // outside QueryInterface does not run under it.
    std::lock_guard lock(m_lock);
    if (IsOneOf(iid, {&IID_IQZHyperNavigate, &IID_IQZHyperNavigate2})) {
        // A hyper navigate from the context wins over the platform's own, which is then not made.
        if (m_pContextHyperNavigate)
            return m_pContextHyperNavigate->QueryInterface(iid, out);
        if (!m_pOwnHyperNavigate) {
            m_pOwnHyperNavigate = new (std::nothrow) QZThreadHyperNavigate;
            if (!m_pOwnHyperNavigate)
                return QZR_OUTOFMEMORY;
            // This reference keeps the object for later queries, which reuse it.
            m_pOwnHyperNavigate->AddRef();
            m_pOwnHyperNavigate->Init(AsContext());
        }
        return m_pOwnHyperNavigate->QueryInterface(iid, out);
    }
    if (IsEqualGUID(iid, IID_IQZSiteEventHandler)) {
        // Made on the first query and kept in the member. While the member stays empty, each
        // further query tries again.
        if (!m_pSiteEventHandler && QZ_FAILED(CreateInstance(iid, reinterpret_cast<void**>(&m_pSiteEventHandler))))
            return QZR_NOTIMPL;
        return AskMember(m_pSiteEventHandler, iid, out);
    }
    if (IsEqualGUID(iid, IID_IQZDownloadManager)) {
        if (!m_pDownloadManager && QZ_FAILED(CreateInstance(iid, reinterpret_cast<void**>(&m_pDownloadManager))))
            return QZR_NOTIMPL;
        return AskMember(m_pDownloadManager, iid, out);
    }
    return QZR_NOTIMPL;
}
