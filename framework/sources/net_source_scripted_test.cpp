// The player's network source against the scripted RTSP client, the test answering for the
// server: a transport that brings no data in time gives way to the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/watermark_buffer_control.h"
#include "framework/net/network_services.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/sources/net_source.h"
#include "framework/sources/scripted_rtsp_client.h"

namespace {

using engine_test::PlayerRoadTest;
using sources_test::ScriptedClient;
using sources_test::Values;

// The clients the platform made for the current test, in order.
std::vector<ScriptedClient*>* g_pClients = nullptr;
// One log for all clients of a test, in the order of their calls. It points into the fixture and
// is null between tests, so a client must not be made outside one.
std::vector<std::string>* g_pCalls = nullptr;
// The clients made from now on keep buffering figures the source may ask for.
bool g_bOfferBufferingStats = false;
// The clients made from now on measure the connection bandwidth.
bool g_bOfferDetection = false;

// The engine's connection bandwidth information as far as a source registers with it.
class RecordingBandwidthInfo final : public IQZConnectionBWInfo {
public:
    virtual ~RecordingBandwidthInfo() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZConnectionBWInfo), QZ_QI_ENTRY(IQZConnectionBWInfo)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AddABDInfo(IQZAutoBWDetection* pDetection, IQZPreferredTransport* pTransport) override
    {
        added.push_back(pDetection);
        // Only whether a transport memory came along is kept, not the pointer, so no reference to
        // it is needed.
        withTransport = pTransport != nullptr;
        return QZR_OK;
    }
    QZRESULT RemoveABDInfo(IQZAutoBWDetection* pDetection) override
    {
        removed.push_back(pDetection);
        return QZR_OK;
    }
    QZRESULT GetConnectionBW(uint32_t&, bool) override { return QZR_FAIL; }
    QZRESULT AddSink(IQZConnectionBWAdviseSink*) override { return QZR_OK; }
    QZRESULT RemoveSink(IQZConnectionBWAdviseSink*) override { return QZR_OK; }

    std::vector<IQZAutoBWDetection*> added, removed;
    bool withTransport = false;
};

// The platform calls this for each new session. The offer flags are copied into the client here,
// so a test has to set them before the source asks for its client.
QZRESULT MakeScriptedClient(const GUID&, IUnknown*, void** ppObject)
{
    auto* pClient = new ScriptedClient(g_pCalls);
    pClient->offersBufferingStats = g_bOfferBufferingStats;
    pClient->offersDetection = g_bOfferDetection;
    pClient->AddRef();
    // The test keeps a reference of its own, released at tear-down.
    pClient->AddRef();
    g_pClients->push_back(pClient);
    *ppObject = static_cast<IQZRTSPClientProtocol*>(pClient);
    return QZR_OK;
}

