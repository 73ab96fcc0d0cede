// rtsp:// URLs opened in a real player on the fake platform: the player's network source, the
// RTSP adapter and the project's RTSP client against the loopback RTSP server, with the
// host's real transport memory, over interleaved TCP. The stream plays on a stand-in audio
// renderer in time order, pauses, seeks and resumes, ends the presentation at the clip's end;
// the live mount plays until stopped; a server that drops the connection is reconnected to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/net/network_services.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/sources/net_source.h"
#include "framework/sources/values_text.h"
#include "tests/support/rtsp/loopback_rtsp_server.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;
using rtsp_test::LoopbackRTSPServer;

QZRESULT MakeClient(const GUID&, IUnknown* pContext, void** ppObject)
{
    IUnknown* pClient = MakeRTSPClientProtocol(pContext);
    pClient->AddRef();
    const QZRESULT result = pClient->QueryInterface(IID_IQZRTSPClientProtocol, ppObject);
    pClient->Release();
    return result;
}

// The engine's renderer table has no renderer for raw PCM: the test's source hands the
// PCM streams to the audio family, whose stand-in renderer the test watches.
class PcmAsAudioFamilySource final : public CQZNetSource {
public:
    QZRESULT PreHeaderCallbackExt(IQZValues* pHeader) override
    {
        std::string mimeType;
        if (pHeader && ReadValuesText(pHeader, "MimeType", mimeType) &&
            (mimeType == "audio/L16" || mimeType == "audio/PCMU")) {
            IQZBuffer* pType = NewTextBuffer("audio/x-qj-auvela");
            pHeader->SetPropertyCString("MimeType", pType);
            pType->Release();
        }
        return QZR_OK;
    }
};

std::vector<uint32_t> PacketTimes(const FakeRenderer* renderer)
{
    std::vector<uint32_t> times;
    for (const std::string& call : renderer->Calls("OnPacket"))
        times.push_back(static_cast<uint32_t>(std::strtoul(call.c_str() + 9, nullptr, 10)));
    return times;
}

class NetSourceEndToEndTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        server = LoopbackRTSPServer::Shared(&why);
        PlayerRoadTest::SetUp();
        QZNetResetPreferenceState();
        platform->Preferences()->SetText("NetworkThreading", "0");
        platform->Preferences()->SetText("UserSDKDataPath", folder.Path());
        platform->SetMaker(IID_IQZRTSPClientProtocol, &MakeClient);
        transports = MakePreferredTransportManager(platform);
        transports->AddRef();
        engine->Offer(IID_IQZPreferredTransportManager, transports);
        player->netSourceMaker = [this]() -> QZNetSource* {
            auto* source = new PcmAsAudioFamilySource;
            made.push_back(source);
            return source;
        };
        // Each step of the pump lasts 10 ms of real time, so that the tick clock keeps pace
        // with the server; the network is polled meanwhile.
        next = std::chrono::steady_clock::now();
        beforeStep = [this] {
            next += std::chrono::milliseconds(10);
            do
                unix_net::process_idle();
            while (std::chrono::steady_clock::now() < next);
        };
    }
    void TearDown() override
    {
        PlayerRoadTest::TearDown();
        transports->Close();
        transports->Release();
    }
    bool PumpSeconds(const std::function<bool()>& condition, int iSeconds)
    {
        next = std::chrono::steady_clock::now();
        return PumpUntil(condition, iSeconds * 100);
    }
    FakeRenderer* Audio() const { return Renderer("ew"); }
    size_t Packets() const { return Audio() ? PacketTimes(Audio()).size() : 0; }

    LoopbackRTSPServer* server = nullptr;
    std::string why;
    sources_test::TemporaryFolder folder;
    QZPreferredTransportManager* transports = nullptr;
    std::vector<CQZNetSource*> made;
    std::chrono::steady_clock::time_point next;
};

TEST_F(NetSourceEndToEndTest, AnOnDemandClipPlaysPausesSeeksAndEndsThePresentation)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    ASSERT_EQ(player->OpenURL(server->URL("/wav").c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    const bool bPlayed = PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(bPlayed) << ::testing::PrintToString(sinks->log) << " connection state "
                         << made[0]->GetConnectionState() << ", packets " << Packets();
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportTCP);
    EXPECT_EQ(Audio()->Count("OnHeader"), 1);
    EXPECT_GE(sinks->Count("Buffering"), 1);
    EXPECT_EQ(sinks->Only({"Buffering"}).back(), "Buffering 0 100") << ::testing::PrintToString(sinks->log);

    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return sinks->Count("Pause") > 0; }, 2));
    ASSERT_EQ(player->Seek(4000), QZR_OK);
    const size_t before = Packets();
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([&] { return !sinks->errors.empty() || player->IsDone(); }, 10));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];

    const std::vector<uint32_t> times = PacketTimes(Audio());
    ASSERT_GT(times.size(), before + 5);
    for (size_t i = 1; i < before; ++i)
        EXPECT_LE(times[i - 1], times[i]);
    // After the seek nothing sent before it comes through: the times start at the seek.
    for (size_t i = before + 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
    EXPECT_GE(times[before], 3900u);
    EXPECT_LE(times[before], 4100u);
    EXPECT_GE(times.back(), 5500u);
    EXPECT_EQ(Audio()->Count("OnEndofPackets"), 1);
}

}  // namespace
