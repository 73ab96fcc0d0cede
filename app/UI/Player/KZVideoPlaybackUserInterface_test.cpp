/*
 * Drives the video overlay by touches, setters and a test clock and checks which delegate calls
 * come out, in which order, and where the bars end up. Each test builds its own rig on the
 * fixture's environment. Since take() both reads and clears the recorded calls, its place between
 * two steps is part of what is checked. drainMainRunLoop() lets queued work and slides finish,
 * while advance() moves time on for timers and gestures. The default screen is 320 by 568 points,
 * from which the touch points are chosen.
 */
#include "app/UI/Player/KZVideoPlaybackUserInterface.h"

#include <gtest/gtest.h>

#include "app/Categories/UIApplication+KZ.h"
#include "app/UI/Player/KZVideoPlaybackUserInterfaceTest.h"
#include "app/UI/Player/KZVideoTopBarView.h"
#include "tests/support/ui_snapshot.h"

namespace {

using Calls = std::vector<std::string>;

class VideoOverlayTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"player-overlay"};
    UIApplication& app = *UIApplication::sharedApplication();
};

TEST_F(VideoOverlayTest, HidingSendsTheStateFirstAndTheAnimationAfterTheSlide) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    auto& delegate = *rig.delegate;
    ASSERT_TRUE(overlay.visible());
    // Held keeps the completion back, which splits the hide in two: the popover request and the
    // state go out at once, the slide starts only when the test calls the completion.
    delegate.popoverAnswer = KZRecordingVideoUIDelegate::PopoverAnswer::Held;
    bool done = false;
    overlay.setVisible(false, true, [&] { done = true; });
    EXPECT_EQ(delegate.take(), (Calls{"hidePopover:1", "state:0"}));
    EXPECT_TRUE(overlay.isAnimatingVisibility());
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(delegate.take().empty()) << "the slide waits for the popover";
    delegate.heldPopoverCompletion();
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(delegate.take(), (Calls{"animated:0"}));
    EXPECT_TRUE(done);
    EXPECT_FALSE(overlay.visible());
    EXPECT_FALSE(overlay.isAnimatingVisibility());
    delegate.heldPopoverCompletion();
    UITestEnvironment::advance(1);
    EXPECT_TRUE(delegate.take().empty()) << "a second completion is ignored";

    overlay.setVisible(true, true, nullptr);
    EXPECT_EQ(delegate.take(), (Calls{"state:1"}));
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(delegate.take(), (Calls{"animated:1"}));
    // The control bar is 65 high on a phone, so on the 568 high screen it rests at y = 503.
    EXPECT_DOUBLE_EQ(overlay.controlView()->frame().origin.y, 568 - 65);
    bool ran = false;
    overlay.setVisible(true, true, [&] { ran = true; });
    EXPECT_TRUE(ran) << "already visible: only the completion";
    EXPECT_TRUE(delegate.take().empty());

    // The popover answer is still Held here, yet the bars are off screen at once: an unanimated
    // hide does not wait for the completion.
    overlay.setVisible(false, false);
    EXPECT_EQ(delegate.take(), (Calls{"hidePopover:0", "state:0"}));
    EXPECT_DOUBLE_EQ(overlay.controlView()->frame().origin.y, 568) << "hidden bars sit off screen";
    overlay.setVisible(false, false);
    EXPECT_EQ(delegate.take(), (Calls{"hidePopover:0"})) << "every unanimated call asks the popover to go";
}

// A player opened while the status bar was hidden (an earlier screen left it so) keeps the top bar's
// content below the status bar that comes back with its controls.
TEST_F(VideoOverlayTest, TheTopBarLiesBelowTheStatusBarThatComesBackWithTheControls) {
    app.setStatusBarHidden(true);
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    // Hidden while there is no status bar, then shown after it has come back: the top bar must
    // take up the new height when it is shown, not keep the one it was laid out with.
    overlay.setVisible(false, false);
    app.setStatusBarHidden(false);
    overlay.setVisible(true, true, nullptr);
    UITestEnvironment::drainMainRunLoop();
    overlay.layoutIfNeeded();
    const auto& back = *overlay.topBarView()->doneButton();
    const CGRect frame = back.convertRectToView(back.bounds(), nullptr);
    UISnapshotScreen(2, "player-overlay-bars-back-after-hidden-status-bar");
    EXPECT_GE(frame.origin.y, statusBarHeight(UIApplication::sharedApplication())) << "Back below the status bar";
    EXPECT_DOUBLE_EQ(overlay.topBarView()->frame().size.height, 80) << "60 and the status bar";
}