// Runs a real player and a real network source, with the protocol client under the test's control:
// the source's requests end up in calls, and the test answers them through the client's sink. The
// makers record each source and client, so that a second client shows that the source started a
// new session.
class NetSourceScriptedTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        // The base comes first, because it provides the platform, engine and player that are set
        // up below.
        PlayerRoadTest::SetUp();
        g_pClients = &clients;
        g_pCalls = &calls;
        QZNetResetPreferenceState();
        platform->Preferences()->SetText("NetworkThreading", "0");
        platform->Preferences()->SetText("UserSDKDataPath", folder.Path());
        // Short, because the tests that wait for a transport switch pump at most 300 steps of 10
        // ms, about 3 s, before they give up.
        platform->Preferences()->SetText("UDPTimeout", "300");
        platform->SetMaker(IID_IQZRTSPClientProtocol, &MakeScriptedClient);
        transports = MakePreferredTransportManager(platform);
        // This reference is the fixture's own and is given back in TearDown(), after the player
        // has gone.
        transports->AddRef();
        engine->Offer(IID_IQZPreferredTransportManager, transports);
        transports->Initialize();
        player->netSourceMaker = [this]() -> QZNetSource* {
            auto* source = new CQZNetSource;
            // Recorded without a reference, so the pointers in made are good only while the player
            // keeps its source.
            made.push_back(source);
            return source;
        };
        // The source's data waits run on the tick clock: each step of the pump lasts 10 ms.
        beforeStep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    }
    void TearDown() override
    {
        // The base goes first, so that the player lets go of its sources while the transports and
        // clients they use still exist. The test's own references follow, and the global pointers
        // are cleared last.
        PlayerRoadTest::TearDown();
        transports->Close();
        transports->Release();
        for (ScriptedClient* pClient : clients)
            pClient->Release();
        g_pClients = nullptr;
        g_pCalls = nullptr;
        // Both offers are switched off again here, so that a test that needs neither can rely on
        // it.
        g_bOfferBufferingStats = false;
        g_bOfferDetection = false;
    }
    bool Called(const std::string& call) const
    {
        // Compares the start of each entry, so "RequestSetup" finds "RequestSetup 5,3,9" too. To
        // match a number exactly, the caller must include the character after it, as the
        // late-begin test does with a space.
        for (const std::string& c : calls)
            if (c.rfind(call, 0) == 0)
                return true;
        return false;
    }
    // The server's answers up to the play request, the session accepting the transport.
    void AnswerUpToPlay(ScriptedClient* client, uint32_t ulAccepted, uint32_t ulDuration = 6000,
                        const std::string& ruleBook = "", const std::string& mimeType = "audio/x-qj-auvela",
                        uint32_t ulLive = 0)
    {
        // The sink is set once the source has initialised the client, and each answer goes through
        // it. An ASSERT here leaves only this helper, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(PumpUntil([&] { return client->sink != nullptr; }, 100));
        client->sink->InitDone(QZR_OK);
        IQZValues* options = Values({});
        client->sink->HandleOptionsResponse(QZR_OK, options);
        options->Release();
        IQZValues* file =
            Values({{"Title", "scripted"}}, {{"StreamCount", 1}, {"LiveStream", ulLive}, {"Duration", ulDuration}});
        std::vector<IQZValues*> streams{Values({{"MimeType", mimeType}},
                                               {{"StreamNumber", 0}, {"AvgBitRate", 64000}, {"Duration", ulDuration},
                                                {"SamplesPerSecond", 8000}, {"Channels", 1}})};
        // The rule book is turned into a buffer by way of a second set of values. When it is
        // empty, the stream has no such property at all, instead of an empty one.
        if (!ruleBook.empty()) {
            IQZValues* withRules = Values({{"ASMRuleBook", ruleBook}});
            IQZBuffer* pText = nullptr;
            withRules->GetPropertyCString("ASMRuleBook", pText);
            streams[0]->SetPropertyCString("ASMRuleBook", pText);
            pText->Release();
            withRules->Release();
        }
        IQZValues* response = Values({{"Server", "Scripted/1.0"}});
        // Cleared before the description is answered, so that the set-up and play requests awaited
        // below belong to this session and not to an earlier client in the same log.
        calls.clear();
        client->sink->HandleStreamDescriptionResponse(QZR_OK, file, &streams, response);
        file->Release();
        streams[0]->Release();
        response->Release();
        ASSERT_TRUE(PumpUntil([&] { return Called("RequestSetup"); }, 200)) << ::testing::PrintToString(calls);
        // Set before the answer, because the source handles the answer within the call and must
        // find the accepted transport by then. With kAcceptedUDP a source that began on multicast
        // then reports UDP.
        client->accepted = ulAccepted;
        client->sink->HandleSetupResponse(QZR_OK);
        ASSERT_TRUE(PumpUntil([&] { return Called("RequestPlay"); }, 200)) << ::testing::PrintToString(calls);
        client->sink->HandlePlayResponse(QZR_OK);
    }

    // The text of a statistics entry, empty when it has none.
    static std::string StatisticText(CStatisticEntry* pEntry)
    {
        // The text that GetStr() returns belongs to the caller and is freed here after the copy. A
        // null entry and a null text both give an empty string, so a test cannot tell them apart.
        char* pszText = pEntry ? pEntry->GetStr() : nullptr;
        const std::string text = pszText ? pszText : "";
        delete[] pszText;
        return text;
    }

    // The packet times the renderers were given, in order.
    std::vector<uint32_t> Delivered() const
    {
        // The times are gathered renderer by renderer. They are in the order of delivery as long
        // as a single renderer was made, which suits the one stream these tests describe.
        std::vector<uint32_t> times;
        for (engine_test::FakeRenderer* renderer : renderers.made) {
            for (const std::string& entry : renderer->log) {
                // The number starts after the 9 characters of "OnPacket ". Base 0 lets it be
                // decimal or have a 0x prefix, and reading stops at the first character that does
                // not belong to it.
                if (entry.rfind("OnPacket ", 0) == 0)
                    times.push_back(static_cast<uint32_t>(std::stoul(entry.substr(9), nullptr, 0)));
            }
        }
        return times;
    }

    sources_test::TemporaryFolder folder;
    QZPreferredTransportManager* transports = nullptr;
    std::vector<CQZNetSource*> made;
    std::vector<ScriptedClient*> clients;
    std::vector<std::string> calls;
};

