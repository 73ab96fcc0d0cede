// rtsp:// URLs opened in a real player on the fake platform: the player's network source, the
// RTSP adapter and the project's RTSP client against the loopback RTSP server, with the
// host's real transport memory, over UDP, multicast (inside a private network namespace),
// interleaved TCP or tunnelled through HTTP. The stream plays on a stand-in audio
// renderer in time order, pauses, seeks and resumes, ends the presentation at the clip's end;
// the live mount plays until stopped; a server that drops the connection is reconnected to;
// a server that asks for credentials is answered by the authentication dialogue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/net/network_services.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/sources/net_source.h"
#include "framework/sources/values_text.h"
#include "tests/support/net/readable_sockets_wait.h"
#include "tests/support/rtsp/loopback_rtsp_server.h"
#include "tests/support/rtsp/loopback_tcp_relay.h"
#include "tests/support/rtsp/private_network.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;
using rtsp_test::LoopbackRTSPServer;
using rtsp_test::LoopbackTcpRelay;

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

// A stand-in authentication dialogue: it notes the challenge, adds its credentials to the
// request and answers at once (or gives up).
struct DialogueScript {
    std::string credentials = LoopbackRTSPServer::kBasicAuthorization;
    bool giveUp = false;
    std::vector<std::string> challenges;
    std::vector<std::string> urls;
    std::vector<bool> results;
    int made = 0;
};
DialogueScript* g_pDialogueScript = nullptr;

class FakeAuthDialogue final : public IQZClientAuthConversation {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAuthConversation),
                                      QZ_QI_ENTRY(IQZClientAuthConversation)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT BeginAuthentication(IQZClientAuthResponse* pResponse, IQZRequest* pRequest) override
    {
        DialogueScript& script = *g_pDialogueScript;
        IQZValues* pHeaders = nullptr;
        if (QZ_SUCCEEDED(pRequest->GetResponseHeaders(pHeaders)) && pHeaders) {
            std::string challenge;
            ReadValuesText(pHeaders, "WWW-Authenticate", challenge);
            script.challenges.push_back(challenge);
            pHeaders->Release();
        }
        const char* pszURL = nullptr;
        pRequest->GetURL(pszURL);
        script.urls.push_back(pszURL ? pszURL : "");
        if (script.giveUp)
            return pResponse->ResponseReady(QZR_NOT_AUTHORIZED, pRequest);
        if (QZ_SUCCEEDED(pRequest->GetRequestHeaders(pHeaders)) && pHeaders) {
            IQZBuffer* pValue = NewTextBuffer(script.credentials);
            pHeaders->SetPropertyCString("Authorization", pValue);
            pValue->Release();
            pHeaders->Release();
        }
        done = true;
        return pResponse->ResponseReady(QZR_OK, pRequest);
    }
    bool IsAuthenticationDone() override { return done; }
    QZRESULT SetAuthenticationResult(bool bAccepted) override
    {
        g_pDialogueScript->results.push_back(bAccepted);
        return QZR_OK;
    }
    bool done = false;
};

