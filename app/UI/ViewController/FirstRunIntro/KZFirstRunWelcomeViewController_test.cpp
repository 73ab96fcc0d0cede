#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZCloudEnvironmentURLs.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunCreateAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunPendingAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSignInViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "app/UI/ViewController/FirstRunIntro/first_run_test_world.h"
#include "platform/foundation/ns_user_defaults.h"

// The start of the first run, the welcome screen's ways on and its hidden environment selector, and
// the returns to the start.
namespace {

using namespace first_run_test;

class WelcomeTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    WelcomeTest() {
        first.world.cloud->setHostAndPort("media." + KZCloudEnvironmentURLProduction());
    }
    ~WelcomeTest() override { UIApplication::sharedApplication()->setDelegate(nullptr); }

    std::shared_ptr<KZFirstRunWelcomeViewController> startAtWelcome() {
        auto welcome = std::dynamic_pointer_cast<KZFirstRunWelcomeViewController>(first.start());
        EXPECT_TRUE(welcome) << "the welcome screen comes first";
        return welcome;
    }
    // A press of the hidden corner (or elsewhere): down, held past the press duration, then moved in
    // steps of a few points; the finger stays down.
    void longPressAt(const CGPoint& point, int moves) {
        auto application = UIApplication::sharedApplication();
        application->beginTouchAtPoint(point);
        UITestEnvironment::advance(1.2);
        for (int i = 1; i <= moves; ++i) {
            application->moveTouchToPoint(CGPoint{point.x + 2.0 * i, point.y - 1.0 * i});
            ActionTestWorld::pump();
        }
    }
    CGPoint hiddenCorner(const std::shared_ptr<KZFirstRunWelcomeViewController>& welcome) const {
        const CGRect frame = welcome->hiddenGestureBottomLeftView()->frame();
        return CGPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)};
    }
    std::size_t sheets() const { return UIActionSheet::visibleActionSheets().size(); }

    FirstRunWorld first{"WelcomeTest", GetParam()};
};

TEST_P(WelcomeTest, TheSequenceOpensOnTheWelcomeScreenThroughTheSplashAndLeadsToBothForms) {
    auto welcome = startAtWelcome();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(first.splash->launchImageView()->superview(), nullptr) << "a splash that presents shows no image of its own";
    ASSERT_TRUE(buttonWithKey(welcome->view(), "FR_WELCOME_CREATE_ACCOUNT_BUTTON_TITLE"));
    ASSERT_TRUE(buttonWithKey(welcome->view(), "FR_WELCOME_SIGN_IN_BUTTON_TITLE"));
    first.snapshot("welcome");

    ASSERT_TRUE(first.press("FR_WELCOME_SIGN_IN_BUTTON_TITLE"));
    EXPECT_TRUE(first.topAs<KZFirstRunSignInViewController>());
    ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
    EXPECT_EQ(first.top(), welcome) << "back closes the form";
    ASSERT_TRUE(first.press("FR_WELCOME_CREATE_ACCOUNT_BUTTON_TITLE"));
    EXPECT_TRUE(first.topAs<KZFirstRunCreateAccountViewController>());
}

TEST_P(WelcomeTest, APendingUsersLaunchStartsAtThePendingScreen) {
    first.world.cloud->setCurrentUser(action_test::WorldCloud::accountWithStatus(KZUserStatusPending));
    auto screen = first.start();
    EXPECT_TRUE(std::dynamic_pointer_cast<KZFirstRunPendingAccountViewController>(screen));
}

TEST_P(WelcomeTest, OnlyAMovingPressInsideTheHiddenCornerOpensOneSheet) {
    auto welcome = startAtWelcome();
    ASSERT_TRUE(welcome);
    auto application = UIApplication::sharedApplication();

    longPressAt(hiddenCorner(welcome), 0);
    EXPECT_EQ(sheets(), 0u) << "a still finger: the press began but never changed";
    application->endTouch();
    ActionTestWorld::pump();
    EXPECT_EQ(sheets(), 0u) << "nor does the end of the press open one";

    const CGRect bounds = welcome->view()->bounds();
    longPressAt(CGPoint{CGRectGetMidX(bounds), CGRectGetMaxY(bounds) - 30}, 6);
    application->endTouch();
    ActionTestWorld::pump();
    EXPECT_EQ(sheets(), 0u) << "a press elsewhere opens nothing";

    longPressAt(hiddenCorner(welcome), 8);
    EXPECT_EQ(sheets(), 1u) << "one sheet however long the finger keeps moving";
    application->endTouch();
    ActionTestWorld::pump();
    EXPECT_EQ(sheets(), 1u);
    EXPECT_EQ(action_test::buttonTitles(action_test::newestSheet()),
              (std::vector<std::string>{"PROD", "INT2", "INT", "LOAD", "TEST", "DEV", NSLocalizedString("SH_CANCEL")}));
    first.snapshot("environment-sheet");
}

