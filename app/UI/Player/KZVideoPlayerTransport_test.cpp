/*
 * Drives the player screen through its control callbacks and through remote control events, and
 * reads the outcome from a scripted engine: its state, seeks, volume and playhead. The fixture
 * describes the engine before the screen opens, makes it ready and then places the playhead, so a
 * test starts from a known position. Timed behaviour is stepped by advancing the test's run loop.
 * Tests that run a table of cases close the screen after each one and wait until it has gone,
 * because the next case opens a new screen on the same fixture.
 */
#include <gtest/gtest.h>

#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"

namespace {

class VideoPlayerTransportTest : public PlayerScreenTest {
protected:
    void openPlaying(KZMediaSourceType source, double duration, double time, int entries = 1) {
        // Set before open, which leads to the engine being made. The values are captured by copy
        // because the function stays stored in engines_ after this method returns.
        engines_.configure = [source, duration](ScriptedPlayerEngine& engine) {
            engine.sourceType = source;
            engine.buffered = duration;
        };
        KZMediaPlayerViewController::Items items;
        for (int i = 0; i < entries; ++i) items.push_back(makeItem("Entry " + std::to_string(i)));
        open(items);
        ready(duration);
        // Placed after ready, so the test begins from this position whatever opening did with the
        // playhead.
        engine()->time = time;
    }
    // One advance matches one step of a held seek button on a stream: three of them give three
    // seeks in the cases below.
    static void streamTicks(int count) {
        for (int i = 0; i < count; ++i) UITestEnvironment::advance(0.28);
    }
};

// Begin and end follow each other with no time between them, which makes this a tap and not a
// hold. The release then seeks to 0 instead of leaving the playhead near 30.
TEST_F(VideoPlayerTransportTest, ATapOnTheBackwardButtonRestartsTheItem) {
    openPlaying(KZMediaSourceTypeFile, 60, 30);
    screen_->videoUIBeginSeekingBackward();
    EXPECT_EQ(engine()->state, KZMediaPlaybackStateSeekingBackward) << "a file seeks by itself";
    screen_->videoUIEndSeekingBackward();
    ASSERT_FALSE(engine()->seeks.empty());
    EXPECT_DOUBLE_EQ(engine()->seeks.back(), 0);
    EXPECT_FALSE(screen_->flags().seeking);
}

// A stream is moved by a repeating timer while the button is held, each step counting from where
// the last one landed: 20 gives 16, 12, 8. While paused the step is half a second, so 20 gives
// 19.5, 19, 18.5.
TEST_F(VideoPlayerTransportTest, HoldingTheSeekButtonsStepsAStream) {
    struct Case {
        const char* name;
        bool forward;
        bool paused;
        double start;
        int steps;  // of 0.28 s while held
        std::vector<double> seeks;
    };
    // The last two cases hold for five steps but expect two seeks. From 5 the first step lands on
    // 1 and the second would reach -3, so it stops at 0; from 53 come 57 and then 60 in place of
    // 61. Once at the limit, the remaining steps must not seek again.
    const Case cases[] = {
        {"back 4 s a step while playing", false, false, 20, 3, {16, 12, 8}},
        {"back half a second a step while paused", false, true, 20, 3, {19.5, 19, 18.5}},
        {"back stops at 0", false, false, 5, 5, {1, 0}},
        {"forward stops at the duration", true, false, 53, 5, {57, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openPlaying(KZMediaSourceTypeStreaming, 60, c.start);
        if (c.paused) screen_->pause();
        // Cleared after the pause, so that seeks made while opening or pausing don't count as
        // steps.
        engine()->seeks.clear();
        if (c.forward) screen_->videoUIBeginSeekingForward();
        else screen_->videoUIBeginSeekingBackward();
        streamTicks(c.steps);
        if (c.forward) screen_->videoUIEndSeekingForward();
        else screen_->videoUIEndSeekingBackward();
        EXPECT_EQ(engine()->seeks, c.seeks);
        // Two more periods pass after the release; a timer still running would add to the list.
        streamTicks(2);
        EXPECT_EQ(engine()->seeks, c.seeks) << "the timer stops with the release";
        screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerTransportTest, RemoteControlEvents) {
    enum class Start { Playing, Paused, Stopped };
    // Nothing means no new play or pause call on the engine and the same entry. Prepared means
    // that a new engine took the old one's place.
    enum class Expect { Playing, Paused, Nothing, Prepared, NextEntry, SeekingForward };
    struct Case {
        const char* name;
        UIEventSubtype subtype;
        Start start;
        Expect expect;
    };
    const Case cases[] = {
        {"play resumes a paused player", UIEventSubtypeRemoteControlPlay, Start::Paused, Expect::Playing},
        {"pause while paused does nothing", UIEventSubtypeRemoteControlPause, Start::Paused, Expect::Nothing},
        {"pause while playing pauses", UIEventSubtypeRemoteControlPause, Start::Playing, Expect::Paused},
        {"toggle while playing pauses", UIEventSubtypeRemoteControlTogglePlayPause, Start::Playing, Expect::Paused},
        {"toggle while stopped prepares the entry again", UIEventSubtypeRemoteControlTogglePlayPause, Start::Stopped, Expect::Prepared},
        {"stop does nothing", UIEventSubtypeRemoteControlStop, Start::Playing, Expect::Nothing},
        {"next while playing skips", UIEventSubtypeRemoteControlNextTrack, Start::Playing, Expect::NextEntry},
        {"next while paused does nothing", UIEventSubtypeRemoteControlNextTrack, Start::Paused, Expect::Nothing},
        {"begin seeking forward while playing", UIEventSubtypeRemoteControlBeginSeekingForward, Start::Playing, Expect::SeekingForward},
    };
    auto application = UIApplication::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two entries, so that the next-track event has somewhere to go; it must move from index 0
        // to 1.
        openPlaying(KZMediaSourceTypeFile, 60, 10, 2);
        ASSERT_TRUE(application->isReceivingRemoteControlEvents());
        if (c.start == Start::Paused) screen_->pause();
        // The stop is posted by the engine itself, as when playback ends without the screen asking
        // for it.
        if (c.start == Start::Stopped) engine()->postPlaybackState(KZMediaPlaybackStateStopped);
        // Holding the old engine keeps its address from being reused, so the later comparison with
        // a new engine can be relied on.
        const auto before = engine();
        // Counted after the starting state is set up, so the pause made for Start::Paused is not
        // taken for an effect of the event.
        const int pauses = before->pauseCount, plays = before->playCount;
        // Delivery must succeed even for events that change nothing: the screen takes them and
        // ignores them.
        ASSERT_TRUE(application->sendRemoteControlEvent(c.subtype)) << "the shown player is the first responder";
        switch (c.expect) {
        case Expect::Playing: EXPECT_EQ(engine()->state, KZMediaPlaybackStatePlaying); break;
        case Expect::Paused: EXPECT_EQ(engine()->state, KZMediaPlaybackStatePaused); break;
        case Expect::Nothing:
            EXPECT_EQ(before->pauseCount, pauses);
            EXPECT_EQ(before->playCount, plays);
            EXPECT_EQ(screen_->currentItemIndex(), 0);
            break;
        case Expect::Prepared:
            // The new engine comes later, and there may be none for a while, hence the wait and
            // the null check. A prepare count of 1 rules out preparing it twice.
            EXPECT_TRUE(pump([&] { return engine() && engine() != before && engine()->prepareCount == 1; }));
            break;
        case Expect::NextEntry: EXPECT_EQ(screen_->currentItemIndex(), 1); break;
        case Expect::SeekingForward: EXPECT_EQ(engine()->state, KZMediaPlaybackStateSeekingForward); break;
        }
        screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
        EXPECT_FALSE(application->isReceivingRemoteControlEvents()) << "a closed player takes no more events";
    }
}

// From 0.8 a swipe of 0.1 gives 0.9. The next, 0.5, would pass 1 and is held there; -1.2 is more
// than the whole range, so it ends at 0 from any volume.
TEST_F(VideoPlayerTransportTest, TheVolumeSwipeStaysWithinZeroAndOne) {
    openPlaying(KZMediaSourceTypeFile, 60, 10);
    engine()->engineVolume = 0.8f;
    screen_->videoUIVolumeSwypeStart();
    screen_->videoUIVolumeSwypeUpdate(0.1);
    EXPECT_FLOAT_EQ(engine()->engineVolume, 0.9f);
    screen_->videoUIVolumeSwypeUpdate(0.5);
    EXPECT_FLOAT_EQ(engine()->engineVolume, 1.0f);
    screen_->videoUIVolumeSwypeUpdate(-1.2);
    EXPECT_FLOAT_EQ(engine()->engineVolume, 0.0f);
}

// Taking hold of the slider pauses the engine, and letting go restores what it was doing before. A
// stream moved back by more than 4 s is the exception: it first waits for the playhead to arrive.
TEST_F(VideoPlayerTransportTest, Scrubbing) {
    struct Case {
        const char* name;
        KZMediaSourceType source;
        bool paused;
        double from, to;
        bool positioning;  // waits with the buffering message until the playhead arrives
        bool playsAfter;
    };
    // With 30 as the start, 20 is 10 s back and has to wait, while 27 is 3 s back and does not.
    // The files move back by 20 s and don't wait, so the distance matters for streams.
    const Case cases[] = {
        {"a playing file resumes", KZMediaSourceTypeFile, false, 30, 10, false, true},
        {"a paused file stays paused", KZMediaSourceTypeFile, true, 30, 10, false, false},
        {"a stream back by more than 4 s waits for the playhead", KZMediaSourceTypeStreaming, false, 30, 20, true, true},
        {"a stream back by less than 4 s resumes at once", KZMediaSourceTypeStreaming, false, 30, 27, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openPlaying(c.source, 60, c.from);
        if (c.paused) screen_->pause();
        screen_->videoUIProgressSliderStart(c.from);
        EXPECT_EQ(engine()->state, KZMediaPlaybackStatePaused);
        screen_->videoUIProgressSliderMoved(c.to);
        EXPECT_DOUBLE_EQ(screen_->userInterface()->playbackTime(), c.to);
        screen_->videoUIProgressSliderEnd(c.to);
        EXPECT_DOUBLE_EQ(engine()->time, c.to);
        EXPECT_EQ(screen_->flags().scrubbingPositioning, c.positioning);
        if (c.positioning) {
            EXPECT_EQ(screen_->userInterface()->progressMessage(), NSLocalizedString("MP_BUFFERING_PLAYBACK"));
            EXPECT_TRUE(screen_->userInterface()->isProgressVisible());
            // A playhead slightly past the target, 20.3 for 20, shows that the stream really plays
            // from there. The two short advances give the screen time to notice it.
            engine()->time = c.to + 0.3;
            UITestEnvironment::advance(0.1);
            UITestEnvironment::advance(0.1);
            EXPECT_FALSE(screen_->flags().scrubbingPositioning);
        }
        // Checked after the wait has ended, since a stream that is still positioning has yet to
        // resume. The comparison also proves that a paused file did not start.
        EXPECT_EQ(engine()->state == KZMediaPlaybackStatePlaying, c.playsAfter);
        screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

// Of 20 s, 19.8 leaves 0.2, which is inside the last half second. The video was playing before the
// scrub, yet it must stay paused and the screen must stay open, instead of resuming and running
// out at once.
TEST_F(VideoPlayerTransportTest, ScrubbingIntoTheLastHalfSecondOfARecordedVideoPausesAtItsEnd) {
    open({makeItem("Recorded", "test.phone", {{KZMediaItemPropertyLocalFileLocation, Value(8)}})});
    ready(20);
    engine()->time = 5;
    screen_->videoUIProgressSliderStart(5);
    screen_->videoUIProgressSliderEnd(19.8);
    EXPECT_TRUE(screen_->flags().autoPausedAtEnd);
    EXPECT_EQ(engine()->state, KZMediaPlaybackStatePaused);
    EXPECT_TRUE(isPresented());
}

}  // namespace