QZRESULT MakeDialogue(const GUID&, IUnknown*, void** ppObject)
{
    ++g_pDialogueScript->made;
    auto* pDialogue = new FakeAuthDialogue;
    pDialogue->AddRef();
    const QZRESULT result = pDialogue->QueryInterface(IID_IQZClientAuthConversation, ppObject);
    pDialogue->Release();
    return result;
}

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
        transports->Initialize();
        // A failed network source makes the engine try the URL's http alternate, which the
        // road test's scripted file source would play: it fails here, so that only the
        // network source can play.
        player->defaultScript.setupResult = QZR_INVALID_FILE;
        player->netSourceMaker = [this]() -> QZNetSource* {
            auto* source = new PcmAsAudioFamilySource;
            made.push_back(source);
            return source;
        };
        // Each step of the pump lasts 10 ms of real time, so that the tick clock keeps pace
        // with the server; the network is polled meanwhile, the thread sleeping in between until
        // a socket it reads becomes readable or a millisecond passes (connects, accepts and the
        // relay's sockets are only seen by polling).
        next = std::chrono::steady_clock::now();
        beforeStep = [this] {
            next += std::chrono::milliseconds(10);
            do {
                unix_net::process_idle();
                if (relay)
                    relay->Pump();
                net_test_support::WaitForReadableSockets(
                    std::chrono::duration_cast<std::chrono::microseconds>(next - std::chrono::steady_clock::now()));
            } while (std::chrono::steady_clock::now() < next);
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
    // Only the transports given are tried for RTSP; the host's memory reads them again.
    QZRESULT AllowOnly(bool bMulticast, bool bUDP, bool bTCP, bool bHTTP)
    {
        platform->Preferences()->SetText("AutoTransport", "0");
        const std::pair<const char*, bool> allowed[] = {{"AttemptRTSPvMulticast", bMulticast},
                                                        {"AttemptRTSPvUDP", bUDP},
                                                        {"AttemptRTSPvTCP", bTCP},
                                                        {"AttemptRTSPvHTTP", bHTTP}};
        for (const auto& [name, bOn] : allowed)
            platform->Preferences()->SetText(name, bOn ? "1" : "0");
        return transports->Initialize();
    }
    // Opens and begins the URL, then pumps until packets play (or an error comes).
    ::testing::AssertionResult Plays(const std::string& url, size_t packets = 20, int iSeconds = 10)
    {
        if (player->OpenURL(url.c_str()) != QZR_OK || player->Begin() != QZR_OK)
            return ::testing::AssertionFailure() << "the player did not open " << url;
        const bool bPlayed = PumpSeconds(
            [&] { return !sinks->errors.empty() || (Packets() >= packets && player->IsPlaying()); }, iSeconds);
        if (!bPlayed || !sinks->errors.empty() || made.empty())
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(sinks->log) << " connection state "
                   << (made.empty() ? -1 : made[0]->GetConnectionState()) << ", packets " << Packets();
        return ::testing::AssertionSuccess();
    }
    // The transport and cloaking port the host's memory keeps (none when it has no entry).
    std::pair<int32_t, uint16_t> Remembered(const char* pszHost = "127.0.0.1")
    {
        IQZPreferredTransport* memory = nullptr;
        int32_t lMode = kTransportNone;
        uint16_t unCloakPort = 0;
        if (transports->GetPrefTransport(pszHost, kProtocolRTSP, memory) == QZR_OK && memory) {
            if (memory->GetState() == kTransportEstablished)
                memory->GetTransport(lMode, unCloakPort);
            memory->Release();
        }
        return {lMode, unCloakPort};
    }
    // A loopback port nobody answers on: a relay's, stopped at once.
    uint16_t DeadPort() const
    {
        LoopbackTcpRelay gone(server->Port());
        gone.Stop();
        return gone.Port();
    }
    void Stop()
    {
        ASSERT_EQ(player->Stop(), QZR_OK);
        ASSERT_TRUE(PumpSeconds([this] { return sinks->Count("Stop") > 0; }, 2));
    }

    LoopbackRTSPServer* server = nullptr;
    // A relay the test may put in front of the server.
    LoopbackTcpRelay* relay = nullptr;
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
    // Loopback is tried over UDP first, and UDP works: the host's memory keeps it (as
    // multicast, which the memory tries first next time when allowed).
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportUDP);
    IQZPreferredTransport* memory = nullptr;
    ASSERT_EQ(transports->GetPrefTransport("127.0.0.1", kProtocolRTSP, memory), QZR_OK);
    EXPECT_EQ(memory->GetState(), kTransportEstablished);
    int32_t lRemembered = kTransportNone;
    uint16_t unCloakPort = 0;
    memory->GetTransport(lRemembered, unCloakPort);
    EXPECT_EQ(lRemembered, kTransportMulticast);
    memory->Release();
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

// The engine moves the source's statistics: they keep their values at the new place, and the
// streams' statistics follow below it and go on counting there.
TEST_F(NetSourceEndToEndTest, StatisticsMovedToANewRegistryPlaceKeepCountingThere)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    ASSERT_TRUE(Plays(server->URL("/live"), 10));
    CQZNetSource* source = made[0];
    IQZRegistry* registry = source->Registry();
    ASSERT_NE(registry, nullptr);
    uint32_t ulOldId = 0;
    source->GetID(ulOldId);
    ASSERT_NE(ulOldId, 0u);
    source->GetSourceStats()->m_pSourceName->SetStr("kept");
    const uint32_t ulNewId = registry->AddComp("MovedSource");
    ASSERT_EQ(source->UpdateRegistry(ulNewId), QZR_OK);
    uint32_t ulId = 0;
    source->GetID(ulId);
    EXPECT_EQ(ulId, ulNewId);
    IQZBuffer* pName = nullptr;
    ASSERT_EQ(registry->GetStrByName("MovedSource.SourceName", pName), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(pName->GetBuffer()), "kept");
    pName->Release();
    STREAM_STATS* pStream = nullptr;
    ASSERT_EQ(source->Protocol()->GetStreamStatistics(0, pStream), QZR_OK);
    int32_t lReceivedAtMove = 0;
    ASSERT_EQ(registry->GetIntByName("MovedSource.Stream0.Received", lReceivedAtMove), QZR_OK);
    const size_t before = Packets();
    ASSERT_TRUE(PumpSeconds([&] { return Packets() >= before + 10; }, 5));
    int32_t lReceived = 0;
    ASSERT_EQ(registry->GetIntByName("MovedSource.Stream0.Received", lReceived), QZR_OK);
    EXPECT_GT(lReceived, lReceivedAtMove);
    EXPECT_GT(lReceivedAtMove, 0);
    Stop();
}

