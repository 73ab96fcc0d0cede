/*
 * Runs the same checks on whichever engine type is plugged in: its idle defaults, its weak link to
 * the controller and its volume reporting. Each test gets a fresh controller and engine, but the
 * music player is shared, so the fixture saves its volume and puts it back. Recorders collect the
 * posts, and tests clear them after the switch-on when only later changes are to count.
 */
#pragma once

// The contract every player engine keeps with the controller, as a type-parameterised test suite.
// An engine's tests instantiate it once:
//
//   using Engines = testing::Types<KZAVMediaPlayer>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(AVPlayer, KZMediaPlayerContract, Engines);
//
// The engine is made with std::make_shared<Engine>(controller); an engine that needs more set-up
// specialises KZMediaPlayerContractEngineMaker.

#include <gtest/gtest.h>

#include <memory>

#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "platform/device/mp_music_player_controller.h"

// Default way to make an engine. A specialisation must keep this static make(), which SetUp calls,
// and hand back the base pointer.
template <class Engine>
struct KZMediaPlayerContractEngineMaker {
    static KZMediaPlayerPtr make(const KZMediaPlayerControllerPtr& controller) {
        return std::make_shared<Engine>(controller);
    }
};

template <class Engine>
class KZMediaPlayerContract : public testing::Test {
protected:
    void SetUp() override {
        savedVolume_ = musicPlayer->volume();
        // A known volume before the engine exists; the tests expect 0.5 as the first value posted.
        musicPlayer->setVolume(0.5f);
        engine = KZMediaPlayerContractEngineMaker<Engine>::make(controller);
    }
    void TearDown() override {
        // The engine goes first, so that putting the volume back cannot make it report.
        engine.reset();
        musicPlayer->setVolume(savedVolume_);
    }

    // The order counts, as the list is also compared with the recorded names: volume first, then
    // sink.
    std::vector<std::string> volumePosts() {
        return {KZMediaPlayerVolumeDidChangeNotification, KZMediaPlayerVolumeSinkDidChangeNotification};
    }
    // Narrows the posted number to float again, the type volume() returns.
    static float postedVolume(const NSNotification& notification) {
        return static_cast<float>(
            notification.userInfo.at(KZMediaPlayerVolumeDidChangeNotification_UserInfoVolumeKey).doubleValue());
    }

    std::shared_ptr<MPMusicPlayerController> musicPlayer = MPMusicPlayerController::applicationMusicPlayer();
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerPtr engine;

private:
    float savedVolume_ = 1.0f;
};

TYPED_TEST_SUITE_P(KZMediaPlayerContract);

