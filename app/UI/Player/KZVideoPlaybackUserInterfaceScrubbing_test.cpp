/*
 * Exercises scrubbing through a rig that sets the seek bar's value and sends its control events,
 * then reads the delegate's log, the bubble and the cache. The rig plays both the finger and the
 * source of frames: touchDown, moveTo and release drive the overlay's handlers, and answer
 * completes the outstanding request. Preview settings live in the standard user defaults, so the
 * tests write them before they build a rig. The last test uses touches on the application instead
 * of sending events itself.
 */
#include <gtest/gtest.h>

#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "app/UI/Player/KZVideoPlaybackUserInterfaceTest.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

class VideoScrubTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"player-scrubbing"};
    static void setPreviewMode(int mode) { NSUserDefaults::standardUserDefaults()->setObject(Value(mode), "videoPlayerPreviewMode"); }
};

// An overlay playing a clip of the duration with previews on, scrubbed through its seek bar's events.
struct ScrubRig : KZVideoOverlayRig {
    explicit ScrubRig(double duration, bool previews = true) {
        overlay->setVideoNaturalSize(CGSizeMake(1280, 720));
        overlay->setShowsPreviewWhileScrubbing(previews);
        overlay->setPlaybackDuration(duration);
    }
    KZSeekbar& seekbar() { return *overlay->controlView()->seekbar(); }
    // The position is set before the event, because the overlay reads the seek bar's current time
    // while handling it.
    void touchDown(double t) {
        seekbar().setCurrentTime(t);
        seekbar().sendActionsForControlEvents(UIControlEventTouchDown);
    }
    void moveTo(double t) {
        seekbar().setCurrentTime(t);
        seekbar().sendActionsForControlEvents(UIControlEventValueChanged);
    }
    void release() { seekbar().sendActionsForControlEvents(UIControlEventTouchUpInside); }
    bool bubbleShown() const { return overlay->thumbnailView() && !overlay->thumbnailView()->isHidden(); }
    // Answers the outstanding request with a frame at the actual time (or an error when negative).
    void answer(double actual, bool withImage = true, bool withError = false) {
        auto image = std::make_shared<UIImage>(16, 9, std::vector<std::uint8_t>(16 * 9 * 4, 128));
        // Hands back the outstanding time as the requested one; with neither image nor error the
        // overlay makes up an I/O error of its own.
        overlay->addThumbnailImage(withImage ? image : nullptr, overlay->thumbnailTimeBeingRequested(), actual,
                                   withError ? NSError::errorWithDomain("test", 1) : nullptr);
    }
    double shownTime() const {
        auto thumbnail = overlay->thumbnailView() ? overlay->thumbnailView()->videoThumbnail() : nullptr;
        return thumbnail ? thumbnail->actualTime() : -1;
    }
};