// The transport a session starts on: the scheme's, the preferences' or the host's memory's.
struct TransportStart {
    const char* name;
    const char* scheme;
    std::vector<std::pair<const char*, const char*>> preferences;
    int32_t transport;
};

class NetSourceTransportTest : public NetSourceEndToEndTest, public ::testing::WithParamInterface<TransportStart> {};

INSTANTIATE_TEST_SUITE_P(
    Starts, NetSourceTransportTest,
    ::testing::Values(TransportStart{"UdpForcedByTheScheme", "rtspu", {}, kTransportUDP},
                      TransportStart{"TcpAloneAllowed",
                                     "rtsp",
                                     {{"AutoTransport", "0"},
                                      {"AttemptRTSPvMulticast", "0"},
                                      {"AttemptRTSPvUDP", "0"},
                                      {"AttemptRTSPvTCP", "1"},
                                      {"AttemptRTSPvHTTP", "0"}},
                                     kTransportTCP}),
    [](const ::testing::TestParamInfo<TransportStart>& info) { return info.param.name; });

TEST_P(NetSourceTransportTest, TheClipPlaysOnTheTransportChosen)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    for (const auto& [name, value] : GetParam().preferences)
        platform->Preferences()->SetText(name, value);
    // The transport memory reads its preferences as the player's first network open has it
    // do (the player here was made before the memory was offered).
    ASSERT_EQ(transports->Initialize(), QZR_OK);
    const std::string url = std::string(GetParam().scheme) + "://127.0.0.1:" + std::to_string(server->Port()) + "/wav";
    ASSERT_EQ(player->OpenURL(url.c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    const bool bPlayed =
        PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10);
    ASSERT_TRUE(bPlayed) << ::testing::PrintToString(sinks->log);
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_EQ(made[0]->CurrentTransport(), GetParam().transport);
    const std::vector<uint32_t> times = PacketTimes(Audio());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
}

TEST_F(NetSourceEndToEndTest, TheLiveMountPlaysUntilStopped)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    ASSERT_EQ(player->OpenURL(server->URL("/live").c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    const bool bPlayed =
        PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10);
    ASSERT_TRUE(bPlayed) << ::testing::PrintToString(sinks->log) << ", packets " << Packets();
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_TRUE(made[0]->IsLive());
    // The buffer's water-mark control is answered by the source.
    IUnknown* pWatermark = nullptr;
    EXPECT_EQ(made[0]->QueryInterface(IID_IQZWatermarkBufferControl, reinterpret_cast<void**>(&pWatermark)), QZR_OK);
    QZReleaseAndNull(pWatermark);
    ASSERT_EQ(player->Stop(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return sinks->Count("Stop") > 0; }, 2));
    const std::vector<uint32_t> times = PacketTimes(Audio());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
    EXPECT_TRUE(sinks->errors.empty());
}

// The latency mode of a live stream (mode 0 unless the preferences ask for the least latency,
// mode 2) sets the latency threshold and the most the buffer manager may add to the preroll.
struct LatencyCase {
    const char* name;
    const char* mount;
    const char* minimizeLatency;
    int32_t mode;
    uint32_t threshold;
    uint32_t additionalBuffering;
};

class NetSourceLatencyTest : public NetSourceEndToEndTest, public ::testing::WithParamInterface<LatencyCase> {};

INSTANTIATE_TEST_SUITE_P(Modes, NetSourceLatencyTest,
                         ::testing::Values(LatencyCase{"OnDemandWithoutMode", "/wav", "0", -1, 1000 + 15000 + 3000, 3000},
                                           LatencyCase{"LiveInModeZero", "/live", "0", 0, 1000 + 15000 + 3000, 3000},
                                           LatencyCase{"LiveWithTheLeastLatency", "/live", "1", 2, 1500, 0}),
                         [](const ::testing::TestParamInfo<LatencyCase>& info) { return info.param.name; });

