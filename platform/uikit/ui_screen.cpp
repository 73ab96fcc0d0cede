/*
 * Keeps the set of screens: one main screen, made on first use, and a list of others that come and
 * go. Connecting and disconnecting change the list first and post their notification afterwards,
 * so an observer that asks for the screens gets the new set. The area left to the application is
 * worked out on each call from the bounds and the status bar's frame, so neither is kept here.
 */
#include "platform/uikit/ui_screen.h"

#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

#include <algorithm>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
std::vector<std::shared_ptr<UIScreen>>& connectedScreens() {
    static std::vector<std::shared_ptr<UIScreen>> screens;
    return screens;
}
}  // namespace

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

std::vector<std::shared_ptr<UIScreen>> UIScreen::screens() {
    std::vector<std::shared_ptr<UIScreen>> all{mainScreen()};
    const auto& others = connectedScreens();
    all.insert(all.end(), others.begin(), others.end());
    return all;
}

std::shared_ptr<UIScreen> UIScreen::connectScreen(const CGSize& size) {
    auto screen = std::make_shared<UIScreen>(size);
    connectedScreens().push_back(screen);
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenDidConnectNotification, Value(screen));
    return screen;
}

void UIScreen::disconnectScreen(const std::shared_ptr<UIScreen>& screen) {
    auto& others = connectedScreens();
    auto it = std::find(others.begin(), others.end(), screen);
    // The main screen is not in this list, so passing it, or a screen already gone, ends here
    // without a notification.
    if (it == others.end()) return;
    others.erase(it);
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenDidDisconnectNotification, Value(screen));
}

CGRect UIScreen::bounds() const {
    // A size given at construction wins over the device's idiom and the user default.
    if (size_) return CGRect{CGPointZero, *size_};
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) return CGRectMake(0, 0, 768, 1024);
    const bool shortPhone = NSUserDefaults::standardUserDefaults()->integerForKey(UIScreenPhoneHeightKey) == 480;
    return CGRectMake(0, 0, 320, shortPhone ? 480 : 568);
}

CGRect UIScreen::applicationFrame() const {
    const CGRect screen = bounds();
    auto application = UIApplication::sharedApplication();
    const CGRect bar = application->statusBarFrame();
    if (CGRectIsEmpty(bar)) return screen;
    // The strip is cut from the edge it lies on. With a bar 20 points deep on 320 x 568, upright
    // leaves (0, 20, 320, 548), landscape left (20, 0, 300, 568) and landscape right (0, 0, 300,
    // 568).
    switch (application->statusBarOrientation()) {
        case UIInterfaceOrientationLandscapeRight:
            return CGRectMake(0, 0, screen.size.width - bar.size.width, screen.size.height);
        case UIInterfaceOrientationLandscapeLeft:
            return CGRectMake(bar.size.width, 0, screen.size.width - bar.size.width, screen.size.height);
        case UIInterfaceOrientationPortraitUpsideDown:
            return CGRectMake(0, 0, screen.size.width, screen.size.height - bar.size.height);
        default:
            return CGRectMake(0, bar.size.height, screen.size.width, screen.size.height - bar.size.height);
    }
}
