// Test stand-ins of the engine around site trees: a context that adds a hand-pumped scheduler,
// an event handler and a client engine to the platform context; a client engine whose players
// list their sites through IQZSiteManager2; and players that record every name added to
// their automatic-upgrade collection.
#pragma once

#include <string>
#include <vector>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler.h"

namespace site_test {

// A player whose site manager holds the given sites and whose upgrade collection records the
// names it is given; other questions go to a platform context (the class factory).
class ListingPlayer final : public IQZSiteManager2, public IQZUpgradeCollection {
public:
    explicit ListingPlayer(std::vector<IQZSite*> sites) : m_sites(std::move(sites)) { m_pContext->AddRef(); }
    virtual ~ListingPlayer() { m_pContext->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteManager2), QZ_QI_ENTRY(IQZSiteManager2),
                                      QZ_QI_ENTRY(IQZUpgradeCollection)};
        if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
            return QZR_OK;
        return m_pContext->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetNumberOfSites(unsigned long& ulCount) override
    {
        ulCount = static_cast<unsigned long>(m_sites.size());
        return QZR_OK;
    }
    QZRESULT GetSiteAt(unsigned long ulIndex, IQZSite*& pSite) override
    {
        pSite = ulIndex < m_sites.size() ? m_sites[ulIndex] : nullptr;
        return pSite ? QZR_OK : QZR_FAIL;
    }
    QZRESULT Add(uint32_t /*ulKind*/, IQZBuffer* pName, uint32_t, uint32_t) override
    {
        upgrades.emplace_back(reinterpret_cast<const char*>(pName->GetBuffer()));
        return QZR_OK;
    }

    std::vector<std::string> upgrades;

private:
    std::vector<IQZSite*> m_sites;
    FakePlatformContext* m_pContext = new FakePlatformContext;
};

class ListingClientEngine final : public IQZClientEngine {
public:
    ListingClientEngine() = default;
    virtual ~ListingClientEngine()
    {
        for (ListingPlayer* player : players)
            player->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientEngine), QZ_QI_ENTRY(IQZClientEngine)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreatePlayer(IQZPlayer*& pPlayer) override
    {
        pPlayer = nullptr;
        return QZR_NOTIMPL;
    }
    QZRESULT ClosePlayer(IQZPlayer*) override { return QZR_NOTIMPL; }
    uint16_t GetPlayerCount() override { return static_cast<uint16_t>(players.size()); }
    QZRESULT GetPlayer(uint16_t index, IUnknown*& pUnknown) override
    {
        pUnknown = nullptr;
        if (index >= players.size())
            return QZR_FAIL;
        pUnknown = QZHeld(static_cast<IUnknown*>(static_cast<IQZSiteManager2*>(players[index])));
        return QZR_OK;
    }
    QZRESULT EventOccurred(const QZPlatformEvent*) override { return QZR_OK; }

    ListingPlayer* AddPlayer(std::vector<IQZSite*> sites)
    {
        auto* player = new ListingPlayer(std::move(sites));
        player->AddRef();
        players.push_back(player);
        return player;
    }

    std::vector<ListingPlayer*> players;
};

// The platform context with a scheduler (pumped by the test), and, when set, an event handler
// and a client engine.
class SiteTestContext final : public IUnknown {
public:
    SiteTestContext()
    {
        m_pInner->AddRef();
        m_pScheduler = new QZScheduler(m_pInner);
        m_pScheduler->AddRef();
    }
    virtual ~SiteTestContext()
    {
        QZReleaseAndNull(m_pEventHandler);
        QZReleaseAndNull(m_pEngine);
        m_pScheduler->Release();
        m_pInner->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        if (IsEqualGUID(iid, IID_IQZScheduler))
            return m_pScheduler->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZSiteEventHandler) && m_pEventHandler)
            return m_pEventHandler->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZClientEngine) && m_pEngine)
            return m_pEngine->QueryInterface(iid, out);
        return m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    // Runs what is due at the hand-set clock.
    void Pump() { m_pScheduler->OnTimeSync(false); }

    QZScheduler* Scheduler() { return m_pScheduler; }
    FakePlatformContext& Platform() { return *m_pInner; }
    void SetEventHandler(IUnknown* pHandler)
    {
        IUnknown* held = QZHeld(pHandler);
        QZReleaseAndNull(m_pEventHandler);
        m_pEventHandler = held;
    }
    void SetEngine(IQZClientEngine* pEngine)
    {
        IQZClientEngine* held = QZHeld(pEngine);
        QZReleaseAndNull(m_pEngine);
        m_pEngine = held;
    }

private:
    FakePlatformContext* m_pInner = new FakePlatformContext;
    QZScheduler* m_pScheduler = nullptr;
    IUnknown* m_pEventHandler = nullptr;
    IQZClientEngine* m_pEngine = nullptr;
};

}  // namespace site_test
