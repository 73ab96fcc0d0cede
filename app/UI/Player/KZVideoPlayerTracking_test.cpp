// The report of a play the player screen gives the event tracker when it closes: the measures of a
// stream and of a file, a play on a cast receiver, and a play that failed before it began.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Fixture that gives the shared tracker a project token, plays an item through the player screen
// and reads the resulting report back from the analytics client's queue. A test begins a play on
// the tracker, opens the screen, moves the scripted engine and closes; closeAt then hands over the
// properties of the report.
class VideoPlayerTrackingTest : public PlayerScreenTest {
protected:
    // The two defaults must be written before the tracker is told to update from the settings, and
    // the client is fetched after that, as it belongs to the configured project. A failed
    // assertion here makes gtest skip the test's body, so the tests use client_ without checking
    // it.
    void SetUp() override {
        PlayerScreenTest::SetUp();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(Value("test.mirovo.tessolan.com"), "kz.cloud.environment");
        defaults->setObject(Value("player-play-token"), KZEventTrackerTokenKey);
        tracker_->updateAnalyticsProjectFromAppSettings();
        client_ = tracker_->analytics();
        ASSERT_TRUE(client_);
    }
    // The base closes down first. The tracker is shared by the whole process, so it is updated
    // once more after the token has gone; otherwise later tests would run with this project.
    void TearDown() override {
        PlayerScreenTest::TearDown();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZEventTrackerTokenKey);
        tracker_->updateAnalyticsProjectFromAppSettings();
    }

    // The properties of the next play reported (none when none came within the time).
    std::optional<ValueDictionary> nextReportedPlay() {
        // Refilled from the whole queue at every poll; without the clear below, a play already
        // found would be added again and pass for a new one.
        std::vector<ValueDictionary> plays;
        pump([&] {
            plays.clear();
            for (const auto& event : client_->queuedEvents())
                if (event.at("event") == Value("Video_Play")) plays.push_back(*event.at("properties").asDictionary());
            return plays.size() > playsSeen_;
        });
        // The wait can also end because its time ran out, so the count is compared again before
        // anything is taken.
        if (plays.size() <= playsSeen_) return std::nullopt;
        // Every play found so far is marked as seen and the latest is answered. Had two come since
        // the last call, the earlier one would be passed over.
        playsSeen_ = plays.size();
        return plays.back();
    }
    // Closes the screen with the playhead at the time and answers the play it reported.
    std::optional<ValueDictionary> closeAt(const KZVideoPlayerViewControllerPtr& screen, double time) {
        // The playhead is set before the screen closes because the report takes its play time from
        // there. A nullopt means that the screen stayed up or that no play came.
        engine()->time = time;
        screen->done(nullptr);
        if (!pump([&] { return !isPresented(); })) return std::nullopt;
        return nextReportedPlay();
    }
    // One tick is half a second of the test's run loop, so ticks(4) lets 2 s pass without moving
    // the engine's playhead.
    static void ticks(int count) {
        for (int i = 0; i < count; ++i) UITestEnvironment::advance(0.5);
    }

    const std::shared_ptr<KZEventTracker> tracker_ = KZEventTracker::sharedTracker();
    AnalyticsClientPtr client_;
    // Counts plays within the client's queue, so it relies on that queue keeping them while a test
    // runs. gtest builds a new fixture for each test, which starts the count at zero again.
    std::size_t playsSeen_ = 0;
};

