/*
 * Runs the account panel and the free-space screen against a simulated cloud device, with each
 * test case repeated for the phone and the tablet idiom. A test sets the cloud's user, state or
 * storage figures, sets off an update by a notification, a state change or a button action, lets
 * the pending work finish, and then reads the labels, images, layers and presented screens.
 * Changing the storage figures alone redraws nothing, and several tests depend on that gap. The
 * fixtures own the world and set the idiom before a screen is made, because the idiom decides
 * which panel class is built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZUser.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZGetFreeSpaceViewController.h"
#include "app/UI/ViewController/KZHomeAccountSettingsViewController.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/KZSettingsViewController.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/graphics/ca_gradient_layer.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/action_test_world.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/ui_snapshot.h"

// The home screen's account panel over the world's cloud device: the signed-in and signed-out views,
// the storage bar's images and the over-quota gradient, the layout without names, which account
// screen opens and what its answer redraws, the free-space screen and the invitation, the tablet's
// embedded settings and local storage; and the free-space screen alone.
namespace {

using action_test::ActionTestWorld;
using action_test::WorldCloud;
using action_test::WorldSignInScreen;
using action_test::text;

// The first factor is unsigned 64-bit, so the whole product is computed in 64 bits, and so are
// multiples such as 10 * kGiB, which would not fit in 32.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// A dialog standing in for the share dialog: it records the option it was made for.
class RecordedShareDialog : public UIViewController {
public:
    explicit RecordedShareDialog(int option) : option(option) {}
    int option;
};

// Compares pixels and not pointers, so a stretchable copy of the named picture still matches. A
// missing image on either side gives false, so a mistyped name fails the check instead of matching
// nothing with nothing.
bool sameImage(const UIImagePtr& image, const char* name) {
    auto named = UIImage::imageNamed(name);
    return image && named && image->rgbaPixels() == named->rgbaPixels() && image->isResizable();
}

// The parameter is the idiom. GoogleTest builds a new fixture for each test and parameter, so
// every run starts with its own world and no panel.
class AccountPanelTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The idiom has to be set before show() asks for a panel. Starting as connected keeps the
    // no-connection label hidden until a test changes the state.
    AccountPanelTest() {
        world.setIdiom(GetParam());
        world.cloud->setState(KZDeviceState_Connected);
        // This maker is shared state outside the fixture and captures the fixture's address, so
        // the destructor has to reset it; otherwise it would point at a destroyed object once the
        // test is over.
        KZSettingsServices::shareViewController() = [this](int option) -> UIViewControllerPtr {
            shareOptions.push_back(option);
            return std::make_shared<RecordedShareDialog>(option);
        };
    }
    // The body runs while the world and the panel are still alive. Asking isViewLoaded() first
    // matters because view() would load the layout just to remove it again.
    ~AccountPanelTest() override {
        KZSettingsServices::reset();
        if (panel && panel->isViewLoaded()) panel->view()->removeFromSuperview();
    }

    bool tablet() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    // The panel placed as the home screen places it: in the menu's account area on the phone, as the
    // tablet's side panel.
    KZHomeAccountSettingsViewControllerPtr show() {
        // Makes the panel, checks its class and embeds it in the root controller. Figures and user
        // have to be set before this call if the first drawing is to show them, since loading the
        // view already fills it.
        panel = KZHomeAccountSettingsViewController::homeAccountSettingsViewController();
        // Comparing the two booleans checks both directions: the tablet must get the subclass and
        // the phone must not.
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<KZHomeAccountSettingsViewController_iPad>(panel)), tablet());
        auto rootView = world.root->view();
        rootView->setBackgroundColor(UIColor::colorWithWhite(0.16, 1));
        const CGRect area = tablet() ? CGRectMake(0, 0, 320, 1024) : CGRectMake(0, 344, 278, 172);
        // The order is that of UIKit containment: add the child controller, then its view, then
        // report the move. The frame is set before the view is added, so the panel enters the
        // window at its final size.
        world.root->addChildViewController(panel);
        panel->view()->setFrame(area);
        rootView->addSubview(panel->view());
        panel->didMoveToParentViewController(world.root.get());
        settle();
        return panel;
    }
    // The first pump handles work already queued, the advance moves the test environment's time on
    // for animations and delays, and the second pump handles what the advance set off.
    void settle() {
        ActionTestWorld::pump();
        UITestEnvironment::advance(0.6);
        ActionTestWorld::pump();
    }
    // Writes the figures without telling anybody. The panel keeps its old numbers until
    // announceStorage() or some other redraw.
    void setStorage(std::uint64_t used, std::uint64_t total) {
        world.cloud->usedStorageBytes = used;
        world.cloud->maximumStorage = total;
    }
    void announceStorage() {
        // The cloud device travels as the notification's object, which lets an observer tell whose
        // storage changed.
        NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceStorageStatsDidChangeNotification, Value(world.cloud));
        settle();
    }
    // Looks up the layer stored under the key and gives null when there is none. It does not show
    // that the layer is in the layer tree, which gradientLayers() checks separately.
    CALayerPtr gradient() const {
        return std::dynamic_pointer_cast<CALayer>(panel->storageUsedPercentView->layer()->objectForKey(
            KZHomeAccountSettingsViewController::kGradientLayerKey));
    }
    // Counts the gradients really in the tree, so it catches a second one piled up by repeated
    // updates, or one left behind after its key was cleared.
    std::size_t gradientLayers() const {
        std::size_t count = 0;
        for (const auto& layer : panel->storageUsedPercentView->layer()->sublayers())
            if (std::dynamic_pointer_cast<CAGradientLayer>(layer)) ++count;
        return count;
    }
    UIViewControllerPtr presented() const { return panel ? panel->presentedViewController() : nullptr; }
    UIRenderedPicture snapshot(const std::string& name) {
        // Layout is brought up to date first so that the picture does not show stale frames. The
        // suffix keeps the pictures of the two idioms apart.
        world.window->layoutIfNeeded();
        return UISnapshotScreen(1, name + (tablet() ? ".tablet" : ".phone"));
    }

    // Declared first and therefore destroyed last, so the panel is released while its world still
    // exists.
    ActionTestWorld world{"AccountPanelTest"};
    KZHomeAccountSettingsViewControllerPtr panel;
    std::vector<int> shareOptions;
};

TEST_P(AccountPanelTest, SignedInShowsTheUserAndTheStorageSignedOutTheInvitation) {
    // 3 of 5 GiB is a progress of 0.6, which the checks below expect as the bar's value and as
    // "60%".
    setStorage(3 * kGiB, 5 * kGiB);
    show();
    ASSERT_TRUE(panel->accountStatusSignedInView);
    EXPECT_EQ(panel->accountStatusSignedInView->superview(), panel->accountStatusContainerView);
    EXPECT_FALSE(panel->accountStatusSignedOutView->superview());
    // The signed-in view must fill its container, hence the comparison with the container's
    // bounds, which are in the coordinates the child's frame uses.
    EXPECT_EQ(panel->accountStatusSignedInView->frame(), panel->accountStatusContainerView->bounds());
    EXPECT_EQ(panel->signedInUserButton->titleForState(UIControlStateNormal), KZDeviceUIUtils::cloudDisplayName().value_or("?"));
    EXPECT_EQ(panel->accountEmailLabel->text(), "wanda@example.org");
    EXPECT_FALSE(panel->accountEmailLabel->isHidden());
    EXPECT_FLOAT_EQ(panel->storageUsedProgressView->progress(), 0.6f);
    EXPECT_EQ(panel->storageUsedPercentLabel->text(), "60%");
    // The expected sentence is built with the same localized text and formatter, so the check is
    // about which amounts are inserted and in what order, not about the wording.
    EXPECT_EQ(panel->storageUsedLabel->text(), KZStringWithFormat(text("HASVC_STORAGE_USED"),
                                                                  {Value(KZStorageUIUtils::storageFormattedFromBytes(3 * kGiB)),
                                                                   Value(KZStorageUIUtils::storageFormattedFromBytes(5 * kGiB))}));
    EXPECT_TRUE(panel->noConnectionLabel->isHidden());
    EXPECT_TRUE(sameImage(panel->storageUsedProgressView->trackImage(), "bg_editmenu track"));
    EXPECT_EQ(panel->storageUsedProgressView->frame().size.height, UIImage::imageNamed("bg_editmenu track")->size().height);
    EXPECT_TRUE(sameImage(panel->storageUsedProgressView->progressImage(), "bg_editmenu_progress_blue"));
    if (tablet()) {
        auto pad = std::dynamic_pointer_cast<KZHomeAccountSettingsViewController_iPad>(panel);
        ASSERT_TRUE(pad->settingsViewController) << "the settings are embedded while the panel shows";
        EXPECT_EQ(pad->settingsViewController->view()->superview(), pad->settingsContainerView);
        // Embedding has two halves, the view's superview and the controller's parent; one can be
        // right while the other is not, so both are checked.
        EXPECT_EQ(pad->settingsViewController->parentViewController().get(), panel.get());
        EXPECT_NE(pad->localAvailableStorageInfoLabel->text().find(KZDeviceUIUtils::deviceModelName(false)), std::string::npos);
        EXPECT_NE(pad->localAvailableStorageInfoLabel->text().find(" free"), std::string::npos);
    }

    // Not connected: the label shows; connected again it goes.
    world.cloud->setState(KZDeviceState_Reachable);
    // The test posts no notification of its own here: changing the state must be enough for the
    // panel to follow.
    settle();
    EXPECT_FALSE(panel->noConnectionLabel->isHidden());
    world.cloud->setState(KZDeviceState_Connected);
    settle();
    EXPECT_TRUE(panel->noConnectionLabel->isHidden());

    // Over quota: the yellow bar with the red gradient behind the percentage.
    setStorage(6 * kGiB, 5 * kGiB);
    // 6 of 5 GiB is a ratio of 1.2, but the bar holds at most 1, so the percentage taken from it
    // is 100 and not 120.
    announceStorage();
    EXPECT_EQ(panel->storageUsedPercentLabel->text(), "100%") << "read back from the bar";
    EXPECT_TRUE(gradient());
    snapshot("account-panel-over-quota");

    // Signed out: the signed-out view alone.
    world.signInToCloud(false);
    // Posted after the user is gone, because the panel chooses its view by the user the cloud has
    // at the moment of the update.
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification, Value(world.cloud));
    settle();
    EXPECT_EQ(panel->accountStatusSignedOutView->superview(), panel->accountStatusContainerView);
    EXPECT_FALSE(panel->accountStatusSignedInView->superview());
    snapshot("account-panel-signed-out");
    if (tablet()) {
        auto pad = std::dynamic_pointer_cast<KZHomeAccountSettingsViewController_iPad>(panel);
        // Taking the view off the screen makes the panel disappear, and that is when the tablet's
        // panel gives up the embedded settings controller.
        panel->view()->removeFromSuperview();
        EXPECT_FALSE(pad->settingsViewController) << "the embedded settings go with the panel";
        EXPECT_TRUE(pad->childViewControllers().empty());
    }
}

TEST_P(AccountPanelTest, TheThresholdTableOfTheBarAndTheGradient) {
    setStorage(1, 1000);
    show();
    struct Case {
        std::uint64_t used;
        const char* image;
        bool gradient;
        const char* percent;
    };
    // The rows run in order on one panel. Percentages are cut off, not rounded: 849 of 1000 shows
    // 84%. Yellow starts at 850 and the gradient at 1000. The rows 1400 and 1500 repeat the
    // over-quota update to show that no second layer is added, and the last row, 500, shows that
    // the gradient is removed again.
    const Case cases[] = {{849, "bg_editmenu_progress_blue", false, "84%"},   {850, "bg_editmenu_progress_yellow", false, "85%"},
                          {999, "bg_editmenu_progress_yellow", false, "99%"}, {1000, "bg_editmenu_progress_yellow", true, "100%"},
                          {1400, "bg_editmenu_progress_yellow", true, "100%"}, {1500, "bg_editmenu_progress_yellow", true, "100%"},
                          {500, "bg_editmenu_progress_blue", false, "50%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        setStorage(c.used, 1000);
        announceStorage();
        EXPECT_TRUE(sameImage(panel->storageUsedProgressView->progressImage(), c.image));
        EXPECT_EQ(static_cast<bool>(gradient()), c.gradient);
        EXPECT_EQ(gradientLayers(), c.gradient ? 1u : 0u) << "one gradient layer at most";
        EXPECT_EQ(panel->storageUsedPercentLabel->text(), c.percent);
        if (c.gradient) {
            auto layer = std::dynamic_pointer_cast<CAGradientLayer>(gradient());
            ASSERT_TRUE(layer);
            // Sublayers are drawn from first to last, so the gradient has to be at the front of
            // the list to lie behind the percentage text.
            EXPECT_EQ(panel->storageUsedPercentView->layer()->sublayers().front(), layer) << "the lowest sublayer";
            EXPECT_EQ(layer->frame(), panel->storageUsedPercentView->bounds());
            ASSERT_EQ(layer->colors().size(), 2u);
        }
    }
    // 84.9 % is still blue.
    setStorage(8490, 10000);
    // 8490 of 10000 is 0.849, the same ratio as the first row on another scale. It also leaves the
    // progress value that the next two checks expect to survive.
    announceStorage();
    EXPECT_TRUE(sameImage(panel->storageUsedProgressView->progressImage(), "bg_editmenu_progress_blue"));

    // A total of 0 keeps the progress; nothing of nothing clears the image.
    setStorage(300, 0);
    // With a total of 0 there is no ratio to compute, so 300 of 0 must leave the bar at 0.849.
    announceStorage();
    EXPECT_FLOAT_EQ(panel->storageUsedProgressView->progress(), 0.849f);
    setStorage(0, 0);
    announceStorage();
    // For 0 of 0 the picture goes away while the stored progress stays, so the two have to be
    // checked separately.
    EXPECT_FALSE(panel->storageUsedProgressView->progressImage());
    EXPECT_FLOAT_EQ(panel->storageUsedProgressView->progress(), 0.849f);
}

TEST_P(AccountPanelTest, WithoutNamesTheStorageMovesUpAndTheTitleInsetGrows) {
    auto user = world.cloud->currentUser();
    user->setFirstName("");
    user->setLastName("");
    setStorage(kGiB, 5 * kGiB);
    // The names are cleared before this point because loading the view fills it. show() is not
    // used, so no later appearance or notification can run the update again and shift the layout
    // values.
    panel = KZHomeAccountSettingsViewController::homeAccountSettingsViewController();
    // Called for its side effect: the first access loads the layout and runs viewDidLoad().
    panel->view();
    const CGRect emailLine = panel->accountEmailLabel->frame();
    const double insetBefore = panel->signedInUserButton->titleEdgeInsets().top;
    // viewDidLoad ran the update once already; the layout values are those of one update.
    EXPECT_TRUE(panel->accountEmailLabel->isHidden());
    // The storage block moves up to the middle of the hidden e-mail line. A line from 40 to 60,
    // for example, would put the block at 50.
    EXPECT_EQ(panel->cloudStatusContainerView->frame().origin.y, CGRectGetMaxY(emailLine) - emailLine.size.height / 2);
    EXPECT_EQ(insetBefore, 4);
    EXPECT_EQ(panel->signedInUserButton->titleForState(UIControlStateNormal), "wanda@example.org") << "the account alone";
}

TEST_P(AccountPanelTest, TheAccountScreenOpensByTheCloudStateAndItsAnswerRedraws) {
    setStorage(kGiB, 5 * kGiB);
    show();
    struct Case {
        int state;
        bool user;
        int context;  // -1: nothing opens
    };
    // Rows with a user expect context 1 and rows without one expect 0; the two Unreachable rows
    // differ in nothing but the user. Disconnected opens nothing.
    const Case cases[] = {{KZDeviceState_Reachable, false, 0}, {KZDeviceState_Connected, true, 1}, {KZDeviceState_Unreachable, true, 1},
                          {KZDeviceState_Unreachable, false, 0}, {KZDeviceState_Disconnected, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        world.signInToCloud(c.user);
        world.cloud->setState(c.state);
        // Cleared after the user and state are set, so the list holds just what the press below
        // causes.
        world.signInContexts.clear();
        panel->signInToCloudBtnPressed();
        settle();
        if (c.context < 0) {
            EXPECT_TRUE(world.signInContexts.empty());
            EXPECT_FALSE(presented());
            continue;
        }
        // Comparing the whole list also fails if one press opens the screen twice.
        ASSERT_EQ(world.signInContexts, (std::vector<int>{c.context}));
        ASSERT_TRUE(presented());
        EXPECT_EQ(presented()->modalPresentationStyle(), UIModalPresentationFormSheet);
        // The screen has to be closed before the next row, which needs the panel free to present
        // again.
        world.signInScreens.back()->finish(KZCloudAccountResultCancelled);
        settle();
        EXPECT_FALSE(presented());
    }

    // A cancel does not redraw; a sign-in does.
    world.signInToCloud(true);
    world.cloud->setState(KZDeviceState_Connected);
    // Changed silently and last, so the panel still shows 1 of 5 GiB, 20%. That makes a redraw
    // visible: after a cancel the text stays, after a sign-in it becomes 2 of 5, 40%.
    setStorage(2 * kGiB, 5 * kGiB);
    panel->cloudInfoBtnPressed();
    settle();
    world.signInScreens.back()->finish(KZCloudAccountResultCancelled);
    settle();
    EXPECT_EQ(panel->storageUsedPercentLabel->text(), "20%") << "still the figures of the last redraw";
    // This action opens the same account screen as the others, so the test may finish it with the
    // signed-in result.
    panel->touchedSignOutButton();
    settle();
    world.signInScreens.back()->finish(KZCloudAccountResultSignedIn);
    settle();
    EXPECT_EQ(panel->storageUsedPercentLabel->text(), "40%");
}

// The home screen's side of the delegate: it owns the panel.
class OwningHome : public KZHomeAccountSettingsViewControllerDelegate {
public:
    void didFinishShowingAccountSettingsViewController(const UIViewControllerPtr& closed) override { closings.push_back(closed); }
    // A strong reference, while the panel holds its delegate weakly; with strong references both
    // ways neither object would be freed.
    KZHomeAccountSettingsViewControllerPtr panel;
    std::vector<UIViewControllerPtr> closings;
};

TEST_P(AccountPanelTest, ThePanelReportsClosingAndIsFreedWithItsOwner) {
    std::weak_ptr<KZHomeAccountSettingsViewController> freed;
    std::weak_ptr<OwningHome> homeGone;
    {
        auto home = std::make_shared<OwningHome>();
        home->panel = KZHomeAccountSettingsViewController::homeAccountSettingsViewController();
        home->panel->setDelegate(home);
        home->panel->view();
        home->panel->touchedCloseButton();
        ASSERT_EQ(home->closings.size(), 1u);
        EXPECT_EQ(home->closings.front(), home->panel);
        // The recorded closing is another strong reference to the panel; clearing it leaves the
        // owner's own member as the one the test holds.
        home->closings.clear();
        freed = home->panel;
        homeGone = home;
    }
    EXPECT_TRUE(homeGone.expired()) << "the panel does not keep its home screen";
    EXPECT_TRUE(freed.expired());
    // The panel made for the home screen through the browsing services names its delegate the same way.
    auto made = KZHomeAccountSettingsViewController::accountPanel();
    auto home = std::make_shared<OwningHome>();
    made.setDelegate(home);
    auto shown = std::dynamic_pointer_cast<KZHomeAccountSettingsViewController>(made.viewController);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->delegate(), home);
}

TEST_P(AccountPanelTest, FreeSpaceInvitesAfterItsDismissalAndCancelOnlyCloses) {
    setStorage(kGiB, 5 * kGiB);
    show();
    // Opened twice in this test: the first time to be cancelled, which must not ask for a share
    // dialog, the second time to invite.
    panel->showGetFreeSpaceViewController();
    settle();
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), UIModalPresentationFormSheet);
    auto freeSpace = std::dynamic_pointer_cast<KZGetFreeSpaceViewController>(navigation->topViewController());
    ASSERT_TRUE(freeSpace);
    freeSpace->cancelBarButtonItemPressed();
    settle();
    EXPECT_FALSE(presented());
    EXPECT_TRUE(shareOptions.empty());

    panel->showGetFreeSpaceViewController();
    settle();
    navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    std::dynamic_pointer_cast<KZGetFreeSpaceViewController>(navigation->topViewController())->inviteFriendsButtonPressed();
    // One settle covers both steps, the dismissal of the free-space screen and the presentation of
    // the invitation that follows it.
    settle();
    EXPECT_EQ(shareOptions, (std::vector<int>{32}));
    auto invitation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(invitation) << "the invitation comes once the free-space screen is gone";
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordedShareDialog>(invitation->topViewController()));
    EXPECT_EQ(invitation->modalPresentationStyle(), UIModalPresentationFormSheet);
}

TEST_P(AccountPanelTest, SigningInAndOutThroughTheAccountScreenRedrawsThePanel) {
    // Without the world's maker the panel presents a real KZCloudAccountViewController, whose
    // fields and buttons this test uses. It has to be cleared before the first press.
    KZCloudAccountViewController::setScreenMaker(nullptr);
    world.signInToCloud(false);
    world.cloud->setState(KZDeviceState_Reachable);
    setStorage(9 * kGiB, 10 * kGiB);
    show();
    EXPECT_EQ(panel->accountStatusSignedOutView->superview(), panel->accountStatusContainerView);
    panel->signInToCloudBtnPressed();
    settle();
    auto screen = std::dynamic_pointer_cast<KZCloudAccountViewController>(presented());
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->signInView->isHidden());
    screen->signInEmailTxtField->setText("pat@example.org");
    screen->signInPasswordTxtField->setText("secret");
    screen->signInBtnPressed();
    settle();
    // The press only starts the connection; the world's cloud is answered by hand here. If there
    // is nothing to answer the test stops, since the checks below would mean nothing.
    ASSERT_TRUE(world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    settle();
    EXPECT_FALSE(presented());
    EXPECT_EQ(panel->accountStatusSignedInView->superview(), panel->accountStatusContainerView);
    EXPECT_EQ(panel->signedInUserButton->titleForState(UIControlStateNormal), "Pat Cue");
    EXPECT_EQ(panel->accountEmailLabel->text(), "pat@example.org");
    EXPECT_EQ(panel->storageUsedPercentLabel->text(), "90%");
    EXPECT_TRUE(sameImage(panel->storageUsedProgressView->progressImage(), "bg_editmenu_progress_yellow"));
    // 9 of 10 GiB is past the 85% where yellow starts but below full, so the bar is yellow without
    // a gradient. Exactly 10 of 10 then brings it.
    EXPECT_FALSE(gradient());
    setStorage(10 * kGiB, 10 * kGiB);
    announceStorage();
    EXPECT_TRUE(gradient());
    snapshot("account-panel-full");

    panel->touchedSignOutButton();
    settle();
    screen = std::dynamic_pointer_cast<KZCloudAccountViewController>(presented());
    ASSERT_TRUE(screen);
    // The same screen now opens on its sign-out side, because the cloud has a user.
    EXPECT_FALSE(screen->signOutView->isHidden());
    screen->signOutBtnPressed();
    settle();
    EXPECT_FALSE(presented());
    EXPECT_EQ(panel->accountStatusSignedOutView->superview(), panel->accountStatusContainerView);
}

// Runs each test of the fixture once per idiom. The lambda's result ends the test's name, so it
// must be unique and made of characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Idioms, AccountPanelTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "tablet" : "phone";
                         });

// The free-space screen alone, in a form-sheet navigation.
class FreeSpaceTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    FreeSpaceTest() { world.setIdiom(GetParam()); }
    // Presents the screen without animation and returns it for direct use. The block may be null,
    // as in the offerings test below.
    std::shared_ptr<KZGetFreeSpaceViewController> open(KZGetFreeSpaceViewController::CompletionBlock block) {
        auto screen = KZGetFreeSpaceViewController::getFreeSpaceViewControllerWithCompletionBlock(std::move(block));
        auto navigation = UINavigationController::initWithRootViewController(screen);
        navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
        world.root->presentViewController(navigation, false);
        ActionTestWorld::pump();
        UITestEnvironment::advance(0.6);
        return screen;
    }
    ActionTestWorld world{"FreeSpaceTest"};
};

TEST_P(FreeSpaceTest, ButtonsAnswerThroughTheBlockAndOnlyTheCloudsAnnouncementCounts) {
    std::vector<int> results;
    // The block keeps a reference to results, which is declared first so that it outlives the
    // local screen pointer.
    auto screen = open([&results](int result) { results.push_back(result); });
    EXPECT_EQ(screen->title(), text("GFS_HEADER_TITLE"));
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(screen->referralStorageAmountLabel->text(), KZStorageUIUtils::storageFormattedFromBytes(0, true, true))
        << "nothing fetched yet shows 0 bytes";
    world.window->layoutIfNeeded();
    UISnapshotScreen(1, std::string("free-space.") + (GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"));
    screen->navigationItem()->leftBarButtonItem()->tap();
    // The cancel button before this did not close the screen, so one screen can give both answers,
    // and their order in results is checked.
    screen->inviteFriendsButtonPressed();
    EXPECT_EQ(results, (std::vector<int>{KZGetFreeSpaceResultCancelled, KZGetFreeSpaceResultInviteFriends}));
    EXPECT_TRUE(world.root->presentedViewController()) << "the screen does not dismiss itself";

    // Another device's announcement leaves the label as it is.
    screen->referralStorageAmountLabel->setText("unchanged");
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceRefferalStorageAmountDidChangeNotification, Value(world.phone));
    EXPECT_EQ(screen->referralStorageAmountLabel->text(), "unchanged");
    // The counterpart of the phone's announcement: the marker is replaced, which proves that the
    // screen does listen and that the earlier silence came from the sender.
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceRefferalStorageAmountDidChangeNotification, Value(world.cloud));
    EXPECT_EQ(screen->referralStorageAmountLabel->text(), KZStorageUIUtils::storageFormattedFromBytes(0, true, true));

    // Without a block the buttons do nothing.
    screen->setCompletionBlock(nullptr);
    screen->cancelBarButtonItemPressed();
    screen->inviteFriendsButtonPressed();
    EXPECT_EQ(results.size(), 2u);
}

TEST_P(FreeSpaceTest, TheReferralAmountTheCloudServiceOffersIsShown) {
    LoopbackCloudService service;
    // The offer with the code "referral" is the one to be shown. The other comes first with an
    // amount of 1, so simply taking the first entry would fail. 524288000 is 500 * 1024 * 1024
    // bytes.
    service.setOfferings(R"([{"code":"plus","allowed_storage":1},{"code":"referral","allowed_storage":524288000}])");
    // Has to be in place before the first request, as the loopback service answers over TLS with
    // its own test certificate.
    NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
    world.cloud->setHostAndPort(service.baseHostAndPort());
    world.cloud->setMediaAPIClient(KZMediaAPIClient::initWithDevice(world.cloud, "v1", false));

    auto screen = open(nullptr);
    const std::string fetched = KZStorageUIUtils::storageFormattedFromBytes(524288000, true, true);
    // Makes sure the label does not hold the expected text yet; otherwise the wait below would
    // succeed without any answer from the service.
    ASSERT_NE(screen->referralStorageAmountLabel->text(), fetched);
    world.cloud->updateStorageOfferingPlans();
    // The answer comes over a real local connection, so the main run loop is run until the label
    // changes instead of advancing the test's time.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return screen->referralStorageAmountLabel->text() == fetched; }));
    EXPECT_EQ(service.requestCount("GET", "/v1/system/offerings"), 1u);
    world.window->layoutIfNeeded();
    UISnapshotScreen(1, std::string("free-space-offered.") + (GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"));

    // The service is a local object and is destroyed before the world, so the cloud device gives
    // up the client that talks to it.
    world.cloud->setMediaAPIClient(nullptr);
    NSURLConnection::setTestTrustedCertificateFile("");
}

// The prefix "Idioms" can be used again because the fixture's name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Idioms, FreeSpaceTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "tablet" : "phone";
                         });

}  // namespace
