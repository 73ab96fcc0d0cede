/*
 * Checks the player's bars and views by setting state, laying out and comparing frames, texts or
 * logged events with figures worked out from the view's size. Touch tests go through the shared
 * UIApplication, so the view must sit in a shown window and points are given in screen
 * coordinates. Frames are settled by layoutIfNeeded, which is why it stands between a state change
 * and the frame checks that depend on it. The last test puts several bars under one root and draws
 * them together.
 */
#include <gtest/gtest.h>

#include "app/UI/Player/KZIconTextView.h"
#include "app/UI/Player/KZPlayerBarsTest.h"
#include "app/UI/Player/KZSeekbar.h"
#include "app/UI/Player/KZVideoActionsView.h"
#include "app/UI/Player/KZVideoPlaybackControlView.h"
#include "app/UI/Player/KZVideoPlaybackSourceView.h"
#include "app/UI/View/KZUIFontUtils.h"
#include "app/UI/Player/KZVideoScrollView.h"
#include "app/UI/Player/KZVideoTopBarView.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

class PlayerBarsTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"player-bars"};
};

// A seek bar 340 x 65 in a shown window at (0, 100), track from x 16 to 324.
struct PlayerSeekbarRig {
    std::shared_ptr<KZSeekbar> bar = std::make_shared<KZSeekbar>(CGRectMake(0, 100, 340, 65));
    UIWindowPtr window;
    KZPlayerControlEventLog log;
    PlayerSeekbarRig() {
        bar->setContentEdgeInsets(UIEdgeInsetsMake(0, 16, 0, 16));
        // A duration of 100 lets a time be read as a percentage of the track.
        bar->setDuration(100);
        window = UITestEnvironment::showInWindow(bar);
        log.watch(*bar);
    }
    // The bar starts at screen x 0, so its own x positions serve as screen positions. The y is the
    // bar's middle: 100 + 65 / 2 = 132.5.
    CGPoint screenPointAt(double time) const { return CGPointMake(bar->positionForValue(time), 132.5); }
};

TEST_F(PlayerBarsTest, SeekbarJumpsToATouchAwayFromTheThumbAndClampsDrags) {
    PlayerSeekbarRig rig;
    auto& bar = *rig.bar;
    // The insets leave 340 - 16 - 16 = 308 points of width, and an 18-point track centred in 65
    // starts at (65 - 18) / 2 = 23.5.
    EXPECT_EQ(bar.trackRect(), CGRectMake(16, 23.5, 308, 18));
    bar.setCurrentTime(25);
    // The thumb has to be laid out at 25 first, so that the touch at 75 lands well away from it.
    bar.layoutIfNeeded();
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(rig.screenPointAt(75));
    EXPECT_DOUBLE_EQ(bar.currentTime(), 75) << "a touch away from the thumb jumps there";
    // The ghost marks where the touch began. It stays at 75 through the drags below, while the
    // current time follows the finger.
    EXPECT_DOUBLE_EQ(bar.ghostCurrentTime(), 75);
    EXPECT_TRUE(bar.isTrackingThumb());
    EXPECT_FALSE(bar.ghostThumbView()->isHidden());
    // The track ends at x 324, so 500 is past it and the time is held at the duration.
    app->moveTouchToPoint(CGPointMake(500, 132));
    EXPECT_DOUBLE_EQ(bar.currentTime(), 100) << "dragged past the end";
    app->moveTouchToPoint(CGPointMake(-40, 132));
    EXPECT_DOUBLE_EQ(bar.currentTime(), 0) << "dragged past the start";
    bar.layoutIfNeeded();
    // The current time is 0 by now, yet the played part still reaches the ghost at 75; the 16
    // taken off is the track's left edge.
    EXPECT_DOUBLE_EQ(bar.playedTrackView()->frame().size.width, bar.positionForValue(75) - 16) << "played up to the ghost";
    app->endTouch();
    EXPECT_FALSE(bar.isTrackingThumb());
    // -1 stands for no ghost, since 0 is a valid time.
    EXPECT_DOUBLE_EQ(bar.ghostCurrentTime(), -1);
    EXPECT_TRUE(bar.ghostThumbView()->isHidden());
    // The jump on touch down sends no value change of its own; the two changes come from the two
    // moves. The release after the drag to x -40 still counts as inside.
    EXPECT_EQ(rig.log.events, (std::vector<UIControlEvents>{UIControlEventTouchDown, UIControlEventValueChanged,
                                                            UIControlEventValueChanged, UIControlEventTouchUpInside}));

    // The log keeps growing across gestures, so it is emptied to compare the next one alone.
    rig.log.events.clear();
    bar.setCurrentTime(40);
    bar.layoutIfNeeded();
    // Eight points right of the thumb's centre still hits the thumb, so the time must stay at 40
    // instead of jumping to the touched place.
    app->beginTouchAtPoint(CGPointMake(rig.screenPointAt(40).x + 8, 132.5));
    EXPECT_DOUBLE_EQ(bar.currentTime(), 40) << "a touch on the thumb does not move it";
    app->cancelTouch();
    EXPECT_EQ(rig.log.events, (std::vector<UIControlEvents>{UIControlEventTouchDown, UIControlEventTouchCancel}));
    EXPECT_FALSE(bar.isTrackingThumb());
}

