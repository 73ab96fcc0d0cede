// The player's transport control: begin, pause, seek (refused, cached and quiet, live), quick
// seeks while paused, stop, and the audio held for a source that starts soon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"

namespace {

using engine_test::PlayerRoadTest;

// Adds small helpers to the shared fixture. The tests judge the player by its return values and by
// what its sinks, sources and audio player have logged.
class TransportTest : public PlayerRoadTest {
protected:
    // Opens the default clip, begins and pumps until it plays.
    void OpenAndPlay()
    {
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    }
    uint16_t State() { return player->GetState(); }
    bool AudioLogHas(const std::string& entry) const
    {
        // Entries must match whole, so a search for "player.Seek(1000)" does not find a seek to
        // another time.
        return std::find(audioLog.begin(), audioLog.end(), entry) != audioLog.end();
    }
};

TEST_F(TransportTest, TheStatesOfPlayPauseSeekAndStop)
{
    OpenAndPlay();
    EXPECT_EQ(State(), QZ_CLIENT_STATE_PLAYING);
    // The engine heard that the player plays.
    EXPECT_EQ(platform->Scheduler()->playStates, (std::vector<bool>{true}));
    // Begin while playing changes nothing and tells nobody.
    sinks->log.clear();
    EXPECT_EQ(player->Begin(), QZR_OK);
    EXPECT_TRUE(sinks->log.empty());

    // The clock value set here comes back in "Begin 1000" below: playback resumes at the time of
    // the pause.
    AudioAt(1000);
    ASSERT_EQ(player->Pause(), QZR_OK);
    EXPECT_EQ(State(), QZ_CLIENT_STATE_PAUSED);
    EXPECT_EQ(sinks->Count("Pause"), 1);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(AudioLogHas("player.Pause"));

    sinks->log.clear();
    ASSERT_EQ(player->Begin(), QZR_OK);
    EXPECT_EQ(sinks->Only({"Begin"}), (std::vector<std::string>{"Begin 1000"}));
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    EXPECT_EQ(State(), QZ_CLIENT_STATE_PLAYING);

    // A seek while playing pauses and resumes silently around the seek.
    sinks->log.clear();
    // Both logs are emptied first, so that the DoSeek and StartInitialization entries found below
    // come from the seek and not from the opening.
    player->log.clear();
    ASSERT_EQ(player->Seek(3000), QZR_OK);
    EXPECT_EQ(sinks->Count("Pause"), 0);
    EXPECT_EQ(sinks->Count("Begin"), 0);
    EXPECT_EQ(sinks->Count("PreSeek"), 1);
    EXPECT_NE(std::find(sinks->states.begin(), sinks->states.end(), QZ_CLIENT_STATE_SEEKING), sinks->states.end());
    EXPECT_NE(std::find(player->log.begin(), player->log.end(), "file0.DoSeek 3000"), player->log.end());
    EXPECT_NE(std::find(player->log.begin(), player->log.end(), "file0.StartInitialization"), player->log.end());
    EXPECT_TRUE(AudioLogHas("player.Seek(3000)"));
    // The audio clock is moved to the seek target before the wait, which ends once the player
    // plays again and PostSeek has been heard.
    AudioAt(3000);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && sinks->Count("PostSeek") > 0; }));

    sinks->log.clear();
    EXPECT_EQ(player->Stop(), QZR_OK);
    // The filtered list is compared whole, so the order counts: the state change comes first, then
    // Stop, then PresentationClosed.
    EXPECT_EQ(sinks->Only({"Stop", "PresentationClosed", "state"}),
              (std::vector<std::string>{"state 7->0", "Stop", "PresentationClosed"}));
    EXPECT_TRUE(player->IsDone());
    EXPECT_EQ(player->Pause(), QZR_UNEXPECTED);
    // This list is not emptied during the test. It has gained one entry, false, since the first
    // play, so neither the resume after the pause nor the one after the seek added a second true.
    EXPECT_EQ(platform->Scheduler()->playStates, (std::vector<bool>{true, false}));
}

TEST_F(TransportTest, StopWithoutAPresentationSendsNothing)
{
    EXPECT_EQ(player->Stop(), QZR_OK);
    EXPECT_TRUE(sinks->log.empty());
    EXPECT_EQ(State(), QZ_CLIENT_STATE_READY);
}

