/*
 * Plays scripted entries on the player screen and checks how it reacts to stalls, early and
 * missing ends, slow buffering, a lost host, scrubs and transfers held back. The tests set the
 * engine's playhead and buffer by hand, then step the clock so that the screen samples them;
 * nothing moves between steps unless a test moves it. Finishes and load states are posted straight
 * to the screen through the engine. Alerts and dismissals are mostly awaited with pump, because
 * they may need further turns of the run loop. Services and engine setup have to be in place
 * before the entry opens.
 */
#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

class VideoPlayerMonitoringTest : public PlayerScreenTest {
protected:
    // A streamed entry of the device, playing at the time with the buffer given.
    void openStream(double duration, double time, double buffered, const std::string& device = "test.desktop") {
        // Set before open(), since the engine made there takes its source type and buffer from it.
        // It stays installed for later opens in the same test, so a test that goes on to a plain
        // file has to clear it.
        engines_.configure = [buffered](ScriptedPlayerEngine& engine) {
            engine.sourceType = KZMediaSourceTypeStreaming;
            engine.buffered = buffered;
        };
        open({makeItem("Stream", device)});
        ready(duration);
        // Written straight into the engine after ready(), without a notice; the screen sees the
        // new playhead at its next sample.
        engine()->time = time;
    }
    // One tick is half a second of run-loop clock, so ticks(8) covers 4 s. The counts in the tests
    // below are counts of these steps.
    static void ticks(int count) {
        for (int i = 0; i < count; ++i) UITestEnvironment::advance(0.5);
    }
};

// Of 60 s, 58.5 leaves 1.5 s and the error is swallowed as a normal finish; 57 leaves 3 s and the
// same error is reported. The tolerance therefore lies somewhere between 1.5 and 3 s.
TEST_F(VideoPlayerMonitoringTest, AnErrorNearTheEndIsAFinish) {
    struct Case {
        double time;
        bool endsWithError;
    };
    for (const Case c : {Case{58.5, false}, Case{57, true}}) {
        SCOPED_TRACE(c.time);
        open({makeItem("Film")});
        ready(60);
        engine()->time = c.time;
        engine()->postFinish(NSError::errorWithDomain("hub", 500));
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
        EXPECT_EQ(screen_->lastError() != nullptr, c.endsWithError);
        // Without an expected error the condition holds at once; with one, the alert gets up to
        // half a second to appear after the dismissal.
        ASSERT_TRUE(pump([&] { return !c.endsWithError || topAlert(); }, std::chrono::milliseconds(500)));
        EXPECT_EQ(topAlert() != nullptr, c.endsWithError);
        if (auto alert = topAlert()) alert->tapButtonAtIndex(0);
    }
}

// A cloud item whose library record went (the service deleted it while it played).
class RemovableItem : public KZMediaItem {
public:
    explicit RemovableItem(const ValueDictionary& properties) : KZMediaItem(properties) {}
    // The screen learns of the removal through this override. The test flips the flag in mid-play,
    // which a property fixed at creation could not imitate.
    bool isValid() const override { return !removed; }
    bool removed = false;
};