TEST_P(NetSourceLatencyTest, TheLatencyModeSetsTheThresholdAndThePrerollIncrement)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    platform->Preferences()->SetText("MinimizeLatency", GetParam().minimizeLatency);
    ASSERT_TRUE(Plays(server->URL(GetParam().mount), 5));
    EXPECT_EQ(made[0]->LatencyMode(), GetParam().mode);
    EXPECT_EQ(made[0]->ComputeMaxLatencyThreshold(1000, 0), GetParam().threshold);
    ASSERT_NE(made[0]->GetBufferManager(), nullptr);
    EXPECT_EQ(made[0]->GetBufferManager()->maxAdditionalBuffering, GetParam().additionalBuffering);
    Stop();
}

TEST_F(NetSourceEndToEndTest, AConnectionTheServerDropsIsReconnectedWithoutRepeatedPackets)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    ASSERT_EQ(player->OpenURL(server->URL("/wav").c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10));
    const uint32_t ulConnections = server->ConnectionsAccepted();
    const size_t before = Packets();
    server->DropClients();
    // The stand-in audio clock does not stop while the new session starts, so the player's
    // time runs ahead of the stream; what counts is what the renderer is given.
    const bool bGoesOn = PumpSeconds(
        [&] { return !sinks->errors.empty() || (Packets() > before && PacketTimes(Audio()).back() >= 3000); }, 15);
    ASSERT_TRUE(bGoesOn) << "connection state " << made[0]->GetConnectionState() << ", packets " << Packets();
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_GT(server->ConnectionsAccepted(), ulConnections);
    EXPECT_EQ(made[0]->ReconnectAttempts(), 1u);
    const std::vector<uint32_t> times = PacketTimes(Audio());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i - 1], times[i]) << "packet " << i;
}

TEST_F(NetSourceEndToEndTest, AServerThatWentAwayIsTriedAgainThenTheFailureIsReported)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    LoopbackTcpRelay front(server->Port());
    relay = &front;
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(front.Port()) + "/wav";
    ASSERT_EQ(player->OpenURL(url.c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    front.Stop();
    ASSERT_TRUE(PumpSeconds([this] { return !sinks->errors.empty(); }, 10))
        << "connection state " << made[0]->GetConnectionState();
    EXPECT_EQ(made[0]->ReconnectAttempts(), 1u);
    EXPECT_EQ(sinks->errors.size(), 1u);
    // The new connection could not be made: the source gave the player the lost connection and ended.
    EXPECT_EQ(made[0]->m_lastError, QZR_SERVER_DISCONNECTED);
    EXPECT_TRUE(made[0]->IsSourceDone());
    relay = nullptr;
}

TEST_F(NetSourceEndToEndTest, AnRtspProxyInThePreferencesIsAskedForTheClip)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    // The relay stands for the proxy: it passes the requests, naming the server's URL, on.
    LoopbackTcpRelay proxy(server->Port());
    relay = &proxy;
    platform->Preferences()->SetText("RTSPProxySupport", "1");
    platform->Preferences()->SetText("RTSPProxyHost", "127.0.0.1");
    platform->Preferences()->SetText("RTSPProxyPort", std::to_string(proxy.Port()).c_str());
    const uint32_t ulConnections = server->ConnectionsAccepted();
    ASSERT_EQ(player->OpenURL(server->URL("/wav").c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    const bool bPlayed =
        PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10);
    ASSERT_TRUE(bPlayed) << ::testing::PrintToString(sinks->log) << " connection state "
                         << made[0]->GetConnectionState();
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_TRUE(made[0]->UsesProxy());
    EXPECT_EQ(made[0]->ProxyHost(), "127.0.0.1");
    EXPECT_EQ(proxy.ConnectionsRelayed(), 1u);
    EXPECT_EQ(server->ConnectionsAccepted(), ulConnections + 1);
    ASSERT_EQ(player->Stop(), QZR_OK);
    PumpSeconds([this] { return sinks->Count("Stop") > 0; }, 2);
    relay = nullptr;
}

TEST_F(NetSourceEndToEndTest, AProxyThatCannotBeReachedIsReportedAsTheProxysFailure)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    const uint16_t unDeadPort = DeadPort();
    for (const auto& [name, value] : {std::pair{"AutoTransport", "0"}, std::pair{"AttemptRTSPvMulticast", "0"},
                                      std::pair{"AttemptRTSPvUDP", "0"}, std::pair{"AttemptRTSPvTCP", "1"},
                                      std::pair{"AttemptRTSPvHTTP", "0"}, std::pair{"RTSPProxySupport", "1"},
                                      std::pair{"RTSPProxyHost", "127.0.0.1"}})
        platform->Preferences()->SetText(name, value);
    platform->Preferences()->SetText("RTSPProxyPort", std::to_string(unDeadPort).c_str());
    ASSERT_EQ(transports->Initialize(), QZR_OK);
    ASSERT_EQ(player->OpenURL(server->URL("/wav").c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return !sinks->errors.empty(); }, 10))
        << "connection state " << made[0]->GetConnectionState();
    EXPECT_EQ(made[0]->m_lastError, QZR_PROXY_NET_CONNECT);
    EXPECT_EQ(Packets(), 0u);
}

