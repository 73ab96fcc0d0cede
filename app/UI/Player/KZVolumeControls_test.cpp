/*
 * Drives the volume slider, its screen and its popover with simulated touches, advanced time and
 * posted notifications, and checks values, events, delegate calls and the system overlay. The rig
 * puts the screen's view in a window and records what the controller reports. The view starts at y
 * 200 and is 47 high, so touches at y 223 land close to the slider's middle line.
 */
#include <gtest/gtest.h>

#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "app/UI/Player/KZPlayerBarsTest.h"
#include "app/UI/Player/KZVolumeViewController.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

class VolumeControlsTest : public ::testing::Test {
protected:
    // A fixture is built for each test, so each gets a fresh environment, which also outlives the
    // rig declared in the test body.
    UITestEnvironment environment{"player-volume"};
};

struct RecordingVolumeDelegate : KZVolumeViewControllerDelegate {
    std::vector<float> values;
    void changeVolumeToValue(float value) override { values.push_back(value); }
};

// The volume screen's view shown at (0, 200), 312 x 47, with a recording delegate.
struct VolumeScreenRig {
    KZVolumeViewControllerPtr controller = std::make_shared<KZVolumeViewController>();
    std::shared_ptr<RecordingVolumeDelegate> delegate = std::make_shared<RecordingVolumeDelegate>();
    UIWindowPtr window;
    std::vector<bool> interactions;
    // The delegate and frame are set before the view is shown. The observer comes last, so
    // interactions holds nothing that was posted while the view was being shown.
    VolumeScreenRig() {
        controller->setDelegate(delegate);
        controller->view()->setFrame(CGRectMake(0, 200, 312, 47));
        window = UITestEnvironment::showInWindow(controller->view());
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZVolumeViewControllerUserInteractionStateDidChangeNotification, Value(),
            [this](const NSNotification& note) { interactions.push_back(note.userInfo.at("interacting").boolValue()); });
    }
    // The observer block captures this, and the notification center outlives the rig, so the block
    // must go before the rig does.
    ~VolumeScreenRig() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    KZVolumeSlider& slider() { return *controller->volumeSlider(); }
    static void postVolume(double volume) {
        NSNotificationCenter::defaultCenter().postNotificationName(
            KZMediaPlayerVolumeDidChangeNotification, Value(), {{KZMediaPlayerVolumeDidChangeNotification_UserInfoVolumeKey, Value(volume)}});
    }
};

TEST_F(VolumeControlsTest, SliderClampsAndMapsItsValue) {
    KZVolumeSlider slider(CGRectMake(0, 0, 312, 47));
    slider.setValue(1.7f);
    EXPECT_EQ(slider.value(), 1.0f);
    slider.setValue(-0.2f);
    EXPECT_EQ(slider.value(), 0.0f);
    // The thumb's centre stays 9 points from both ends: 312 - 18 leaves 294 points of travel, from
    // 9 to 303. Position 156 is then (156 - 9) / 294 = 0.5.
    EXPECT_FLOAT_EQ(slider.positionForValue(0), 9);
    EXPECT_FLOAT_EQ(slider.positionForValue(1), 303);
    EXPECT_FLOAT_EQ(slider.valueForPosition(156), 0.5f);
    slider.setContentEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
    EXPECT_FLOAT_EQ(slider.positionForValue(0), 19);
    slider.setValue(0.5f);
    // setValue just marks the layout as stale; the frames checked below move in this call. With
    // 10-point insets the travel is 274, so the thumb sits at 19 + 137 = 156 and the min track is
    // 146 wide.
    slider.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(slider.thumbView()->center().x, slider.positionForValue(0.5f));
    EXPECT_DOUBLE_EQ(slider.minTrackView()->frame().size.width, slider.positionForValue(0.5f) - 10);
}

TEST_F(VolumeControlsTest, ATapBesideTheThumbStepsTowardItEveryStepInterval) {
    VolumeScreenRig rig;
    auto& slider = rig.slider();
    slider.setValue(0.5f);
    slider.layoutIfNeeded();
    KZPlayerControlEventLog log;
    log.watch(slider);
    auto app = UIApplication::sharedApplication();
    // x 303 is the place of value 1, far from the thumb at 156, so the touch steps by 0.166
    // instead of dragging. One more step from 0.998 would give 1.164, past the touched value,
    // which is where the repeats end.
    app->beginTouchAtPoint(CGPointMake(303, 223));
    EXPECT_FLOAT_EQ(slider.value(), 0.666f) << "a step at once";
    // The touch-down event has to come before the change it causes.
    EXPECT_EQ(log.events, (std::vector<UIControlEvents>{UIControlEventTouchDown, UIControlEventValueChanged}));
    UITestEnvironment::advance(0.35);
    EXPECT_FLOAT_EQ(slider.value(), 0.832f);
    UITestEnvironment::advance(0.35);
    EXPECT_FLOAT_EQ(slider.value(), 0.998f);
    UITestEnvironment::advance(0.35);
    EXPECT_FLOAT_EQ(slider.value(), 0.998f) << "the next step would pass the tapped value";
    EXPECT_FALSE(slider.isStepping());
    app->endTouch();
    // Three values for four ticks' worth of time: the tick that ends the stepping changes nothing
    // and reports nothing.
    EXPECT_EQ(rig.delegate->values, (std::vector<float>{0.666f, 0.832f, 0.998f}));
    EXPECT_EQ(rig.interactions, (std::vector<bool>{true, false}));

    slider.setValue(0.5f);
    slider.layoutIfNeeded();
    // 15 points left of the thumb's centre is x 141, or about 0.449. The full step to 0.334
    // therefore goes past the touched value.
    app->beginTouchAtPoint(CGPointMake(slider.positionForValue(0.5f) - 15, 223));
    EXPECT_FLOAT_EQ(slider.value(), 0.334f) << "less than a step away still steps a full step";
    // The stepping area reaches 10 points to either side of the touch, here 131 to 151, so x 100
    // is well outside it.
    app->moveTouchToPoint(CGPointMake(100, 223));
    UITestEnvironment::advance(1);
    EXPECT_FLOAT_EQ(slider.value(), 0.334f) << "leaving the stepping area stops the steps and the thumb";
    app->endTouch();
}

