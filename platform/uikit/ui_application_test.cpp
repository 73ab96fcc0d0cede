/*
 * Checks application state changes, the handover of the key window and the life of an alert view.
 * RecordingDelegate serves as both application and alert delegate and writes its callbacks as
 * short strings into one list, so a test compares their order as well as their number. The
 * application and the notification center are shared by the whole process, so the first test takes
 * out its observer and delegate when it is done.
 */
#include "platform/uikit/ui_application.h"

#include <gtest/gtest.h>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_alert_view.h"

namespace {

class RecordingDelegate : public UIApplicationDelegate, public UIAlertViewDelegate {
public:
    void applicationDidBecomeActive(UIApplication&) override { events.push_back("active"); }
    void applicationWillResignActive(UIApplication&) override { events.push_back("resign"); }
    void applicationDidEnterBackground(UIApplication&) override { events.push_back("background"); }
    void applicationWillEnterForeground(UIApplication&) override { events.push_back("foreground"); }
    void alertViewClickedButtonAtIndex(UIAlertView&, long index) override { events.push_back("button" + std::to_string(index)); }
    std::vector<std::string> events;
};

TEST(UIApplication, StateChangesTellTheDelegateAndObservers) {
    auto app = UIApplication::sharedApplication();
    auto delegate = std::make_shared<RecordingDelegate>();
    app->setDelegate(delegate);
    int activations = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        UIApplicationDidBecomeActiveNotification, Value(), nullptr, [&](const NSNotification&) { ++activations; });
    app->setApplicationState(UIApplicationState::Active);
    // The repeated Active has to stay silent: the expected list has one "active" before "resign".
    app->setApplicationState(UIApplicationState::Active);
    // Going straight from Active to Background has to pass through "resign" first; the way back
    // gives "foreground" and then "active", which makes two activations.
    app->setApplicationState(UIApplicationState::Background);
    app->setApplicationState(UIApplicationState::Active);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"active", "resign", "background", "foreground", "active"}));
    EXPECT_EQ(activations, 2);
    // The observer's block refers to the local counter, so it has to go before the test returns.
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
    app->setDelegate(nullptr);
}

TEST(UIWindow, MakeKeyAndVisibleAndRootScreen) {
    auto first = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto second = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto screen = std::make_shared<UIViewController>();
    first->setRootViewController(screen);
    EXPECT_EQ(screen->view()->frame(), first->bounds());
    EXPECT_EQ(screen->view()->superview(), first);
    first->makeKeyAndVisible();
    EXPECT_TRUE(first->isKeyWindow());
    second->makeKeyAndVisible();
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());
}

TEST(UIAlertView, ButtonsAndDismissal) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert = std::make_shared<UIAlertView>("T", "M", delegate, "Cancel", std::vector<std::string>{"OK", "More"});
    // The cancel button takes index 0 and the others follow: "OK" is 1 and "More" is 2.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    // Index 3 is one past the last button and gives an empty title.
    EXPECT_EQ(alert->buttonTitleAtIndex(3), "");
    alert->show();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    alert->tapButtonAtIndex(2);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"button2"});

    auto silent = std::make_shared<UIAlertView>("T", "M", std::weak_ptr<UIAlertViewDelegate>(), "", std::vector<std::string>{});
    // Without buttons the cancel index is -1, so it can't be mistaken for the first button.
    EXPECT_EQ(silent->cancelButtonIndex(), -1);
    EXPECT_EQ(silent->numberOfButtons(), 0);
}

}  // namespace