TEST_F(VideoOverlayTest, TheHideSlidesWithoutADelegateAndAfterTheGuardTime) {
    KZVideoOverlayRig rig;
    // An empty weak pointer leaves nobody to run the popover completion, so the overlay must start
    // the slide itself.
    rig.overlay->setDelegate(std::weak_ptr<KZVideoPlaybackUserInterfaceDelegate>());
    rig.overlay->setVisible(false, true);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(rig.overlay->visible()) << "no delegate: the slide runs at once";
    EXPECT_FALSE(rig.overlay->isAnimatingVisibility());

    rig.overlay->setDelegate(rig.delegate);
    rig.overlay->setVisible(true, false);
    // Never drops the completion, so only the overlay's own guard time can start the slide.
    rig.delegate->popoverAnswer = KZRecordingVideoUIDelegate::PopoverAnswer::Never;
    rig.delegate->take();
    rig.overlay->setVisible(false, true);
    // The guard time ends between the two checks: at 0.25 s the hide still waits, at 0.25 + 0.4 =
    // 0.65 s the slide is over as well.
    UITestEnvironment::advance(0.25);
    EXPECT_TRUE(rig.overlay->isAnimatingVisibility()) << "still waiting for the popover";
    UITestEnvironment::advance(0.4);
    EXPECT_FALSE(rig.overlay->isAnimatingVisibility());
    EXPECT_FALSE(rig.overlay->visible());
    EXPECT_EQ(rig.delegate->take(), (Calls{"hidePopover:1", "state:0", "animated:0"}));
}

TEST_F(VideoOverlayTest, WithHidingDisabledAHideOnlyRunsTheCompletion) {
    KZVideoOverlayRig rig;
    rig.overlay->setHidingEnabled(false);
    bool ran = false;
    // The completion runs inside the call, with no run loop turn, so a caller that waits for it is
    // not left hanging when nothing hides.
    rig.overlay->setVisible(false, true, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(rig.overlay->visible());
    EXPECT_TRUE(rig.delegate->take().empty());
    rig.overlay->setAutoHidingEnabled(true);
    EXPECT_FALSE(rig.overlay->autoHidingEnabled()) << "no auto-hide while hiding is off";
}

TEST_F(VideoOverlayTest, BarsHideFiveSecondsAfterShowingAndInteractionReArmsTheTimer) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    overlay.setAutoHidingEnabled(true);
    // 4.6 s lies just short of the five seconds. The touch then restarts them, so the bars are
    // still there at 4.6 + 4.6 = 9.2 s and go only when 4.6 + 0.6 = 5.2 s have passed since the
    // touch.
    UITestEnvironment::advance(4.6);
    EXPECT_TRUE(overlay.visible());
    // Pressing the volume button restarts the five seconds.
    app.beginTouchAtPoint(rig.centreOf(*overlay.volumeButton()));
    EXPECT_FALSE(overlay.isAutoHideScheduled()) << "a touch on a button holds the bars";
    app.endTouch();
    EXPECT_TRUE(overlay.isAutoHideScheduled());
    UITestEnvironment::advance(4.6);
    EXPECT_TRUE(overlay.visible());
    UITestEnvironment::advance(0.6);
    EXPECT_FALSE(overlay.visible());
    EXPECT_EQ(rig.delegate->take(), (Calls{"volume", "hidePopover:1", "state:0", "animated:0"}));
}

TEST_F(VideoOverlayTest, TapsToggleOnTheVideoButNotOnTheBars) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    // y = 540 lies inside the control bar, which spans 503 to 568.
    app.tapAtPoint(CGPointMake(5, 540));  // the control bar's own background
    UITestEnvironment::advance(1);
    EXPECT_TRUE(overlay.visible());
    EXPECT_TRUE(rig.delegate->take().empty());
    app.tapAtPoint(CGPointMake(160, 300));
    EXPECT_TRUE(rig.delegate->take().empty()) << "the single tap waits for the double tap to fail";
    UITestEnvironment::advance(1);
    EXPECT_FALSE(overlay.visible());
    EXPECT_EQ(rig.delegate->take(), (Calls{"hidePopover:1", "state:0", "animated:0", "tap:0"}));
    app.tapAtPoint(CGPointMake(160, 540));  // the bar is hidden: its place is video now
    UITestEnvironment::advance(1);
    EXPECT_TRUE(overlay.visible());
    EXPECT_EQ(rig.delegate->take(), (Calls{"state:1", "animated:1", "tap:1"}));
}

