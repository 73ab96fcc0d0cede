/*
 * Drives the whole first-run sequence through its real screens, by pressing buttons by title key
 * and answering the cloud's requests by hand. FirstRunWorld supplies the window, the cloud and the
 * passing of time; a test presses, answers, settles, then asks which controller is on top. The
 * order matters, since an answer needs a request that an earlier press has sent. The stored
 * firstRunSequencePassed setting links the screens to what a later launch shows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountCreatedViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAnimatedTitleViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunCreateAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunPendingAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSignInViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTourViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "app/UI/ViewController/FirstRunIntro/first_run_test_world.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

// The sequence from a launch on a fresh home to the library: a new account with the terms agreed, and a
// pending sign-in that becomes active while the app is in the background.
namespace {

using namespace first_run_test;
using action_test::WorldCloud;

class FirstRunEndToEndTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // Turned off so that the form has to raise the terms sheet. The member `first` is built before
    // this body runs, so the value is written with the test world already in place.
    FirstRunEndToEndTest() { NSUserDefaults::standardUserDefaults()->setBool(false, "forceToSAgreement"); }
    // Counts any root other than the splash screen as the library; a window without a root does
    // not count.
    static bool inLibrary(const UIWindowPtr& window) {
        auto root = window->rootViewController();
        return root && !std::dynamic_pointer_cast<KZSplashScreenViewController>(root);
    }

    FirstRunWorld first{"FirstRunEndToEndTest", GetParam()};
};

// Covers the longest path: welcome, form, terms, created screen, pre-tour title, tour, library,
// and then a second launch.
TEST_P(FirstRunEndToEndTest, ANewAccountRunsThroughTheTourIntoTheLibraryAndTheNextLaunchSkipsTheSequence) {
    ASSERT_FALSE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed()) << "a fresh home";
    ASSERT_TRUE(std::dynamic_pointer_cast<KZFirstRunWelcomeViewController>(first.start())) << "through the splash";

    ASSERT_TRUE(first.press("FR_WELCOME_CREATE_ACCOUNT_BUTTON_TITLE"));
    auto form = first.topAs<KZFirstRunCreateAccountViewController>();
    ASSERT_TRUE(form);
    form->emailTxt()->setText("pat@example.org");
    form->passwordTxt()->setText("secret");
    form->firstNameTxt()->setText("Pat");
    form->lastNameTxt()->setText("Cue");
    ASSERT_TRUE(first.press("FR_CREATE_ACCOUNT_BUTTON_TITLE"));
    // The first press only raises the sheet; agreeing replays it and sends the request. Exactly
    // one set of options shows that the two steps did not connect twice.
    ASSERT_TRUE(first.pressSheet("TOS_AGREE_ACTION"));
    ASSERT_EQ(first.world.cloud->connectOptions.size(), 1u);
    EXPECT_EQ(first.world.cloud->connectOptions[0][KZDeviceConnectOptionsAgreeToTos], Value(true));
    // An active account avoids the pending branch of the form's created method, so the
    // account-created screen is expected.
    ASSERT_TRUE(first.world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    first.settle();

    ASSERT_TRUE(first.topAs<KZFirstRunAccountCreatedViewController>());
    ASSERT_TRUE(first.press("FR_CLOUD_ACCOUNT_CREATED_CONTINUE_BUTTON_TITLE"));
    EXPECT_TRUE(first.topAs<KZFirstRunPreTourViewController>());
    // The title takes 0.5 + 2.0 seconds to its fade-out and 1.5 more to the tour, 4 in all, which
    // fits the limit of 6.
    ASSERT_GE(FirstRunWorld::passUntil([&] { return first.topAs<KZFirstRunTourViewController>() != nullptr; }, 6), 0)
        << "the pre-tour title leads to the tour";

    auto tour = first.topAs<KZFirstRunTourViewController>();
    // Three presses lead from page 0 to page 3, where a tap on the pages, not another press, ends
    // the tour.
    for (int page = 0; page < 3; ++page) ASSERT_TRUE(first.press("FR_TOUR_NEXT_BUTTON_TITLE"));
    EXPECT_EQ(tour->pageControl()->currentPage(), 3);
    const CGRect pages = tour->scrollView()->frame();
    UIApplication::sharedApplication()->tapAtPoint(CGPoint{CGRectGetMidX(pages), CGRectGetMidY(pages) - 60});
    // The limit is wider than before because the post-tour title alone needs 1.5 + 4.0 + 1.5 = 7
    // seconds.
    ASSERT_GE(FirstRunWorld::passUntil([&] { return inLibrary(first.world.window); }, 10), 0) << "the tour ends in the library";
    EXPECT_EQ(KZUIFlowManager::sharedInstance()->state(), KZUIFlowManager::StateMain);
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());

    // The next launch: a new process's flow manager in a new window.
    auto window = UITestEnvironment::showWithRoot(std::make_shared<UIViewController>());
    // A separate manager does not carry over the shared one's StateMain, so reaching the library
    // here has to come from what was stored.
    auto relaunched = KZUIFlowManager::managerWithEnvironment({});
    relaunched->loadInitialStoryboardInWindow(window, NSURL());
    first.settle();
    EXPECT_EQ(relaunched->state(), KZUIFlowManager::StateMain);
    EXPECT_TRUE(inLibrary(window)) << "no splash, no first-run screen";
    window->setHidden(true);
}

// Covers an account that is not active at sign-in and is confirmed only after the app returns to
// the foreground.
TEST_P(FirstRunEndToEndTest, APendingSignInMovesOnToTheCreatedScreenWhenTheAccountIsActiveOnReturn) {
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.press("FR_WELCOME_SIGN_IN_BUTTON_TITLE"));
    auto form = first.topAs<KZFirstRunSignInViewController>();
    ASSERT_TRUE(form);
    form->emailTxt()->setText("pat@example.org");
    form->passwordTxt()->setText("secret");
    ASSERT_TRUE(first.press("FR_SIGN_IN_BUTTON_TITLE"));
    ASSERT_TRUE(first.world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusPending)));
    first.settle();
    ASSERT_TRUE(first.topAs<KZFirstRunPendingAccountViewController>());
    // Must still be false: a relaunch at this point should not skip the sequence for an account
    // that is only pending.
    EXPECT_FALSE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());

    // The two notifications stand for leaving and returning. The settle after them lets the status
    // request go out before it is answered.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification, Value());
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification, Value());
    first.settle();
    ASSERT_TRUE(first.world.cloud->answerStatusCheck(WorldCloud::accountWithStatus(KZUserStatusActive)));
    ASSERT_GE(FirstRunWorld::passUntil([&] { return first.topAs<KZFirstRunAccountCreatedViewController>() != nullptr; }, 3), 0);
    // Already set on the created screen, before the tour has been seen.
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());
}

// Runs both tests once per idiom, as the layouts and some button titles differ between phone and
// tablet.
INSTANTIATE_TEST_SUITE_P(Idioms, FirstRunEndToEndTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return idiomName(info.param); });

}  // namespace