// Two steps down the transports are followed here: from multicast to UDP because the session
// accepts nothing else, then from UDP to TCP because no data comes. The second step needs a new
// client, the first does not.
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
    // The list offered now is the tail of the first one, "1,2,4,7,5,3,9", from TCP on: the
    // transports already passed over are not tried again.
    EXPECT_TRUE(Called("RequestSetup 5,3,9")) << ::testing::PrintToString(calls);
    // TCP is waited on for its own time-out.
    PumpUntil([] { return false; }, 50);
    // The 50 steps last at least 500 ms, longer than the 300 set for UDP. A third client here
    // would mean that TCP was given UDP's time-out.
    EXPECT_EQ(clients.size(), 2u);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(NetSourceScriptedTest, TheSessionsBandwidthDetectionFeedsTheEngineWhileTheSessionLasts)
{
    auto* info = new RecordingBandwidthInfo;
    // The test's own reference keeps the object alive past the stop, since its lists are still
    // read afterwards.
    info->AddRef();
    engine->Offer(IID_IQZConnectionBWInfo, static_cast<IQZConnectionBWInfo*>(info));
    // Has to come before the player begins, because the flag is copied when the client is made.
    g_bOfferDetection = true;
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty() && clients[0]->sink; }, 100));
    clients[0]->sink->InitDone(QZR_OK);
    // Cast to the interface, because that is the pointer the source registers; within an object of
    // several bases it may differ from the client's own address.
    const std::vector<IQZAutoBWDetection*> detection{static_cast<IQZAutoBWDetection*>(clients[0])};
    // No pumping in between: the registration happens inside InitDone(). Comparing whole lists
    // also shows that it happened once.
    EXPECT_EQ(info->added, detection);
    EXPECT_TRUE(info->withTransport) << "with the host's transport memory";
    EXPECT_TRUE(info->removed.empty());
    player->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !info->removed.empty(); }, 100));
    // The pointer taken back must be the one that was added, and it must be taken back once.
    EXPECT_EQ(info->removed, detection);
    info->Release();
}

