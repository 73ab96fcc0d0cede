// The engine's factory hooks: what can be made before the subsystems install their own, and
// the stand-ins that tests install for their own lifetime only.
#include "framework/engine/engine_factories.h"

#include <gtest/gtest.h>

#include "tests/support/engine/fake_engine_factories.h"

namespace {

TEST(EngineFactories, DefaultsMakeInertManagersButNoAudioNetworkOrSites)
{
    QZEngineFactories factories = QZDefaultEngineFactories();
    EXPECT_FALSE(factories.newAudioSession);
    EXPECT_FALSE(factories.newNetwork);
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
    EXPECT_FALSE(QZGetEngineFactories().newAudioSession);
    CQZABDCalibrator* calibrator = QZGetEngineFactories().newCalibrator(nullptr);
    ASSERT_NE(calibrator, nullptr);
    calibrator->AddRef();
    calibrator->Release();
}

} // namespace
