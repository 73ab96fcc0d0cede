// The client engine over the real engine, its media platform and engine thread.
#include "framework/clientkit/client_engine.h"

#include <gtest/gtest.h>

#include "framework/clientkit/media_platform_obj.h"
#include "framework/engine/client_engine.h"
#include "tests/support/engine/fake_engine_factories.h"

namespace {

class ClientEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The engine is process-wide and the client engine never gives it back: close it here
        // so that every test starts without one.
        IQZClientEngine* engine = nullptr;
        QZDLL_CreateEngine(engine);
        while (QZDLL_GetEngineUsers() != 0)
            QZDLL_CloseEngine(engine);
    }
    engine_test::ScopedFakeEngineFactories factories;
};

IUnknown* EngineSetup(IQZClientEngine* clientEngine)
{
    IQZClientEngineSetup* setup = nullptr;
    if (QZ_FAILED(clientEngine->QueryInterface(IID_IQZClientEngineSetup, reinterpret_cast<void**>(&setup))))
        return nullptr;
    setup->Release();
    return setup;
}

TEST_F(ClientEngineTest, OneSharedObjectThatDrivesTheProcessWideEngine)
{
    IQZClientEngine* first = nullptr;
    IQZClientEngine* second = nullptr;
    ASSERT_TRUE(CQZClientEngine::CreateEngine(first));
    ASSERT_TRUE(CQZClientEngine::CreateEngine(second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->ClosePlayer(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(first->GetPlayerCount(), 0);
    EXPECT_EQ(QZDLL_GetEngineUsers(), 0);

    // Asking for the set-up interface makes the engine and answers with the engine's own.
    IUnknown* setup = EngineSetup(first);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(QZDLL_GetEngineUsers(), 1);
    EXPECT_NE(QZMediaPlatformObj::EngineThreadId(), 0u);
    IQZClientEngine* self = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IQZClientEngine, reinterpret_cast<void**>(&self)), QZR_OK);
    EXPECT_EQ(self, first);
    self->Release();

    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);
    IQZClientEngine* third = nullptr;
    ASSERT_TRUE(CQZClientEngine::CreateEngine(third));
    EXPECT_EQ(EngineSetup(third), setup);
    third->Release();
}

TEST_F(ClientEngineTest, CreatePlayerFromTheMainThreadGivesAPlayer)
{
    IQZClientEngine* clientEngine = nullptr;
    ASSERT_TRUE(CQZClientEngine::CreateEngine(clientEngine));
    IQZPlayer* player = nullptr;
    ASSERT_EQ(clientEngine->CreatePlayer(player), QZR_OK);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(clientEngine->GetPlayerCount(), 1);
    IUnknown* listed = nullptr;
    ASSERT_EQ(clientEngine->GetPlayer(0, listed), QZR_OK);
    listed->Release();
    EXPECT_EQ(clientEngine->ClosePlayer(player), QZR_OK);
    player->Release();
    EXPECT_EQ(clientEngine->GetPlayerCount(), 0);
    clientEngine->Release();
}

}  // namespace
