#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZUser.h"
#include "app/HubServer/KZHubServer.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZHomeAccountSettingsViewController.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/settings_test_world.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/curl_client.h"

// One walk through the account and settings screens as a user takes it, on both idioms: sign in from the
// home screen's account panel, turn network sharing on and read the hub server's port on the about page,
// block a sender on the privacy page, and sign out again from the panel.
namespace {

using namespace settings_test;
using action_test::WorldCloud;

class AccountWalkTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    AccountWalkTest() {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("networkSharingEnabled");
        defaults->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        server->setConditions({[] { return true; }, [] { return true; }, [] { return true; }, nullptr, nullptr, nullptr, nullptr});
        server->subscribeToNotifications();
        KZHubServer::setSharedServer(server);
    }
    ~AccountWalkTest() override {
        server->stop();
        KZHubServer::setSharedServer(nullptr);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("networkSharingEnabled");
        KZSettingsServices::reset();
        if (panel && panel->isViewLoaded()) panel->view()->removeFromSuperview();
    }

    ActionTestWorld& world() { return walk.world; }
    // The panel where the home screen places it: the phone's menu account area, the tablet's side panel.
    void showPanel() {
        panel = KZHomeAccountSettingsViewController::homeAccountSettingsViewController();
        const CGRect area = walk.tablet() ? CGRectMake(0, 0, 320, 1024) : CGRectMake(0, 344, 278, 172);
        world().root->addChildViewController(panel);
        panel->view()->setFrame(area);
        world().root->view()->addSubview(panel->view());
        panel->didMoveToParentViewController(world().root.get());
        walk.settle();
    }
    // The settings screen as the idiom reaches it: embedded in the tablet's panel, from the phone menu's
    // settings button in a navigation stack.
    KZSettingsViewControllerPtr openSettings() {
        if (!walk.tablet()) return walk.open();
        auto tabletPanel = std::dynamic_pointer_cast<KZHomeAccountSettingsViewController_iPad>(panel);
        EXPECT_TRUE(tabletPanel);
        if (!tabletPanel) return nullptr;
        walk.settings = tabletPanel->settingsViewController;
        return walk.settings;
    }
    void flip(const UISwitchPtr& toggle) {
        ASSERT_TRUE(toggle);
        toggle->setOn(!toggle->isOn(), true);
        toggle->sendActionsForControlEvents(UIControlEventValueChanged);
        walk.settle();
    }
    std::shared_ptr<KZCloudAccountViewController> accountScreen() const {
        return std::dynamic_pointer_cast<KZCloudAccountViewController>(panel->presentedViewController());
    }

    SettingsWorld walk{"AccountWalkTest", GetParam()};
    std::shared_ptr<KZHubServer> server = std::make_shared<KZHubServer>();
    KZHomeAccountSettingsViewControllerPtr panel;
};

TEST_P(AccountWalkTest, SignInShareBlockASenderAndSignOut) {
    KZCloudAccountViewController::setScreenMaker(nullptr);
    world().signInToCloud(false);
    world().cloud->setState(KZDeviceState_Reachable);
    walk.addSender("ann@example.org", "Ann", 1);
    showPanel();

    // Sign in from the panel.
    panel->signInToCloudBtnPressed();
    walk.settle();
    auto screen = accountScreen();
    ASSERT_TRUE(screen);
    screen->signInEmailTxtField->setText("pat@example.org");
    screen->signInPasswordTxtField->setText("secret");
    screen->signInBtnPressed();
    walk.settle();
    ASSERT_TRUE(world().cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    walk.settle();
    EXPECT_FALSE(panel->presentedViewController());
    EXPECT_EQ(panel->accountStatusSignedInView->superview(), panel->accountStatusContainerView);
    EXPECT_EQ(panel->accountEmailLabel->text(), "pat@example.org");

    // Network sharing on starts the hub server; the about page shows the port that answers.
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    walk.press(settings->networkBtn);
    flip(settings->networkSettingsViewController()->enableNetworkSharingSwitch);
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->networkSharingEnabled());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return server->isRunning(); }));
    walk.leavePage();
    walk.press(settings->aboutBtn);
    const std::string port = std::to_string(server->listeningPort());
    EXPECT_EQ(settings->aboutSettingsViewController()->mediaServerPortLbl->text(), port);
    const CurlAnswer answer = runCurl({"-o", "/dev/null", "-w", "%{http_code}", "http://127.0.0.1:" + port + "/"});
    EXPECT_FALSE(answer.body.empty());
    walk.snapshot("walk-about");
    walk.leavePage();

    // Block the sender on the privacy page.
    walk.press(settings->sharingBtn);
    auto privacy = settings->sharingSettingsViewController();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !privacy->spinnerView() || privacy->spinnerView()->isHidden(); }));
    walk.settle();
    ASSERT_EQ(privacy->tableView->numberOfRowsInSection(0), 1);
    auto ann = std::dynamic_pointer_cast<KZSharingSettingsPageCell>(privacy->tableView->cellForRowAtIndexPath(NSIndexPath{0, 0}));
    ASSERT_TRUE(ann);
    ann->blockSwitch()->setOn(false, true);
    ann->blockSwitch()->sendActionsForControlEvents(UIControlEventValueChanged);
    walk.settle();
    EXPECT_EQ(world().calls.back(), "cloud.blockShareParticpants 1");
    EXPECT_TRUE(ActionTestWorld::alerts().empty());
    EXPECT_FALSE(ann->blockSwitch()->isOn());
    walk.snapshot("walk-privacy");
    walk.leavePage();
    if (!walk.tablet()) {
        walk.navigation->dismissViewControllerAnimated(false, nullptr);
        walk.settle();
    }

    // Sign out from the panel.
    panel->touchedSignOutButton();
    walk.settle();
    screen = accountScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->signOutView->isHidden());
    screen->signOutBtnPressed();
    walk.settle();
    EXPECT_FALSE(panel->presentedViewController());
    EXPECT_EQ(panel->accountStatusSignedOutView->superview(), panel->accountStatusContainerView);
    walk.snapshot("walk-signed-out");
}

INSTANTIATE_TEST_SUITE_P(Idioms, AccountWalkTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) { return idiomName(info.param); });

}  // namespace