TEST_F(VideoOverlayTest, DoubleTapsSwitchTheScalingAndNeverToggle) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    // A 16:9 video fitted to the 320 point width is 180 points high, far less than the 568 point
    // screen, so there is something to zoom.
    overlay.setVideoNaturalSize(CGSizeMake(1280, 720));
    overlay.setScalingEnabled(true);
    app.tapAtPoint(CGPointMake(160, 300));
    // Two points right and one down: close enough to count as the second tap of the same double
    // tap. The empty call list below shows that neither tap was taken for a single one.
    app.tapAtPoint(CGPointMake(162, 301));
    UITestEnvironment::advance(1);
    EXPECT_TRUE(overlay.visible());
    EXPECT_FALSE(overlay.isZoomedToFit());
    EXPECT_GT(overlay.videoScrollView()->zoomScale(), 1);
    EXPECT_TRUE(rig.delegate->take().empty());
    app.tapAtPoint(CGPointMake(160, 300));
    app.tapAtPoint(CGPointMake(162, 301));
    UITestEnvironment::advance(1);
    EXPECT_TRUE(overlay.isZoomedToFit());
    EXPECT_DOUBLE_EQ(overlay.videoScrollView()->zoomScale(), 1);
}

TEST_F(VideoOverlayTest, LongPressesOpenTheToolsOnceAndRestoreTheBars) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    // The first round starts from hidden bars: the press brings them up, and the tools open only
    // after that slide, as the order of the three calls shows.
    overlay.setVisible(false, false);
    rig.delegate->take();
    app.beginTouchAtPoint(CGPointMake(160, 300));
    UITestEnvironment::advance(0.6);
    app.endTouch();
    UITestEnvironment::advance(0.3);
    EXPECT_TRUE(overlay.visible());
    EXPECT_EQ(rig.delegate->take(), (Calls{"state:1", "animated:1", "tools"}));
    // The overlay counts the tools as open until notifyToolsDidDisappear() is called, and until
    // then neither a press nor the tools button opens them again.
    app.beginTouchAtPoint(CGPointMake(160, 300));
    UITestEnvironment::advance(0.6);
    app.endTouch();
    app.tapAtPoint(rig.centreOf(*overlay.toolsButton()));
    UITestEnvironment::advance(1);
    EXPECT_TRUE(rig.delegate->take().empty()) << "a second long press or tools tap while the tools are open";
    overlay.notifyToolsDidDisappear();
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(overlay.visible()) << "hidden before the press: hidden again";
    EXPECT_FALSE(overlay.isShowingTools());

    overlay.setVisible(true, false);
    rig.delegate->take();
    app.beginTouchAtPoint(CGPointMake(160, 300));
    UITestEnvironment::advance(0.6);
    app.endTouch();
    UITestEnvironment::advance(0.3);
    EXPECT_EQ(rig.delegate->take(), (Calls{"tools"})) << "visible already: the tools at once";
    overlay.notifyToolsDidDisappear();
    EXPECT_TRUE(overlay.visible());
    EXPECT_TRUE(overlay.autoHidingEnabled()) << "visible before the press: auto-hiding comes back";
}

TEST_F(VideoOverlayTest, OnlyAPanInTheRightQuarterChangesTheVolume) {
    KZVideoOverlayRig rig;
    // The right quarter starts at x = 240. The pan moves on to 260, inside it, but the place where
    // the touch began decides: the start is reported and no update follows.
    app.beginTouchAtPoint(CGPointMake(200, 300));  // 0.625 of the width
    app.moveTouchToPoint(CGPointMake(260, 280));
    app.moveTouchToPoint(CGPointMake(260, 200));
    app.endTouch();
    EXPECT_EQ(rig.delegate->take(), (Calls{"swipeStart"})) << "began left of the right quarter";
    app.beginTouchAtPoint(CGPointMake(300, 300));
    app.moveTouchToPoint(CGPointMake(300, 285));
    // The full range is a move over 80 % of the height, 0.8 * 568 = 454.4 points. This move ends
    // 227.2 points above the place of the touch, and 227.2 / 454.4 = 0.5; the first 15 points,
    // which got the pan going, count too.
    app.moveTouchToPoint(CGPointMake(300, 300 - 0.8 * 568 * 0.5));
    app.endTouch();
    const Calls calls = rig.delegate->take();
    // The start and at least two updates. Only the last update is checked, since the ones before
    // depend on how far the finger had come.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "swipeStart");
    EXPECT_EQ(calls[calls.size() - 1], "swipe:0.5") << "up by 40 % of the height: half the range";
    UITestEnvironment::advance(1);
    EXPECT_TRUE(rig.overlay->visible()) << "a pan is no tap";
}