// The stream of a cloud video deleted on the service ends, with an error or without one: the player closes
// and says the video was removed. A video still in the cloud whose stream fails says what failed.
TEST_F(VideoPlayerMonitoringTest, ACloudVideoDeletedWhileItPlaysIsToldRemovedWhenItsStreamEnds) {
    // The fixture registers only a phone and a desktop, so the cloud device is added before an
    // item names it.
    devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    struct Case {
        const char* what;
        bool removed;
        NSErrorPtr error;
        bool toldRemoved;
    };
    // The first and last cases fail with the same 404, so the error cannot be what decides the
    // message; the item's validity is. The middle case shows that a plain end with no error is
    // told as a removal too.
    const Case cases[] = {{"removed, its stream failing", true, NSError::errorWithDomain("hub", 404), true},
                          {"removed, its stream ending", true, nullptr, true},
                          {"still there, its stream failing", false, NSError::errorWithDomain("hub", 404), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built by hand because makeItem returns a plain KZMediaItem, while this test needs the
        // subclass and its flag.
        auto item = std::make_shared<RemovableItem>(ValueDictionary{{KZMediaItemPropertyTitle, Value("Beach")},
                                                                    {KZMediaItemPropertyDeviceID, Value("test.cloud")},
                                                                    {KZMediaItemPropertyPersistentID, Value("item-0")},
                                                                    {KZMediaItemPropertyMediaType, Value(0x0100)},
                                                                    {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://127.0.0.1:1/beach.mp4"))}});
        open({item});
        ready(60);
        engine()->time = 12;
        // The record goes after playback has begun and before the stream ends: the entry has to be
        // valid while it opens.
        item->removed = c.removed;
        engine()->postFinish(c.error);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
        ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }, std::chrono::milliseconds(500)));
        // Compares two truths, so the last case also demands an alert, but one with a different
        // title.
        EXPECT_EQ(topAlert()->title() == "Video Removed", c.toldRemoved) << topAlert()->title();
        if (c.toldRemoved) EXPECT_EQ(topAlert()->message(), NSLocalizedString("MP_VIDEO_REMOVED_MESSAGE"));
        topAlert()->tapButtonAtIndex(0);
    }
}

// A playhead past the end of a video of known length ends it, as an engine that never says so; a video
// whose length is not known (a cast receiver reports none) plays on wherever its playhead is.
TEST_F(VideoPlayerMonitoringTest, APlayheadPastTheEndEndsOnlyAVideoOfKnownLength) {
    struct Case {
        const char* what;
        double duration;
        bool ends;
    };
    // The playhead is put at 5 in both cases: past a length of 4, and past a length of 0, which
    // must be read as unknown and not as an end already reached.
    for (const Case c : {Case{"of known length", 4, true}, Case{"of unknown length", 0, false}}) {
        SCOPED_TRACE(c.what);
        open({makeItem("Film")});
        if (c.duration > 0) {
            ready(c.duration);
        } else {
            // ready() would hand the engine a duration. Posting the load state alone starts
            // playback while the length stays unknown.
            engine()->postLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
            ASSERT_TRUE(pump([this] { return engine()->state == KZMediaPlaybackStatePlaying; }, std::chrono::milliseconds(500)));
        }
        engine()->time = 5;
        // The progress samples, and a still's moment after an end.
        ticks(8);
        EXPECT_EQ(isPresented(), !c.ends);
        // The video of known length has closed itself by now; the other is still presented and
        // must be closed before the next round opens its own.
        if (isPresented()) screen_->done(nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerMonitoringTest, AStuckPlayheadCountsAsAStallAfterItsTicks) {
    // At 0 the playhead may take 22 ticks to move; later 4 stuck ticks are a stall.
    openStream(60, 0, 60);
    ticks(22);
    EXPECT_FALSE(screen_->flags().stalling);
    EXPECT_TRUE(screen_->userInterface()->isProgressVisible()) << "the buffering message shows while it waits";
    EXPECT_EQ(screen_->userInterface()->progressMessage(), NSLocalizedString("MP_BUFFERING_PLAYBACK"));
    ticks(1);
    EXPECT_TRUE(screen_->flags().stalling);

    // The playhead moves on: the stall ends once it has moved since the stall began.
    for (double t : {12.0, 12.5}) {
        engine()->time = t;
        ticks(1);
    }
    EXPECT_FALSE(screen_->flags().stalling);
    EXPECT_EQ(screen_->rebufferCount(), 0) << "the wait before the first picture is no rebuffering";
    // The tick at 13 records a move. Three more at the same place are tolerated and the fourth
    // makes the stall, so once playback has begun the patience is 2 s instead of 11.
    engine()->time = 13;
    ticks(1);
    ticks(3);
    EXPECT_FALSE(screen_->flags().stalling);
    ticks(1);
    EXPECT_TRUE(screen_->flags().stalling);
    for (double t : {14.0, 14.5}) {
        engine()->time = t;
        ticks(1);
    }
    EXPECT_FALSE(screen_->flags().stalling);
    // This stall came after the playhead had moved, so unlike the first wait it counts as one
    // rebuffering.
    EXPECT_EQ(screen_->rebufferCount(), 1);
}

TEST_F(VideoPlayerMonitoringTest, AStallNearTheEndIsIgnored) {
    // At 59.6 of 60 only 0.4 s is left, and a stalled load state is disregarded. The same state
    // posted at 30 s raises the flag at once, with no tick between.
    openStream(60, 59.6, 60);
    engine()->postLoadState(KZMediaLoadStatePlayable | KZMediaLoadStateStalled);
    EXPECT_FALSE(screen_->flags().stalling);
    engine()->time = 30;
    engine()->postLoadState(KZMediaLoadStatePlayable | KZMediaLoadStateStalled);
    EXPECT_TRUE(screen_->flags().stalling);
}

TEST_F(VideoPlayerMonitoringTest, TheBufferingRateCheck) {
    struct Case {
        const char* name;
        double time;
        double growthPerTick;
        bool alert;
    };
    // The playhead stands still in both cases, with 3 s buffered ahead of it. In the second, the
    // buffer goes from 58 to 58.5 and then gains 0.25 a tick: the missing 1.5 s arrive in 3 s,
    // less than the 5 s left to play. In the first it stays at 43.5 and cannot reach 60.
    const Case cases[] = {
        {"nothing buffered in 4 s with 20 s left", 40, 0, true},
        {"half a second a second with 5 s left", 55, 0.25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openStream(60, c.time, c.time + 3, "test.phone");
        // Lets the screen sample the buffer once before it grows, so that the next step is seen as
        // a change.
        ticks(1);
        engine()->buffered += 0.5;  // the buffer moved: the watchdog starts
        ticks(3);
        for (int i = 0; i < 8; ++i) {
            engine()->buffered += c.growthPerTick;
            ticks(1);
        }
        ticks(2);
        EXPECT_EQ(screen_->isBufferingRateAlertShowing(), c.alert);
        auto alert = topAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->title(), NSLocalizedString("MP_INADEQUATE_CONNECTION_TITLE"));
            EXPECT_EQ(alert->buttonTitleAtIndex(1), NSLocalizedString("SH_DOWNLOAD")) << "the item is not on the phone";
            EXPECT_EQ(engine()->state, KZMediaPlaybackStatePaused);
            alert->tapButtonAtIndex(0);
            ASSERT_TRUE(pump([&] { return !isPresented(); })) << "cancel leaves the player";
        } else {
            // No alert closed the player in this case, so the test does it before the next round
            // opens another.
            screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
            ASSERT_TRUE(pump([&] { return !isPresented(); }));
        }
    }
}

TEST_F(VideoPlayerMonitoringTest, TheInadequateConnectionsDownloadRunsTheDownloadFlow) {
    // No room on the phone: the download the alert offers asks about storage and starts nothing.
    struct NoRoom {
        // The storage environment is shared by the whole process. The destructor puts it back even
        // when an ASSERT leaves the test early.
        NoRoom() { KZDeviceStorageManager::setEnvironment({.fileSystemFreeSpace = [] { return std::optional<std::uint64_t>(0); }}); }
        ~NoRoom() { KZDeviceStorageManager::setEnvironment({}); }
    } noRoom;
    openStream(60, 40, 43, "test.phone");
    // Kept before the alert is answered, for the transfer lookup at the end.
    const auto item = screen_->currentItem();
    ticks(1);
    engine()->buffered += 0.5;
    // As long as the rate check above takes after its buffer moved (3 + 8 + 2 ticks), here with no
    // growth at all: the buffer stays at 43.5.
    ticks(13);
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->title(), NSLocalizedString("MP_INADEQUATE_CONNECTION_TITLE"));
    alert->tapButtonAtIndex(1);
    // The first alert may still be listed for a moment, so the wait is for a different one and not
    // just for any.
    ASSERT_TRUE(pump([&] { return topAlert() && topAlert() != alert; }, std::chrono::seconds(2)));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MI_DOWNLOAD_NO_STORAGE_TITLE"));
    EXPECT_TRUE(KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item).empty());
}

