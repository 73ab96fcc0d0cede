// The player's statistics: the sources' values summed into the player's entries at the
// statistics granularity, OnStatisticsChanged only when something changed, the timer
// switched off and on again, and sources' registry entries moved with their track.
#include <gtest/gtest.h>

#include <string>

#include "framework/engine/player_callbacks.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/qz_source.h"

namespace {

using engine_test::PlayerRoadTest;

// Works through the registry on both sides: a test writes values under Source0 as if the source
// had measured them, and reads the combined ones under Player0.
class StatisticsTest : public PlayerRoadTest {
protected:
    int32_t PlayerValue(const char* pszName)
    {
        // Starts at -1, so a name that yields no value is not mistaken for a statistic of 0.
        int32_t value = -1;
        platform->Registry()->GetIntByName((std::string("PlaybackEngine0x1.Player0.") + pszName).c_str(), value);
        return value;
    }
    void SetSourceValue(const char* pszName, int32_t lValue)
    {
        platform->Registry()->SetIntByName((std::string("PlaybackEngine0x1.Player0.Source0.") + pszName).c_str(),
                                           lValue);
    }
    void Play()
    {
        player->defaultScript.content = engine_test::AudioVideoContent(20000);
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    }
    // Pumps the ms in steps of 10 (the audio clock following while playing).
    void Run(int iMs) { PumpUntil([] { return false; }, iMs / 10); }
};

TEST_F(StatisticsTest, TheSourcesValuesAreSummedEverySecondAndAChangeIsToldOnce)
{
    Play();
    // Without this check an empty list would let the final loop over the renderers pass without
    // testing anything.
    ASSERT_FALSE(renderers.made.empty());
    // Switched on after Play, so passes made while starting do not enter the call count checked at
    // the end.
    for (engine_test::FakeRenderer* renderer : renderers.made)
        renderer->answersStatistics = true;
    SetSourceValue("Received", 5);
    SetSourceValue("HighLatency", 70);
    SetSourceValue("LowLatency", 20);
    Run(1000);
    EXPECT_EQ(PlayerValue("Received"), 5);
    EXPECT_EQ(PlayerValue("HighLatency"), 70);
    EXPECT_EQ(PlayerValue("LowLatency"), 20);
    // Starting up may already have caused notifications, so the later checks compare against this
    // count instead of a fixed number.
    const int told = sinks->Count("StatisticsChanged");
    EXPECT_GE(told, 1);
    // Nothing changed: nothing told.
    Run(2000);
    EXPECT_EQ(sinks->Count("StatisticsChanged"), told);
    SetSourceValue("Lost", 2);
    Run(1000);
    EXPECT_EQ(PlayerValue("Lost"), 2);
    EXPECT_EQ(sinks->Count("StatisticsChanged"), told + 1);
    // Every pass had the renderers update their own statistics first.
    for (const engine_test::FakeRenderer* renderer : renderers.made)
        EXPECT_EQ(renderer->Calls("UpdateStatistics").size(), 4u) << renderer->name;
}

TEST_F(StatisticsTest, AChangedSetOfSourcesIsToldEvenWithTheSameValues)
{
    Play();
    // The first call settles the values and uses up a pending dirty flag, so the second one has
    // nothing to tell.
    player->GatherStatistics();
    const int told = sinks->Count("StatisticsChanged");
    player->GatherStatistics();
    EXPECT_EQ(sinks->Count("StatisticsChanged"), told);
    const int32_t received = PlayerValue("Received");
    const int32_t lowest = PlayerValue("LowLatency");
    // A second source that has measured nothing yet: the sources changed, the values did not.
    AddTrack(0, "file:///media/other.qzm");
    ASSERT_TRUE(PumpUntil([this] { return player->GetSourceInfo(0, 1) != nullptr; }));
    // The values match the old ones, so the extra notification can come only from the dirty flag.
    player->GatherStatistics();
    EXPECT_EQ(PlayerValue("Received"), received);
    EXPECT_EQ(PlayerValue("LowLatency"), lowest);
    EXPECT_EQ(sinks->Count("StatisticsChanged"), told + 1);
    // Shows that the flag was consumed by the pass before and does not repeat the notification.
    player->GatherStatistics();
    EXPECT_EQ(sinks->Count("StatisticsChanged"), told + 1);
}

TEST_F(StatisticsTest, WithoutSourcesTheLowestLatencyIs65535)
{
    ASSERT_EQ(player->GetID(registryId), QZR_OK);
    // Nothing was opened, so no source contributes and the starting values are written: 65535 for
    // the minimum, 0 for the maximum, and 0 in place of a mean over no sources.
    player->GatherStatistics();
    EXPECT_EQ(PlayerValue("LowLatency"), 65535);
    EXPECT_EQ(PlayerValue("HighLatency"), 0);
    EXPECT_EQ(PlayerValue("AverageLatency"), 0);
}

TEST_F(StatisticsTest, SwitchedOffTheStatisticsStayUntilAnotherGranularityIsSet)
{
    Play();
    ASSERT_EQ(player->SetStatsGranularity(0xFFFFFFFF), QZR_OK);
    // Switching off removes the callback already scheduled, rather than letting it run out once
    // more.
    EXPECT_FALSE(player->GetStatsCallback()->IsCallbackPending());
    SetSourceValue("Received", 9);
    // Long enough for three passes at one per second, so an unchanged value means that none ran.
    Run(3000);
    EXPECT_NE(PlayerValue("Received"), 9);
    // Another granularity updates at once and runs the timer again.
    ASSERT_EQ(player->SetStatsGranularity(500), QZR_OK);
    // Nothing is pumped in between, so the 9 must have been gathered inside SetStatsGranularity
    // itself.
    EXPECT_EQ(PlayerValue("Received"), 9);
    EXPECT_TRUE(player->GetStatsCallback()->IsCallbackPending());
}

TEST_F(StatisticsTest, ASourcesRegistryEntryMovesWithItsTrackIndex)
{
    Play();
    IQZRegistry* registry = platform->Registry();
    QZSource* source = player->fileSources[0];
    EXPECT_EQ(source->m_ulRegistryId, registry->GetId("PlaybackEngine0x1.Player0.Source0"));
    IQZValues* update = Track("file:///media/clip.qzm");
    // Index 3 moves the entry from Source0 to Source3, and the source has to carry the new
    // component's id.
    update->SetPropertyULONG32("TrackIndex", 3);
    player->UpdateTrack(0, 0, update);
    update->Release();
    const uint32_t moved = registry->GetId("PlaybackEngine0x1.Player0.Source3");
    EXPECT_NE(moved, 0u);
    EXPECT_EQ(source->m_ulRegistryId, moved);
    EXPECT_NE(player->GetSourceInfo(0, 3), nullptr);
}

TEST_F(StatisticsTest, APersistentSourcesEntryLeavesItsTrackForItsPersistentNumber)
{
    Play();
    IQZRegistry* registry = platform->Registry();
    SourceInfo* entry = player->GetSourceInfo(0, 0);
    // Set by hand, so the expected key ends in Persistent2 while the track index stays 0.
    entry->m_ulPersistentRegistryNumber = 2;
    ASSERT_EQ(player->UpdatePersistentSrcInfo(entry, registryId, 0), QZR_OK);
    const uint32_t persistent = registry->GetId("PlaybackEngine0x1.Player0.Persistent2");
    EXPECT_NE(persistent, 0u);
    // An id of 0 means that the name is gone: the track's key was deleted and not created again.
    EXPECT_EQ(registry->GetId("PlaybackEngine0x1.Player0.Source0"), 0u);
    EXPECT_EQ(entry->m_pSource->m_ulRegistryId, persistent);
    // Closed again at the next switch, it finds its entry where it left it.
    ASSERT_EQ(player->UpdatePersistentSrcInfo(entry, registryId, 0), QZR_OK);
    // The same id shows that the component was found and kept, not deleted and added anew.
    EXPECT_EQ(registry->GetId("PlaybackEngine0x1.Player0.Persistent2"), persistent);
    EXPECT_EQ(entry->m_pSource->m_ulRegistryId, persistent);
}

} // namespace