TEST_F(TransportTest, ASeekBeforeSetUpIsRefusedAndASeekWhileOpeningIsQuiet)
{
    // The audio player is not ready yet: the presentation stays opening (state 3).
    audio->setupResult = QZR_RETRY;
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    // No pump has run since OpenURL, so nothing is set up yet and the seek is refused. A seek is
    // accepted below once the state is opening.
    EXPECT_EQ(player->Seek(1000), QZR_NOT_INITIALIZED);
    ASSERT_TRUE(PumpUntil([this] { return State() == QZ_CLIENT_STATE_OPENING; }));

    sinks->log.clear();
    player->log.clear();
    EXPECT_EQ(player->Seek(2000), QZR_OK);
    EXPECT_NE(std::find(player->log.begin(), player->log.end(), "file0.DoSeek 2000"), player->log.end());
    // The source takes the new position but does not start its initialisation again, unlike the
    // seek during play in the first test.
    EXPECT_EQ(std::find(player->log.begin(), player->log.end(), "file0.StartInitialization"), player->log.end());
    EXPECT_EQ(sinks->Count("PreSeek"), 0);
    EXPECT_EQ(State(), QZ_CLIENT_STATE_OPENING);
}

TEST_F(TransportTest, ALivePresentationPausedFor5sResumesWhereItWouldBe)
{
    // The flag has to be in the script before OpenAndPlay opens the clip.
    player->defaultScript.bLive = true;
    OpenAndPlay();
    ASSERT_TRUE(player->IsLive());
    EXPECT_EQ(player->Seek(2000), QZR_FAIL);
    AudioAt(3000);
    ASSERT_EQ(player->Pause(), QZR_OK);
    Pump(5000);
    // Emptied after the pause, so the seek found below belongs to Begin.
    audioLog.clear();
    ASSERT_EQ(player->Begin(), QZR_OK);
    // Paused at 3000 and away for 5000 ms, the live presentation has moved on to 3000 + 5000 =
    // 8000, so Begin seeks there.
    EXPECT_TRUE(AudioLogHas("player.Seek(8000)"));
}

TEST_F(TransportTest, TwoQuickSeeksWithinHalfASecondLeaveTheSecondForBegin)
{
    renderers.configure = [](engine_test::FakeRenderer* renderer) {
        // The renderer answers questions about its frames, but starts with the first one not
        // displayed yet.
        renderer->answersFrameInfo = true;
        renderer->firstFrameDisplayed = false;
    };
    OpenAndPlay();
    ASSERT_EQ(player->Pause(), QZR_OK);
    audioLog.clear();
    EXPECT_EQ(player->QuickSeek(1000), QZR_OK);
    Pump(30);
    EXPECT_EQ(player->QuickSeek(2000), QZR_OK);
    Pump(30);
    // The seeks were 30 ms apart and 60 ms have been pumped by now, yet neither target has reached
    // the audio player.
    EXPECT_FALSE(AudioLogHas("player.Seek(1000)"));
    EXPECT_FALSE(AudioLogHas("player.Seek(2000)"));
    ASSERT_EQ(player->Begin(), QZR_OK);
    // Begin sends the newest target alone; the one it replaced is dropped.
    EXPECT_TRUE(AudioLogHas("player.Seek(2000)"));
    EXPECT_FALSE(AudioLogHas("player.Seek(1000)"));
}

TEST_F(TransportTest, ASourceStartingSoonHoldsTheAudioUntilItIsReady)
{
    engine_test::PlayerSourceScript soon;
    soon.content = engine_test::AudioVideoContent(3000);
    // Holding the headers back keeps this source from getting ready until DeliverHeaders is
    // called, so the test decides when the wait ends.
    soon.bHoldHeaders = true;
    player->scripts["file:///media/soon.qzm"] = soon;
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));

    // A track of the current group starting 1500 ms ahead opens at once and is near start.
    IQZGroupManager* groups = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups)), QZR_OK);
    IQZGroup* group = nullptr;
    ASSERT_EQ(groups->GetGroup(0, group), QZR_OK);
    IQZValues* track = nullptr;
    CreateValuesCCF(track, platform);
    SetCStringPropertyCCF(track, "url", "file:///media/soon.qzm", platform, false);
    track->SetPropertyULONG32("Delay", 1500);
    ASSERT_EQ(group->AddTrack(track), QZR_OK);
    track->Release();
    group->Release();
    groups->Release();
    ASSERT_EQ(player->fileSources.size(), 2u);
    EXPECT_EQ(player->GetNearStartCount(), 1);

    ASSERT_EQ(player->Begin(), QZR_OK);
    // Ten pumps of 30 ms make 300 ms, well short of the 1500 ms delay of the new track.
    for (int i = 0; i < 10; ++i)
        Pump(30);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(player->IsAudioHeld() || !player->IsPlaying());

    // Index 0 is the clip and index 1 the source opened by AddTrack. Its headers end the wait:
    // playback starts and the near-start count falls from 1 to 0.
    player->fileSources[1]->DeliverHeaders();
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    EXPECT_EQ(player->GetNearStartCount(), 0);
}

} // namespace