TEST_F(PlayerBarsTest, SeekbarTimesAndRangesStayWithinTheDuration) {
    KZSeekbar bar(CGRectMake(0, 0, 340, 65));
    bar.setContentEdgeInsets(UIEdgeInsetsMake(0, 16, 0, 16));
    // Laid out before any duration is set, to cover the case where a time cannot be divided by the
    // duration.
    bar.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar.thumbView()->center().x, 16) << "no duration: the thumb stays at the left end";
    EXPECT_EQ(bar.currentTimeLabel()->text(), "0:00");
    EXPECT_EQ(bar.durationLabel()->text(), "0:00");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which brings in the hours field and the
    // padded minutes. The time of 5000 is cut to this value before it is shown.
    bar.setDuration(3725);
    bar.setCurrentTime(5000);
    EXPECT_DOUBLE_EQ(bar.currentTime(), 3725);
    EXPECT_EQ(bar.currentTimeLabel()->text(), "1:02:05");
    bar.setCurrentTime(-3);
    EXPECT_DOUBLE_EQ(bar.currentTime(), 0);
    EXPECT_TRUE(bar.bufferedTrackView()->isHidden());
    // 9000 is more than the duration of 3725, so the buffered part is held to the track's 308
    // points.
    bar.setAvailableDuration(9000);
    bar.layoutIfNeeded();
    EXPECT_FALSE(bar.bufferedTrackView()->isHidden());
    EXPECT_DOUBLE_EQ(bar.bufferedTrackView()->frame().size.width, 308) << "buffered beyond the duration: the whole track";
    bar.setAvailableDuration(0);
    EXPECT_TRUE(bar.bufferedTrackView()->isHidden());
    // The time label has to end at least 4 points above the track's top edge.
    EXPECT_LE(CGRectGetMaxY(bar.currentTimeLabel()->frame()), bar.trackRect().origin.y - 4);
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(bar.durationLabel()->frame()), 324) << "the duration sits at the track's right end";
    EXPECT_EQ(bar.durationLabel()->text(), "1:02:05");
}

TEST_F(PlayerBarsTest, ControlBarGivesTheRouteButtonsRoomToTheSeekbarAndSwallowsStrayTouches) {
    auto bar = std::make_shared<KZVideoPlaybackControlView>(CGRectMake(0, 400, 320, 65));
    // The proposed height of 10 is ignored: the bar asks for 65 whatever it is offered.
    EXPECT_EQ(bar->sizeThatFits(CGSizeMake(320, 10)), CGSizeMake(320, 65));
    auto window = UITestEnvironment::showInWindow(bar);
    const CGRect play = bar->playPauseButton()->frame(), volume = bar->volumeButton()->frame(), seek = bar->seekbar()->frame();
    // The buttons keep 10 points from either side, so the volume button ends at 320 - 10 = 310 and
    // the seek bar takes the whole width between the two.
    EXPECT_DOUBLE_EQ(play.origin.x, 10);
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(volume), 310);
    EXPECT_DOUBLE_EQ(seek.origin.x, CGRectGetMaxX(play));
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(seek), volume.origin.x) << "nothing stands between the seek bar and the volume button";
    EXPECT_DOUBLE_EQ(seek.size.height, 65);
    bar->setPlayPauseButtonShowsPause(true);
    EXPECT_TRUE(bar->playPauseButton()->isSelected());

    // A plain view behind the bar would get every touch the bar passed on.
    struct TouchCountingView : UIView {
        int touches = 0;
        void touchesBegan(const UITouchSet&, UIEvent*) override { ++touches; }
    };
    auto behind = std::make_shared<TouchCountingView>();
    behind->setFrame(CGRectMake(0, 0, 320, 568));
    window->insertSubviewAtIndex(behind, 0);
    // Moving the bar into this view makes it the bar's superview, the next responder for touches
    // the bar passes on. The view fills from the window's origin, so the bar keeps its place on
    // screen.
    behind->addSubview(bar);
    bar->setFrame(CGRectMake(0, 400, 320, 65));
    auto app = UIApplication::sharedApplication();
    // The bar is still the view that was hit; not forwarding means that the touch ends there, not
    // that it falls through to the view behind.
    EXPECT_EQ(app->tapAtPoint(CGPointMake(5, 430)), bar) << "the bar's own background, left of the play button";
    EXPECT_EQ(behind->touches, 0);
    bar->setForwardTouchEvents(true);
    app->tapAtPoint(CGPointMake(5, 430));
    EXPECT_EQ(behind->touches, 1);
}