TEST_F(VolumeControlsTest, TheSliderFollowsThePlayerButNotDuringATouch) {
    VolumeScreenRig rig;
    // Called by hand to put the controller in its off-screen state although its view sits in a
    // window.
    rig.controller->viewDidDisappear(false);
    VolumeScreenRig::postVolume(0.3);
    EXPECT_EQ(rig.slider().value(), 0.0f) << "not on screen yet: only kept";
    rig.controller->viewDidAppear(false);
    EXPECT_FLOAT_EQ(rig.slider().value(), 0.3f);
    // The thumb has to be at its 0.3 position before the touch, or the touch would miss it and
    // count as a step.
    rig.slider().layoutIfNeeded();
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(CGPointMake(rig.slider().positionForValue(0.3f), 223));
    VolumeScreenRig::postVolume(0.9);
    EXPECT_FLOAT_EQ(rig.slider().value(), 0.3f) << "the finger is on the slider";
    app->moveTouchToPoint(CGPointMake(rig.slider().positionForValue(0.6f), 223));
    EXPECT_FLOAT_EQ(rig.delegate->values.back(), 0.6f) << "a drag of the thumb";
    app->cancelTouch();
    EXPECT_FALSE(rig.controller->isChangingVolume()) << "a cancelled touch ends the change";
    EXPECT_EQ(rig.interactions, (std::vector<bool>{true, false}));
    VolumeScreenRig::postVolume(0.8);
    EXPECT_FLOAT_EQ(rig.slider().value(), 0.8f) << "the slider follows the volume again";
}

TEST_F(VolumeControlsTest, ACastSinkReleasesTheSystemOverlay) {
    VolumeScreenRig rig;
    // The cast relies on the controller using a KZVolumeView as its view.
    auto& view = static_cast<KZVolumeView&>(*rig.controller->view());
    EXPECT_FALSE(view.systemVolumeIndicatorEnabled());
    EXPECT_TRUE(MPVolumeView::isSystemVolumeOverlayHeldBack());
    auto post = [](int sink) {
        NSNotificationCenter::defaultCenter().postNotificationName(
            KZMediaPlayerVolumeSinkDidChangeNotification, Value(), {{KZMediaPlayerVolumeSinkDidChangeNotification_UserInfoVolumeSinkKey, Value(sink)}});
    };
    post(2);
    EXPECT_TRUE(view.systemVolumeIndicatorEnabled());
    EXPECT_FALSE(MPVolumeView::isSystemVolumeOverlayHeldBack());
    post(1);
    EXPECT_TRUE(MPVolumeView::isSystemVolumeOverlayHeldBack());
    // The controller is still alive here, so the overlay must be released when the view leaves the
    // screen, not when the objects are destroyed.
    rig.window->setHidden(true);
    rig.controller->view()->removeFromSuperview();
    EXPECT_FALSE(MPVolumeView::isSystemVolumeOverlayHeldBack()) << "off screen nothing holds the overlay back";
}

// At full volume, the popover placed against the screen's right edge keeps its thumb clear of it.
TEST_F(VolumeControlsTest, PopoverDraws) {
    auto panel = KZVolumePopoverBackgroundView::defaultPopoverBackgroundView();
    auto content = std::make_shared<KZVolumeView>(CGRectMake(0, 0, 312, 47));
    // Full volume puts the thumb as far right as it goes, the hardest case for the margin checked
    // at the end.
    content->volumeSlider()->setValue(1);
    panel->setContentView(content);
    panel->addSubview(content);
    panel->setPopoverContentSize(CGSizeMake(312, 47));
    panel->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 200));
    root->setBackgroundColor(UIColor::colorWithWhite(0.09, 1));
    root->addSubview(panel);
    // The anchor spans x 270 to 310. Centred on it, a panel over 312 points wide would run far
    // beyond the 320-point root, so it has to be shifted back to the edge. With just the down
    // arrow permitted, it must sit above y 160.
    panel->positionRelativeToRect(CGRectMake(270, 160, 40, 40), root->bounds());
    root->layoutIfNeeded();
    panel->layoutIfNeeded();
    UISnapshotView(*root, 2, "volume-popover");
    EXPECT_EQ(panel->presentedArrowDirection(), UIPopoverArrowDirectionDown);
    EXPECT_LE(CGRectGetMaxY(panel->frame()), 160);
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(panel->frame()), 320) << "against the edge";
    const KZVolumeSlider& slider = *content->volumeSlider();
    // The thumb's frame is in the slider's coordinates; the margin is checked in those of the
    // root, where the thumb must end at least 8 points before the edge.
    const CGRect thumb = slider.convertRectToView(slider.thumbView()->frame(), root.get());
    EXPECT_LE(CGRectGetMaxX(thumb), 312);
}

}  // namespace