TYPED_TEST_P(KZMediaPlayerContract, IdleEngineDefaults) {
    auto& engine = *this->engine;
    EXPECT_EQ(engine.playerController(), this->controller);
    // The engine was made directly and never given an asset, so it has no content access and
    // therefore no known pipeline.
    EXPECT_EQ(engine.assetContentAccess(), nullptr);
    EXPECT_EQ(engine.activePlaybackPipeline(), KZPlaybackPipelineUnknown);
    EXPECT_FALSE(engine.isPreparedToPlay());
    EXPECT_EQ(engine.loadState(), KZMediaLoadStateUnknown);
    EXPECT_EQ(engine.playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_DOUBLE_EQ(engine.currentPlaybackTime(), 0.0);
    EXPECT_FALSE(engine.canDetach());
    EXPECT_FALSE(engine.attachAsLoad());
    EXPECT_FALSE(engine.forceLoad());
    engine.setAttachAsLoad(true);
    engine.setForceLoad(true);
    EXPECT_TRUE(engine.attachAsLoad());
    EXPECT_TRUE(engine.forceLoad());
}

TYPED_TEST_P(KZMediaPlayerContract, ControllerIsHeldWeakly) {
    // Drops the fixture's own reference. If the engine held the controller strongly, the lookup
    // below would still find it.
    this->controller.reset();
    EXPECT_EQ(this->engine->playerController(), nullptr);
}

TYPED_TEST_P(KZMediaPlayerContract, VolumeReportingOnPostsTheVolumeAndTheDeviceSinkOnce) {
    KZMediaPlayerNotificationRecorder recorder(this->volumePosts(), Value(this->engine));
    this->engine->notifyVolumeChanges(true);

    auto posts = recorder.notifications();
    ASSERT_EQ(recorder.names(), this->volumePosts());
    EXPECT_FLOAT_EQ(this->postedVolume(posts[0]), 0.5f);
    EXPECT_EQ(posts[1].userInfo.at(KZMediaPlayerVolumeSinkDidChangeNotification_UserInfoVolumeSinkKey),
              Value(KZMediaPlayerVolumeSinkDevice));
    this->engine->notifyVolumeChanges(false);
}

TYPED_TEST_P(KZMediaPlayerContract, VolumeFollowsTheMusicPlayerWhileReportingIsOn) {
    KZMediaPlayerNotificationRecorder recorder({KZMediaPlayerVolumeDidChangeNotification}, Value(this->engine));
    this->engine->notifyVolumeChanges(true);
    // Discards the post made at switch-on, leaving just the two changes below to count.
    recorder.clear();

    this->musicPlayer->setVolume(0.75f);
    EXPECT_FLOAT_EQ(this->engine->volume(), 0.75f);
    // The second change goes through the engine, which shows that setting and reading both reach
    // the music player and that such a change is reported as well.
    this->engine->setVolume(0.25f);
    EXPECT_FLOAT_EQ(this->musicPlayer->volume(), 0.25f);
    auto posts = recorder.notifications();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_FLOAT_EQ(this->postedVolume(posts[0]), 0.75f);
    EXPECT_FLOAT_EQ(this->postedVolume(posts[1]), 0.25f);

    // Another listener keeps the music player posting; the engine no longer reports.
    this->musicPlayer->beginGeneratingPlaybackNotifications();
    this->engine->notifyVolumeChanges(false);
    recorder.clear();
    this->musicPlayer->setVolume(0.9f);
    this->musicPlayer->endGeneratingPlaybackNotifications();
    EXPECT_TRUE(recorder.notifications().empty());
}

// The controller switches reporting off before each switch on; the engine must then observe the music
// player once, not once per switch on.
TYPED_TEST_P(KZMediaPlayerContract, ReportingSwitchedOffAndOnAgainObservesOnce) {
    KZMediaPlayerNotificationRecorder recorder({KZMediaPlayerVolumeDidChangeNotification}, Value(this->engine));
    // Ends switched on after three switch-ons. An observer left over from each would turn the
    // single change below into three posts.
    for (bool notify : {true, false, true, false, true}) this->engine->notifyVolumeChanges(notify);
    recorder.clear();

    this->musicPlayer->setVolume(0.3f);
    ASSERT_EQ(recorder.notifications().size(), 1u);
    EXPECT_FLOAT_EQ(this->postedVolume(recorder.notifications()[0]), 0.3f);
    this->engine->notifyVolumeChanges(false);
}

TYPED_TEST_P(KZMediaPlayerContract, DestroyedEngineStopsObservingTheMusicPlayer) {
    // No sender is given, since the engine is destroyed during the test; a volume post from any
    // sender would be caught.
    KZMediaPlayerNotificationRecorder recorder({KZMediaPlayerVolumeDidChangeNotification});
    // The test's own request keeps the music player posting after the engine has ended its
    // request, so silence below shows that the observer itself is gone.
    this->musicPlayer->beginGeneratingPlaybackNotifications();
    this->engine->notifyVolumeChanges(true);
    this->engine.reset();
    recorder.clear();

    this->musicPlayer->setVolume(0.6f);
    this->musicPlayer->endGeneratingPlaybackNotifications();
    EXPECT_TRUE(recorder.notifications().empty());
}

// googletest needs every test of the suite listed here; a new TYPED_TEST_P has to be added.
REGISTER_TYPED_TEST_SUITE_P(KZMediaPlayerContract, IdleEngineDefaults, ControllerIsHeldWeakly,
                            VolumeReportingOnPostsTheVolumeAndTheDeviceSinkOnce,
                            VolumeFollowsTheMusicPlayerWhileReportingIsOn, ReportingSwitchedOffAndOnAgainObservesOnce,
                            DestroyedEngineStopsObservingTheMusicPlayer);