TEST_F(VideoScrubTest, GridsFollowTheModeAndTheIdiom) {
    // On a phone mode 1 takes ceil(99 * 0.8) = 80 steps, so 600 s gives 7.5 s and 81 entries; on a
    // tablet ceil(199 * 0.8) = 160 gives 3.75 s and 161. Mode 9 is out of range and falls back to
    // 2. With zero duration the step is the 1/30 s minimum.
    struct Case {
        UIUserInterfaceIdiom idiom;
        int mode;
        double duration;
        double wantResolution;  // 0: from the track width
        std::uint32_t wantCapacity, wantAnchors;
    } cases[] = {
        {UIUserInterfaceIdiom::Phone, 0, 600, 10, 61, 61},
        {UIUserInterfaceIdiom::Phone, 1, 600, 7.5, 81, 81},
        {UIUserInterfaceIdiom::Phone, 2, 600, 600.0 / 99, 100, 100},
        {UIUserInterfaceIdiom::Phone, 9, 600, 600.0 / 99, 100, 100},
        {UIUserInterfaceIdiom::Pad, 0, 600, 5, 121, 121},
        {UIUserInterfaceIdiom::Pad, 1, 600, 3.75, 161, 161},
        {UIUserInterfaceIdiom::Pad, 2, 600, 600.0 / 199, 200, 200},
        {UIUserInterfaceIdiom::Phone, 3, 600, 0, 100, 70},
        {UIUserInterfaceIdiom::Pad, 5, 600, 0, 200, 140},
        {UIUserInterfaceIdiom::Phone, 2, 0, 1.0 / 30, 2, 2},
        {UIUserInterfaceIdiom::Phone, 5, 0, 1.0 / 30, 100, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " duration " + std::to_string(c.duration));
        environment.setIdiom(c.idiom);
        setPreviewMode(c.mode);
        // Starts one second off, so that setting the wanted duration, 0 included, is a real
        // change.
        ScrubRig rig(c.duration + 1);
        rig.overlay->setPlaybackDuration(c.duration);
        const double track = rig.seekbar().trackRect().size.width;
        const double perPoint = track > 0 ? c.duration / track : 0;
        // Matters only for the rows whose step comes from the track: two points per step in mode
        // 3, half a point in mode 5.
        const double factor = c.mode == 3 ? 2 : c.mode == 4 ? 1 : 0.5;
        const double want = c.wantResolution > 0 ? c.wantResolution : std::max(perPoint * factor, 1.0 / 30);
        EXPECT_DOUBLE_EQ(rig.overlay->thumbnailTimeResolution(), want);
        EXPECT_DOUBLE_EQ(rig.overlay->thumbnailDiscreteTimeComparisonTolerance(), std::max(want / 2, 1.0 / 60));
        EXPECT_EQ(rig.overlay->thumbnailCache().thumbnailCapacity(), c.wantCapacity);
        EXPECT_EQ(rig.overlay->thumbnailCache().maxAnchorCount(), c.wantAnchors);
    }
    environment.setIdiom(UIUserInterfaceIdiom::Phone);
    ScrubRig rig(100);
    EXPECT_EQ(rig.overlay->thumbnailImageSize(), CGSizeMake(160, 90));
    rig.overlay->setVideoNaturalSize(CGSizeMake(720, 1280));
    EXPECT_EQ(rig.overlay->thumbnailImageSize(), CGSizeMake(90, 160));
}

TEST_F(VideoScrubTest, TheBubbleShowsAfterTheHoldOrFromTheSecondMovement) {
    ScrubRig rig(100);
    rig.touchDown(20);
    EXPECT_EQ(rig.delegate->take(), (std::vector<std::string>{"start:20"}));
    ASSERT_EQ(rig.delegate->thumbnailRequests.size(), 1u) << "the position is looked up, and asked for, at once";
    EXPECT_DOUBLE_EQ(rig.delegate->thumbnailRequests[0].time, 20);
    EXPECT_EQ(rig.delegate->thumbnailRequests[0].options, 1);
    EXPECT_EQ(rig.delegate->thumbnailRequests[0].size, CGSizeMake(160, 90));
    EXPECT_FALSE(rig.bubbleShown());
    UITestEnvironment::advance(0.3);
    EXPECT_FALSE(rig.bubbleShown());
    UITestEnvironment::advance(0.3);
    EXPECT_TRUE(rig.bubbleShown()) << "a touch without movement shows the bubble after 0.5 s";
    EXPECT_EQ(rig.overlay->thumbnailView()->labelText(), "0:20");
    rig.release();
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(rig.bubbleShown());
    EXPECT_EQ(rig.delegate->take(), (std::vector<std::string>{"end:20"}));
    EXPECT_TRUE(rig.overlay->isAutoHideScheduled()) << "the end of a scrub re-arms the auto-hide";

    rig.touchDown(30);
    rig.moveTo(31);
    EXPECT_FALSE(rig.bubbleShown()) << "the first movement alone does not show it";
    rig.moveTo(32);
    EXPECT_TRUE(rig.bubbleShown());
    // Lets the hover timer fire as well: it refreshes the bubble, but the log must show no further
    // delegate call.
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.delegate->take(), (std::vector<std::string>{"start:30", "moved:31", "moved:32"}));
    const CGRect thumb = rig.overlay->convertRectFromView(rig.seekbar().thumbRect(), &rig.seekbar());
    EXPECT_LE(CGRectGetMaxY(rig.overlay->thumbnailView()->frame()), thumb.origin.y - 10 + 0.5) << "above the thumb";
}