// Multicast: the memory allows only multicast; the server, in a network namespace of its own
// inside the test's private one, sends the live tone to a group over the link between them.
TEST_F(NetSourceEndToEndTest, TheLiveMountIsReceivedFromItsMulticastGroup)
{
    if (!rtsp_test::InsidePrivateNetwork())
        return rtsp_test::RerunCurrentTestInPrivateNetwork();
    LoopbackRTSPServer* multicaster = LoopbackRTSPServer::SharedWithMulticast(&why);
    if (!multicaster)
        GTEST_SKIP() << "no multicasting RTSP server: " << why;
    ASSERT_EQ(AllowOnly(true, false, false, false), QZR_OK);
    ASSERT_TRUE(Plays(multicaster->URL("/live")));
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportMulticast);
    EXPECT_EQ(Remembered(rtsp_test::kPeerNetworkAddress).first, kTransportMulticast);
    const std::vector<uint32_t> times = PacketTimes(Audio());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
    Stop();
}

// A server without multicast refuses the multicast SETUP: the stream comes to the client's
// own ports (nothing is multicast: the server only refuses).
TEST_F(NetSourceEndToEndTest, MulticastAskedOfAServerWithoutItIsTakenOverUnicastUdp)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    ASSERT_EQ(AllowOnly(true, true, false, false), QZR_OK);
    ASSERT_TRUE(Plays(server->URL("/live")));
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportUDP);
    Stop();
}

// HTTP cloaking: the session tunnelled through HTTP to the server's RTSP port, which the
// loopback server also answers HTTP tunnels on.
TEST_F(NetSourceEndToEndTest, ACloakedSessionTriesTheCloakingPortsInTurnAndPlays)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    const uint16_t unDeadPort = DeadPort();
    ASSERT_EQ(AllowOnly(false, false, false, true), QZR_OK);
    // The first cloaking port answers nothing: the tunnel is made on the second.
    ASSERT_TRUE(Plays(server->URL("/wav") + "?cloakport=" + std::to_string(unDeadPort) + "," +
                      std::to_string(server->Port())));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportHTTPCloak);
    EXPECT_EQ(made[0]->CloakPorts(), (std::vector<uint16_t>{unDeadPort, server->Port()}));
    // The host's memory keeps the port that took the tunnel.
    EXPECT_EQ(Remembered(), (std::pair<int32_t, uint16_t>{kTransportHTTPCloak, server->Port()}));
    ASSERT_EQ(player->Pause(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return sinks->Count("Pause") > 0; }, 2));
    ASSERT_EQ(player->Seek(4000), QZR_OK);
    const size_t before = Packets();
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([&] { return !sinks->errors.empty() || player->IsDone(); }, 10));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    const std::vector<uint32_t> times = PacketTimes(Audio());
    ASSERT_GT(times.size(), before + 5);
    EXPECT_GE(times[before], 3900u);
    EXPECT_LE(times[before], 4100u);
    for (size_t i = before + 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
    EXPECT_EQ(Audio()->Count("OnEndofPackets"), 1);
}

TEST_F(NetSourceEndToEndTest, AnHttpProxyInThePreferencesCarriesTheTunnel)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    LoopbackTcpRelay proxy(server->Port());
    relay = &proxy;
    platform->Preferences()->SetText("HTTPProxySupport", "1");
    platform->Preferences()->SetText("HTTPProxyHost", "127.0.0.1");
    platform->Preferences()->SetText("HTTPProxyPort", std::to_string(proxy.Port()).c_str());
    ASSERT_EQ(AllowOnly(false, false, false, true), QZR_OK);
    ASSERT_TRUE(Plays(server->URL("/wav") + "?cloakport=" + std::to_string(server->Port())));
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportHTTPCloak);
    EXPECT_TRUE(made[0]->UsesProxy());
    // The tunnel's two requests, the GET and the POST, both went through the proxy.
    EXPECT_EQ(proxy.ConnectionsRelayed(), 2u);
    Stop();
    relay = nullptr;
}