// The times to follow: packets up to 1000 are delivered, those from 1100 to 11000 are held at the
// break. The resume point is therefore 11000, and with the lead of 3000 ms the new connection is
// due when the player reaches 8000.
TEST_F(NetSourceScriptedTest, WhatTheProtocolHeldAtABreakIsPlayedAndTheReconnectWaitsUntilItRunsLow)
{
    // Only the engine's clock matters here.
    beforeStep = nullptr;
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 30000));
    // Times 0 to 1000 in steps of 100 make the 11 packets that are waited for next.
    for (uint32_t t = 0; t <= 1000; t += 100)
        clients[0]->Queue(0, t);
    ASSERT_TRUE(PumpUntil([this] { return Delivered().size() == 11 && player->IsPlaying(); }, 300))
        << ::testing::PrintToString(Delivered());
    // Checked while all is well, so that the loss of the registration after the break means
    // something.
    ASSERT_TRUE(made[0]->GetSourceInfo()->m_ulState & SourceInfo::STATE_REGISTERED);
    // The connection breaks while the protocol holds 10 s of packets the player has not taken.
    for (uint32_t t = 1100; t <= 11000; t += 100)
        clients[0]->Queue(0, t);
    clients[0]->sink->HandleProtocolError(QZR_UNEXPECTED_STREAM_END);
    // The scheduled state, and not a second client, is what must follow at first: with 10 s in
    // hand, a reconnect at once would be too early.
    ASSERT_TRUE(PumpUntil([this] { return made[0]->GetConnectionState() == CQZNetSource::kReconnectScheduled; }, 50));
    const uint32_t ulBreak = audio->clockMs;
    // Broken, the source takes no share of the bandwidth.
    auto registered = [this] { return (made[0]->GetSourceInfo()->m_ulState & SourceInfo::STATE_REGISTERED) != 0; };
    EXPECT_FALSE(registered());
    // Those packets are played, and the new connection is made about 3 s before they run out
    // (the player takes events a preroll ahead of their time).
    ASSERT_TRUE(PumpUntil([this] { return clients.size() > 1; }, 1500))
        << audio->clockMs << " " << made[0]->GetConnectionState() << " " << ::testing::PrintToString(Delivered());
    // The two limits enclose the due time of 8000. With a break at a clock of 1500, for example,
    // the second client has to appear between 7500 and 8000; an immediate reconnect would fail the
    // lower limit.
    EXPECT_GE(audio->clockMs, ulBreak + 6000);
    EXPECT_LE(audio->clockMs, 11000u - 3000u);
    ASSERT_TRUE(PumpUntil([this] { return !Delivered().empty() && Delivered().back() == 11000; }, 500))
        << ::testing::PrintToString(Delivered());
    std::vector<uint32_t> expected;
    for (uint32_t t = 0; t <= 11000; t += 100)
        expected.push_back(t);
    // All 111 times from 0 to 11000, in order: a gap would mean that held packets were lost at the
    // break, a double that some were delivered twice.
    EXPECT_EQ(Delivered(), expected);
    // Once the new session plays, the source shares the bandwidth again.
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[1], kAcceptedTCP, 30000));
    EXPECT_TRUE(PumpUntil(registered, 100));
    EXPECT_EQ(made[0]->ReconnectAttempts(), 1u);
}

TEST_F(NetSourceScriptedTest, ARedirectBeforeInitialisationCountsOnlyTheNewServersStreams)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    // Still good after the redirect replaces the session, because the maker took a reference for
    // the test.
    ScriptedClient* first = clients[0];
    first->sink->InitDone(QZR_OK);
    IQZValues* file = Values({}, {{"StreamCount", 1}, {"LiveStream", 0}, {"Duration", 90000}});
    // The duration of 90000 is deliberately unlike the 6000 of the second server, so that a
    // leftover of the first description shows.
    std::vector<IQZValues*> streams{Values({{"MimeType", "audio/x-qj-auvela"}},
                                           {{"StreamNumber", 0}, {"AvgBitRate", 64000}, {"Duration", 90000},
                                            {"SamplesPerSecond", 8000}, {"Channels", 1}})};
    first->sink->HandleStreamDescriptionResponse(QZR_OK, file, &streams, nullptr);
    file->Release();
    streams[0]->Release();
    ASSERT_TRUE(PumpUntil([this] { return Called("RequestSetup"); }, 200));
    ASSERT_EQ(made[0]->m_ulTotalAvgBitRate, 64000u);
    // The server sends the player elsewhere before the session plays: the new server's streams
    // alone make the source's figures.
    first->sink->HandleRedirectRequest("rtsp://127.0.0.1:8554/moved", 0);
    ASSERT_TRUE(PumpUntil([this] { return clients.size() > 1; }, 200)) << ::testing::PrintToString(calls);
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[1], kAcceptedTCP, 6000));
    EXPECT_EQ(clients[1]->path, "moved");
    // If the first server's stream were still counted, this would be 128000, twice 64000, and the
    // duration below could remain at 90000.
    EXPECT_EQ(made[0]->m_ulTotalAvgBitRate, 64000u);
    EXPECT_EQ(made[0]->m_ulDuration, 6000u);
}

