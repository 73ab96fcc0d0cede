#include "app/UI/ViewController/KZViewController.h"

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_scroll_view.h"
#include "tests/support/ui_test_environment.h"

namespace {

class BaseScreenTest : public ::testing::Test {
protected:
    ~BaseScreenTest() override { setLandscape(false); }
    void setLandscape(bool on) { KZApplicationSettings::sharedInstance()->writeBool(on, "landscapeModeEnabled", false); }
    UITestEnvironment environment{"base-screens"};
};

TEST_F(BaseScreenTest, OrientationMaskByIdiomSettingAndMask) {
    const struct {
        const char* name;
        UIUserInterfaceIdiom idiom;
        bool landscape;
        UIInterfaceOrientationMask mask;
        UIInterfaceOrientationMask expected;
    } cases[] = {
        {"phone", UIUserInterfaceIdiom::Phone, false, 0, 2},
        {"phone with landscape", UIUserInterfaceIdiom::Phone, true, 0, 30},
        {"tablet", UIUserInterfaceIdiom::Pad, false, 0, 30},
        {"mask set", UIUserInterfaceIdiom::Pad, true, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        environment.setIdiom(c.idiom);
        setLandscape(c.landscape);
        auto screen = std::make_shared<KZViewController>();
        screen->setSupportedInterfaceOrientationMask(c.mask);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.expected);
        EXPECT_TRUE(screen->shouldAutorotate());
        for (int o = 0; o <= 5; ++o) {
            const bool inMask = o >= 1 && o <= 4 && (c.expected & (1u << o));
            EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(static_cast<UIInterfaceOrientation>(o)), inMask) << o;
        }
    }
}

TEST_F(BaseScreenTest, StyleAndEdgesUnsetAgainstSet) {
    auto screen = std::make_shared<KZViewController>();
    EXPECT_EQ(screen->preferredStatusBarStyle(), UIStatusBarStyleDefault);
    EXPECT_EQ(screen->edgesForExtendedLayout(), UIViewController().edgesForExtendedLayout());
    screen->setStatusBarStyle(UIStatusBarStyleLightContent);
    screen->setEdgesForExtendedLayoutFlags(UIRectEdgeNone);  // 0 is a value, not "unset"
    EXPECT_EQ(screen->preferredStatusBarStyle(), UIStatusBarStyleLightContent);
    EXPECT_EQ(screen->edgesForExtendedLayout(), UIRectEdgeNone);
}

TEST_F(BaseScreenTest, IPadInitialSizeChangesOnlyItsNonZeroSidesOnTheTablet) {
    for (auto idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        environment.setIdiom(idiom);
        auto screen = std::make_shared<KZViewController>();
        screen->setIPadInitialSize({500, 0});
        const CGRect plain = UIScreen::mainScreen()->applicationFrame();
        const CGRect expected = idiom == UIUserInterfaceIdiom::Pad ? CGRect{plain.origin, {500, plain.size.height}} : plain;
        EXPECT_EQ(screen->view()->frame(), expected);
    }
}

class ScrollingScreen : public KZViewController {
public:
    void loadView() override {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
        root->addSubview(std::make_shared<UIView>());
        root->addSubview(first);
        root->addSubview(second);
        setView(root);
    }
    std::shared_ptr<UIScrollView> first = std::make_shared<UIScrollView>();
    std::shared_ptr<UIScrollView> second = std::make_shared<UIScrollView>();
};

TEST_F(BaseScreenTest, TheFirstScrollViewGetsTheBarsBottomAsTopInsetInsideANavigationControllerFromSeven) {
    const struct {
        const char* version;
        bool inNavigation;
        bool asked;
        double top;
    } cases[] = {{"7.0", true, true, 64}, {"6.1", true, true, 0}, {"7.0", false, true, 0}, {"7.0", true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.inNavigation ? " in navigation" : " alone") + (c.asked ? "" : " not asked"));
        environment.setSystemVersion(c.version);
        auto screen = std::make_shared<ScrollingScreen>();
        screen->setAutomaticallyAdjustsScrollViewInsetsForFirstScrollView(c.asked);
        auto navigation = c.inNavigation ? UINavigationController::initWithRootViewController(screen) : nullptr;
        screen->view();
        EXPECT_EQ(screen->first->contentInset(), UIEdgeInsetsMake(c.top, 0, 0, 0));
        EXPECT_EQ(screen->second->contentInset(), UIEdgeInsetsZero);
    }
}

TEST_F(BaseScreenTest, ASecondPopoverReplacesTheFirstAndComesBackAfterARotation) {
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    auto screen = std::make_shared<KZViewController>();
    auto window = UITestEnvironment::showWithRoot(screen);
    auto button = std::make_shared<UIView>(CGRectMake(100, 100, 40, 30));
    screen->view()->addSubview(button);
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    screen->presentPopoverFromRect(CGRectMake(1, 2, 3, 4), screen->view(), first);
    auto firstPopover = screen->popoverController();
    ASSERT_TRUE(screen->isPopoverVisible());
    EXPECT_EQ(screen->popoverView(), nullptr);
    screen->presentPopoverFromView(button, second, UIPopoverArrowDirectionLeft);
    EXPECT_FALSE(firstPopover->isPopoverVisible());
    EXPECT_EQ(screen->popoverView(), button);
    EXPECT_EQ(screen->popoverController()->contentViewController(), second);
    EXPECT_EQ(screen->popoverController()->presentedFromRect(), button->frame());

    auto app = UIApplication::sharedApplication();
    app->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft);
    EXPECT_FALSE(screen->isRotating());
    ASSERT_TRUE(screen->isPopoverVisible());
    EXPECT_EQ(screen->popoverController()->contentViewController(), second);
    EXPECT_EQ(screen->popoverController()->popoverArrowDirection(), UIPopoverArrowDirectionLeft);
    EXPECT_EQ(screen->popoverView(), button);

    // A view that left the window by then: the popover is only dismissed.
    button->removeFromSuperview();
    app->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
    EXPECT_FALSE(screen->isPopoverVisible());
    EXPECT_EQ(screen->popoverController(), nullptr);
    // From a bare rectangle: only dismissed as well.
    screen->presentPopoverFromRect(CGRectMake(1, 2, 3, 4), screen->view(), first);
    app->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(screen->popoverController(), nullptr);
}

TEST_F(BaseScreenTest, TheUsersDismissalForgetsOnlyTheScreensOwnPopover) {
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    auto screen = std::make_shared<KZViewController>();
    auto window = UITestEnvironment::showWithRoot(screen);
    screen->dismissPopover();  // harmless without one
    EXPECT_FALSE(screen->isPopoverVisible());
    screen->presentPopoverFromView(screen->view(), std::make_shared<UIViewController>());
    UIPopoverController stranger(std::make_shared<UIViewController>());
    screen->popoverControllerDidDismissPopover(stranger);
    EXPECT_TRUE(screen->popoverController());
    screen->popoverController()->tapOutside();
    EXPECT_EQ(screen->popoverController(), nullptr);
    EXPECT_EQ(screen->popoverView(), nullptr);
}

}  // namespace