TEST_F(NetSourceEndToEndTest, AServerWhoseRtspPortCannotBeReachedIsPlayedThroughHttpCloaking)
{
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    const uint16_t unDeadPort = DeadPort();
    // The URL names a port nobody answers on; its cloaking port is the server's.
    ASSERT_TRUE(Plays("rtsp://127.0.0.1:" + std::to_string(unDeadPort) + "/wav?cloakport=" +
                          std::to_string(server->Port()),
                      20, 15));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->CurrentTransport(), kTransportHTTPCloak);
    // The host's memory keeps cloaking and its port for the next session.
    EXPECT_EQ(Remembered(), (std::pair<int32_t, uint16_t>{kTransportHTTPCloak, server->Port()}));
    Stop();
}

// A server that asks for credentials: the authentication dialogue answers the challenge.
class NetSourceAuthenticationTest : public NetSourceEndToEndTest {
protected:
    void SetUp() override
    {
        NetSourceEndToEndTest::SetUp();
        secured = LoopbackRTSPServer::SharedWithBasicAuth(&why);
        g_pDialogueScript = &script;
    }
    void TearDown() override
    {
        NetSourceEndToEndTest::TearDown();
        g_pDialogueScript = nullptr;
    }
    LoopbackRTSPServer* secured = nullptr;
    DialogueScript script;
};

TEST_F(NetSourceAuthenticationTest, TheDialoguesCredentialsOpenTheClip)
{
    if (!secured)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    platform->SetMaker(IID_IQZClientAuthConversation, &MakeDialogue);
    const std::string url = secured->URL("/wav");
    ASSERT_EQ(player->OpenURL(url.c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    const bool bPlayed =
        PumpSeconds([this] { return !sinks->errors.empty() || (Packets() >= 20 && player->IsPlaying()); }, 10);
    ASSERT_TRUE(bPlayed) << ::testing::PrintToString(sinks->log) << " connection state "
                         << made[0]->GetConnectionState();
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_EQ(script.made, 1);
    ASSERT_EQ(script.challenges.size(), 1u);
    EXPECT_EQ(script.challenges[0].rfind("Basic realm=", 0), 0u) << script.challenges[0];
    EXPECT_EQ(script.urls, (std::vector<std::string>{url}));
    EXPECT_EQ(script.results, (std::vector<bool>{true}));
    const std::vector<uint32_t> times = PacketTimes(Audio());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
}

TEST_F(NetSourceAuthenticationTest, RefusedCredentialsAreAskedForAFewTimesThenTheOpenFails)
{
    if (!secured)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    platform->SetMaker(IID_IQZClientAuthConversation, &MakeDialogue);
    script.credentials = "Basic d3Jvbmc6d3Jvbmc=";
    ASSERT_EQ(player->OpenURL(secured->URL("/wav").c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpSeconds([this] { return !sinks->errors.empty(); }, 10));
    EXPECT_EQ(made[0]->m_lastError, QZR_NOT_AUTHORIZED);
    EXPECT_EQ(script.made, 4);
    EXPECT_EQ(script.results, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(Packets(), 0u);
}

TEST_F(NetSourceAuthenticationTest, WithoutADialogueOrWhenItGivesUpTheOpenFailsAsNotAuthorized)
{
    if (!secured)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    for (const bool bDialogue : {false, true}) {
        SCOPED_TRACE(bDialogue ? "the dialogue gives up" : "no dialogue");
        if (bDialogue) {
            platform->SetMaker(IID_IQZClientAuthConversation, &MakeDialogue);
            script.giveUp = true;
        }
        sinks->errors.clear();
        ASSERT_EQ(player->OpenURL(secured->URL("/wav").c_str()), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpSeconds([this] { return !sinks->errors.empty(); }, 10));
        EXPECT_EQ(made.back()->m_lastError, QZR_NOT_AUTHORIZED);
        EXPECT_EQ(script.made, bDialogue ? 1 : 0);
        EXPECT_EQ(Packets(), 0u);
        player->Stop();
    }
}

}  // namespace
