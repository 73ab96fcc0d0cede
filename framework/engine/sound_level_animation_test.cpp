// The sound-level animation of a track: the post-mix hook installed and removed with the
// player's audio player, its running time per mixed block, the levels sent meanwhile, the hook
// gone before its track or group goes, and mixing on a second thread while track sinks come
// and go.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "framework/engine/advanced_group_test_fixture.h"
#include "tests/support/engine/fake_audio_services.h"

using namespace engine_test;

namespace {

using Log = std::vector<std::string>;

// Animates the track at index 1 against a fake audio player whose clock stands at 1000 ms, with a
// granularity of 20 ms, so the times a sink should get can be worked out by hand.
class SoundLevelAnimationTest : public AdvancedGroupTest {
protected:
    void SetUp() override
    {
        AdvancedGroupTest::SetUp();
        audioPlayer = MakeReferenced(new FakeAudioPlayer(nullptr, nullptr));
        audioPlayer->setUp = true;
        audioPlayer->clockMs = 1000;
        host->audioPlayer = audioPlayer;
        host->granularityMs = 20;
        AddGroups(1);
        group = MakeGroup(2);
        track = TrackAt(group, 1);
        trackSink = MakeReferenced(new RecordingTrackSink);
        group->AddTrackSink(trackSink);
        ClearLogs();
    }
    void TearDown() override
    {
        // The group reference taken in SetUp goes before the base tear-down. The releases below
        // must then return 0, which shows that nothing kept the audio player or the sink.
        group->Release();
        AdvancedGroupTest::TearDown();
        EXPECT_TRUE(audioPlayer->hooks.empty());
        EXPECT_EQ(audioPlayer->Release(), 0u);
        EXPECT_EQ(trackSink->Release(), 0u);
    }
    bool Hooked() const
    {
        for (IQZAudioHook* hook : audioPlayer->hooks) {
            // The cast matches the one the track uses to install itself, so both sides compare the
            // same base-class pointer.
            if (hook == static_cast<IQZAudioHook*>(track))
                return true;
        }
        return false;
    }
    void Mix(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            audioPlayer->MixBlock(nullptr, nullptr);
    }

