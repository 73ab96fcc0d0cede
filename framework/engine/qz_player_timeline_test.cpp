// The player's timeline loop: a tick while the player is busy, the end of a presentation and
// the pause that waits for sources to resume, halting in the connected state, the time
// budget, fill end times, start and fast-start checks, and the scheduling flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

using engine_test::PlayerRoadTest;

class TimelineTest : public PlayerRoadTest {
protected:
    void OpenAndPlay()
    {
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    }
    // Every renderer record of the presentation has had its time sync at its end, or not.
    void MarkEndTimeSyncs(bool bSent)
    {
        CQZMapLongToObj* records = player->GetSourceInfo(0, 0)->GetRendererMap();
        for (auto it = records->Begin(); it != records->End(); ++it) {
            auto* record = static_cast<RendererInfo*>(*it);
            if (bSent)
                record->secondFlags |= RendererInfo::kEndTimeReached;
            else
                record->secondFlags &= ~RendererInfo::kEndTimeReached;
        }
    }
    // Adds a track of the URL (with a "Delay" when not 0) to the current group.
    void AddTrack(const char* pszURL, uint32_t ulDelay)
    {
        IQZGroupManager* groups = nullptr;
        ASSERT_EQ(player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups)), QZR_OK);
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->GetGroup(0, group), QZR_OK);
        IQZValues* track = nullptr;
        CreateValuesCCF(track, platform);
        SetCStringPropertyCCF(track, "url", pszURL, platform, false);
        if (ulDelay)
            track->SetPropertyULONG32("Delay", ulDelay);
        EXPECT_EQ(group->AddTrack(track), QZR_OK);
        track->Release();
        group->Release();
        groups->Release();
    }
};

TEST_F(TimelineTest, ATickWhileThePlayerIsBusyOnlyReschedules)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    player->CancelTicks();
    EXPECT_EQ(player->TickWhileBusy(), QZR_OK);
    ASSERT_EQ(player->fileSources.size(), 1u);
    EXPECT_EQ(player->fileSources[0]->turns, 0);
    EXPECT_TRUE(player->IsTickPending(0));
    // The tick comes again after the update interval.
    Pump(0);
    EXPECT_EQ(player->fileSources[0]->turns, 0);
    Pump(30);
    EXPECT_GT(player->fileSources[0]->turns, 0);
}

TEST_F(TimelineTest, WithEndTime0ThePresentationEndsOnceNoTimeSyncIsLeft)
{
    OpenAndPlay();
    SourceInfo* entry = player->GetSourceInfo(0, 0);
    player->SetActiveSources(0);
    player->SetEndState(0, false);
    // A renderer still owed its end time sync gets one more tick to have it, then the
    // presentation ends all the same.
    MarkEndTimeSyncs(false);
    Pump(30);
    EXPECT_TRUE(entry->m_ulState & SourceInfo::STATE_DURATION_TIME_SYNC_SENT);
    EXPECT_TRUE(player->IsDone());
    EXPECT_EQ(sinks->Only({"Stop", "PresentationClosed"}), (std::vector<std::string>{"Stop", "PresentationClosed"}));
}

TEST_F(TimelineTest, WithEveryEndTimeSyncSentThePresentationEndsAtOnce)
{
    OpenAndPlay();
    SourceInfo* entry = player->GetSourceInfo(0, 0);
    player->SetActiveSources(0);
    player->SetEndState(0, false);
    MarkEndTimeSyncs(true);
    EXPECT_FALSE(player->ScheduleOnTimeSync());
    EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_DURATION_TIME_SYNC_SENT);
    MarkEndTimeSyncs(false);
    EXPECT_TRUE(player->ScheduleOnTimeSync());
    EXPECT_TRUE(entry->m_ulState & SourceInfo::STATE_DURATION_TIME_SYNC_SENT);
    EXPECT_FALSE(player->ScheduleOnTimeSync());
}

TEST_F(TimelineTest, WithSourcesStillToResumeTheEndPausesThePlayerInstead)
{
    OpenAndPlay();
    AudioAt(5000);
    audioLog.clear();
    player->SetActiveSources(0);
    player->SetEndState(5000, false);
    player->SetSourcesToResume(1);
    Pump(30);
    EXPECT_FALSE(player->IsDone());
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(player->IsInternallyPaused());
    EXPECT_EQ(audioLog, (std::vector<std::string>{"player.Pause"}));
}

TEST_F(TimelineTest, HaltInConnectedKeepsThePlayerConnectedUntilResume)
{
    IQZValues* config = nullptr;
    CreateValuesCCF(config, platform);
    config->SetPropertyULONG32("HaltInConnected", 1);
    player->SetConfig(config);
    config->Release();
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->GetState() == QZ_CLIENT_STATE_CONNECTED; }));
    for (int i = 0; i < 10; ++i)
        Pump(30);
    EXPECT_EQ(player->GetState(), QZ_CLIENT_STATE_CONNECTED);
    EXPECT_EQ(sinks->Count("PresentationOpened"), 0);
    EXPECT_EQ(player->Resume(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return sinks->Count("PresentationOpened") == 1; }));
}

