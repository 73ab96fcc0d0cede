/*
 * Drives recognisers with simulated touches and an advanced clock, and checks the exact order of
 * the states their actions hear. A rig puts four recognisers that depend on one another on a
 * single view and logs entries such as "tap:3", a name and the number of the state: 1 begun, 2
 * changed, 3 ended, 4 cancelled. The swipe and landscape tests build their own views, since they
 * need recognisers without such dependencies.
 */
#include "platform/uikit/ui_gesture_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ui_test_environment.h"

namespace {

// A full-screen surface with the four gestures of a video overlay, each recording its states.
struct GestureSurfaceRig : UIGestureRecognizerDelegate {
    UIViewPtr surface = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    UITapGestureRecognizerPtr doubleTap = std::make_shared<UITapGestureRecognizer>();
    UITapGestureRecognizerPtr tap = std::make_shared<UITapGestureRecognizer>();
    UILongPressGestureRecognizerPtr press = std::make_shared<UILongPressGestureRecognizer>();
    UIPanGestureRecognizerPtr pan = std::make_shared<UIPanGestureRecognizer>();
    std::vector<std::string> log;
    bool refuseAbove100 = false;
    UIWindowPtr window;

    GestureSurfaceRig() {
        doubleTap->setNumberOfTapsRequired(2);
        // Sets up an order of precedence: the double tap waits for nobody, the tap for the double
        // tap, the press for both, and the pan for all three.
        tap->requireGestureRecognizerToFail(doubleTap);
        press->requireGestureRecognizerToFail(doubleTap);
        press->requireGestureRecognizerToFail(tap);
        for (const auto& r : std::vector<UIGestureRecognizerPtr>{doubleTap, tap, press}) pan->requireGestureRecognizerToFail(r);
        pan->setMaximumNumberOfTouches(1);
        record(doubleTap, "double");
        record(tap, "tap");
        record(press, "press");
        record(pan, "pan");
        window = UITestEnvironment::showInWindow(surface);
    }
    void record(const UIGestureRecognizerPtr& recognizer, std::string name) {
        // The action captures the rig itself, so the rig must stay at one address while its
        // recognisers can still fire.
        recognizer->addAction([this, name](UIGestureRecognizer& r) { log.push_back(name + ":" + std::to_string(r.state())); });
        surface->addGestureRecognizer(recognizer);
    }
    // Refuses gestures in the top 100 points of the window when switched on. Only a recogniser
    // that was given the rig as its delegate asks.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& r) override { return !refuseAbove100 || r.locationInView(nullptr).y > 100; }
};

class GestureRecognizerTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"gesture-recognizers"};
};

TEST_F(GestureRecognizerTest, ATapWaitsForTheDoubleTapToFail) {
    GestureSurfaceRig rig;
    auto app = UIApplication::sharedApplication();
    app->tapAtPoint(CGPointMake(100, 300));
    EXPECT_TRUE(rig.log.empty()) << "the single tap waits while a second tap may come";
    // Longer than the 0.35 s the double tap waits for its second tap; its failure lets the pending
    // single tap go ahead.
    UITestEnvironment::advance(0.4);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"tap:3"}));

    rig.log.clear();
    app->tapAtPoint(CGPointMake(100, 300));
    app->tapAtPoint(CGPointMake(104, 302));
    // Leaves time for a late single tap to show up, so that the exact comparison would catch it.
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"double:3"})) << "a double tap is never also a single tap";
}

TEST_F(GestureRecognizerTest, LongPressAndPanBeginOnceTheTapsFailed) {
    GestureSurfaceRig rig;
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(CGPointMake(100, 300));
    // Short of both the 0.4 s that fail the taps and the 0.5 s that begin the press.
    UITestEnvironment::advance(0.3);
    EXPECT_TRUE(rig.log.empty());
    // Now 0.6 s in all: the taps failed at 0.4 s, so the press can begin as soon as its own timer
    // fires at 0.5 s.
    UITestEnvironment::advance(0.3);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"press:1"}));
    app->endTouch();
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"press:1", "press:3"}));

    rig.log.clear();
    app->beginTouchAtPoint(CGPointMake(250, 300));
    // A move of 20 points is past the slop of 10, so the taps and the press fail and the pan may
    // begin without any time passing.
    app->moveTouchToPoint(CGPointMake(250, 280));
    app->moveTouchToPoint(CGPointMake(250, 260));
    // Counted from the touch's start at y 300, not from where the pan began: 260 - 300 = -40.
    EXPECT_EQ(rig.pan->translationInView(nullptr), CGPointMake(0, -40));
    app->endTouch();
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"pan:1", "pan:2", "pan:3"}));
}

TEST_F(GestureRecognizerTest, ARefusingDelegateMakesTheGestureFail) {
    // Shared here because setDelegate keeps a weak_ptr to the delegate.
    auto rig = std::make_shared<GestureSurfaceRig>();
    rig->refuseAbove100 = true;
    rig->tap->setDelegate(rig);
    auto app = UIApplication::sharedApplication();
    // y 50 is refused, so the tap fails instead of waiting for the double tap; y 300 further down
    // is let through.
    app->tapAtPoint(CGPointMake(100, 50));
    UITestEnvironment::advance(1);
    EXPECT_TRUE(rig->log.empty());
    app->tapAtPoint(CGPointMake(100, 300));
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig->log, (std::vector<std::string>{"tap:3"}));
}