    FakeAudioPlayer* audioPlayer = nullptr;
    QZAdvancedGroup* group = nullptr;
    QZAdvancedTrack* track = nullptr;
    RecordingTrackSink* trackSink = nullptr;
};

TEST_F(SoundLevelAnimationTest, TheHookFollowsTheMixedAudioFromTheClockByTheGranularity)
{
    EXPECT_EQ(track->BeginSoundLevelAnimation(30), QZR_OK);
    EXPECT_TRUE(Hooked());
    EXPECT_EQ(host->log, (Log{"SetSoundLevel 1 1 30 now"}));
    // OnInit took the clock as the start time while the hook was being added, because the audio
    // player was already set up.
    EXPECT_EQ(track->GetHookTime(), 1000u);
    EXPECT_EQ(track->GetHookStep(), 20u);

    Mix(3);
    // OnBuffer adds the step before it tells the sinks, so the first block gives 1000 + 20 = 1020,
    // not 1000.
    EXPECT_EQ(trackSink->AnimationTimes(), (std::vector<uint32_t>{1020, 1040, 1060}));
    EXPECT_EQ(trackSink->animationTrack, "1 1");

    // Levels set while the animation runs are not applied at once.
    host->log.clear();
    track->SetSoundLevel(50);
    EXPECT_EQ(host->log, (Log{"SetSoundLevel 1 1 50 later"}));

    host->log.clear();
    EXPECT_EQ(track->EndSoundLevelAnimation(10), QZR_OK);
    EXPECT_FALSE(Hooked());
    EXPECT_FALSE(track->IsAnimating());
    // The end passes false for the last argument, which the host logs as "later", while the begin
    // passed true and gave "now".
    EXPECT_EQ(host->log, (Log{"SetSoundLevel 1 1 10 later"}));
    EXPECT_EQ(track->GetSoundLevel(), 10);
    host->log.clear();
    track->SetSoundLevel(60);
    EXPECT_EQ(host->log, (Log{"SetSoundLevel 1 1 60 now"}));
}

TEST_F(SoundLevelAnimationTest, AnAudioPlayerSetUpLaterStartsTheHookAtItsSetUp)
{
    audioPlayer->setUp = false;
    track->BeginSoundLevelAnimation(30);
    // OnInit, which stores the step, has not run yet: the hook is installed but its audio player
    // is not set up.
    EXPECT_EQ(track->GetHookStep(), 0u);
    audioPlayer->clockMs = 4000;
    uint32_t granularity = 50;
    audioPlayer->Setup(granularity);
    EXPECT_EQ(track->GetHookTime(), 4000u);
    Mix(1);
    // The step comes from the host's granularity of 20, not from the 50 handed to Setup, hence
    // 4000 + 20.
    EXPECT_EQ(trackSink->AnimationTimes(), (std::vector<uint32_t>{4020}));
    track->EndSoundLevelAnimation(0);
}

TEST_F(SoundLevelAnimationTest, WithoutAnAudioPlayerOnlyTheLevelIsKept)
{
    // HookableAudioPlayer now returns null, so begin and end skip both the hook and the host call
    // but still succeed and keep the level.
    host->audioPlayer = nullptr;
    EXPECT_EQ(track->BeginSoundLevelAnimation(30), QZR_OK);
    EXPECT_TRUE(track->IsAnimating());
    EXPECT_TRUE(host->log.empty());
    EXPECT_EQ(track->GetSoundLevel(), 30);
    EXPECT_EQ(track->EndSoundLevelAnimation(70), QZR_OK);
    EXPECT_TRUE(host->log.empty());
    EXPECT_FALSE(Hooked());
}

TEST_F(SoundLevelAnimationTest, TheHookIsRemovedBeforeItsTrackOrGroupGoes)
{
    enum class Drop { Track, Group, AllGroups };
    const std::pair<const char*, Drop> cases[] = {
        {"the track is removed", Drop::Track},
        {"the group is removed and released", Drop::Group},
        {"all groups are removed", Drop::AllGroups},
    };
    for (const auto& [name, drop] : cases) {
        SCOPED_TRACE(name);
        // The case before replaced the track, so it is looked up again each round.
        track = TrackAt(group, 1);
        IQZAudioHook* hook = static_cast<IQZAudioHook*>(track);
        // This reference keeps the track alive after the drop, so that OnBuffer can still be
        // called on it below.
        hook->AddRef();
        track->BeginSoundLevelAnimation(30);
        ASSERT_TRUE(Hooked());
        switch (drop) {
        case Drop::Track:
            group->RemoveTrack(1);
            break;
        case Drop::Group:
            manager->RemoveGroup(1);
            group->Release();
            group = MakeGroup(2);
            break;
        case Drop::AllGroups:
            group->Release();
            manager->RemoveAllGroup();
            AddGroups(1);
            group = MakeGroup(2);
            break;
        }
        EXPECT_TRUE(audioPlayer->hooks.empty());
        // The held hook no longer reaches a group.
        EXPECT_EQ(hook->OnBuffer(nullptr, nullptr), QZR_UNEXPECTED);
        hook->Release();
        // Removing just the track leaves the same group without index 1, which the next round
        // needs, so a new track is added.
        if (!group->TrackAt(1)) {
            IQZValues* properties = NewValues(2);
            group->AddTrack(properties);
            properties->Release();
        }
    }
    // The last case ended with a new group, to which the sink from SetUp had not been added.
    group->AddTrackSink(trackSink);
}

// Run once by hand under ThreadSanitizer as well: mixing on a second thread while the engine
// thread adds and removes track sinks.
TEST_F(SoundLevelAnimationTest, MixingOnASecondThreadWhileTrackSinksComeAndGo)
{
    track->BeginSoundLevelAnimation(30);
    constexpr int kBlocks = 2000;
    std::atomic<bool> mixing{true};
    std::thread mixer([&] {
        for (int i = 0; i < kBlocks; ++i)
            audioPlayer->MixBlock(nullptr, nullptr);
        mixing = false;
    });
    int rounds = 0;
    // Sinks come and go for as long as blocks are mixed, and at least 10 times even if the mixer
    // finishes first.
    while (mixing || rounds < 10) {
        auto* passing = MakeReferenced(new RecordingTrackSink);
        group->AddTrackSink(passing);
        group->RemoveTrackSink(passing);
        // OnBuffer may still hold a reference from its snapshot, so this release need not be the
        // last and its result is not checked.
        passing->Release();
        ++rounds;
    }
    mixer.join();

    const std::vector<uint32_t> times = trackSink->AnimationTimes();
    ASSERT_EQ(times.size(), static_cast<size_t>(kBlocks));
    // The fixture's sink stayed in the group throughout, so it must have every block once and in
    // order, from 1020 for the first to 1000 + 20 * 2000 = 41000 for the last.
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(times[i], 1000u + 20u * static_cast<uint32_t>(i + 1));
    track->EndSoundLevelAnimation(0);
}

} // namespace