TEST_F(PlayerBarsTest, ScrollViewFitsFillsAndZoomsTheVideo) {
    KZVideoScrollView scroll(CGRectMake(0, 0, 320, 568));
    auto video = std::make_shared<UIView>();
    scroll.setVideoView(video);
    scroll.setNaturalVideoSize(CGSizeMake(0.5, 720));
    EXPECT_EQ(scroll.contentSize(), CGSizeZero) << "below one point: no content";
    scroll.setNaturalVideoSize(CGSizeMake(1280, 720));
    // Fitting 1280 x 720 into 320 x 568 is limited by the width: 320 / 1280 = 0.25, and 720 * 0.25
    // = 180.
    EXPECT_EQ(scroll.contentSize(), CGSizeMake(320, 180));
    scroll.layoutIfNeeded();
    // The spare height is shared equally: (568 - 180) / 2 = 194.
    EXPECT_EQ(video->frame(), CGRectMake(0, 194, 320, 180)) << "centred where smaller than the bounds";
    scroll.zoomToFill();
    // Filling scales the fitted height of 180 up to 568, about 3.16 times. This zoom comes from
    // code, so it does not count as the user's.
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 568.0 / 180);
    EXPECT_FALSE(scroll.hasUserZoomed());
    scroll.setNaturalVideoSize(CGSizeMake(720, 1280));
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1) << "a new size returns to fit";
    // The tall video is limited by the height instead: 568 / 1280 = 0.44375, and 720 times that is
    // 319.5.
    EXPECT_EQ(scroll.contentSize(), CGSizeMake(319.5, 568));
    scroll.setFrame(CGRectMake(0, 0, 568, 320));
    // The fit is checked after the new bounds are set and the turn is announced: 320 / 1280 = 0.25
    // gives 180 x 320.
    scroll.noteScreenOrientationDidChange();
    EXPECT_EQ(scroll.contentSize(), CGSizeMake(180, 320));
    scroll.setZoomScale(9, false);
    // A zoom of 9 is held to the maximum of 4.
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 4);
    scroll.zoomToFit();
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1);
}

