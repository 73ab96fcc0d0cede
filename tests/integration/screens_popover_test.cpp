// A screen made from a registered layout shows the app's popover from its button on the phone, a tap
// outside the panel closes it, and two banners posted meanwhile come and go in order on the stepped clock.
#include <gtest/gtest.h>

#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

class OptionsScreen : public KZViewController {};

class PopoverHomeScreen : public KZViewController {
public:
    std::string defaultNibName() const override { return "HomeScreen"; }
    void showOptions() {
        presentPopoverWithViewController(std::static_pointer_cast<UIViewController>(shared_from_this()), options,
                                         optionsButton->bounds(), optionsButton, true);
    }
    UIButtonPtr optionsButton;
    std::shared_ptr<OptionsScreen> options = std::make_shared<OptionsScreen>();
};

// The layout: a view with the options button, wired to the owner.
std::vector<NSObjectPtr> homeLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(CGRectMake(220, 420, 80, 40));
    button->setTitle("Options", UIControlStateNormal);
    root->addSubview(button);
    if (auto screen = std::dynamic_pointer_cast<PopoverHomeScreen>(owner)) {
        screen->setView(root);
        screen->optionsButton = button;
        std::weak_ptr<PopoverHomeScreen> weak = screen;
        button->addTarget(
            screen, [weak](UIControl&, UIEvent*) {
                if (auto s = weak.lock()) s->showOptions();
            },
            UIControlEventTouchUpInside);
    }
    return {root};
}

std::string bannerShown() {
    auto current = KZNotificationManager::sharedNotificationManager()->currentNotification();
    return current ? current->message() : "";
}

TEST(ScreensEndToEnd, ALayoutsButtonShowsThePopoverATapOutsideClosesItAndBannersComeAndGoMeanwhile) {
    UITestEnvironment environment{"screens-end-to-end", UIUserInterfaceIdiom::Phone};
    UINib::registerNib("HomeScreen", homeLayout);
    auto home = std::make_shared<PopoverHomeScreen>();
    home->options->setContentSizeForViewInPopover({240, 500});
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_TRUE(home->optionsButton);

    auto app = UIApplication::sharedApplication();
    EXPECT_EQ(app->tapAtPoint({260, 440}), home->optionsButton);
    auto popover = popoverContainingViewController(home->options.get());
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverContentSize(), (CGSize{240, 308}));
    auto panel = popover->rootView()->popoverBackgroundView();
    // Above the button (room there first), slid left within the margins, the arrow still on the button.
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    EXPECT_EQ(panel->frame(), CGRectMake(72, 94, 240, 326));
    EXPECT_EQ(home->options->view()->superview(), panel);
    EXPECT_EQ(app->windows().back(), KZPopoverController::windowForTableKey(popover->windowTableKey()));

    // Two banners while the popover shows: the first over everything, the second waiting.
    KZNotificationManager::showNotificationWithMessage("Download finished");
    KZNotificationManager::showNotificationWithMessage("Upload finished", 1);
    auto banners = KZNotificationManager::sharedNotificationManager();
    ASSERT_TRUE(banners->notificationWindow());
    EXPECT_EQ(app->windows().back(), banners->notificationWindow());
    EXPECT_EQ(bannerShown(), "Download finished");
    UITestEnvironment::drainMainRunLoop();

    // A tap on the content stays inside; a tap far outside (and outside the banner's panel) reaches the
    // popover's window under the banner and closes the popover after its fade.
    app->tapAtPoint({150, 200});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(popover->isPopoverVisible());
    app->tapAtPoint({20, 500});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(bannerShown(), "Download finished");

    // The first banner holds for 2 s and fades out; the second follows for its 1 s.
    const struct {
        double seconds;
        const char* banner;
    } steps[] = {{1.9, "Download finished"}, {0.2, "Upload finished"}, {0.9, "Upload finished"}, {0.2, ""}};
    for (const auto& step : steps) {
        UITestEnvironment::advance(step.seconds);
        EXPECT_EQ(bannerShown(), step.banner) << step.seconds;
    }
    EXPECT_EQ(banners->notificationWindow(), nullptr);
    EXPECT_EQ(popoverContainingViewController(home->options.get()), nullptr);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(app->tapAtPoint({260, 440}), home->optionsButton);  // the screen takes touches again
    EXPECT_TRUE(popoverContainingViewController(home->options.get()));
    removePopoverContainingViewController(home, home->options, false);
    UINib::unregisterNib("HomeScreen");
}

}  // namespace
