// Test stand-ins around sites: a user that records what the site tells it (and may refuse to
// detach or answer the properties query), a watcher and a passive watcher that record their
// notices, a context that adds a core mutex and a client engine to the media platform's, and
// a hook that gives a site a window the way window attachment will.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/site_user_interfaces.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/site/base_site.h"

namespace site_test {

// Holds a reference on its site from attachment to a successful detachment and logs each call as
// text, so tests can compare whole sequences.
class RecordingSiteUser final : public IQZSiteUser, public IQZSiteWindowless {
public:
    // Covers a site still held at the end, as after a refused detachment or when none was asked
    // for.
    virtual ~RecordingSiteUser() { QZReleaseAndNull(site); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The table is built anew for each query, so changing answersWindowless takes effect at
        // once. While it is false the windowless entry carries a null pointer.
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZSiteUser),
            QZ_QI_ENTRY(IQZSiteUser),
            {&IID_IQZSiteWindowless, answersWindowless ? static_cast<IQZSiteWindowless*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT AttachSite(IQZSite* pSite) override
    {
        log.push_back("AttachSite");
        site = QZHeld(pSite);
        return QZR_OK;
    }
    QZRESULT DetachSite() override
    {
        log.push_back("DetachSite");
        // A refusal is logged like a success but keeps the site and its reference, so the user
        // behaves as one that is still attached.
        if (detachResult == QZR_OK)
            QZReleaseAndNull(site);
        return detachResult;
    }
    QZRESULT HandleEvent(QZxEvent* pEvent) override
    {
        log.push_back("event " + std::to_string(pEvent->event));
        return QZR_OK;
    }
    bool NeedsWindowedSites() override { return false; }

    QZRESULT EventOccurred(QZxEvent* pEvent) override
    {
        log.push_back("windowless " + std::to_string(pEvent->event));
        // For this event param1 is the property set to fill in. With bltsOnEventsOnly at 0 or 1
        // that number is written; at -1 the set is left as it came, which lets a test tell "no"
        // from "no answer".
        if (pEvent->event == SITEEV_QUERY_PROPERTIES && bltsOnEventsOnly >= 0)
            static_cast<IQZValues*>(pEvent->param1)->SetPropertyULONG32("SiteBltsOnEventsOnly",
                                                                        static_cast<uint32_t>(bltsOnEventsOnly));
        return QZR_OK;
    }
    QZxWindow* GetParentWindow() override { return nullptr; }

    // Draws one frame through the site's video surface.
    QZRESULT DrawFrame(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect dst, QZxRect src)
    {
        // Needs an attached site: without one, or when the site does not offer IQZSite2, nothing
        // is drawn and QZR_FAIL is returned.
        IQZSite2* site2 = nullptr;
        if (!site || QZ_FAILED(site->QueryInterface(IID_IQZSite2, reinterpret_cast<void**>(&site2))))
            return QZR_FAIL;
        IQZVideoSurface* surface = nullptr;
        QZRESULT result = site2->GetVideoSurface(surface);
        // Only needed to reach the surface, so it is released before the result is looked at and
        // no return path below can leak it.
        site2->Release();
        if (QZ_FAILED(result))
            return result;
        result = surface->Blt(pData, pHeader, dst, src);
        surface->Release();
        return result;
    }

    std::vector<std::string> log;
    // Owned reference, null while unattached.
    IQZSite* site = nullptr;
    // Set to a failure code to make DetachSite refuse.
    QZRESULT detachResult = QZR_OK;
    bool answersWindowless = false;
    // The "SiteBltsOnEventsOnly" answer to the properties query; negative leaves it unset.
    int bltsOnEventsOnly = -1;
};

// Counts detachments and remembers the last site, and agrees to each change of position or size
// without altering it.
class RecordingSiteWatcher final : public IQZSiteWatcher {
public:
    virtual ~RecordingSiteWatcher() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteWatcher), QZ_QI_ENTRY(IQZSiteWatcher)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachSite(IQZSite* pSite) override
    {
        // Kept without a reference and not cleared by DetachSite, so use it for comparison only;
        // the site may be gone.
        attachedTo = pSite;
        return QZR_OK;
    }
    QZRESULT DetachSite() override
    {
        ++detaches;
        return QZR_OK;
    }
    // The second point is the watcher's chance to change the position; it is left as the caller
    // passed it.
    QZRESULT ChangingPosition(QZxPoint, QZxPoint&) override { return QZR_OK; }
    QZRESULT ChangingSize(QZxSize, QZxSize&) override { return QZR_OK; }