TEST_F(GestureRecognizerTest, SwitchingAGestureOffCancelsItAndItIgnoresTouchesUntilSwitchedOn) {
    GestureSurfaceRig rig;
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(CGPointMake(100, 300));
    UITestEnvironment::advance(0.6);
    ASSERT_EQ(rig.log, (std::vector<std::string>{"press:1"}));
    // The cancelled state is sent from within this call, so the log can be checked without
    // advancing the clock.
    rig.press->setEnabled(false);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"press:1", "press:4"})) << "a begun gesture is cancelled";
    app->moveTouchToPoint(CGPointMake(110, 300));
    app->endTouch();
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.log.size(), 2u) << "nothing more from the cancelled gesture";

    rig.log.clear();
    app->beginTouchAtPoint(CGPointMake(100, 300));
    UITestEnvironment::advance(0.6);
    app->endTouch();
    UITestEnvironment::advance(1);
    // Looks just for the press's begin and leaves open what the other recognisers make of the long
    // touch.
    EXPECT_TRUE(std::find(rig.log.begin(), rig.log.end(), "press:1") == rig.log.end()) << "switched off, it ignores touches";

    rig.log.clear();
    rig.press->setEnabled(true);
    app->beginTouchAtPoint(CGPointMake(100, 300));
    UITestEnvironment::advance(0.6);
    app->endTouch();
    UITestEnvironment::advance(1);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"press:1", "press:3"})) << "switched on again, it begins anew";
}

}  // namespace

namespace {

TEST_F(GestureRecognizerTest, ASwipeIsRecognisedOnceItHasTravelledFarEnoughInAnAcceptedDirection) {
    auto surface = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    auto window = UITestEnvironment::showInWindow(surface);
    auto right = std::make_shared<UISwipeGestureRecognizer>();
    auto left = std::make_shared<UISwipeGestureRecognizer>();
    // Two accepted directions in one recogniser, so either of them has to lead to the same
    // "left:3".
    left->setDirection(UISwipeGestureRecognizerDirectionLeft | UISwipeGestureRecognizerDirectionUp);
    std::vector<std::string> log;
    right->addAction([&](UIGestureRecognizer& r) { log.push_back("right:" + std::to_string(r.state())); });
    left->addAction([&](UIGestureRecognizer& r) { log.push_back("left:" + std::to_string(r.state())); });
    surface->addGestureRecognizer(right);
    surface->addGestureRecognizer(left);
    struct Case {
        const char* name;
        CGPoint to;
        std::vector<std::string> heard;
    } cases[] = {
        {"right far enough", {220, 300}, {"right:3"}},
        {"right too short", {190, 300}, {}},
        {"right but straying", {220, 360}, {}},
        {"left", {80, 300}, {"left:3"}},
        {"up, the left one's other direction", {160, 220}, {"left:3"}},
        {"down, accepted by none", {160, 380}, {}},
    };
    auto application = UIApplication::sharedApplication();
    // The same two recognisers serve all the cases, so each case also relies on their being
    // possible again after the touch before.
    for (const Case& c : cases) {
        log.clear();
        const CGPoint from{160, 300};
        application->beginTouchAtPoint(from);
        // Moves in quarters, because a swipe is judged at each move and not just by where the
        // touch ends.
        for (int step = 1; step <= 4; ++step)
            application->moveTouchToPoint({from.x + (c.to.x - from.x) * step / 4, from.y + (c.to.y - from.y) * step / 4});
        application->endTouch();
        EXPECT_EQ(log, c.heard) << c.name;
    }
}

// On a view turned with the screen to landscape (its x along the portrait screen's y), swipes and pans
// take the view's directions.
TEST_F(GestureRecognizerTest, OnAViewTurnedToLandscapeSwipesAndPansGoTheViewsWay) {
    auto surface = std::make_shared<UIView>(CGRectMake(0, 0, 568, 320));
    // Maps the view's (x, y) to (-y, x), so its x runs down the screen. Centred at (160, 284), the
    // 568 by 320 view then covers the 320 by 568 screen.
    surface->setTransform(CGAffineTransformMake(0, 1, -1, 0, 0, 0));
    surface->setCenter(CGPointMake(160, 284));
    auto window = UITestEnvironment::showInWindow(surface);
    auto right = std::make_shared<UISwipeGestureRecognizer>();
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    std::vector<std::string> log;
    right->addAction([&](UIGestureRecognizer& r) { log.push_back("right:" + std::to_string(r.state())); });
    surface->addGestureRecognizer(right);
    surface->addGestureRecognizer(pan);
    auto application = UIApplication::sharedApplication();
    // Down the portrait screen is rightwards in landscape.
    application->beginTouchAtPoint({160, 200});
    // 80 points down in steps of 20. Judged in window coordinates the second step would be 40
    // across and 0 along, and the right swipe would fail; in the view's it is 40 along.
    for (int step = 1; step <= 4; ++step) application->moveTouchToPoint({160, 200 + step * 20.0});
    EXPECT_EQ(pan->translationInView(surface.get()), CGPointMake(80, 0));
    EXPECT_EQ(pan->translationInView(nullptr), CGPointMake(0, 80)) << "on the screen";
    application->endTouch();
    EXPECT_EQ(log, (std::vector<std::string>{"right:3"}));
}

}  // namespace