TEST_F(NetSourceScriptedTest, ASetUpAgainFromTheTrackStartCountsItsStreamsOnce)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 6000));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized(); }, 100));
    const uint32_t ulDuration = made[0]->m_ulDuration;
    ASSERT_EQ(made[0]->m_ulTotalAvgBitRate, 64000u);
    // The same pointer is read again after the new set-up, so the test also relies on the
    // statistics object staying in place while its values are reset.
    SOURCE_STATS* pStats = made[0]->GetSourceStats();
    ASSERT_TRUE(pStats);
    // The text comes from the "Server" value in the helper's response. The second description
    // below is answered without a response, so nothing fills the text again.
    ASSERT_EQ(StatisticText(pStats->m_pServerInfo), "Scripted/1.0");
    calls.clear();
    ASSERT_EQ(made[0]->ReSetup(), QZR_OK);
    // The source's statistics start again with the new session.
    EXPECT_EQ(StatisticText(pStats->m_pServerInfo), "");
    // Waits for the sink as well as for the client, since the answers below are given through it.
    ASSERT_TRUE(PumpUntil([this] { return clients.size() > 1 && clients[1]->sink; }, 200))
        << ::testing::PrintToString(calls);
    // The new session describes the same stream.
    ScriptedClient* second = clients[1];
    second->sink->InitDone(QZR_OK);
    IQZValues* file = Values({}, {{"StreamCount", 1}, {"LiveStream", 0}, {"Duration", 6000}});
    std::vector<IQZValues*> streams{Values({{"MimeType", "audio/x-qj-auvela"}},
                                           {{"StreamNumber", 0}, {"AvgBitRate", 64000}, {"Duration", 6000},
                                            {"SamplesPerSecond", 8000}, {"Channels", 1}})};
    second->sink->HandleStreamDescriptionResponse(QZR_OK, file, &streams, nullptr);
    file->Release();
    streams[0]->Release();
    ASSERT_TRUE(PumpUntil([this] { return Called("RequestSetup"); }, 200));
    second->sink->HandleSetupResponse(QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized(); }, 100));
    // The same stream described twice must not add up: 64000 and not 128000.
    EXPECT_EQ(made[0]->m_ulTotalAvgBitRate, 64000u);
    EXPECT_EQ(made[0]->m_ulDuration, ulDuration);
}

TEST_F(NetSourceScriptedTest, FastStartAndTheEndOfPrefetchReachTheSession)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP));
    // The requests of the set-up are removed, so that the whole log can be compared. No pumping
    // follows: each of the three calls must reach the client directly, once and in this order.
    calls.clear();
    made[0]->EnterFastStart();
    made[0]->LeaveFastStart(1);
    made[0]->LeavePrefetch();
    EXPECT_EQ(calls, (std::vector<std::string>{"BeginFastStart", "EndFastStart", "EndPrefetch"}));
}

TEST_F(NetSourceScriptedTest, TheServerAndProtocolOfTheSessionReachTheSourceStatistics)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized(); }, 100));
    SOURCE_STATS* pStats = made[0]->GetSourceStats();
    // Both pointers are tested before the version is read below; a missing entry then fails the
    // test instead of crashing it.
    ASSERT_TRUE(pStats && pStats->m_pProtocolVersion);
    EXPECT_EQ(StatisticText(pStats->m_pServerInfo), "Scripted/1.0");
    EXPECT_EQ(StatisticText(pStats->m_pProtocol), "RTSP");
    EXPECT_EQ(pStats->m_pProtocolVersion->GetInt(), 0);
}