    IQZSite* attachedTo = nullptr;
    int detaches = 0;
};

// Records only the full-screen results, in order of arrival; moves and size changes are accepted
// and forgotten.
class RecordingPassiveWatcher final : public IQZPassiveSiteWatcher, public IQZPassiveSiteWatcher2 {
public:
    virtual ~RecordingPassiveWatcher() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPassiveSiteWatcher), QZ_QI_ENTRY(IQZPassiveSiteWatcher),
                                      QZ_QI_ENTRY(IQZPassiveSiteWatcher2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT PositionChanged(QZxPoint*) override { return QZR_OK; }
    QZRESULT SizeChanged(QZxSize*) override { return QZR_OK; }
    QZRESULT FullScreenEntered(long lResult) override
    {
        // The code is stored as it came, so a failed switch shows up as an entry too and the
        // vector's size counts notices, not successes.
        entered.push_back(lResult);
        return QZR_OK;
    }
    QZRESULT FullScreenExited(long lResult) override
    {
        exited.push_back(lResult);
        return QZR_OK;
    }

    std::vector<long> entered;
    std::vector<long> exited;
};

// Present so that a query for a client engine succeeds; it has no players and creates none.
class FakeClientEngine final : public IQZClientEngine {
public:
    virtual ~FakeClientEngine() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientEngine), QZ_QI_ENTRY(IQZClientEngine)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreatePlayer(IQZPlayer*& pPlayer) override
    {
        // Cleared before failing, so a caller that ignores the result does not use a stale
        // pointer.
        pPlayer = nullptr;
        return QZR_NOTIMPL;
    }
    QZRESULT ClosePlayer(IQZPlayer*) override { return QZR_NOTIMPL; }
    uint16_t GetPlayerCount() override { return 0; }
    QZRESULT GetPlayer(uint16_t, IUnknown*& pUnknown) override
    {
        pUnknown = nullptr;
        return QZR_FAIL;
    }
    QZRESULT EventOccurred(const QZPlatformEvent*) override { return QZR_OK; }
};

// Locking succeeds without excluding anyone, so it suits tests that only need the calls to work,
// not those that rely on mutual exclusion.
class FakeCoreMutex final : public IQZCoreMutex {
public:
    virtual ~FakeCoreMutex() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCoreMutex), QZ_QI_ENTRY(IQZCoreMutex)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT LockCoreMutex() override { return QZR_OK; }
    QZRESULT UnlockCoreMutex() override { return QZR_OK; }
};

// A context that answers a core mutex, a client engine and what the test offers, and passes
// every other request on.
class EngineSiteContext final : public IUnknown {
public:
    explicit EngineSiteContext(IUnknown* pInner) : m_pInner(QZHeld(pInner))
    {
        // The two fakes are created by the member initializers without a reference; these calls
        // take the ones that the destructor releases.
        m_pCoreMutex->AddRef();
        m_pEngine->AddRef();
    }
    virtual ~EngineSiteContext()
    {
        m_pInner->Release();
        m_pCoreMutex->Release();
        m_pEngine->Release();
        for (auto& offered : m_offered)
            offered.second->Release();
    }
    // Answers the interface with the object (referenced) from now on.
    void Offer(const GUID& iid, IUnknown* pObject)
    {
        // The context keeps this reference until it is destroyed; there is no way to withdraw an
        // offer.
        pObject->AddRef();
        m_offered.emplace_back(iid, pObject);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Offers are searched first, so a test can replace even the built-in mutex or engine. If
        // an interface was offered twice, the earlier offer wins.
        for (auto& offered : m_offered) {
            if (IsEqualGUID(iid, offered.first))
                return offered.second->QueryInterface(iid, out);
        }
        if (IsEqualGUID(iid, IID_IQZCoreMutex))
            return m_pCoreMutex->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZClientEngine))
            return m_pEngine->QueryInterface(iid, out);
        // Answered by the context itself: passed on, the query would yield the inner object, and
        // whoever kept that pointer would lose the mutex, the engine and the offers.
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        return m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

private:
    IUnknown* m_pInner;
    // One reference per entry, in the order offered.
    std::vector<std::pair<GUID, IUnknown*>> m_offered;
    FakeCoreMutex* m_pCoreMutex = new FakeCoreMutex;
    FakeClientEngine* m_pEngine = new FakeClientEngine;
};

// Gives the site a window as attaching one will: a user attached later hears of it.
inline void GiveSiteWindow(CQZBaseSite* site, QZxWindow* window)
{
    // Stored as a plain pointer, so the window must outlive the site or be cleared from it before
    // it goes.
    site->m_pWindow = window;
    site->SetParentWindow(window);
    if (!site->m_pUser)
        site->m_bWindowAttachPending = true;
}

// A new site of the platform with one reference for the caller.
inline CQZBaseSite* MakeSite(IUnknown* context)
{
    // The new site comes without a reference for the caller, hence the AddRef; the fixtures rely
    // on this when they expect their last Release to answer 0.
    CQZBaseSite* site = CQZBaseSite::CreateSite(context, nullptr, 0);
    site->AddRef();
    return site;
}

// The cast goes through IQZSubRectSite to name one base path and is not checked at run time. It is
// valid only for pointers that came from a CQZBaseSite by that same path, such as those from
// CreateChild.
inline CQZBaseSite* SiteOf(IQZSite* site) { return static_cast<CQZBaseSite*>(static_cast<IQZSubRectSite*>(site)); }

}  // namespace site_test
