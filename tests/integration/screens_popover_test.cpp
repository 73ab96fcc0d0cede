// A screen made from a registered layout shows the app's popover from its button on the phone, and a
// tap outside the panel closes it.
#include <gtest/gtest.h>

#include "app/UI/ViewController/KZPopoverController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

class OptionsScreen : public KZViewController {};

class HomeScreen : public KZViewController {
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
    if (auto screen = std::dynamic_pointer_cast<HomeScreen>(owner)) {
        screen->setView(root);
        screen->optionsButton = button;
        std::weak_ptr<HomeScreen> weak = screen;
        button->addTarget(
            screen, [weak](UIControl&, UIEvent*) {
                if (auto s = weak.lock()) s->showOptions();
            },
            UIControlEventTouchUpInside);
    }
    return {root};
}

TEST(ScreensEndToEnd, ALayoutsButtonShowsThePopoverAndATapOutsideClosesIt) {
    UITestEnvironment environment{"screens-end-to-end", UIUserInterfaceIdiom::Phone};
    UINib::registerNib("HomeScreen", homeLayout);
    auto home = std::make_shared<HomeScreen>();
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

    // A tap on the content stays inside; a tap far outside closes the popover after its fade.
    app->tapAtPoint({150, 200});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(popover->isPopoverVisible());
    app->tapAtPoint({20, 40});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(popoverContainingViewController(home->options.get()), nullptr);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(app->tapAtPoint({260, 440}), home->optionsButton);  // the screen takes touches again
    EXPECT_TRUE(popoverContainingViewController(home->options.get()));
    removePopoverContainingViewController(home, home->options, false);
    UINib::unregisterNib("HomeScreen");
}

}  // namespace
