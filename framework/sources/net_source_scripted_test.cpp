// The player's network source against the scripted RTSP client, the test answering for the
// server: a transport that brings no data in time gives way to the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/net/network_services.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/sources/net_source.h"
#include "framework/sources/scripted_rtsp_client.h"

namespace {

using engine_test::PlayerRoadTest;
using sources_test::ScriptedClient;
using sources_test::Values;

// The clients the platform made for the current test, in order.
std::vector<ScriptedClient*>* g_pClients = nullptr;
std::vector<std::string>* g_pCalls = nullptr;

QZRESULT MakeScriptedClient(const GUID&, IUnknown*, void** ppObject)
{
    auto* pClient = new ScriptedClient(g_pCalls);
    pClient->AddRef();
    // The test keeps a reference of its own, released at tear-down.
    pClient->AddRef();
    g_pClients->push_back(pClient);
    *ppObject = static_cast<IQZRTSPClientProtocol*>(pClient);
    return QZR_OK;
}

class NetSourceScriptedTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        g_pClients = &clients;
        g_pCalls = &calls;
        QZNetResetPreferenceState();
        platform->Preferences()->SetText("NetworkThreading", "0");
        platform->Preferences()->SetText("UserSDKDataPath", folder.Path());
        platform->Preferences()->SetText("UDPTimeout", "300");
        platform->SetMaker(IID_IQZRTSPClientProtocol, &MakeScriptedClient);
        transports = MakePreferredTransportManager(platform);
        transports->AddRef();
        engine->Offer(IID_IQZPreferredTransportManager, transports);
        transports->Initialize();
        player->netSourceMaker = [this]() -> QZNetSource* {
            auto* source = new CQZNetSource;
            made.push_back(source);
            return source;
        };
        // The source's data waits run on the tick clock: each step of the pump lasts 10 ms.
        beforeStep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    }
    void TearDown() override
    {
        PlayerRoadTest::TearDown();
        transports->Close();
        transports->Release();
        for (ScriptedClient* pClient : clients)
            pClient->Release();
        g_pClients = nullptr;
        g_pCalls = nullptr;
    }
    bool Called(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c.rfind(call, 0) == 0)
                return true;
        return false;
    }
    // The server's answers up to the play request, the session accepting the transport.
    void AnswerUpToPlay(ScriptedClient* client, uint32_t ulAccepted)
    {
        ASSERT_TRUE(PumpUntil([&] { return client->sink != nullptr; }, 100));
        client->sink->InitDone(QZR_OK);
        IQZValues* options = Values({});
        client->sink->HandleOptionsResponse(QZR_OK, options);
        options->Release();
        IQZValues* file = Values({{"Title", "scripted"}}, {{"StreamCount", 1}, {"LiveStream", 0}, {"Duration", 6000}});
        std::vector<IQZValues*> streams{Values({{"MimeType", "audio/x-qj-auvela"}},
                                               {{"StreamNumber", 0}, {"AvgBitRate", 64000}, {"Duration", 6000},
                                                {"SamplesPerSecond", 8000}, {"Channels", 1}})};
        calls.clear();
        client->sink->HandleStreamDescriptionResponse(QZR_OK, file, &streams, nullptr);
        file->Release();
        streams[0]->Release();
        ASSERT_TRUE(PumpUntil([&] { return Called("RequestSetup"); }, 200)) << ::testing::PrintToString(calls);
        client->accepted = ulAccepted;
        client->sink->HandleSetupResponse(QZR_OK);
        ASSERT_TRUE(PumpUntil([&] { return Called("RequestPlay"); }, 200)) << ::testing::PrintToString(calls);
        client->sink->HandlePlayResponse(QZR_OK);
    }

    sources_test::TemporaryFolder folder;
    QZPreferredTransportManager* transports = nullptr;
    std::vector<CQZNetSource*> made;
    std::vector<ScriptedClient*> clients;
    std::vector<std::string> calls;
};

TEST_F(NetSourceScriptedTest, UnicastInPlaceOfMulticastThatBringsNoDataGivesWayToTcp)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_EQ(made.size(), 1u);
    // The host's memory tries multicast first; the session takes unicast UDP instead, as the
    // project's client does. No packet comes: after UDP's time-out the source sets up again
    // on the transport after UDP.
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportMulticast);
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedUDP));
    EXPECT_TRUE(Called("RequestSetup 1,2,4,7,5,3,9")) << ::testing::PrintToString(calls);
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportUDP);
    calls.clear();
    ASSERT_TRUE(PumpUntil([this] { return clients.size() > 1; }, 300))
        << ::testing::PrintToString(calls) << " state " << made[0]->GetConnectionState();
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportTCP);
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[1], kAcceptedTCP));
    EXPECT_TRUE(Called("RequestSetup 5,3,9")) << ::testing::PrintToString(calls);
    // TCP is waited on for its own time-out.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(clients.size(), 2u);
    EXPECT_TRUE(sinks->errors.empty());
}

}  // namespace
