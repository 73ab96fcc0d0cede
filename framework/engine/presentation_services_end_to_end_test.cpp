// The player's services end to end on the fake platform with scripted sources: the next
// group opened ahead and taken over, a repeated track playing its repetitions, a network
// source's transport failure retried once as a file source, and the player's statistics in
// the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/fake_group_sinks.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;
using engine_test::RecordingGroupSink;

class PresentationServicesEndToEnd : public PlayerRoadTest {
protected:
    // How many calls of the source log start with the text.
    int SourceCalls(const std::string& text) const
    {
        return static_cast<int>(std::count_if(player->log.begin(), player->log.end(), [&text](const std::string& entry) {
            return entry.compare(0, text.size(), text) == 0;
        }));
    }
    // The "OnPacket" calls of every renderer of the hook's name, in the order made.
    std::vector<std::string> Packets(const std::string& name) const
    {
        std::vector<std::string> packets;
        for (const FakeRenderer* renderer : renderers.made) {
            if (renderer->name != name)
                continue;
            for (const std::string& call : renderer->Calls("OnPacket"))
                packets.push_back(call);
        }
        return packets;
    }
};

TEST_F(PresentationServicesEndToEnd, TheNextGroupIsOpenedAheadAndTakenOverWithoutOpeningItAgain)
{
    player->defaultScript.content = engine_test::AudioVideoContent(1000);
    ASSERT_EQ(player->OpenURL("file:///media/first.qzm"), QZR_OK);
    AddGroup("file:///media/second.qzm");
    ASSERT_EQ(player->Begin(), QZR_OK);

    // Group 1 opens while group 0 still plays, under the next group's registry name.
    ASSERT_TRUE(PumpUntil([this] { return player->fileSources.size() == 2; }));
    EXPECT_EQ(player->GetCurrentGroupIndex(), 0);
    EXPECT_EQ(player->GetNextGroupManager()->GetNumSources(), 1);
    EXPECT_EQ(sinks->Count("Stop"), 0);
    const uint32_t nextGroupKey = platform->Registry()->GetId("PlaybackEngine0x1.Player0.NextGroup.Source0");
    EXPECT_NE(nextGroupKey, 0u);
    EXPECT_EQ(player->fileSources[1]->m_ulRegistryId, nextGroupKey);

    ASSERT_TRUE(PumpUntil([this] { return player->GetCurrentGroupIndex() == 1; }));
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_EQ(SetUpURLs(), (std::vector<std::string>{"file:///media/first.qzm", "file:///media/second.qzm"}));
    EXPECT_EQ(player->fileSources.size(), 2u);
    // The taken-over source's statistics now live under the player's name.
    EXPECT_EQ(player->fileSources[1]->m_ulRegistryId,
              platform->Registry()->GetId("PlaybackEngine0x1.Player0.Source0"));
    // Both groups played to their ends.
    const std::vector<std::string> packets = Packets("ew");
    EXPECT_EQ(std::count(packets.begin(), packets.end(), "OnPacket 900 0"), 2);
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(PresentationServicesEndToEnd, ARepeatedTrackPlaysItsRepetitionsThroughTwoEntries)
{
    player->defaultScript.content = engine_test::AudioVideoContent(500);
    ASSERT_EQ(player->OpenURL("file:///media/jingle.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    std::vector<std::string> groupLog;
    auto* sink = new RecordingGroupSink(&groupLog, "group");
    sink->AddRef();
    IQZGroupManager* groups = Groups();
    groups->AddSink(sink);
    for (uint32_t ulDelay : {500u, 1000u}) {
        IQZValues* request = Track("file:///media/jingle.qzm");
        SetCStringPropertyCCF(request, "id", "jingle", platform, false);
        request->SetPropertyULONG32("Delay", ulDelay);
        EXPECT_EQ(player->RepeatTrackAdded(0, 0, request), QZR_OK);
        request->Release();
    }
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));

    // Two entries took turns: the twin opened once, the first set up again for the third
    // repetition.
    EXPECT_EQ(player->fileSources.size(), 2u);
    EXPECT_EQ(SourceCalls("file0.ReSetup"), 1);
    EXPECT_EQ(SourceCalls("file1.Setup"), 1);
    // Every repetition brought the clip's packets, at 0, 500 and 1000 ms on the timeline
    // (the packet's time offset is the clip start minus the delay).
    const std::vector<std::string> expected = {
        "OnPacket 0 0",          "OnPacket 100 0",          "OnPacket 200 0",          "OnPacket 300 0",
        "OnPacket 400 0",        "OnPacket 0 0xFFFFFE0C",   "OnPacket 100 0xFFFFFE0C", "OnPacket 200 0xFFFFFE0C",
        "OnPacket 300 0xFFFFFE0C", "OnPacket 400 0xFFFFFE0C", "OnPacket 0 0xFFFFFC18", "OnPacket 100 0xFFFFFC18",
        "OnPacket 200 0xFFFFFC18", "OnPacket 300 0xFFFFFC18", "OnPacket 400 0xFFFFFC18",
    };
    EXPECT_EQ(Packets("ew"), expected);
    // The first repetition started with its set-up, each later one at its hand-over.
    EXPECT_EQ(std::count(groupLog.begin(), groupLog.end(), "group.TrackStarted 0 0"), 3);
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
    EXPECT_TRUE(sinks->errors.empty());
    groups->RemoveSink(sink);
    groups->Release();
    sink->Release();
}

TEST_F(PresentationServicesEndToEnd, ANetworkSourcesTransportFailureIsRetriedOnceAsAFileSource)
{
    player->defaultScript.content = engine_test::AudioVideoContent(500);
    ASSERT_EQ(player->OpenURL("rtsp://media.example/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_EQ(player->netSources.size(), 1u);
    // The network transport fails before anything arrived.
    EXPECT_EQ(player->ReportError(player->netSources[0], static_cast<QZRESULT>(0x80040077u), "no transport"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    ASSERT_EQ(player->fileSources.size(), 1u);
    EXPECT_EQ(player->netSources.size(), 1u);
    EXPECT_EQ(player->fileSources[0]->log.front(), "Setup rtsp://media.example/clip.qzm alt");
    const std::vector<std::string> packets = Packets("ew");
    EXPECT_EQ(std::count(packets.begin(), packets.end(), "OnPacket 400 0"), 1);
    EXPECT_TRUE(sinks->errors.empty());
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
}

TEST_F(PresentationServicesEndToEnd, ThePlayersStatisticsAreItsSourcesSummedUnderItsRegistryName)
{
    player->defaultScript.content = engine_test::AudioVideoContent(5000);
    ASSERT_EQ(player->OpenURL("file:///media/a.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    AddTrack(0, "file:///media/b.qzm");
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && player->fileSources.size() == 2; }));
    IQZRegistry* registry = platform->Registry();
    // What the two sources measured so far.
    for (const char* pszSource : {"Source0", "Source1"}) {
        const std::string key = std::string("PlaybackEngine0x1.Player0.") + pszSource;
        registry->SetIntByName((key + ".Received").c_str(), 40);
        registry->SetIntByName((key + ".AverageBandwidth").c_str(), 1000);
    }
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.AverageLatency", 10);
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source1.AverageLatency", 30);
    const int before = sinks->Count("StatisticsChanged");
    ASSERT_TRUE(PumpUntil([this, before] { return sinks->Count("StatisticsChanged") > before; }, 150));
    int32_t value = 0;
    EXPECT_EQ(registry->GetIntByName("PlaybackEngine0x1.Player0.Received", value), QZR_OK);
    EXPECT_EQ(value, 80);
    registry->GetIntByName("PlaybackEngine0x1.Player0.AverageBandwidth", value);
    EXPECT_EQ(value, 2000);
    // The mean of the sources' latencies, not their sum.
    registry->GetIntByName("PlaybackEngine0x1.Player0.AverageLatency", value);
    EXPECT_EQ(value, 20);
}

} // namespace
