/*
 * Runs the home container in a window, with recording screens in place of the app's tabs. The
 * fixture registers a factory for each tab id and idiom suffix, replaces the account panel by
 * counters and only then shows the controller, since the first tab is made at that moment. The
 * tests then press buttons, switch tabs by id and post notifications, and read back what the
 * container made, attached and told. Each test is one long sequence in which later checks count on
 * the tabs and totals left by earlier steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/action_test_world.h"
#include "tests/support/ui_snapshot.h"

// The home container over test tabs registered under the six tab ids: which screen each switch makes,
// shows and tells, the options and the Grid or List mode it hands on, the Shared badge with the cloud
// sign-in, forwarded actions and the locale change.
namespace {

// What a tab screen was told.
class TestTab : public KZHomeContentViewController {
public:
    // Inside the initializer the bare name means the parameter, so the argument is moved into the
    // member of the same name.
    explicit TestTab(std::string className) : className(std::move(className)) {}
    void viewDidLoad() override {
        KZHomeContentViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    }
    // Passes the options on to the base class, then records them. An empty optional is recorded
    // too, so being told "no options" differs from not being told at all.
    void setOptions(const std::optional<ValueDictionary>& options) override {
        KZHomeContentViewController::setOptions(options);
        optionsReceived.push_back(options);
    }
    // Records the name alone; the options of the action are not kept.
    void performAction(const std::string& action, const std::optional<ValueDictionary>&) override { actions.push_back(action); }
    // The call also comes with a null parent when a screen is taken out, so only real attachments
    // are counted.
    void didMoveToParentViewController(UIViewController* parent) override {
        if (parent) ++attachments;
    }
    // Counts a selection only if the screen named is this tab, not another one.
    void homeViewControllerDidSelectViewController(KZHomeViewController&, const UIViewControllerPtr& screen) override {
        if (screen.get() == this) ++selections;
    }
    std::string className;
    std::vector<std::optional<ValueDictionary>> optionsReceived;
    std::vector<std::string> actions;
    int attachments = 0, selections = 0;
};

// With the two suffixes these give twelve registered class names, of which a run uses the six of
// its own idiom.
const std::vector<std::string> kTabIds{kContentViewControllerId_Recent,      kContentViewControllerId_Videos,
                                       kContentViewControllerId_Collections, kContentViewControllerId_WebVideos,
                                       kContentViewControllerId_Shared,      kContentViewControllerId_MediaPicker};

class HomeContainerTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The order matters: idiom, tab classes and account panel have to be in place before the
    // controller is made and shown, because showing it loads the view and makes the Recent tab.
    HomeContainerTest() : world("home-container") {
        world.environment.setIdiom(GetParam());
        // Shared with the factories, which live in the global class registry and may outlast this
        // fixture; each holds its own reference to the log.
        made = std::make_shared<std::vector<std::string>>();
        for (const auto& id : kTabIds)
            for (const char* suffix : {"_iPad", "_iPhone"}) {
                const std::string name = id + suffix;
                auto log = made;
                // Writes the name at each creation, so the size of the log is the number of tabs
                // made so far.
                NSClassRegistry::registerClass(name, [name, log] {
                    log->push_back(name);
                    return std::static_pointer_cast<NSObject>(std::make_shared<TestTab>(name));
                });
            }
        // The panel's callbacks only count: the first is reached by showCloudAuthenticationView,
        // the second by a locale change. They capture the fixture, which is why the destructor
        // resets the services.
        KZBrowsingServices::homeAccountSettingsViewController() = [this] {
            return KZBrowsingServices::AccountPanel{std::make_shared<UIViewController>(), [this] { ++cloudScreens; },
                                                    [this] { ++signedInRefreshes; }, [](auto) {}};
        };
        home = std::make_shared<KZHomeViewController>();
        window = UITestEnvironment::showWithRoot(home);
        window->layoutIfNeeded();
    }
    ~HomeContainerTest() override { KZBrowsingServices::reset(); }

    // Looks only in the container's cache and makes nothing, so null means that the tab was not
    // shown yet.
    std::shared_ptr<TestTab> tab(const std::string& id) const {
        return std::dynamic_pointer_cast<TestTab>(home->cachedContentViewController(id));
    }
    std::string suffix() const { return GetParam() == UIUserInterfaceIdiom::Pad ? "_iPad" : "_iPhone"; }

    // Declared first, so it is built before the controller and the window and destroyed after
    // them.
    action_test::ActionTestWorld world;
    std::shared_ptr<std::vector<std::string>> made;
    int cloudScreens = 0, signedInRefreshes = 0;
    KZHomeViewControllerPtr home;
    UIWindowPtr window;
};

TEST_P(HomeContainerTest, TabsAreMadeOnceForTheIdiomAndKeepTheirOptionsAndMode) {
    // Recent is shown at the first appearance, with its button selected.
    auto recent = tab(kContentViewControllerId_Recent);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->className, kContentViewControllerId_Recent + suffix());
    EXPECT_EQ(home->currentContentViewController(), recent);
    EXPECT_EQ(home->currentContentViewControllerButton(), home->recentContentViewControllerButton);
    EXPECT_TRUE(home->recentContentViewControllerButton->isSelected());
    EXPECT_EQ(recent->view()->superview(), home->contentView);
    EXPECT_EQ(recent->homeViewController(), home);
    EXPECT_EQ(home->delegate(), recent) << "the shown tab becomes the container's delegate";
    ASSERT_EQ(recent->optionsReceived.size(), 1u);
    EXPECT_FALSE(recent->optionsReceived[0]) << "a tab button passes no options";
    UISnapshotScreen(1, suffix());

    // The button of the shown tab only tells the delegate.
    const int selections = recent->selections;
    home->recentContentViewControllerButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Pressing the current tab's button makes no second screen and attaches nothing again; one
    // more selection is the whole effect.
    EXPECT_EQ(made->size(), 1u);
    EXPECT_EQ(recent->attachments, 1);
    EXPECT_EQ(recent->selections, selections + 1);
    EXPECT_EQ(recent->optionsReceived.size(), 1u);

    // Options for the shown tab reach it; the pending options end with the switch.
    home->switchToRecentView();
    // The first entry is the empty one from the first appearance, the second comes from this
    // switch to the tab already shown.
    ASSERT_EQ(recent->optionsReceived.size(), 2u);
    EXPECT_EQ((*recent->optionsReceived[1])[kOptionKey_InitialDeviceFilter], Value(kOptionValue_InitialDeviceFilter_Recent));
    EXPECT_EQ(recent->attachments, 1);

    // List mode follows the user to a tab shown for the first time; the first tab keeps its place.
    recent->setContentViewMode(KZContentViewModeList);
    const ValueDictionary devices{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_Devices)}};
    // Videos does not exist yet, so the List mode checked below can only have been handed over
    // from Recent.
    home->toggleContentViewController(kContentViewControllerId_Videos, devices);
    auto videos = tab(kContentViewControllerId_Videos);
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->contentViewMode(), KZContentViewModeList);
    ASSERT_EQ(videos->optionsReceived.size(), 1u);
    EXPECT_EQ(videos->optionsReceived[0], std::optional<ValueDictionary>(devices));
    EXPECT_TRUE(home->videosContentViewControllerButton->isSelected());
    EXPECT_FALSE(home->recentContentViewControllerButton->isSelected());
    // Recent leaves both the view tree and the parent controller but stays in the cache, which
    // lets it come back later without being made again.
    EXPECT_FALSE(recent->view()->superview());
    EXPECT_FALSE(recent->parentViewController());
    EXPECT_EQ(home->delegate(), videos);

    // The media picker changes no button; an unknown id does nothing and leaves no options behind.
    home->toggleContentViewController(kContentViewControllerId_MediaPicker, std::nullopt);
    EXPECT_EQ(home->currentContentViewController(), tab(kContentViewControllerId_MediaPicker));
    EXPECT_EQ(home->currentContentViewControllerButton(), home->videosContentViewControllerButton);
    home->toggleContentViewController("KZNoSuchViewController", devices);
    // Had the unknown id left its options pending, this button press would deliver them to Recent;
    // the empty entry checked next shows that it did not.
    home->showRecentContent(home->recentContentViewControllerButton);
    EXPECT_FALSE(recent->optionsReceived.back()) << "no options were left pending";
    // Once at the first appearance and once now, on the return from the media picker.
    EXPECT_EQ(recent->attachments, 2);
    // Recent, Videos and the media picker make three.
    EXPECT_EQ(made->size(), 3u) << "tabs are kept: Recent is not made again";

    // Actions reach only tabs already made; the locale change refreshes the shown tab and the account panel.
    home->performActionForContentViewController(kContentViewControllerAction_RefreshContent, kContentViewControllerId_Collections,
                                                std::nullopt);
    EXPECT_FALSE(tab(kContentViewControllerId_Collections)) << "a tab never shown is not made for an action";
    home->performActionForContentViewController(kContentViewControllerAction_RefreshContent, kContentViewControllerId_Videos,
                                                std::nullopt);
    EXPECT_EQ(videos->actions, std::vector<std::string>{kContentViewControllerAction_RefreshContent});
    // Recent is on screen again at this point, so the refresh goes to it, and its action list was
    // empty until now.
    NSNotificationCenter::defaultCenter().postNotificationName(NSCurrentLocaleDidChangeNotification);
    EXPECT_EQ(recent->actions, std::vector<std::string>{kContentViewControllerAction_RefreshContent});
    EXPECT_EQ(signedInRefreshes, 1);
    home->showCloudAuthenticationView();
    EXPECT_EQ(cloudScreens, 1);
    EXPECT_EQ(KZHomeViewController::sharedHomeViewController(), home);
}

// Follows the badge through signed in, signed out and signed in again, comparing object identity
// to tell a kept badge from a new one.
TEST_P(HomeContainerTest, TheSharedBadgeLivesWhileACloudUserIsSignedIn) {
    // The world signs in before the container loads: the badge is there from the start.
    auto first = home->sharedBadgeView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), home->sharedContentViewControllerButton);
    auto controller = home->badgeControllerForContentViewController(kContentViewControllerId_Shared);
    EXPECT_TRUE(controller);
    EXPECT_FALSE(home->badgeControllerForContentViewController(kContentViewControllerId_Recent));

    auto& center = NSNotificationCenter::defaultCenter();
    center.postNotificationName(KZCloudDeviceUserSignedInToCloudNotification);
    EXPECT_EQ(home->sharedBadgeView(), first) << "a badge is kept while signed in";

    // The sign-in state changes before the notification is posted, so a handler that asks for the
    // state finds the new one.
    world.signInToCloud(false);
    center.postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification);
    EXPECT_FALSE(home->sharedBadgeView());
    // The test still holds the old badge, so it can check that the view was taken off the button
    // and not merely forgotten by the container.
    EXPECT_FALSE(first->superview());
    EXPECT_FALSE(home->badgeControllerForContentViewController(kContentViewControllerId_Shared));

    world.signInToCloud(true);
    center.postNotificationName(KZCloudDeviceUserSignedInToCloudNotification);
    ASSERT_TRUE(home->sharedBadgeView());
    // Because the old badge and its controller are still held here, their addresses cannot be
    // reused, and a different pointer proves a new object.
    EXPECT_NE(home->sharedBadgeView(), first);
    EXPECT_NE(home->badgeControllerForContentViewController(kContentViewControllerId_Shared), controller);
}

// Runs each test once per idiom; the parameter also decides which class suffix is expected.
INSTANTIATE_TEST_SUITE_P(Idioms, HomeContainerTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

}  // namespace