TEST_F(VideoOverlayTest, SourceOverlayReportsItsShowingOnce) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    overlay.setSourceText("Playing from the cloud");
    overlay.setSourceVisible(true, true);
    EXPECT_TRUE(rig.delegate->take().empty()) << "after the fade";
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(rig.delegate->take(), (Calls{"sourceShown"}));
    overlay.setSourceVisible(true, true);
    overlay.setSourceVisible(false, false);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(rig.delegate->take().empty());
    // Without animation there is no fade to wait for: the report is there before the run loop
    // turns.
    overlay.setSourceVisible(true, false);
    EXPECT_EQ(rig.delegate->take(), (Calls{"sourceShown"}));
}

TEST_F(VideoOverlayTest, ControlsReportToTheDelegate) {
    KZVideoOverlayRig rig;
    auto& overlay = *rig.overlay;
    overlay.setActionListEnabled(true);
    overlay.setShareEnabled(true);
    overlay.setUploadEnabled(true);
    overlay.setVisible(true, false);
    // The taps aim at the centres of the buttons, so the layout must have placed the newly enabled
    // ones first.
    overlay.layoutIfNeeded();
    rig.delegate->take();
    app.tapAtPoint(rig.centreOf(*overlay.controlView()->playPauseButton()));
    // What the button shows decides whether a tap asks to play or to pause. No real playback
    // changes it here, so the test switches it by hand.
    overlay.setPlayPauseButtonShowsPause(true);
    app.tapAtPoint(rig.centreOf(*overlay.controlView()->playPauseButton()));
    app.tapAtPoint(rig.centreOf(*overlay.topBarView()->doneButton()));
    app.tapAtPoint(rig.centreOf(*overlay.actionListView()->shareButton()));
    app.tapAtPoint(rig.centreOf(*overlay.actionListView()->uploadButton()));
    // A second is enough for a single tap on the video to be recognised; the bars staying visible
    // shows that no button tap was also taken for one.
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.delegate->take(), (Calls{"play", "pause", "done", "share", "upload"}));
    EXPECT_TRUE(overlay.visible());
}

// The bars, the notices and the cast view in both orientations on both idioms.
TEST_F(VideoOverlayTest, LayoutPlacesBarsNoticesAndTheCastView) {
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        environment.setIdiom(idiom);
        const CGSize screen = UIScreen::mainScreen()->bounds().size;
        for (bool landscape : {false, true}) {
            SCOPED_TRACE(std::string(idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone") + (landscape ? " landscape" : " portrait"));
            // Landscape swaps the sides: the 320 by 568 phone becomes 568 by 320.
            const double W = landscape ? screen.height : screen.width, H = landscape ? screen.width : screen.height;
            KZVideoOverlayRig rig(CGRectMake(0, 0, W, H));
            auto& overlay = *rig.overlay;
            overlay.setStatusBarHeight(0);
            overlay.setSourceText("From the cloud");
            overlay.setSourceVisible(true);
            overlay.setSinkText("On this phone");
            overlay.setSinkVisible(true);
            overlay.setUseChromecastUI(true);
            overlay.layoutIfNeeded();
            const double bar = idiom == UIUserInterfaceIdiom::Pad ? 95 : 65;
            EXPECT_EQ(overlay.controlView()->frame(), CGRectMake(0, H - bar, W, bar));
            EXPECT_DOUBLE_EQ(overlay.topBarView()->frame().origin.y, 0);
            EXPECT_DOUBLE_EQ(overlay.topBarView()->frame().size.width, W);
            const CGRect cast = overlay.chromecastUI()->frame();
            EXPECT_NEAR(CGRectGetMidX(cast), W / 2, 0.5);
            EXPECT_GT(cast.size.height, 0);
            EXPECT_EQ(overlay.subviews().front(), overlay.chromecastUI()) << "the cast view stays at the back";
            // Copied by value, so sink still holds the place before the hide when the last check
            // compares against it.
            const CGRect source = overlay.sourceView()->frame(), sink = overlay.sinkView()->frame();
            EXPECT_GE(source.origin.y, CGRectGetMaxY(overlay.topBarView()->frame()));
            EXPECT_LE(CGRectGetMaxY(sink), H - bar - 5);
            EXPECT_LT(source.origin.y, sink.origin.y);
            overlay.setVisible(false, false);
            EXPECT_GE(overlay.sinkView()->frame().origin.y, sink.origin.y) << "hidden bars let the sink move down";
        }
    }
}

}  // namespace