TEST_F(NetSourceScriptedTest, AStreamTheServerEndsWithAFailureReportsItAtItsEnd)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP));
    for (uint32_t t = 0; t <= 500; t += 100)
        clients[0]->Queue(0, t);
    // All 6 packets, 0 to 500, have to be out before the failure is announced, so that the error
    // is seen to come after the stream's data.
    ASSERT_TRUE(PumpUntil([this] { return Delivered().size() == 6; }, 300)) << ::testing::PrintToString(Delivered());
    clients[0]->sink->HandleStreamDone(QZR_INVALID_FILE, 0);
    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty(); }, 300));
    char code[16];
    // The error sink logs codes as text, so the code is looked for in the same form: 0x and eight
    // hexadecimal digits, 10 characters, which fit the array with the final null.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(QZR_INVALID_FILE));
    EXPECT_NE(sinks->errors.front().find(code), std::string::npos) << sinks->errors.front();
}

TEST_F(NetSourceScriptedTest, TheRulesOfTheStreamsAreSubscribedThroughTheSession)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    // The two entries of the rule book give the stream rules 0 and 1, so rule 1 can be subscribed
    // below.
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 6000, "marker=0;marker=1;"));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized(); }, 100));
    IQZASMSource* pRules = nullptr;
    ASSERT_EQ(made[0]->QueryInterface(IID_IQZASMSource, reinterpret_cast<void**>(&pRules)), QZR_OK);
    calls.clear();
    EXPECT_EQ(pRules->Subscribe(0, 1), QZR_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"SubscribeRules 0:1:1"}));
    // Set up again, the source reaches the rules through the new session only.
    ASSERT_EQ(made[0]->ReSetup(), QZR_OK);
    // The interface is still held and valid, but the new session has not described its streams
    // yet. Subscribe() must fail now and not fall back on the session that was given up.
    EXPECT_EQ(pRules->Subscribe(0, 1), QZR_FAIL);
    pRules->Release();
}

TEST_F(NetSourceScriptedTest, ATrackThatBeganLateSeeksToWherePlaybackIs)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 30000));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized(); }, 100));
    // The track asks to catch up when it begins late; playback is 3 s in already.
    SourceInfo* pInfo = made[0]->GetSourceInfo();
    // The late begin is set up by hand: the track wants to catch up, by more than 1000 ms, and the
    // source counts as not resumed yet.
    pInfo->m_ulState |= SourceInfo::STATE_SEEK_ON_LATE_BEGIN;
    pInfo->m_ulLateBeginTolerance = 1000;
    made[0]->m_ulSourceState |= QZSource::STATE_NOT_RESUMED;
    AudioAt(3000);
    // Read from the player instead of taken as 3000, since the expected request has to carry the
    // exact time. The check after it makes sure that the time lies beyond the tolerance; otherwise
    // no catch-up would be due.
    const uint32_t ulNow = player->CurrentPlayTime();
    ASSERT_GT(ulNow, 1000u);
    calls.clear();
    // The seek asks for 0, yet the play request that resume() sends must start at the player's
    // present time. The space after the number in the expected text keeps a longer number from
    // matching.
    ASSERT_EQ(made[0]->DoSeek(0), QZR_OK);
    made[0]->Protocol()->resume(0);
    EXPECT_TRUE(Called("RequestPlay " + std::to_string(ulNow) + " ")) << ::testing::PrintToString(calls);
}

