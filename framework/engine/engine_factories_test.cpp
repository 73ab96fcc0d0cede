// The engine's factory hooks: what the defaults make (the audio session among them), and
// the stand-ins that tests install for their own lifetime only.
#include "framework/engine/engine_factories.h"

#include <gtest/gtest.h>

#include "framework/audio/audio_session.h"
#include "framework/net/platform/unix/unix_net.h"
#include "tests/support/engine/fake_engine_factories.h"

namespace {

TEST(EngineFactories, DefaultsMakeAudioSessionsInertManagersAndTheSocketLayerHooksButNoSites)
{
    QZEngineFactories factories = QZDefaultEngineFactories();
    ASSERT_TRUE(factories.newAudioSession);
    CQZAudioSession* session = factories.newAudioSession();
    ASSERT_NE(session, nullptr);
    session->AddRef();
    session->Release();
    ASSERT_TRUE(factories.newNetwork);
    QZSelectHooks* hooks = factories.newNetwork(nullptr);
    ASSERT_NE(hooks, nullptr);
    fd_set reads;
    FD_ZERO(&reads);
    int32_t nfds = 3;
    hooks->add_select(&nfds, &reads, nullptr, nullptr);
    EXPECT_EQ(nfds, 3);
    delete hooks;
    ASSERT_TRUE(factories.clearConnectionCache);
    conn::add_to_cache("media.example", 0x0100007F);
    factories.clearConnectionCache();
    EXPECT_EQ(conn::cache_count(), 0);
    EXPECT_FALSE(factories.newSiteManager);

    QZPreferredTransportManager* transport = factories.newPreferredTransportManager(nullptr);
    ASSERT_NE(transport, nullptr);
    transport->AddRef();
    uint32_t value = 7;
    EXPECT_TRUE(QZ_FAILED(transport->GetAutoBWDetectionValue(value)));
    EXPECT_EQ(value, 7u);
    IQZPreferredTransportManager* asked = nullptr;
    EXPECT_EQ(transport->QueryInterface(IID_IQZPreferredTransportManager, reinterpret_cast<void**>(&asked)), QZR_OK);
    EXPECT_EQ(asked, transport);
    asked->Release();
    transport->Release();

    QZProxyManager* proxy = factories.newProxyManager();
    ASSERT_NE(proxy, nullptr);
    proxy->AddRef();
    EXPECT_EQ(proxy->Initialize(nullptr), QZR_FAIL);
    proxy->Release();
}

TEST(EngineFactories, StandInsLastForTheirScopeOnly)
{
    {
        engine_test::ScopedFakeEngineFactories fakes;
        CQZAudioSession* session = QZGetEngineFactories().newAudioSession();
        ASSERT_EQ(session, fakes.audioSession);
        session->AddRef();
        CQZAudioPlayer* player = nullptr;
        ASSERT_EQ(session->CreateAudioPlayer(player), QZR_OK);
        EXPECT_EQ(player->GetAudioSession(), session);
        session->CloseAudioPlayer(player);
        EXPECT_EQ(player->GetAudioSession(), nullptr);
        player->Release();
        session->Release();
        fakes.makeCalibrator = false;
        EXPECT_EQ(QZGetEngineFactories().newCalibrator(nullptr), nullptr);
    }
    // The default session factory is back.
    CQZAudioSession* session = QZGetEngineFactories().newAudioSession();
    ASSERT_NE(session, nullptr);
    session->AddRef();
    session->Release();
    CQZABDCalibrator* calibrator = QZGetEngineFactories().newCalibrator(nullptr);
    ASSERT_NE(calibrator, nullptr);
    calibrator->AddRef();
    calibrator->Release();
}

} // namespace
