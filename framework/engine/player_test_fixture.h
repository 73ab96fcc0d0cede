// The player tests' common set-up: a fake media platform and engine, the engine's factories
// with stand-in site managers, and a player made as the engine makes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/engine_factories.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/site_services.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_engine_factories.h"

namespace engine_test {

// A context that answers what the test offers and nothing else.
class FakeClientContext final : public IUnknown {
public:
    static FakeClientContext* Make()
    {
        auto* context = new FakeClientContext;
        context->AddRef();
        return context;
    }
    virtual ~FakeClientContext()
    {
        for (auto& offered : m_offered)
            offered.second->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return QZR_OK;
        }
        for (auto& offered : m_offered) {
            if (IsEqualGUID(offered.first, iid)) {
                *out = offered.second;
                offered.second->AddRef();
                return QZR_OK;
            }
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    void Offer(const GUID& iid, IUnknown* pObject)
    {
        pObject->AddRef();
        m_offered.emplace_back(iid, pObject);
    }

private:
    std::vector<std::pair<GUID, IUnknown*>> m_offered;
};

// An object answering every interface the test lists with its own IUnknown: a stand-in that
// is only held and compared, never called through those interfaces.
class IdentityObject final : public IUnknown {
public:
    virtual ~IdentityObject() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        for (const GUID& answered : answers) {
            if (IsEqualGUID(answered, iid)) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return QZR_OK;
            }
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL
    std::vector<GUID> answers;
};

// The player as the IUnknown its table answers.
inline IUnknown* AsUnknown(QZPlayer* pPlayer) { return static_cast<IQZPlayer*>(pPlayer); }

class NullNavigator final : public IQZHyperNavigate {
public:
    virtual ~NullNavigator() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GoToURL(const char*, const char*) override { return QZR_OK; }
};

// A site manager that also answers the interfaces the test lists, with its own IUnknown
// (identity checks only), and knows one site.
class AnsweringSiteManager final : public CQZSiteManager {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        for (const GUID& answered : answers) {
            if (IsEqualGUID(answered, iid)) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return QZR_OK;
            }
        }
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT HookupByPlayToFrom(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    QZRESULT HookupSingleSiteByPlayToFrom(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    QZRESULT HookupByLSGName(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    QZRESULT HookupSingleSiteByLSGName(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    bool IsSiteAvailableByPlayToFrom(IQZValues*, bool) override { return false; }
    bool IsSiteAvailableByLSGName(IQZValues*, bool) override { return false; }
    QZRESULT RemoveSitesByLSGName(IQZValues*, bool) override { return QZR_OK; }
    void UnhookAll() override {}
    bool IsSitePresent(IUnknown* pSite) override { return pSite == site; }
    void NeedFocus(bool) override {}

    std::vector<GUID> answers;
    IUnknown* site = nullptr;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        engine = FakeEngine::Make(platform);
        QZGetEngineFactories().newSiteManager = [this](IUnknown*) -> CQZSiteManager* {
            siteManager = new AnsweringSiteManager;
            return siteManager;
        };
        player = new QZPlayer;
        player->AddRef();
    }
    void TearDown() override
    {
        if (player) {
            player->ClosePlayer();
            EXPECT_EQ(player->Release(), 0u);
        }
        engine->Release();
        platform->Close();
        platform->Release();
    }

    // Init with a registry entry named as the engine names a player's.
    QZRESULT InitPlayer(CQZAudioPlayer* pAudioPlayer = nullptr)
    {
        platform->Registry()->AddComp("PlaybackEngine0x1");
        registryId = platform->Registry()->AddComp(kPlayerKey);
        return player->Init(engine, registryId, pAudioPlayer);
    }
    bool RegistryHas(const std::string& name) const { return platform->Registry()->GetId(name.c_str()) != 0; }

    static constexpr const char* kPlayerKey = "PlaybackEngine0x1.Player0";

    ScopedFakeEngineFactories factories;
    FakeMediaPlatform* platform = nullptr;
    FakeEngine* engine = nullptr;
    QZPlayer* player = nullptr;
    // The site manager of the player made last (not referenced).
    AnsweringSiteManager* siteManager = nullptr;
    uint32_t registryId = 0;
};

} // namespace engine_test