TEST_F(NetSourceScriptedTest, AReportWithoutTheMakersAudioStreamHasNoReferenceSections)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    // An audio stream of another maker: the session initialises the source at its set-up answer.
    ScriptedClient* client = clients[0];
    client->sink->InitDone(QZR_OK);
    IQZValues* options = Values({});
    client->sink->HandleOptionsResponse(QZR_OK, options);
    options->Release();
    IQZValues* file = Values({}, {{"StreamCount", 1}, {"LiveStream", 0}, {"Duration", 6000}});
    // Neither the type used in the other tests nor a sample rate is given, so this stream cannot
    // serve as the reference of the report.
    std::vector<IQZValues*> streams{Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}, {"AvgBitRate", 64000}})};
    client->sink->HandleStreamDescriptionResponse(QZR_OK, file, &streams, nullptr);
    file->Release();
    streams[0]->Release();
    ASSERT_TRUE(PumpUntil([this] { return Called("RequestSetup"); }, 200));
    client->sink->HandleSetupResponse(QZR_OK);
    // Checked without pumping and before any play answer: the answer to the set-up alone has to
    // initialise the source, and ReportStats() depends on that for its statistics.
    ASSERT_TRUE(made[0]->IsInitialized());
    made[0]->ReportStats();
    const std::string& report = clients[0]->report;
    EXPECT_EQ(report.find("Stat1:"), std::string::npos) << report;
    EXPECT_EQ(report.find("Stat2:"), std::string::npos) << report;
    // Shows that a report was made at all; in an empty one the two sections above would be missing
    // as well.
    EXPECT_NE(report.find("[Stat4:"), std::string::npos) << report;
}

TEST_F(NetSourceScriptedTest, ALiveSessionsReportCarriesItsLatencySinceTheLastReport)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/live"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 0, "", "audio/x-qj-auvela", 1));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized() && made[0]->IsLive(); }, 100));
    // Two samples with a sum of 300 give the average of 150. Together with the lowest, 100, and
    // the highest, 200, this makes the " 150|100|200]" expected at the end of the report.
    made[0]->m_ulLatencyCount = 2;
    made[0]->m_ullLatencySum = 300;
    made[0]->m_ulLatencyMin = 100;
    made[0]->m_ulLatencyMax = 200;
    made[0]->ReportStats();
    // The maker's audio stream is the reference of the first two sections.
    const std::string& report = clients[0]->report;
    EXPECT_EQ(report.rfind("Stat1:", 0), 0u) << report;
    // The expected ending has 13 characters. In a shorter report the subtraction below would wrap
    // round and substr() would throw.
    ASSERT_GE(report.size(), 13u);
    EXPECT_EQ(report.substr(report.size() - 13), " 150|100|200]") << report;
    // Taking the figures for the report starts a new period, so the next report does not contain
    // these two samples again.
    EXPECT_EQ(made[0]->m_ulLatencyCount, 0u);
}

// A live source below its latency limit pulls the player's audio back to it once: pause, a seek
// to the limit plus the live sync offset less the last time sync, resume; no limit, no pull.
TEST_F(NetSourceScriptedTest, ALiveSourceBelowItsLatencyLimitPullsTheAudioBackOnce)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/live"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 0, "", "audio/x-qj-auvela", 1));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized() && made[0]->IsLive(); }, 100));
    // The seek target follows from these values: the limit of 3000 plus the offset of 400 less the
    // last time sync of 1000 is 2400. The latency of 2000 lies below the limit, which is what
    // calls for the pull.
    made[0]->m_ulLiveSyncOffset = 400;
    made[0]->m_ulLastTimeSync = 1000;
    made[0]->m_ulLastLatency = 2000;
    made[0]->m_ulLatencyLimit = 3000;
    audioLog.clear();
    // The source sets the limit to 0 when it has pulled, and that is what keeps the pull from
    // happening again.
    ASSERT_TRUE(PumpUntil([this] { return made[0]->m_ulLatencyLimit == 0; }, 100));
    const std::vector<std::string> pull = {"player.Pause", "player.Seek(2400)", "player.Resume"};
    // The search wants the three calls next to each other, so another player call between the
    // pause and the resume would fail it.
    EXPECT_NE(std::search(audioLog.begin(), audioLog.end(), pull.begin(), pull.end()), audioLog.end());
    EXPECT_EQ(std::count(audioLog.begin(), audioLog.end(), "player.Seek(2400)"), 1);

    // The opposite case: with a latency of 3500 above the limit of 3000 one idle pass must neither
    // pause the audio nor use up the limit, which stays for a later drop.
    made[0]->m_ulLatencyLimit = 3000;
    made[0]->m_ulLastLatency = 3500;
    audioLog.clear();
    made[0]->_ProcessIdle(false, 0, 0);
    EXPECT_EQ(made[0]->m_ulLatencyLimit, 3000u);
    EXPECT_EQ(std::count(audioLog.begin(), audioLog.end(), "player.Pause"), 0);
}