TEST_F(PlayerBarsTest, TopBarUsesTwoRowsBelow400PointsWithTheTools) {
    // 409 is one point short of the switch: the 10 points of side insets leave 399 for the
    // content.
    auto bar = std::make_shared<KZVideoTopBarView>(CGRectMake(0, 0, 409, 80));
    bar->setTitle("A long title of a video");
    ASSERT_TRUE(KZVideoTopBarView::includeStatusBarInView());
    EXPECT_DOUBLE_EQ(bar->statusBarHeight(), 20);
    EXPECT_DOUBLE_EQ(bar->topBarViewHeight(), 80) << "60 and the status bar";
    EXPECT_DOUBLE_EQ(bar->sizeThatFits(CGSizeMake(409, 0)).height, 80) << "one row without the tools button";
    bar->setShowsToolsButton(true);
    // The second row adds 50 points to the 80 of the first row and status bar.
    EXPECT_DOUBLE_EQ(bar->sizeThatFits(CGSizeMake(409, 0)).height, 130) << "399 inside the insets: two rows";
    EXPECT_DOUBLE_EQ(bar->sizeThatFits(CGSizeMake(410, 0)).height, 80) << "400: one row";
    bar->setFrame(CGRectMake(0, 0, 409, 130));
    bar->chromeCastView()->setHidden(false);  // as when a receiver is on the network
    bar->layoutIfNeeded();
    // The title has the second row to itself, starting at 80 where the first row ends.
    EXPECT_EQ(bar->titleLabel()->frame(), CGRectMake(0, 80, 399, 50));
    EXPECT_EQ(bar->titleLabel()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_DOUBLE_EQ(bar->rowSeparatorY(), 81);
    EXPECT_GE(bar->doneButton()->frame().origin.y, 20) << "the content starts below the status bar";
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(bar->toolsButton()->frame()), 399);
    // From the right edge inwards come the tools button and then the cast view, with no gap
    // between them.
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(bar->chromeCastView()->frame()), bar->toolsButton()->frame().origin.x);
    bar->setShowsToolsButton(false);
    EXPECT_DOUBLE_EQ(bar->sizeThatFits(CGSizeMake(300, 0)).height, 80) << "no tools: one row at any width";
    bar->layoutIfNeeded();
    // -1 means that there is no second row to separate.
    EXPECT_DOUBLE_EQ(bar->rowSeparatorY(), -1);
    // In one row the title stands beside the done button, 36 points after it, instead of below.
    EXPECT_DOUBLE_EQ(bar->titleLabel()->frame().origin.x, CGRectGetMaxX(bar->doneButton()->frame()) + 36);

    // From here the bar leaves the status bar out, so new views are built under the changed
    // version: the height is 60 without the extra 20, and the content starts at 0.
    environment.setSystemVersion("6.1");
    KZVideoTopBarView old(CGRectMake(0, 0, 320, 60));
    EXPECT_DOUBLE_EQ(old.topBarViewHeight(), 60);
    EXPECT_DOUBLE_EQ(old.contentRect().origin.y, 0);
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    // The tablet's bar is 75 high, again without a status bar under the version set above.
    EXPECT_DOUBLE_EQ(KZVideoTopBarView(CGRectZero).topBarViewHeight(), 75);
}

TEST_F(PlayerBarsTest, ActionsListStacksItsEnabledButtons) {
    auto actions = std::make_shared<KZVideoActionsView>();
    // The list starts hidden so that the enabled states are set before it is shown and take effect
    // with the showing.
    actions->setHidden(true);
    actions->setShareEnabled(true);
    actions->setUploadEnabled(false);
    actions->setHiddenAnimated(false, false);
    actions->layoutIfNeeded();
    EXPECT_FALSE(actions->shareButton()->isHidden());
    EXPECT_TRUE(actions->uploadButton()->isHidden());
    EXPECT_GE(actions->shareButton()->frame().size.width, 250);
    // A radius of half the height gives the button fully round ends.
    EXPECT_DOUBLE_EQ(actions->shareButton()->cornerRadius(), actions->shareButton()->frame().size.height / 2);

    actions->setUploadEnabled(true);
    actions->layoutIfNeeded();
    ASSERT_FALSE(actions->uploadButton()->isHidden()) << "enabling shows the button at once";
    // The share button's height is cut to a whole number before the gap of 20 is added, so the
    // next button starts on a whole point.
    EXPECT_DOUBLE_EQ(actions->uploadButton()->frame().origin.y, std::trunc(actions->shareButton()->frame().size.height) + 20);
    actions->setUploadEnabled(false);
    actions->layoutIfNeeded();
    EXPECT_FALSE(actions->uploadButton()->isHidden()) << "a disable while showing waits for the list to hide";
    // Hiding and showing again applies the disable that was held back while the list was visible.
    actions->setHiddenAnimated(true, false);
    actions->setHiddenAnimated(false, false);
    actions->layoutIfNeeded();
    EXPECT_TRUE(actions->uploadButton()->isHidden());

    actions->setUploadUploading(true);
    // 0.456 is 45.6 percent, shown rounded to 46 rather than cut to 45.
    actions->setUploadProgress(0.456f);
    EXPECT_EQ(actions->uploadButton()->titleForState(UIControlStateNormal), "Saving to Cloud 46%");
    // The finished state replaces the progress text, though the progress was left at 46 percent.
    actions->setUploadUploaded(true);
    EXPECT_EQ(actions->uploadButton()->titleForState(UIControlStateNormal), "Saved to Cloud");
}