TEST_F(VideoScrubTest, OneRequestAtATimeAndAnswersFillTheCache) {
    ScrubRig rig(100);
    rig.touchDown(10);
    rig.moveTo(20);
    rig.moveTo(30);
    EXPECT_EQ(rig.delegate->thumbnailRequests.size(), 1u) << "lookups queue nothing while one is outstanding";
    // The answer comes while the finger still counts as moving, so it fills the cache without
    // sending a request; the next movement does that.
    rig.answer(9.9);
    EXPECT_EQ(rig.overlay->thumbnailCache().entriesSortedByTime().size(), 1u);
    EXPECT_DOUBLE_EQ(rig.overlay->thumbnailTimeBeingRequested(), -1);
    rig.moveTo(31);
    ASSERT_EQ(rig.delegate->thumbnailRequests.size(), 2u);
    EXPECT_NEAR(rig.delegate->thumbnailRequests[1].time, 31, 1.01 * rig.overlay->thumbnailTimeResolution()) << "on the grid";
    rig.release();
    // Ending the scrub leaves the request outstanding, so this answer is still filed.
    rig.answer(31);
    EXPECT_EQ(rig.overlay->thumbnailCache().entriesSortedByTime().size(), 2u) << "an answer after the scrub is still cached";
}

TEST_F(VideoScrubTest, ThePreviewNeverRunsAgainstTheFinger) {
    setPreviewMode(2);
    ScrubRig forward(99);  // a 1 s grid
    forward.touchDown(50);
    // The bubble isn't up yet, so this only goes into the cache; the picture appears with the
    // second movement.
    forward.answer(50);
    forward.moveTo(51);
    forward.moveTo(52);
    EXPECT_DOUBLE_EQ(forward.shownTime(), 50) << "forward: an earlier one may stand in for the newest grid time";
    forward.answer(52);
    EXPECT_DOUBLE_EQ(forward.shownTime(), 52);
    // Caches 51 with no request outstanding, so it is filed under the time passed in. At 53 the
    // closest earlier frame is 52, and 51 stays off the screen.
    forward.overlay->addThumbnailImage(std::make_shared<UIImage>(1, 1, std::vector<std::uint8_t>(4, 0)), 51, 51, nullptr);
    forward.moveTo(53);
    EXPECT_DOUBLE_EQ(forward.shownTime(), 52) << "51 lies behind the finger";

    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "sticky" : "plain");
        NSUserDefaults::standardUserDefaults()->setObject(Value(sticky), "videoPlayerPreviewStickyFilterEnabled");
        ScrubRig rig(99);
        rig.touchDown(60);
        // The request for 60 is answered with a frame at 56. At 58 nothing is displayed yet, so
        // the lookup is unbounded and shows it.
        rig.answer(56);
        rig.moveTo(59);
        rig.moveTo(58);
        EXPECT_DOUBLE_EQ(rig.shownTime(), 56);
        // Grid time 58 lies after the displayed 56 while the finger goes back, so both tolerances
        // are 0 and the picture stays.
        rig.answer(56);
        rig.overlay->addThumbnailImage(std::make_shared<UIImage>(1, 1, std::vector<std::uint8_t>(4, 0)), 50, 50.5, nullptr);
        // 50.5 is nearer to 53 than 56 is, 2.5 s against 3 s, but going backward the tolerance
        // opens only toward later frames.
        rig.moveTo(53);
        EXPECT_DOUBLE_EQ(rig.shownTime(), 56) << "backward: nothing earlier than the grid time";
        // Now the difference is 0. Unfiltered, both sides open up and the nearer 50.5 wins; the
        // sticky filter still holds the difference of -5 and keeps 56.
        rig.moveTo(53);
        EXPECT_DOUBLE_EQ(rig.shownTime(), sticky ? 56 : 50.5) << "a movement of zero rests the finger unless the filter is sticky";
        rig.release();
    }
}