TEST_F(NetSourceScriptedTest, AfterATransportSwitchTheStreamsChangeTheirRulesThroughTheNewSession)
{
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedUDP, 6000, "marker=0;marker=1;"));
    ASSERT_TRUE(PumpUntil([this] { return !made[0]->m_streams.IsEmpty(); }, 100));
    // No packet comes over UDP: the source sets up again over TCP, keeping its streams.
    ASSERT_TRUE(PumpUntil([this] { return clients.size() > 1; }, 300));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[1], kAcceptedTCP, 6000, "marker=0;marker=1;"));
    ASSERT_TRUE(PumpUntil([this] { return made[0]->IsInitialized(); }, 100));
    // The stream was made under the first session and outlived the switch, so it must have been
    // connected to the new session for its rule changes to arrive.
    auto* pStream = static_cast<QZStream*>(made[0]->m_streams.GetHead());
    IQZAtomicRuleGather* pGather = nullptr;
    ASSERT_EQ(pStream->QueryInterface(IID_IQZAtomicRuleGather, reinterpret_cast<void**>(&pGather)), QZR_OK);
    QZRuleChangeRecord change{1, 0, 1};
    CQZSimpleList changes;
    // The list holds the address of the local record, so the record has to outlive the flush
    // below.
    changes.AddTail(&change);
    calls.clear();
    pGather->RuleFlush(&changes);
    pGather->Release();
    EXPECT_EQ(calls, (std::vector<std::string>{"ChangeRules 0:1:1"}));
}

TEST_F(NetSourceScriptedTest, TheWaterMarkFollowsTheBytesTheSessionHoldsAhead)
{
    // Set before the player begins, as the client copies the flag when it is made; without it the
    // client does not offer the figures that the water mark needs here.
    g_bOfferBufferingStats = true;
    ASSERT_EQ(player->OpenURL("rtsp://127.0.0.1/wav"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !clients.empty(); }, 100));
    ASSERT_NO_FATAL_FAILURE(AnswerUpToPlay(clients[0], kAcceptedTCP, 60000));
    // The session's figures are the source's.
    EXPECT_NE(made[0]->GetBufferingStats(), nullptr);
    IQZWatermarkBufferControl* pControl = nullptr;
    ASSERT_EQ(made[0]->QueryInterface(IID_IQZWatermarkBufferControl, reinterpret_cast<void**>(&pControl)), QZR_OK);
    // The interface is cast to the concrete control to read its level. The reference taken by
    // QueryInterface() is given back at the end through pControl.
    auto* pWatermark = static_cast<QZWatermarkBufferControl*>(pControl);
    // The level must start at 0, or reaching 1 below would prove nothing.
    EXPECT_EQ(pWatermark->GetChillLevel(), 0u);
    // Far ahead of playback the session holds 5 MB within one second of media: more bytes
    // than the water mark allows, though little time.
    for (uint32_t t = 30000; t < 31000; t += 100)
        clients[0]->Queue(0, t, 500000);
    // Ten packets of 500000 bytes, timed 30000 to 30900, make the 5 MB. Being far ahead of
    // playback, they remain with the session, so its byte count stays high while the pump waits
    // for the level to rise.
    EXPECT_TRUE(PumpUntil([pWatermark] { return pWatermark->GetChillLevel() == 1; }, 300));
    pControl->Release();
}

}  // namespace