TEST_F(VideoPlayerMonitoringTest, ACameraRollVideoPausesAtItsEndOnlyAsTheLastEntry) {
    const ValueDictionary cameraRoll{{KZMediaItemPropertyLocalFileLocation, Value(8)}};
    auto recorded = makeItem("Recorded", "test.phone", cameraRoll);
    open({recorded});
    ready(20);
    // With 0.3 s left the screen pauses by itself within two ticks, before the engine reports a
    // finish. That keeps the last picture and its actions on screen instead of closing the player.
    engine()->time = 19.7;
    ticks(2);
    EXPECT_TRUE(screen_->flags().autoPausedAtEnd);
    EXPECT_EQ(engine()->state, KZMediaPlaybackStatePaused);
    EXPECT_TRUE(screen_->userInterface()->actionListEnabled());
    EXPECT_TRUE(isPresented()) << "a recorded video stays with its actions";
    screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));

    // The same recording at the same playhead, now with an entry after it: no pause may come, or
    // the playlist would stop here. The engine's finish then moves on to index 1.
    open({makeItem("Recorded again", "test.phone", cameraRoll), makeItem("Next")});
    ready(20);
    engine()->time = 19.7;
    ticks(2);
    EXPECT_FALSE(screen_->flags().autoPausedAtEnd);
    engine()->time = 20;
    engine()->postFinish();
    EXPECT_TRUE(pump([&] { return screen_->currentItemIndex() == 1; })) << "in a playlist it goes on";
}

