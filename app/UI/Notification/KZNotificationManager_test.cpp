/*
 * Drives the process-wide banner manager with a clock and run loop moved by hand, and checks
 * order, timing, touches and rotation. The fixture lays a touch-counting view in a key window
 * beneath the banners, and its destructor empties the manager for the next test. Tests post
 * banners, drain the main run loop so that pending fades finish, and read the outcome from the
 * manager's window, queue and timer. Checks placed before a drain see a fade just begun; those
 * after it see its result.
 */
#include "app/UI/Notification/KZNotificationManager.h"

#include <gtest/gtest.h>

#include "app/UI/Notification/KZNotificationViewController.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

// A view of the app's window that counts the touches it gets.
class TouchCountingView : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet&, UIEvent*) override { ++touches; }
    int touches = 0;
};

class BannersTest : public ::testing::Test {
protected:
    BannersTest() {
        appView_ = std::make_shared<TouchCountingView>(UIScreen::mainScreen()->bounds());
        appRoot_->setView(appView_);
        appWindow_->setRootViewController(appRoot_);
        // Made key because banners find the topmost screen through the key window; the rotation
        // test expects appRoot_ there, and null once no window is key.
        appWindow_->makeKeyAndVisible();
    }
    // The manager lives for the process: every test leaves it idle.
    ~BannersTest() override {
        // One round removes one banner: the hide starts its fade-out, and the drain finishes that
        // and brings in the next from the queue. The limit of 20 keeps a manager that does not
        // empty from hanging the run.
        for (int i = 0; i < 20 && (manager()->notificationWindow() || !manager()->queuedNotifications().empty()); ++i) {
            manager()->hideNotification();
            UITestEnvironment::drainMainRunLoop();
        }
    }

    static KZNotificationManagerPtr manager() { return KZNotificationManager::sharedNotificationManager(); }
    // An empty string stands for no banner, which lets the timing table below end with "".
    static std::string shown() {
        auto current = manager()->currentNotification();
        return current ? current->message() : "";
    }
    static KZNotificationViewControllerPtr bannerScreen() {
        auto window = manager()->notificationWindow();
        return window ? std::dynamic_pointer_cast<KZNotificationViewController>(window->rootViewController()) : nullptr;
    }
    // Reads the running opacity animation, so call it while a banner has its window and before a
    // drain lets the fade finish. The -1 tells a missing animation from one of zero length.
    static double windowFadeDuration() {
        auto fade = std::dynamic_pointer_cast<CABasicAnimation>(manager()->notificationWindow()->layer()->animationForKey("opacity"));
        return fade ? fade->duration() : -1;
    }
    // Where a point of the banner's panel lies on the screen.
    static CGPoint onScreen(const UIView& view, const CGPoint& point) {
        // Converting to a null view gives window coordinates. The second step is needed because
        // the banner window lies on the application frame, whose origin need not be the screen's
        // corner.
        return manager()->notificationWindow()->convertPointToScreen(view.convertPointToView(point, nullptr));
    }

    // Declared first, so the environment is set up before the controllers and windows below and
    // outlives them.
    UITestEnvironment environment{"ui-banners"};
    std::shared_ptr<UIViewController> appRoot_ = std::make_shared<UIViewController>();
    std::shared_ptr<TouchCountingView> appView_;
    UIWindowPtr appWindow_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
};

TEST_F(BannersTest, ThreeBannersComeInPostingOrderEachForItsOwnDuration) {
    KZNotificationManager::showNotificationWithMessage("first");
    KZNotificationManager::showNotificationWithMessage("second", 4);
    auto third = KZNotificationManager::newNotificationWithMessage("third");
    third->setDuration(1);
    manager()->showNotification(third);

    ASSERT_TRUE(manager()->notificationWindow());
    EXPECT_EQ(shown(), "first");
    // The first banner has left the queue for the window, so the other two remain.
    EXPECT_EQ(manager()->queuedNotifications().size(), 2u);
    EXPECT_EQ(manager()->notificationWindow()->frame(), UIScreen::mainScreen()->applicationFrame());
    EXPECT_FALSE(manager()->notificationWindow()->isHidden());
    // The banner window is shown without taking key status from the app's window.
    EXPECT_FALSE(manager()->notificationWindow()->isKeyWindow());
    EXPECT_EQ(windowFadeDuration(), 0.5);
    environment.drainMainRunLoop();
    ASSERT_TRUE(manager()->hideNotificationWindowTimer());
    // The default of 2, since "first" was posted without a duration of its own.
    EXPECT_EQ(manager()->hideNotificationWindowTimer()->timeInterval(), 2);

    // The steps stop just before and just after the end of a banner. Counted from the first timer,
    // "first" is due at 2 and goes at 2.1; "second" starts there, is due at 6.1, still shows at
    // 6.0 and is gone at 6.2; "third" is due at 7.2, still shows at 7.1 and is gone at 7.3. Each
    // timer starts when the previous banner is gone, so the overshoot moves the later ones back.
    const struct {
        double step;
        const char* banner;
    } steps[] = {{1.9, "first"}, {0.2, "second"}, {3.9, "second"}, {0.2, "third"}, {0.9, "third"}, {0.2, ""}};
    for (const auto& step : steps) {
        environment.advance(step.step);
        EXPECT_EQ(shown(), step.banner) << step.step;
    }
    EXPECT_EQ(manager()->notificationWindow(), nullptr);
    EXPECT_TRUE(manager()->queuedNotifications().empty());
    EXPECT_EQ(manager()->hideNotificationWindowTimer(), nullptr);
}