TEST_F(VideoPlayerTrackingTest, APlayIsReportedWithItsMeasures) {
    struct Case {
        const char* name;
        const char* device;
        bool streaming;
        int deliveryType;
        const char* delivery;
        const char* rebufferCount;
        double rebufferTime;
    };
    const Case cases[] = {
        {"a stream rebuffers", "test.desktop", true, 2, "HLS", "1", 2.5},
        {"a file never rebuffers", "test.phone", false, 1, "Local", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_->reply.deliveryType = phone_->reply.deliveryType = c.deliveryType;
        // Stored in engines_ and called when an engine is made, so the flag is captured by value
        // instead of by reference to the loop's case.
        engines_.configure = [streaming = c.streaming](ScriptedPlayerEngine& engine) {
            if (streaming) engine.sourceType = KZMediaSourceTypeStreaming;
        };
        auto item = makeItem(std::string("Measured ") + c.device, c.device,
                             {{KZMediaItemPropertyGlobalPersistentID, Value(std::string("g-measured-") + c.device)}});
        // Begun before the screen opens, so that there is a pending play for the screen to end.
        // Trigger 1 is the one reported as "Tile" below.
        tracker_->beginVideoPlayWithTrigger(1, std::nullopt, item);
        // Taken before opening, so the real time measured from here covers both the buffering and
        // the stall.
        const auto started = std::chrono::steady_clock::now();
        auto screen = open({item});
        // These 1.5 s pass before the engine is ready, and are what Buffer_Time has to show.
        UITestEnvironment::advance(1.5);
        ready(60);

        // Moving at 5.5 s, then stuck for four ticks (a stall of a stream), then moving on for two.
        for (double t : {5.0, 5.5}) {
            engine()->time = t;
            ticks(1);
        }
        // The playhead stays at 5.5 for 2 s. The same standstill counts as a stall for the stream
        // and is ignored for the file.
        ticks(4);
        EXPECT_EQ(screen->flags().stalling, c.streaming);
        for (double t : {6.0, 6.5}) {
            engine()->time = t;
            ticks(1);
        }
        EXPECT_FALSE(screen->flags().stalling);

        // The screen's clock is the run loop's: the steps taken plus the real time that passed.
        const double slack = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() + 0.01;
        // Reports carry two decimals, so rounding may put a value up to 0.005 too low; real time
        // can only add to it. If 0.2 s of real time passed, slack is 0.21 and an expected 1.5 is
        // accepted from 1.495 to 1.71.
        auto near = [slack](const Value& reported, double expected) {
            const double value = std::stod(reported.stringValue());
            EXPECT_GE(value, expected - 0.005) << reported.stringValue();
            EXPECT_LE(value, expected + slack) << reported.stringValue();
        };

        // The playhead jumps from 6.5 to 30 just before closing, and "30.00" is expected: the play
        // time is the position reached, not the seconds that went by.
        auto play = closeAt(screen, 30);
        ASSERT_TRUE(play);
        EXPECT_EQ(play->at("Status"), Value("Play_Success"));
        EXPECT_EQ(play->at("Trigger"), Value("Tile"));
        EXPECT_EQ(play->at("Content_Length"), Value("60.00"));
        EXPECT_EQ(play->at("Video_Play_Time"), Value("30.00"));
        SCOPED_TRACE("buffer time: from the entry's start to its first picture; rebuffer time: from the last tick that "
                     "moved to the one that moved again, less half a second");
        near(play->at("Buffer_Time"), 1.5);
        EXPECT_EQ(play->at("Delivery"), Value(c.delivery));
        EXPECT_EQ(play->at("Rebuffer_Count"), Value(c.rebufferCount));
        // A stall is timed by the clock and needs the tolerance. A file has none to time, so its
        // text must match exactly.
        if (c.streaming) near(play->at("Rebuffer_Time"), c.rebufferTime);
        else EXPECT_EQ(play->at("Rebuffer_Time"), Value("0.00"));
        EXPECT_EQ(play->at("Target"), Value("Local"));
        EXPECT_TRUE(tracker_->pendingVideoPlayActions().records().empty()) << "the play is ended once";
        // Drops the fixture's hold on the closed screen; the local one ends with this pass of the
        // loop, before the next case opens its own.
        screen_.reset();
    }
}

// The play is begun once, before the receiver is chosen, and still has to name the receiver. The
// target is thus settled after the switch and not when the play begins.
TEST_F(VideoPlayerTrackingTest, APlayOnAReceiverIsReportedWithTheReceiverAsItsTarget) {
    auto item = makeItem("Cast report", "test.desktop", {{KZMediaItemPropertyGlobalPersistentID, Value("g-cast-report")}});
    tracker_->beginVideoPlayWithTrigger(1, std::nullopt, item);
    auto screen = open({item});
    ready(60);
    // Kept as a plain address to tell the first engine from the one prepared after the switch; it
    // is never dereferenced here.
    const auto* local = engine().get();
    selectReceiver(receiver_);
    ASSERT_TRUE(preparedAgain(local));
    // The engine prepared for the receiver has to become ready too, before the playhead is set on
    // it.
    ready(60);
    auto play = closeAt(screen, 20);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->at("Target"), Value("Chromecast"));
    EXPECT_EQ(play->at("Status"), Value("Play_Success"));
    EXPECT_EQ(play->at("Video_Play_Time"), Value("20.00"));
}

// No engine becomes ready here, so there is no length or playhead to read. The report falls back
// on the item: its duration of 42 becomes "42.00" and its last position of 7 becomes "7.00".
TEST_F(VideoPlayerTrackingTest, APlayThatFailedBeforeItBeganReportsTheItemsOwnValues) {
    phone_->reply.error = NSError::errorWithDomain("hub", 500);
    auto item = makeItem("Failed", "test.phone",
                         {{KZMediaItemPropertyGlobalPersistentID, Value("g-failed")}, {KZMediaItemPropertyPlaybackDuration, Value(42.0)}});
    item->setLastPlayedPosition(7);
    tracker_->beginVideoPlayWithTrigger(1, std::nullopt, item);
    screen_ = KZVideoPlayerViewController::create({item});
    root_->presentViewController(screen_, false);
    // The screen has to close by itself and leave an alert up; done() is not called, so the report
    // comes from the failure path.
    ASSERT_TRUE(pump([&] { return !isPresented() && topAlert(); }));
    auto play = nextReportedPlay();
    ASSERT_TRUE(play);
    EXPECT_EQ(play->at("Status"), Value("Network_Error"));
    EXPECT_EQ(play->at("Content_Length"), Value("42.00"));
    EXPECT_EQ(play->at("Video_Play_Time"), Value("7.00"));
    EXPECT_EQ(play->at("Rebuffer_Count"), Value("0"));
}

}  // namespace