TEST_P(WelcomeTest, ConfirmingAnEnvironmentStoresItsHostOnceAndCancellingBringsTheSheetBack) {
    auto delegate = std::make_shared<KZAppDelegate>();
    UIApplication::sharedApplication()->setDelegate(delegate);
    auto welcome = startAtWelcome();
    ASSERT_TRUE(welcome);
    welcome->showEnvironmentSelectionSheet();
    ASSERT_EQ(sheets(), 1u);
    EXPECT_EQ(action_test::newestSheet()->title(), KZLocalizedFormat("SELECT_ENVIRONMENT_ACTIONSHEET_TITLE", {Value("PROD")}));

    ASSERT_TRUE(first.pressSheet("TEST") || ActionTestWorld::pressSheetButtonTitled("TEST"));
    first.settle();
    auto alert = action_test::newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), KZLocalizedFormat("SELECT_ENVIRONMENT_ALERTVIEW_MESSAGE", {Value("TEST")}));
    ASSERT_TRUE(first.pressAlert("SELECT_ENVIRONMENT_ALERTVIEW_DISMISS_BUTTON_TITLE"));
    EXPECT_EQ(sheets(), 1u) << "cancelling the alert brings the sheet back";

    ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled("TEST"));
    first.settle();
    ASSERT_TRUE(first.pressAlert("SELECT_ENVIRONMENT_ALERTVIEW_ACTION_BUTTON_TITLE"));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(KZCloudEnvironmentKey), KZCloudEnvironmentURLTest());
    int callbacks = 0;
    for (const auto& call : first.world.calls) callbacks += call == "cloud.updateHostAndPortFromAppSettings";
    EXPECT_EQ(callbacks, 1) << "the delegate's callback runs once";
    EXPECT_EQ(sheets(), 0u);

    welcome->showEnvironmentSelectionSheet();
    ASSERT_EQ(sheets(), 1u);
    EXPECT_EQ(action_test::newestSheet()->title(), KZLocalizedFormat("SELECT_ENVIRONMENT_ACTIONSHEET_TITLE", {Value("TEST")}))
        << "the title names the environment the cloud device uses now";
}

TEST_P(WelcomeTest, TheSignInFormOpensOnceAfterTheCreateAccountFormAskedForIt) {
    auto welcome = startAtWelcome();
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(first.press("FR_WELCOME_CREATE_ACCOUNT_BUTTON_TITLE"));
    auto form = first.topAs<KZFirstRunCreateAccountViewController>();
    ASSERT_TRUE(form);
    form->handleUserExistsError(nullptr);
    first.settle();
    auto signIn = first.topAs<KZFirstRunSignInViewController>();
    ASSERT_TRUE(signIn) << "the welcome screen opened the sign-in form";
    EXPECT_EQ(signIn->presentingViewController(), welcome);
    EXPECT_EQ(signIn->emailTxt()->text(), "fb.friend@example.org");
    EXPECT_TRUE(signIn->passwordTxt()->isFirstResponder());
    EXPECT_FALSE(welcome->showLoginWhenPresented());

    ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
    EXPECT_EQ(first.top(), welcome) << "a later appearance opens nothing";
}

TEST_P(WelcomeTest, ReturnsToTheStartKeepThePileBounded) {
    auto welcome = startAtWelcome();
    ASSERT_TRUE(welcome);
    for (int round = 0; round < 3; ++round) {
        first.world.cloud->setCurrentUser(action_test::WorldCloud::accountWithStatus(KZUserStatusPending));
        ASSERT_TRUE(first.press("FR_WELCOME_SIGN_IN_BUTTON_TITLE"));
        ASSERT_TRUE(KZFirstRunPresent(first.top(), KZPendingAccountViewControllerIdentifier));
        first.settle();
        ASSERT_TRUE(first.topAs<KZFirstRunPendingAccountViewController>());
        ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
        EXPECT_EQ(first.top(), welcome) << "round " << round;
        EXPECT_EQ(first.pileDepth(), 1u) << "splash, then the welcome screen alone";
    }
}

TEST_P(WelcomeTest, ASequenceThatBeganAtThePendingScreenReturnsToANewWelcomeScreenInItsPlace) {
    first.world.cloud->setCurrentUser(action_test::WorldCloud::accountWithStatus(KZUserStatusPending));
    ASSERT_TRUE(std::dynamic_pointer_cast<KZFirstRunPendingAccountViewController>(first.start()));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(first.press(round == 0 ? "FR_BACK_BUTTON_TITLE" : "FR_WELCOME_SIGN_IN_BUTTON_TITLE"));
        if (round > 0) {
            ASSERT_TRUE(KZFirstRunPresent(first.top(), KZPendingAccountViewControllerIdentifier));
            first.settle();
            ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
        }
        EXPECT_TRUE(first.topAs<KZFirstRunWelcomeViewController>()) << "round " << round;
        EXPECT_EQ(first.pileDepth(), 1u) << "round " << round;
    }
    EXPECT_EQ(first.world.cloud->currentUser(), nullptr) << "going back signs the pending account out";
}

INSTANTIATE_TEST_SUITE_P(Idioms, WelcomeTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return idiomName(info.param); });

}  // namespace