TEST_F(BannersTest, ABannerWithoutActionSpansThePanelAndDismissingItFadesItOutQuickly) {
    KZNotificationManager::showNotificationWithMessage("first");
    KZNotificationManager::showNotificationWithMessage("second");
    environment.drainMainRunLoop();
    auto screen = bannerScreen();
    ASSERT_TRUE(screen && screen->actionButton() && screen->messageLabel() && screen->notificationView());
    EXPECT_TRUE(screen->actionButton()->isHidden());
    EXPECT_EQ(screen->messageLabel()->text(), "first");
    // With the button hidden the label keeps equal margins on both sides: at x 10 in a panel 300
    // wide, say, it would be 280 wide.
    EXPECT_EQ(screen->messageLabel()->frame().size.width,
              screen->notificationView()->frame().size.width - 2 * screen->messageLabel()->frame().origin.x);
    const CALayerPtr& panel = screen->notificationView()->layer();
    EXPECT_EQ(panel->shadowOffset(), CGSizeMake(0, -4));
    EXPECT_EQ(panel->shadowRadius(), 6);
    EXPECT_EQ(panel->shadowOpacity(), 0.6);
    EXPECT_TRUE(CGColorEqualToColor(panel->shadowColor(), UIColor::blackColor()->CGColor()));
    EXPECT_EQ(CGPathGetBoundingBox(panel->shadowPath()), panel->bounds());

    // A tap on the panel dismisses: 0.25 s instead of 2, and the next banner follows.
    UIApplication::sharedApplication()->tapAtPoint(onScreen(*screen->notificationView(), CGPointMake(100, 30)));
    EXPECT_EQ(screen->notification()->hideAnimationDuration(), 0.25);
    EXPECT_EQ(windowFadeDuration(), 0.25);
    // Already null before the drain, because the timer is stopped ahead of the fade-out.
    EXPECT_EQ(manager()->hideNotificationWindowTimer(), nullptr);
    // The panel took the tap, so nothing fell through to the app's view.
    EXPECT_EQ(appView_->touches, 0);
    environment.drainMainRunLoop();
    EXPECT_EQ(shown(), "second");
}

TEST_F(BannersTest, TheActionButtonHidesTheBannerBeforeItsCallbackAndDoesNothingWithoutOne) {
    // It has a title, so the button shows, but no block to run when touched.
    auto silent = KZNotificationManager::newNotificationWithMessage("no callback");
    silent->setActionTitle("Open");
    manager()->showNotification(silent);
    // The starting -1 makes the check for 0 below fail if the callback does not run.
    double alphaInCallback = -1;
    KZNotificationManager::showNotificationWithMessage("with callback", "Undo", [&] {
        alphaInCallback = manager()->notificationWindow()->alpha();
    });
    environment.drainMainRunLoop();
    auto screen = bannerScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->actionButton()->isHidden());
    EXPECT_EQ(screen->actionButton()->titleForState(UIControlStateNormal), "Open");
    auto application = UIApplication::sharedApplication();
    // The point is used again for the second banner, which relies on both banners placing their
    // button alike.
    const CGPoint button = onScreen(*screen->actionButton(), CGPointMake(36, 15));
    EXPECT_EQ(application->tapAtPoint(button), screen->actionButton());
    environment.drainMainRunLoop();
    // Without a callback the touch is no dismissal: the banner stays and its hide timer is still
    // set.
    EXPECT_EQ(shown(), "no callback");
    EXPECT_TRUE(manager()->hideNotificationWindowTimer());

    manager()->hideNotification();
    environment.drainMainRunLoop();
    ASSERT_EQ(shown(), "with callback");
    EXPECT_EQ(bannerScreen()->actionButton()->titleForState(UIControlStateNormal), "Undo");
    application->tapAtPoint(button);
    // The hide has set the window's alpha to 0 by the time the callback runs, though the fade has
    // yet to finish and the window is still there to be asked.
    EXPECT_EQ(alphaInCallback, 0);
    EXPECT_EQ(windowFadeDuration(), 0.25);
    environment.drainMainRunLoop();
    EXPECT_EQ(shown(), "");
}

