// The app's popover and banner as a person sees them in the window: a click on a button opens the
// popover with its arrow on the button, a banner shows over it, the screen's picture shows both, and a
// click outside the panel closes the popover.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_display.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

class DrawnOptionsScreen : public KZViewController {};

// The home screen builds its view in code, with one button that opens the options in a popover.
// The button spans x 220 to 300 and y 420 to 460, so its centre is (260, 440), the point the test
// clicks.
class DrawnHomeScreen : public KZViewController {
public:
    void loadView() override {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
        root->setBackgroundColor(UIColor::whiteColor());
        button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setFrame(CGRectMake(220, 420, 80, 40));
        button->setTitle("Options", UIControlStateNormal);
        // The screen owns the button and the button owns its action, so a strong pointer in the
        // action would keep all of them alive for good. The weak one needs the screen to be held
        // by a shared_ptr already, as shared_from_this throws otherwise.
        std::weak_ptr<DrawnHomeScreen> weak = std::static_pointer_cast<DrawnHomeScreen>(shared_from_this());
        button->addAction(
            [weak](UIControl&, UIEvent*) {
                if (auto screen = weak.lock())
                    presentPopoverWithViewController(std::static_pointer_cast<UIViewController>(screen), screen->options,
                                                     screen->button->bounds(), screen->button, true);
            },
            UIControlEventTouchUpInside);
        root->addSubview(button);
        setView(root);
    }
    UIButtonPtr button;
    // Made along with the home screen and not in loadView, so the test can set its popover size
    // before any view is loaded.
    std::shared_ptr<DrawnOptionsScreen> options = std::make_shared<DrawnOptionsScreen>();
};

// Takes a position in the window's points and sends a left press and release through SDL's queue,
// the way a real mouse arrives. SDL wants window coordinates, hence the scale: at a scale of 2, x
// 260 is sent as 520.
void drawnClick(UIDisplay& display, double x, double y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(display.window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<int>(x * display.windowScale());
        event.button.y = static_cast<int>(y * display.windowScale());
        // SDL copies the event into its queue, so the local one may end with each turn of the
        // loop. Both events are then handled in one go, press first, as a touch-up action needs.
        SDL_PushEvent(&event);
    }
    display.handleEvents();
}

TEST(ScreensDrawn, ThePopoverWithItsArrowAndABannerShowAndAClickOutsideClosesThePopover) {
    UITestEnvironment environment{"screens-drawn", UIUserInterfaceIdiom::Phone};
    // SDL reads this variable when its video part starts, so it has to be set before the display
    // opens. The offscreen driver needs no real screen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    auto display = UIDisplay::open(&reason);
    ASSERT_NE(display, nullptr) << reason;
    auto home = std::make_shared<DrawnHomeScreen>();
    home->options->setContentSizeForViewInPopover({240, 500});
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    drawnClick(*display, 260, 440);
    auto popover = popoverContainingViewController(home->options.get());
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    // Green at 0.6 is 0.6 * 255 = 153 in the picture, the value checked at the panel's middle.
    home->options->view()->setBackgroundColor(UIColor::colorWithRGBA(0.2, 0.6, 0.2, 1));
    KZNotificationManager::showNotificationWithMessage("Download finished");
    UITestEnvironment::drainMainRunLoop();

    const UIRenderedPicture picture = UISnapshotScreen(2, "popover-and-banner");
    const CGRect panel = popover->rootView()->popoverBackgroundView()->frame();
    ASSERT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    // The content inside the panel, the panel's fill around it and in the arrow over the button.
    const auto content = picture.pixelAtPoint(CGRectGetMidX(panel), CGRectGetMidY(panel));
    EXPECT_NEAR(content[1], 153, 6);
    // The arrow points down, so its tip is at the panel's lower edge; 6 points above it, at the
    // button's middle, lies inside the arrow.
    const auto arrow = picture.pixelAtPoint(260, CGRectGetMaxY(panel) - 6);
    // The range 236 to 248 leaves out both the home view's white, 255, and the content's red and
    // blue, 0.2 * 255 = 51.
    EXPECT_NEAR(arrow[0], 242, 6);
    EXPECT_NEAR(arrow[2], 242, 6);
    // The banner's text at the top of the screen.
    auto banner = KZNotificationManager::sharedNotificationManager()->notificationWindow();
    ASSERT_TRUE(banner);
    bool text = false;
    // Both loops also test the flag, so the search ends at the first bright pixel.
    for (double y = 0; y < 60 && !text; y += 0.5)
        for (double x = 0; x < 320 && !text; x += 0.5) {
            const auto p = picture.pixelAtPoint(x, y);
            text = p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    EXPECT_TRUE(text);

    // This point is left of the button and below its top edge, clear of the panel that stands
    // above it.
    drawnClick(*display, 20, 500);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(popover->isPopoverVisible());
    removePopoverContainingViewController(home, home->options, false);
    // The banner's time runs out, so the next test starts without it.
    UITestEnvironment::advance(3);
    EXPECT_EQ(KZNotificationManager::sharedNotificationManager()->notificationWindow(), nullptr);
    // The display closes while the driver variable is still set, so the setting covers its whole
    // life.
    display.reset();
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
