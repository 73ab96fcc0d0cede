// Sources the player opens ahead: prefetch tracks of the current group (taken over by a
// later track of the same URL, or removed with their track), and the next group (stopped by
// a seek, given up for another next group, its open failure reported when it becomes
// current).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/prefetch_manager.h"

namespace {

using engine_test::PlayerRoadTest;

class OpenedAheadTest : public PlayerRoadTest {
protected:
    // Looks at group 0, the current one in these tests. The caller owns the returned reference and
    // has to release it; the group and its manager are released here.
    IQZPrefetch* CurrentGroupPrefetch()
    {
        IQZGroupManager* groups = Groups();
        IQZGroup* group = nullptr;
        groups->GetGroup(0, group);
        IQZPrefetch* prefetch = nullptr;
        group->QueryInterface(IID_IQZPrefetch, reinterpret_cast<void**>(&prefetch));
        group->Release();
        groups->Release();
        return prefetch;
    }
    void AddPrefetchTrack(const char* pszURL)
    {
        IQZPrefetch* prefetch = CurrentGroupPrefetch();
        IQZValues* track = Track(pszURL);
        // A nonzero PrefetchType is what makes PrepareSourceInfo mark the entry as a prefetch
        // entry.
        track->SetPropertyULONG32("PrefetchType", 1);
        EXPECT_EQ(prefetch->AddPrefetchTrack(track), QZR_OK);
        track->Release();
        prefetch->Release();
    }
    // Counts exact matches in the player's log. The prefix file1 belongs to fileSources[1], the
    // second source created.
    int SourceCalls(const std::string& call) const
    {
        return static_cast<int>(std::count(player->log.begin(), player->log.end(), call));
    }
};

TEST_F(OpenedAheadTest, APrefetchedTrackJoinsTheCurrentGroupWithoutANewSource)
{
    // The main content is long enough for the presentation to be still playing when the second
    // track joins it.
    player->defaultScript.content = engine_test::AudioVideoContent(20000);
    engine_test::PlayerSourceScript ad = player->defaultScript;
    ad.bPrefetchDone = false;
    player->scripts["file:///media/ad.qzm"] = ad;
    ASSERT_EQ(player->OpenURL("file:///media/main.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));

    AddPrefetchTrack("file:///media/ad.qzm");
    ASSERT_EQ(player->fileSources.size(), 2u);
    ASSERT_NE(player->GetPrefetchManager(), nullptr);
    EXPECT_EQ(player->GetPrefetchManager()->GetNumSources(), 1);
    // Two file sources exist, but the source map holds one, because AddURL returns before the map
    // for a prefetch entry.
    EXPECT_EQ(player->GetSourceCount(), 1);
    // The prefetch source runs ahead on its own.
    ASSERT_TRUE(PumpUntil([this] { return SourceCalls("file1.DoResume") == 1; }));

    // The same URL is now added as a normal track. The number of sources staying at 2 shows that
    // the running one was taken over, and it becomes track 1 of group 0.
    AddTrack(0, "file:///media/ad.qzm");
    EXPECT_EQ(player->fileSources.size(), 2u);
    EXPECT_EQ(player->GetPrefetchManager()->GetNumSources(), 0);
    SourceInfo* joined = player->GetSourceInfo(0, 1);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->m_pSource, player->fileSources[1]);
    IQZPrefetch* prefetch = CurrentGroupPrefetch();
    // The takeover also has to remove the track from the group's own prefetch list, not just from
    // the prefetch manager.
    EXPECT_EQ(prefetch->GetPrefetchTrackCount(), 0);
    prefetch->Release();
    // The audio waits for the new source, then plays on.
    EXPECT_TRUE(player->IsAudioHeld());
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    // The source was handed over while running, so no stop may appear in its log.
    EXPECT_EQ(SourceCalls("file1.Stop"), 0);
}

TEST_F(OpenedAheadTest, RemovingAPrefetchTrackStopsAndDeletesItsEntry)
{
    ASSERT_EQ(player->OpenURL("file:///media/main.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    // The count is taken before the prefetch track is added and has to stay the same through both
    // adding and removing it.
    const uint16_t unActive = player->GetActiveSourceCount();
    AddPrefetchTrack("file:///media/ad.qzm");
    // A prefetch source is no active source of the presentation.
    EXPECT_EQ(player->GetActiveSourceCount(), unActive);
    IQZPrefetch* prefetch = CurrentGroupPrefetch();
    EXPECT_EQ(prefetch->RemovePrefetchTrack(0), QZR_OK);
    prefetch->Release();
    EXPECT_EQ(player->GetPrefetchManager()->GetNumSources(), 0);
    EXPECT_EQ(SourceCalls("file1.Stop"), 1);
    EXPECT_EQ(player->GetActiveSourceCount(), unActive);
}

class NextGroupTest : public PlayerRoadTest {
protected:
    // Two groups of 1000 ms; group 1 is opened ahead while group 0 ends.
    void PlayTwoGroups(bool bWaitForNextGroup = true)
    {
        player->defaultScript.content = engine_test::AudioVideoContent(1000);
        ASSERT_EQ(player->OpenURL("file:///media/first.qzm"), QZR_OK);
        // The second group has to exist before playback begins. With a single group
        // CheckToStartNextGroup sets the last-group flag and looks no further.
        AddGroup("file:///media/second.qzm");
        ASSERT_EQ(player->Begin(), QZR_OK);
        // A next group whose open fails adds no source, so the count stays 0. The failure test
        // passes false to skip this wait.
        if (bWaitForNextGroup) {
            ASSERT_TRUE(PumpUntil([this] { return player->GetNextGroupManager()->GetNumSources() == 1; }));
        }
    }
};

TEST_F(NextGroupTest, ASeekStopsThePrefetchOfTheNextGroup)
{
    PlayTwoGroups();
    // The seek goes back to 200 of 1000 ms in group 0. The group opened ahead is paused, not
    // dropped, and so the total stays at two sources to the end.
    ASSERT_EQ(player->Seek(200), QZR_OK);
    EXPECT_TRUE(player->GetNextGroupManager()->IsPrefetchStopped());
    EXPECT_FALSE(player->IsLastGroup());
    // Its source waits until group 0 has ended again, then the group plays as opened.
    ASSERT_TRUE(PumpUntil([this] { return player->GetCurrentGroupIndex() == 1; }));
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_EQ(player->fileSources.size(), 2u);
    EXPECT_TRUE(sinks->errors.empty());
}

TEST_F(NextGroupTest, AnotherNextGroupGivesUpTheOneOpenedAhead)
{
    PlayTwoGroups();
    // Naming the group already held changes nothing; naming group 0 instead drops it together with
    // its source.
    EXPECT_EQ(player->NextGroupSet(1), QZR_OK);
    EXPECT_EQ(player->GetNextGroupManager()->GetNumSources(), 1);
    EXPECT_EQ(player->NextGroupSet(0), QZR_OK);
    EXPECT_EQ(player->GetNextGroupManager()->GetNumSources(), 0);
    EXPECT_FALSE(player->GetNextGroupManager()->HasGroup());
}

TEST_F(NextGroupTest, TheNextGroupsOpenFailureIsReportedWhenItBecomesCurrent)
{
    engine_test::PlayerSourceScript failing;
    // The scripted setup result makes the second group's source fail while group 0 is still
    // playing.
    failing.setupResult = QZR_INVALID_FILE;
    player->scripts["file:///media/second.qzm"] = failing;
    PlayTwoGroups(false);
    ASSERT_TRUE(PumpUntil([this] { return player->GetNextGroupManager()->GetHeldError() == QZR_INVALID_FILE; }));
    // The failure is already held by the manager, but the error sinks must not hear of it before
    // the group becomes current.
    EXPECT_TRUE(sinks->errors.empty());
    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty(); }));
    EXPECT_EQ(sinks->errors.size(), 1u);
    // The first 12 characters are compared, so the rest of the report may vary.
    EXPECT_EQ(sinks->errors[0].substr(0, 12), "3 0x80040081");
}

TEST_F(NextGroupTest, ANextGroupEntryOpenedAgainFromItsSourceStaysTheNextGroups)
{
    PlayTwoGroups();
    SourceInfo* ahead = nullptr;
    ASSERT_EQ(player->GetNextGroupManager()->GetSource(0, ahead), QZR_OK);
    // URL type 3 opens the source's own URL again, which creates a third file source.
    ASSERT_EQ(player->DoURLOpenFromSource(ahead, 3), QZR_OK);
    ASSERT_EQ(player->fileSources.size(), 3u);
    // The old entry was deleted by the reopening, so the pointer has to be fetched again before it
    // is used.
    ASSERT_EQ(player->GetNextGroupManager()->GetSource(0, ahead), QZR_OK);
    EXPECT_EQ(ahead->m_pSource, player->fileSources[2]);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    // The takeover uses the replacement: a fourth source would mean that the group had been opened
    // once more.
    EXPECT_EQ(player->fileSources.size(), 3u);
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
    EXPECT_TRUE(sinks->errors.empty());
}

} // namespace