TEST_F(PlayerBarsTest, IconTextViewCentresTheTextRightOfTheImage) {
    KZIconTextView view;
    auto icon = std::make_shared<UIImage>(20, 20, std::vector<std::uint8_t>(20 * 20 * 4, 255));
    view.setImage(icon);
    view.setFrame(CGRect{CGPointZero, view.sizeThatFits(CGSizeZero)});
    view.layoutIfNeeded();
    // The margins are 10 at the sides and 5 above and below: 20 + 2 * 10 = 40 and 20 + 2 * 5 = 30.
    EXPECT_EQ(view.sizeThatFits(CGSizeZero), CGSizeMake(40, 30)) << "image alone: no gap";
    EXPECT_EQ(view.imageView()->frame(), CGRectMake(10, 5, 20, 20)) << "no lift without text";
    view.setText("Local");
    const CGSize label = view.label()->frame().size;
    const CGSize fitted = view.sizeThatFits(CGSizeZero);
    // Image 20, text, gap 10 between them, and 10 of margin at either side.
    EXPECT_DOUBLE_EQ(fitted.width, 20 + label.width + 10 + 20);
    view.setFrame(CGRect{CGPointZero, fitted});
    view.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view.label()->frame().origin.x, 10 + 20 + 10);
    // The image is centred in the height left by the 5-point margins, moved down by the top
    // margin, then lifted 2 points because there is text.
    EXPECT_DOUBLE_EQ(view.imageView()->frame().origin.y, (fitted.height - 10 - 20) / 2 + 5 - 2);

    KZVideoPlaybackSourceView source;
    source.iconTextView()->setText("Playing from the cloud");
    const double plain = source.sizeThatFits(CGSizeZero).height;
    source.setOptimoOptimizedVisible(true);
    EXPECT_GT(source.sizeThatFits(CGSizeZero).height, plain + 5);
    // U+FE0E after the triangle asks for its plain text form rather than the emoji.
    EXPECT_EQ(source.optimoLabel()->attributedText().string(), "\u25B6\uFE0EOptimo optimized");
    // Under a source line narrower than the label, both lines lie inside the notice, centred.
    source.iconTextView()->setText("Playing from Cloud");
    const CGSize notice = source.sizeThatFits(CGSizeZero);
    source.setFrame(CGRect{CGPointZero, notice});
    source.layoutIfNeeded();
    for (const UIViewPtr& line : std::initializer_list<UIViewPtr>{source.iconTextView(), source.optimoLabel()}) {
        EXPECT_GE(CGRectGetMinX(line->frame()), 0);
        EXPECT_LE(CGRectGetMaxX(line->frame()), notice.width);
        // Half a point of slack allows for frames placed on rounded positions.
        EXPECT_NEAR(CGRectGetMidX(line->frame()), notice.width / 2, 0.5);
    }
    EXPECT_GT(CGRectGetMinY(source.optimoLabel()->frame()), CGRectGetMinY(source.iconTextView()->frame()));
    // The label is as wide as its text in the text's font, so the text is centred with it.
    const double textWidth = KZUIFontUtils::defaultFontForStyle("", 14)->widthOfText(source.optimoLabel()->text());
    EXPECT_NEAR(source.optimoLabel()->frame().size.width, textWidth, 1);
}

TEST_F(PlayerBarsTest, BarsDrawOnThePhone) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    root->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    auto top = std::make_shared<KZVideoTopBarView>();
    top->setTitle("Holiday video");
    top->setShowsToolsButton(true);
    top->setShowsTransferProgressView(true);
    top->transferProgressView()->setProgress(0.4);
    top->transferProgressView()->updateTransferStatusMessage("Downloading 40%");
    top->setFrame(CGRect{CGPointZero, top->sizeThatFits(CGSizeMake(320, 0))});
    auto controls = std::make_shared<KZVideoPlaybackControlView>(CGRectMake(0, 503, 320, 65));
    controls->setDuration(600);
    controls->setPlaybackTime(200);
    controls->setAvailableDuration(400);
    auto actions = std::make_shared<KZVideoActionsView>();
    actions->setShareEnabled(true);
    actions->setUploadEnabled(true);
    actions->layoutIfNeeded();
    // At x 35 a list 250 wide is centred in the root, as 320 - 2 * 35 = 250.
    actions->setFrame(CGRect{CGPointMake(35, 250), actions->sizeThatFits(CGSizeZero)});
    for (const UIViewPtr& view : std::initializer_list<UIViewPtr>{top, controls, actions}) root->addSubview(view);
    root->layoutIfNeeded();
    UISnapshotView(*root, 2, "bars");
    // 200 seconds are 3 minutes 20. The thumb is compared with the bar's own mapping, so this
    // holds for whatever width the seek bar was given.
    EXPECT_EQ(controls->seekbar()->currentTimeLabel()->text(), "3:20");
    EXPECT_DOUBLE_EQ(controls->seekbar()->thumbView()->center().x, controls->seekbar()->positionForValue(200));
}

}  // namespace