TEST_F(TimelineTest, TheTimeBudgetOfATick)
{
    struct Case {
        bool bPlaying;
        bool bBuffering;
        bool bInterruptSafe;
        bool bFromInterruptChain;
        uint32_t ulAllowance;
    };
    const Case cases[] = {
        {true, false, true, true, 9},    {true, false, false, true, 0},  {true, false, true, false, 19},
        {true, false, false, false, 28}, {false, false, true, false, 30}, {false, true, false, true, 120},
    };
    for (const Case& c : cases) {
        player->SetPlayingForTest(c.bPlaying);
        player->SetBufferingForTest(c.bBuffering);
        player->SetInterruptSafe(c.bInterruptSafe);
        EXPECT_EQ(player->ComputeProcessingAllowance(c.bFromInterruptChain), c.ulAllowance)
            << c.bPlaying << c.bBuffering << c.bInterruptSafe << c.bFromInterruptChain;
    }
    player->SetPlayingForTest(false);
    player->SetBufferingForTest(false);
}

TEST_F(TimelineTest, FillEndTimesByVelocity)
{
    const std::pair<int32_t, uint32_t> cases[] = {{-200, 0}, {200, 2000}, {50, 1500}, {100, 1500}, {-100, 500}};
    for (const auto& c : cases) {
        player->SetVelocityForTest(c.first);
        EXPECT_EQ(player->ComputeFillEndTime(1000, 500, 0), c.second) << c.first;
    }
    player->SetVelocityForTest(100);
}

TEST_F(TimelineTest, ASourceStartsWithin2sOrWhenNoOtherSourceStillPlaysBeforeIt)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    AddTrack("file:///media/later.qzm", 0);
    ASSERT_EQ(player->fileSources.size(), 2u);
    QZSource* first = player->fileSources[0];
    QZSource* later = player->fileSources[1];
    ASSERT_TRUE(first->IsInitialized());
    SourceInfo* laterEntry = player->GetSourceInfo(0, 1);
    ASSERT_NE(laterEntry, nullptr);

    later->m_ulDelay = 4000;
    first->m_ulDuration = 3000;
    AudioAt(2000);
    EXPECT_TRUE(player->CanBeStarted(later, laterEntry, false));
    AudioAt(1999);
    // The other source ends before the later one starts.
    EXPECT_FALSE(player->CanBeStarted(later, laterEntry, false));
    EXPECT_TRUE(player->CanBeStarted(later, nullptr, false));
    first->m_ulDuration = 5000;
    EXPECT_TRUE(player->CanBeStarted(later, laterEntry, false));
}

TEST_F(TimelineTest, FastStartIsOffWithoutThePreferenceAndWithTwoMultiRateSources)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    SourceInfo* entry = player->GetSourceInfo(0, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(player->CanBeFastStarted(entry));
    EXPECT_EQ(player->GetFastStartOffReason(), 1u);

    platform->Preferences()->SetText("Zintera", "1");
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    entry = player->GetSourceInfo(0, 0);
    EXPECT_TRUE(player->CanBeFastStarted(entry));
    player->CorvantaSourceRegistered(entry);
    EXPECT_TRUE(player->CanBeFastStarted(entry));
    player->CorvantaSourceRegistered(entry);
    EXPECT_FALSE(player->CanBeFastStarted(entry));
    EXPECT_EQ(player->GetFastStartOffReason(), 10u);
}

TEST_F(TimelineTest, AnObjectStreamMarksThePresentationForItsSourcesNotThePlayersFastStartCheck)
{
    platform->Preferences()->SetText("Zintera", "1");
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    SourceInfo* entry = player->GetSourceInfo(0, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(player->IsROBPresentation());
    // A presentation with an object stream turns its sources' fast start off (reason 8 in
    // the source); the player's own check still only reads the preference and the
    // multi-rate sources.
    player->ChangeObjectStreamCount(1);
    EXPECT_TRUE(player->IsROBPresentation());
    EXPECT_TRUE(player->CanBeFastStarted(entry));
    player->ChangeObjectStreamCount(-1);
    EXPECT_FALSE(player->IsROBPresentation());
}

TEST_F(TimelineTest, TheSchedulingFlags)
{
    // Each run of a callback is one turn of the source's work.
    player->defaultScript.bHoldHeaders = true;
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    player->SetInterruptSafe(true);
    int& turns = player->fileSources[0]->turns;
    struct Case {
        uint32_t ulFlags;
        // A normal scheduling is pending when the flags are used.
        bool bPendingFirst;
        int iAtOnce;
    };
    // 6: system-time and interrupt-safe callbacks after the interval; 7: both at once (not
    // in place of a pending run); 19: the system-time one at once, its pending run
    // cancelled; 23: both at once, cancelled first.
    const Case cases[] = {{6, false, 0}, {7, false, 2}, {7, true, 0}, {19, true, 1}, {23, true, 2}};
    for (const Case& c : cases) {
        player->CancelTicks();
        if (c.bPendingFirst)
            player->SchedulePlayer(6);
        player->SchedulePlayer(c.ulFlags);
        const int before = turns;
        Pump(0);
        EXPECT_EQ(turns - before, c.iAtOnce) << c.ulFlags << " " << c.bPendingFirst;
    }
    player->CancelTicks();
    player->SchedulePlayer(6);
    const int before = turns;
    Pump(30);
    EXPECT_EQ(turns - before, 2);
}

} // namespace