TEST_F(VideoPlayerMonitoringTest, TheSeekBarShowsTheBufferedPartWithTheSetting) {
    for (bool setting : {true, false}) {
        SCOPED_TRACE(setting);
        NSUserDefaults::standardUserDefaults()->setObject(Value(setting), "bufferingProgressBarEnabled");
        openStream(60, 5, 20);
        ticks(2);
        // With the setting the bar gets the buffered 20 s; without it the full 60 s are reported
        // as available, so no part looks missing.
        EXPECT_DOUBLE_EQ(screen_->userInterface()->availableDuration(), setting ? 20 : 60);
        screen_->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerMonitoringTest, APauseWhileAScrubLandsKeepsPlaybackPaused) {
    // The buffer ends at 20 and the scrub goes to 60, so the position cannot be taken at once and
    // the screen has to wait for it. That wait is the gap in which the pause arrives.
    openStream(120, 10, 20);
    screen_->videoUIProgressSliderStart(10);
    screen_->videoUIProgressSliderMoved(60);
    screen_->videoUIProgressSliderEnd(60);
    EXPECT_TRUE(screen_->flags().scrubbingPositioning) << "the target lies beyond the buffer";
    EXPECT_TRUE(screen_->userInterface()->isProgressVisible());
    screen_->pause();
    // The playhead reaching the target is what ends the wait. Landing must not resume playback
    // here, although the scrub began while the video was playing.
    engine()->time = 60;
    UITestEnvironment::advance(0.1);
    UITestEnvironment::advance(0.1);
    EXPECT_FALSE(screen_->flags().scrubbingPositioning) << "the scrub landed";
    EXPECT_EQ(engine()->state, KZMediaPlaybackStatePaused);
    EXPECT_TRUE(screen_->flags().paused);
    EXPECT_FALSE(screen_->userInterface()->isProgressVisible());
}

TEST_F(VideoPlayerMonitoringTest, ALostConnectionOffersLeaveAndRetryOnce) {
    KZPlayerScreenServices services;
    // Set before the stream opens. Every host counts as unreachable, so the outcome depends on no
    // real network.
    services.isHostReachable = [](const std::string&) { return false; };
    KZPlayerScreenServices::setShared(services);
    openStream(60, 18.5, 20);
    ticks(5);  // stuck at the buffer's edge: a stall, then the stall check finds the host gone
    ASSERT_TRUE(pump([] { return topAlert() != nullptr; }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_PLAYBACK_ERROR_TITLE"));
    // The message names the device the stream comes from, by the name the fixture gave the
    // desktop.
    EXPECT_NE(topAlert()->message().find("Study PC"), std::string::npos);
    // The host is still gone and the playhead still stuck, so the stall check has reason to
    // complain again while the first alert is up.
    ticks(4);
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u) << "never two at once";
    topAlert()->tapButtonAtIndex(1);
    EXPECT_EQ(engine()->state, KZMediaPlaybackStatePlaying) << "retry plays on";
    EXPECT_TRUE(isPresented());
}

// Records the screen's requests to hold back or release transfers, in order, so that a test can
// compare the whole sequence and notice a repeated or missing call.
class VideoPlayerTransfersTest : public VideoPlayerMonitoringTest {
protected:
    void SetUp() override {
        // The base SetUp resets the shared services, so it has to run before the recording ones
        // are installed.
        VideoPlayerMonitoringTest::SetUp();
        KZPlayerScreenServices services;
        // The lambdas hold their own reference to the list, so they do not depend on the fixture's
        // lifetime.
        services.pauseAllTransfers = [calls = calls_] { calls->push_back("pause"); };
        services.resumeAllTransfers = [calls = calls_] { calls->push_back("resume"); };
        KZPlayerScreenServices::setShared(services);
    }
    const std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(VideoPlayerTransfersTest, AStreamHoldsTheTransfersBackOnlyWhileItNeedsTheBandwidth) {
    using Calls = std::vector<std::string>;
    openStream(60, 5, 20);
    ticks(2);
    EXPECT_EQ(*calls_, (Calls{"pause"})) << "told once, not at each buffer update";

    screen_->videoUIPause();
    ticks(1);
    EXPECT_EQ(*calls_, (Calls{"pause", "resume"})) << "a paused stream lets them run";
    screen_->videoUIPlay();
    ticks(1);
    EXPECT_EQ(*calls_, (Calls{"pause", "resume", "pause"}));

    // 59.8 of 60 already counts as fully buffered, so the transfers may run although the video
    // still plays.
    engine()->buffered = 59.8;
    ticks(2);
    EXPECT_EQ(*calls_, (Calls{"pause", "resume", "pause", "resume"})) << "buffered to its end";
    screen_->done(nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    // Closing adds no fifth call: a resume is sent only when a pause is outstanding.
    EXPECT_EQ(calls_->size(), 4u) << "nothing held back is left to let go";
}

TEST_F(VideoPlayerTransfersTest, ClosingAStreamLetsTheTransfersRunAndAFileNeverHoldsThem) {
    using Calls = std::vector<std::string>;
    openStream(60, 5, 20);
    ticks(1);
    ASSERT_EQ(*calls_, (Calls{"pause"}));
    screen_->done(nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    EXPECT_EQ(*calls_, (Calls{"pause", "resume"}));

    calls_->clear();
    // Drops the streaming setup left by openStream; otherwise the next entry would play as a
    // stream too.
    engines_.configure = nullptr;
    open({makeItem("A file here")});
    ready(60);
    engine()->time = 5;
    ticks(3);
    screen_->done(nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    EXPECT_TRUE(calls_->empty());
}

TEST_F(VideoPlayerTransfersTest, AScreenReleasedWithoutDoneStillEndsItsPlay) {
    using Calls = std::vector<std::string>;
    openStream(60, 5, 20);
    ticks(1);
    ASSERT_EQ(*calls_, (Calls{"pause"}));
    // Fourteen ticks that move the playhead by as much as the clock, up to exactly 12, so the
    // screen sees steady play and no stall.
    for (double t = 5.5; t <= 12; t += 0.5) {
        engine()->time = t;
        ticks(1);
    }
    const auto item = screen_->currentItem();
    // The root dismisses the player without done() being called. Dropping the fixture's reference
    // afterwards lets the screen go, and by then the play must have been closed: transfers
    // released, count and position written.
    root_->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    screen_.reset();
    EXPECT_EQ(*calls_, (Calls{"pause", "resume"})) << "the transfers it held back run again";
    EXPECT_EQ(item->playCount(), 1) << "the play is written back";
    EXPECT_DOUBLE_EQ(item->lastPlayedPosition(), 12);
}

}  // namespace
