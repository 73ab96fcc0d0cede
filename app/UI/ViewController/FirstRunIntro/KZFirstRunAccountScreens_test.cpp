/*
 * Drives the account screens in a simulated first run, once as a phone and once as a tablet. Each
 * test puts a user with a chosen status into the fake cloud, brings a screen up, then posts
 * application notifications or presses buttons by their title keys. The cloud answers only when a
 * test calls answerStatusCheck or answerProvision, and time moves by UITestEnvironment::advance,
 * so the order of answer and elapsed time is exact. Results are read from the top screen, the
 * depth of the pile, the newest alert and the log of cloud calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountApprovedViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountCreatedViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunPendingAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTourViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "app/UI/ViewController/FirstRunIntro/first_run_test_world.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_url_connection.h"

// The pending, approved and account-created screens: status checks against the veil's minimum time,
// activation, and the cloud space.
namespace {

using namespace first_run_test;
using action_test::WorldCloud;

// The parameter is the idiom, so a test body runs on both layouts and branches on first.tablet()
// where the texts differ.
class AccountScreensTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The user has to be in the cloud before first.start(), because the start picks its screen
    // from that user's status. A different screen makes the cast null. ASSERT_ macros need a void
    // function, so this one only expects, and callers assert the result before using it.
    std::shared_ptr<KZFirstRunPendingAccountViewController> startPending() {
        first.world.cloud->setCurrentUser(WorldCloud::accountWithStatus(KZUserStatusPending));
        auto pending = std::dynamic_pointer_cast<KZFirstRunPendingAccountViewController>(first.start());
        EXPECT_TRUE(pending);
        return pending;
    }
    // Pumps after posting, so callers can check the effects of a notification straight away.
    static void post(const char* name) {
        NSNotificationCenter::defaultCenter().postNotificationName(name, Value());
        ActionTestWorld::pump();
    }
    // Counts over the whole log of the test's world, so the numbers add up: a second check is
    // expected as 2, not as another 1.
    int statusChecks() const {
        return static_cast<int>(std::count(first.world.calls.begin(), first.world.calls.end(), "cloud.checkCurrentUserStatus"));
    }
    // A veil object alone is not enough: it must also sit in a view, so one that was made but is
    // detached counts as no veil.
    static bool veiled(const std::shared_ptr<KZFirstRunPendingAccountViewController>& pending) {
        return pending->currentModalLoadingView() && pending->currentModalLoadingView()->superview();
    }
    // True only with both parts visible. A false result therefore means at least one is hidden,
    // not necessarily both.
    static bool messageShown(const std::shared_ptr<KZFirstRunPendingAccountViewController>& pending) {
        return !pending->messageView()->isHidden() && !pending->signInDifferentAccountBtn()->isHidden();
    }

    // GetParam() may be used in this initialiser because gtest sets the parameter before it
    // constructs the fixture.
    FirstRunWorld first{"AccountScreensTest", GetParam()};
};

TEST_P(AccountScreensTest, APendingCheckKeepsTheVeilForAtLeastTheMinimumTime) {
    auto pending = startPending();
    ASSERT_TRUE(pending);
    auto user = first.world.cloud->currentUser();
    // The tablet puts name and e-mail into one label and the status into a sentence; the phone
    // shows the bare values.
    if (first.tablet()) {
        EXPECT_EQ(pending->userInfoLbl()->text(), "Pat Cue (pat@example.org)");
        EXPECT_EQ(pending->accountStatusLbl()->text(), KZLocalizedFormat("FR_CLOUD_ACCOUNT_APPROVED_STATUS_LABEL_TEXT", {Value("Pending")}));
    } else {
        EXPECT_EQ(pending->userInfoLbl()->text(), "Pat Cue");
        EXPECT_EQ(pending->accountStatusLbl()->text(), "Pending");
    }
    EXPECT_EQ(pending->greetingLbl()->text(), KZLocalizedFormat("FR_CLOUD_PENDING_ACCOUNT_GREETING_LABEL_TEXT", {Value("Pat")}));

    // Showing the screen asks the cloud nothing by itself; this notification starts the first
    // check and the clock for the times below.
    post(UIApplicationDidFinishLaunchingNotification);
    EXPECT_EQ(statusChecks(), 1);
    EXPECT_TRUE(veiled(pending));
    EXPECT_FALSE(messageShown(pending));
    UITestEnvironment::advance(0.3);
    ASSERT_TRUE(first.world.cloud->answerStatusCheck(WorldCloud::accountWithStatus(KZUserStatusPending)));
    ActionTestWorld::pump();
    EXPECT_TRUE(veiled(pending)) << "an answer at 0.3 s waits for the 1.8 s";
    // 0.3 + 1.0 = 1.3 s, still short of the minimum although the answer is in.
    UITestEnvironment::advance(1.0);
    EXPECT_TRUE(veiled(pending));
    // 1.3 + 0.6 = 1.9 s passes the minimum. The further 0.4 s gives the veil until 2.3 s to go, so
    // the test does not pin the exact moment.
    UITestEnvironment::advance(0.6);
    UITestEnvironment::advance(0.4);
    EXPECT_FALSE(veiled(pending));
    EXPECT_TRUE(messageShown(pending)) << "still pending: the message and the other-account button";
    first.snapshot("pending");

    post(UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(statusChecks(), 1) << "one check per stay in the foreground";

    // Entering the background is what allows another check; the foreground notification just
    // before it came without one and was ignored.
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(messageShown(pending)) << "hidden from entering the background until the next check has ended";
    post(UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(statusChecks(), 2);
    EXPECT_FALSE(messageShown(pending));
    // The reverse order of the first check: here the minimum runs out first and the answer comes
    // last, so no waiting is left once it arrives.
    UITestEnvironment::advance(3.0);
    EXPECT_TRUE(veiled(pending)) << "the minimum time alone ends nothing";
    ASSERT_TRUE(first.world.cloud->answerStatusCheck(WorldCloud::accountWithStatus(KZUserStatusPending)));
    ActionTestWorld::pump();
    EXPECT_FALSE(veiled(pending)) << "an answer at 3 s shows at once";
    EXPECT_TRUE(messageShown(pending));
}

// Only a pump follows the answer at 0.3 s, so the veil can be gone only if an error skips the wait
// that a normal answer has to sit out.
TEST_P(AccountScreensTest, ANetworkErrorEndsTheCheckAtOnceWithItsAlert) {
    auto pending = startPending();
    ASSERT_TRUE(pending);
    post(UIApplicationWillEnterForegroundNotification);
    UITestEnvironment::advance(0.3);
    ASSERT_TRUE(first.world.cloud->answerStatusCheck(nullptr, NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorNotConnectedToInternet)));
    ActionTestWorld::pump();
    EXPECT_FALSE(veiled(pending));
    EXPECT_TRUE(messageShown(pending));
    auto alert = action_test::newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), NSLocalizedString("SH_NO_CONNECTION"));
    EXPECT_EQ(alert->message(), NSLocalizedString("FR_CLOUD_PENDING_ACCOUNT_CONNECTION_ERROR_MESSAGE"));
    // 0.3 + 2 = 2.3 s takes the clock past the minimum time of a check that has already ended.
    UITestEnvironment::advance(2);
    EXPECT_EQ(first.top(), pending) << "the late minimum-time step changes nothing";
}

TEST_P(AccountScreensTest, AnActivatedAccountMovesOnToTheCreatedScreenAfterTheCheck) {
    auto pending = startPending();
    ASSERT_TRUE(pending);
    post(UIApplicationWillEnterForegroundNotification);
    // Answered at 0 s; the 2 s that follow cover the minimum time, after which the screen may
    // change.
    ASSERT_TRUE(first.world.cloud->answerStatusCheck(WorldCloud::accountWithStatus(KZUserStatusActive)));
    UITestEnvironment::advance(2);
    EXPECT_TRUE(first.topAs<KZFirstRunAccountCreatedViewController>());
}

TEST_P(AccountScreensTest, AnApprovedAccountMovesOnToTheApprovedScreenAfterTheCheck) {
    auto pending = startPending();
    ASSERT_TRUE(pending);
    post(UIApplicationWillEnterForegroundNotification);
    ASSERT_TRUE(first.world.cloud->answerStatusCheck(WorldCloud::accountWithStatus(KZUserStatusApproved)));
    UITestEnvironment::advance(2);
    EXPECT_TRUE(first.topAs<KZFirstRunAccountApprovedViewController>());
}

// Cancelling comes first, to show that the user and the screen survive it and that the same button
// works again afterwards.
TEST_P(AccountScreensTest, SigningInWithAnotherAccountSignsOutOnlyWhenConfirmed) {
    auto pending = startPending();
    ASSERT_TRUE(pending);
    ASSERT_TRUE(first.press("FR_CLOUD_PENDING_ACCOUNT_SIGN_IN_ANOTHER_BUTTON_TITLE"));
    ASSERT_TRUE(first.pressAlert("SH_CANCEL"));
    EXPECT_EQ(first.top(), pending);
    EXPECT_TRUE(first.world.cloud->currentUser());
    ASSERT_TRUE(first.press("FR_CLOUD_PENDING_ACCOUNT_SIGN_IN_ANOTHER_BUTTON_TITLE"));
    ASSERT_TRUE(first.pressAlert("FR_CLOUD_PENDING_ACCOUNT_SIGN_IN_ANOTHER_CONFIRM"));
    EXPECT_FALSE(first.world.cloud->currentUser());
    EXPECT_TRUE(first.topAs<KZFirstRunWelcomeViewController>());
    // A depth of 1 rules out a welcome screen merely placed over the pending one.
    EXPECT_EQ(first.pileDepth(), 1u);
}

TEST_P(AccountScreensTest, ComingBackWithoutAUserReturnsToTheWelcomeScreen) {
    auto pending = startPending();
    ASSERT_TRUE(pending);
    // The user goes after the pending screen is up, so the screen itself must notice the loss on
    // return. The zero count shows that it does so without asking the cloud.
    first.world.cloud->setCurrentUser(nullptr);
    post(UIApplicationWillEnterForegroundNotification);
    first.settle();
    EXPECT_TRUE(first.topAs<KZFirstRunWelcomeViewController>());
    EXPECT_EQ(statusChecks(), 0);
}

// Runs a failed activation and then a good one on the same screen, so the second press also proves
// that the first left the button usable.
TEST_P(AccountScreensTest, GetStartedActivatesTheApprovedAccountAndOpensTheTour) {
    first.world.cloud->setCurrentUser(WorldCloud::accountWithStatus(KZUserStatusApproved));
    auto approved = first.show<KZFirstRunAccountApprovedViewController>(KZAccountApprovedViewControllerIdentifier);
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->accountStatusLbl()->text(),
              first.tablet() ? KZLocalizedFormat("FR_CLOUD_ACCOUNT_APPROVED_STATUS_LABEL_TEXT", {Value(NSLocalizedString("FR_CLOUD_ACCOUNT_APPROVED_STATUS"))})
                             : std::string("Approved"));
    first.snapshot("approved");

    ASSERT_TRUE(first.press("FR_CLOUD_ACCOUNT_APPROVED_GET_STARTED_BUTTON_TITLE"));
    EXPECT_TRUE(approved->currentModalLoadingView());
    ASSERT_TRUE(first.world.cloud->answerProvision(nullptr, NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut)));
    first.settle();
    EXPECT_FALSE(approved->currentModalLoadingView());
    ASSERT_TRUE(action_test::newestAlert());
    EXPECT_EQ(action_test::newestAlert()->message(), NSLocalizedString("FR_CLOUD_ACCOUNT_APPROVED_CONNECTION_ERROR_MESSAGE"));
    EXPECT_EQ(first.top(), approved) << "a network error leaves the screen as it was";
    // The alert has to be closed before the button beneath it is pressed again.
    ASSERT_TRUE(first.pressAlert("SH_OK"));
    // The flag is checked between the two tries because only a successful activation may set it.
    EXPECT_FALSE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());

    ASSERT_TRUE(first.press("FR_CLOUD_ACCOUNT_APPROVED_GET_STARTED_BUTTON_TITLE"));
    ASSERT_TRUE(first.world.cloud->answerProvision(WorldCloud::accountWithStatus(KZUserStatusActive)));
    first.settle();
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());
    EXPECT_TRUE(first.topAs<KZFirstRunTourViewController>());
}

// The cloud answers without an error, yet the status is still Approved: success is judged by the
// account's status, not by the missing error.
TEST_P(AccountScreensTest, AnActivationThatLeavesTheAccountInactiveReturnsToTheStart) {
    first.world.cloud->setCurrentUser(WorldCloud::accountWithStatus(KZUserStatusPending));
    ASSERT_TRUE(first.start());
    // Presented over the pending screen, so the final depth of 1 proves that both screens were
    // taken down.
    ASSERT_TRUE(KZFirstRunPresent(first.top(), KZAccountApprovedViewControllerIdentifier));
    first.settle();
    ASSERT_TRUE(first.press("FR_CLOUD_ACCOUNT_APPROVED_GET_STARTED_BUTTON_TITLE"));
    ASSERT_TRUE(first.world.cloud->answerProvision(WorldCloud::accountWithStatus(KZUserStatusApproved)));
    first.settle();
    EXPECT_TRUE(first.topAs<KZFirstRunWelcomeViewController>());
    EXPECT_EQ(first.pileDepth(), 1u);
}

TEST_P(AccountScreensTest, TheAccountCreatedScreenShowsTheSpaceOnceTheStorageIsKnown) {
    first.world.cloud->setCurrentUser(WorldCloud::accountWithStatus(KZUserStatusActive));
    // The identifier names a navigation controller; the screen under test is its top view
    // controller.
    auto root = first.show<UINavigationController>(KZAccountCreatedViewControllerRootIdentifier);
    ASSERT_TRUE(root);
    auto created = std::dynamic_pointer_cast<KZFirstRunAccountCreatedViewController>(root->topViewController());
    ASSERT_TRUE(created);
    // An active account counts as having passed the first run as soon as this screen shows, with
    // no button pressed.
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());
    EXPECT_EQ(created->cloudSpaceLbl()->text(), "") << "nothing before the storage is known";

    // The amount is set before the notification, which carries no value itself. 5 * 1024^3 is
    // 5368709120 bytes, the same as 5 << 30 below; the ull suffix keeps the product from
    // overflowing an int.
    first.world.cloud->maximumStorage = 5ull * 1024 * 1024 * 1024;
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceStorageStatsDidChangeNotification, Value());
    ActionTestWorld::pump();
    EXPECT_EQ(created->welcomeLbl()->text(), first.tablet() ? NSLocalizedString("FR_CLOUD_USER_GREETING_PREFIX") + ", Pat Cue" : "Pat Cue");
    EXPECT_EQ(created->cloudSpaceLbl()->text(),
              KZLocalizedFormat("FR_CLOUD_USER_CLOUD_SPACE_MESSAGE_FORMAT", {Value(KZStorageUIUtils::storageFormattedFromBytes(5ull << 30))}));
    // The label's width follows its text, so the edges are compared instead of fixed positions. In
    // a header 300 wide, a label 120 wide would start at 180 and the image would end at 175.
    const CGRect label = created->cloudSpaceLbl()->frame();
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(label), created->headerView()->frame().size.width) << "right-aligned in the header";
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(created->cloudImageView()->frame()), label.origin.x - 5);
    first.snapshot("account-created");
}

// The idiom's name becomes the test name's suffix, which gtest requires to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Idioms, AccountScreensTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return idiomName(info.param); });

}  // namespace