TEST_F(BannersTest, TouchesOutsideThePanelReachTheAppBelow) {
    KZNotificationManager::showNotificationWithMessage("over the app");
    environment.drainMainRunLoop();
    auto application = UIApplication::sharedApplication();
    // The banner window spans the whole application frame, not just its panel, so it has to let
    // these taps pass. The view returned is the one that took the tap.
    EXPECT_EQ(application->tapAtPoint(CGPointMake(160, 300)), appView_);
    EXPECT_EQ(application->tapAtPoint(CGPointMake(2, 40)), appView_);
    EXPECT_EQ(appView_->touches, 2);
    EXPECT_EQ(shown(), "over the app");
}

TEST_F(BannersTest, HidingWhenIdleChangesNothing) {
    manager()->hideNotification();
    EXPECT_EQ(manager()->notificationWindow(), nullptr);
    // A banner posted right after still shows for its time.
    KZNotificationManager::showNotificationWithMessage("after the idle hide");
    environment.drainMainRunLoop();
    EXPECT_EQ(shown(), "after the idle hide");
    EXPECT_TRUE(manager()->hideNotificationWindowTimer());
    // A second dismissal of a banner fading out does not take the next one with it.
    KZNotificationManager::showNotificationWithMessage("next");
    bannerScreen()->hideNotification();
    // Both calls come before the drain, so two fade-outs of one window are pending. The first to
    // finish brings in "next", and the other must notice that the window has changed.
    bannerScreen()->hideNotification();
    environment.drainMainRunLoop();
    EXPECT_EQ(shown(), "next");
}

TEST_F(BannersTest, TheHideTimerFiresWhileTheUserScrolls) {
    KZNotificationManager::showNotificationWithMessage("scrolling");
    environment.drainMainRunLoop();
    // Moves the clock past the 2 s duration without running the loop, so the timer is due but has
    // not fired.
    NSRunLoop::advanceClock(2.1);
    // Running the tracking mode alone proves the timer was added to it; a timer known just to the
    // default mode would stay set.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runOnceInMode(UITrackingRunLoopMode, std::chrono::steady_clock::now()));
    EXPECT_EQ(manager()->hideNotificationWindowTimer(), nullptr);
    // The fade-out has begun, so alpha is 0, but the window stays until the drain completes the
    // fade.
    EXPECT_EQ(manager()->notificationWindow()->alpha(), 0);
    environment.drainMainRunLoop();
    EXPECT_EQ(shown(), "");
}

TEST_F(BannersTest, BannersTurnAsTheScreenTopmostWhenTheyWereMadeAllows) {
    KZNotificationManager::showNotificationWithMessage("no key screen");
    auto free = bannerScreen();
    ASSERT_TRUE(free);
    EXPECT_EQ(free->topPresentedViewController(), appRoot_);
    manager()->hideNotification();
    environment.drainMainRunLoop();

    auto presented = std::make_shared<KZViewController>();
    presented->setSupportedInterfaceOrientationMask(UIInterfaceOrientationMaskPortrait);
    // Presented without animation and before posting, because the banner's screen picks its
    // topmost controller when it is made.
    appRoot_->presentViewController(presented, false);
    KZNotificationManager::showNotificationWithMessage("portrait only");
    auto banner = bannerScreen();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->topPresentedViewController(), presented);
    // The mask comes from the presented controller, so portrait is allowed and landscape refused.
    EXPECT_EQ(banner->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);
    EXPECT_TRUE(banner->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    EXPECT_FALSE(banner->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
    appRoot_->dismissViewControllerAnimated(false);
    manager()->hideNotification();
    environment.drainMainRunLoop();

    // Made without a key window: all four.
    UIApplication::sharedApplication()->setKeyWindow(nullptr);
    KZNotificationManager::showNotificationWithMessage("all");
    ASSERT_TRUE(bannerScreen());
    EXPECT_EQ(bannerScreen()->topPresentedViewController(), nullptr);
    EXPECT_EQ(bannerScreen()->supportedInterfaceOrientations(), UIInterfaceOrientationMaskAll);
    EXPECT_TRUE(bannerScreen()->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight));
}

TEST_F(BannersTest, TheBannerScreenLetsGoOfItsViewsWhenUnloaded) {
    // Made directly and not through the manager, so no window, queue or timer takes part.
    auto screen = std::make_shared<KZNotificationViewController>(KZNotificationManager::newNotificationWithMessage("off screen"));
    screen->view();
    ASSERT_TRUE(screen->messageLabel() && screen->actionButton() && screen->notificationView());
    EXPECT_EQ(screen->messageLabel()->text(), "off screen");
    screen->unloadView();
    EXPECT_EQ(screen->messageLabel(), nullptr);
    EXPECT_EQ(screen->actionButton(), nullptr);
    EXPECT_EQ(screen->notificationView(), nullptr);
    // Loaded again, it shows its banner again.
    screen->view();
    // The text comes back from the notification the controller still holds, since the old label
    // was let go at unloading.
    EXPECT_EQ(screen->messageLabel()->text(), "off screen");
}

}  // namespace