TEST_F(VideoScrubTest, WithoutPreviewsTheBubbleShowsOnlyTheTime) {
    NSUserDefaults::standardUserDefaults()->setObject(Value(true), "videoPlayerPreviewDisplayMsecs");
    ScrubRig rig(100, false);
    rig.touchDown(12.3456);
    // The hold timer runs with previews off too; only the thumbnail lookup at touch down is left
    // out.
    UITestEnvironment::advance(0.6);
    ASSERT_TRUE(rig.bubbleShown());
    EXPECT_TRUE(rig.delegate->thumbnailRequests.empty());
    EXPECT_EQ(rig.overlay->thumbnailView()->thumbnailSize(), CGSizeZero);
    EXPECT_TRUE(rig.overlay->thumbnailView()->imageView()->isHidden());
    EXPECT_EQ(rig.overlay->thumbnailView()->labelText(), "12.346");
}

TEST_F(VideoScrubTest, FailuresSwitchTheFirstTryToFastFrames) {
    // The switch needs more than 4 failures in a row, or a share of 0.2 once 10 requests were
    // made. The broken rows have 8 failures but only 9 requests, and 2 in 11 is about 0.18.
    struct Case {
        const char* name;
        std::vector<char> answers;  // s success, e error, n neither image nor error
        int wantOption;
    } cases[] = {
        {"four in a row", {'e', 'e', 'e', 'e'}, 1},
        {"five in a row", {'e', 'e', 'e', 'e', 'e'}, 0},
        {"five without image or error", {'n', 'n', 'n', 'n', 'n'}, 0},
        {"broken rows", {'e', 'e', 'e', 'e', 's', 'e', 'e', 'e', 'e'}, 1},
        {"2 in 10", {'s', 's', 's', 's', 's', 's', 's', 's', 'e', 'e'}, 0},
        {"2 in 11", {'s', 's', 's', 's', 's', 's', 's', 's', 's', 'e', 'e'}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrubRig rig(1000);
        rig.touchDown(0);
        double t = 0;
        for (char a : c.answers) {
            ASSERT_GE(rig.overlay->thumbnailTimeBeingRequested(), 0);
            rig.answer(rig.overlay->thumbnailTimeBeingRequested(), a == 's', a == 'e');
            // Each 50 s jump lands on a new grid point. The movement is sent twice because the
            // first of a scrub shows nothing and so asks for nothing; this way each round ends
            // with one request outstanding.
            t += 50;
            rig.moveTo(t);
            rig.moveTo(t);
        }
        EXPECT_EQ(rig.overlay->thumbnailRequestFirstTryTimeOption(), c.wantOption);
        EXPECT_EQ(rig.delegate->thumbnailRequests.back().options, c.wantOption);
    }
    ScrubRig idle(1000);
    idle.touchDown(0);
    idle.release();
    // Six in a row would be enough for the switch during a scrub; after the release each returns
    // before it is counted.
    for (int i = 0; i < 6; ++i) idle.overlay->addThumbnailImage(nullptr, 0, 0, NSError::errorWithDomain("test", 1));
    EXPECT_EQ(idle.overlay->thumbnailRequestFirstTryTimeOption(), 1) << "errors outside a scrub change nothing";
}

TEST_F(VideoScrubTest, ARealDragOnTheSeekBarScrubs) {
    ScrubRig rig(100);
    auto& app = *UIApplication::sharedApplication();
    const CGRect track = rig.overlay->convertRectFromView(rig.seekbar().trackRect(), &rig.seekbar());
    // The touches at a quarter, a half and three quarters of the track stand for 25, 50 and 75 s;
    // the two moves are enough to bring up the bubble.
    app.beginTouchAtPoint(CGPointMake(track.origin.x + track.size.width / 4, CGRectGetMidY(track)));
    app.moveTouchToPoint(CGPointMake(track.origin.x + track.size.width / 2, CGRectGetMidY(track)));
    app.moveTouchToPoint(CGPointMake(track.origin.x + track.size.width * 3 / 4, CGRectGetMidY(track)));
    EXPECT_TRUE(rig.bubbleShown());
    app.endTouch();
    UITestEnvironment::advance(1);
    const auto calls = rig.delegate->take();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "start:25");
    EXPECT_EQ(calls[3], "end:75");
    EXPECT_TRUE(rig.overlay->visible()) << "a drag on the seek bar is no tap";
}

}  // namespace
