/*
 * Drives the privacy page through a simulated settings world, once on the phone and once on the
 * tablet. A test first arranges the cloud and its senders, then opens the page, because the sender
 * fetch happens during opening. It then reads the cells, switches, alerts and banners, and the
 * world's log of cloud calls. The history reset is replaced by a hook that records the date and
 * keeps the completion, so a test decides when and how the reset ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "app/UI/ViewController/settings_test_world.h"

// The privacy page: who it lists and when, what a row shows, blocking and allowing through the cloud,
// and the history reset.
namespace {

using namespace settings_test;

// Each test gets its own world for the idiom it runs under. The constructor's hook captures this,
// so the destructor calls reset() while the recorded dates and the kept completion still exist.
class SharingSettingsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    SharingSettingsTest() {
        KZSettingsServices::resetCloudHistoryWithDate() = [this](const NSDate& date, KZSettingsServices::ErrorHandler completion) {
            resets.push_back(date);
            pendingReset = std::move(completion);
        };
    }
    ~SharingSettingsTest() override { KZSettingsServices::reset(); }

    // Takes the user's way to the page: open the settings, press the sharing button, then wait. A
    // page that never made a spinner counts as ready, as does one whose spinner is hidden, so this
    // also works signed out or not connected.
    std::shared_ptr<KZSharingSettingsViewController> openPage() {
        auto screen = settings.open();
        settings.press(screen->sharingBtn);
        auto page = screen->sharingSettingsViewController();
        ActionTestWorld::pumpUntil([&] { return page->spinnerView() == nullptr || page->spinnerView()->isHidden(); });
        settings.settle();
        return page;
    }
    // Counts log entries equal to this exact text; an entry with an argument after the name would
    // not be counted.
    long fetches() const {
        return std::count(settings.world.calls.begin(), settings.world.calls.end(), "cloud.updateShareSenders");
    }
    // Compares pixels, not pointers, so two separately loaded copies match. A missing image on
    // either side gives false, so two nulls never pass as the same picture.
    static bool samePicture(const UIImagePtr& a, const UIImagePtr& b) { return a && b && a->rgbaPixels() == b->rgbaPixels(); }
    static long rows(const std::shared_ptr<KZSharingSettingsViewController>& page) { return page->tableView->numberOfRowsInSection(0); }
    // Null when the row's cell is of another kind, such as the plain text row, so callers check
    // the result before using it.
    static KZSharingSettingsPageCellPtr row(const std::shared_ptr<KZSharingSettingsViewController>& page, long index) {
        return std::dynamic_pointer_cast<KZSharingSettingsPageCell>(page->tableView->cellForRowAtIndexPath(NSIndexPath{0, index}));
    }

    SettingsWorld settings{"SharingSettingsTest", GetParam()};
    std::vector<NSDate> resets;
    // Filled by the hook and called by the test, which leaves the reset running for as long as the
    // test wants to look at the page.
    KZSettingsServices::ErrorHandler pendingReset;
};

TEST_P(SharingSettingsTest, SignedOutShowsOnlyTheNotSignedInViewAndFetchesNothing) {
    // Has to come before the page opens, since opening is what would start the fetch.
    settings.world.signInToCloud(false);
    auto page = openPage();
    EXPECT_TRUE(page->sharingTableViewContainer->isHidden());
    EXPECT_FALSE(page->notSignedInViewContainer->isHidden());
    EXPECT_EQ(fetches(), 0);
    settings.snapshot("privacy-signed-out");

    // The reset asks first and then does nothing while signed out.
    page->clearAllHistoryButtonPressed();
    auto alert = action_test::newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(action_test::buttonTitles(alert),
              (std::vector<std::string>{text("SH_CANCEL"), text("SV_PRIVACY_RESET_ACTIVITY_HISTORY_ACTION_BUTTON_TITLE")}));
    EXPECT_TRUE(ActionTestWorld::pressAlertButton("SV_PRIVACY_RESET_ACTIVITY_HISTORY_ACTION_BUTTON_TITLE"));
    settings.settle();
    // Confirming was possible, yet the hook recorded no date, so the request never left the page.
    EXPECT_TRUE(resets.empty());
    EXPECT_FALSE(page->currentModalLoadingView());
}

TEST_P(SharingSettingsTest, NotConnectedShowsNoRowsAndNoSpinner) {
    // Not connected: no rows and no spinner, though the fetch is asked.
    settings.world.cloud->setState(KZDeviceState_Reachable);
    // With a sender in place, the zero rows below come from the connection state and not from an
    // empty list.
    settings.addSender("ann@example.org", "Ann", 1);
    auto page = openPage();
    EXPECT_FALSE(page->sharingTableViewContainer->isHidden());
    EXPECT_EQ(fetches(), 1);
    EXPECT_FALSE(page->spinnerView()) << "no spinner while the cloud is not connected";
    EXPECT_EQ(rows(page), 0);
}

TEST_P(SharingSettingsTest, ConnectedWithoutSendersShowsOneTextRow) {
    auto page = openPage();
    EXPECT_EQ(fetches(), 1);
    ASSERT_EQ(rows(page), 1);
    auto cell = page->tableView->cellForRowAtIndexPath(NSIndexPath{0, 0});
    ASSERT_TRUE(cell);
    // The failed cast is the expected result: the one row is a plain cell with text, without a
    // sender's switch or picture.
    EXPECT_FALSE(std::dynamic_pointer_cast<KZSharingSettingsPageCell>(cell));
    EXPECT_EQ(cell->textLabel()->text(), text("SV_PRIVACY_NO_PARTICIPANTS"));
    settings.snapshot("privacy-nobody");
}

TEST_P(SharingSettingsTest, SendersShowNameSwitchAndPictureOrTheirPlaceholder) {
    settings.addSender("ann@example.org", "Ann", 1, "http://127.0.0.1:9/ann.jpg", 3);
    // Insertion order and alphabetical order would both put Ann first, so finding Bob in row 0
    // shows that the page orders by recency. Bob's third argument, 3, gives the switch that is
    // off; Ann's 1 gives the one that is on.
    settings.addSender("bob@example.org", "Bob", 3, "", 1);
    auto page = openPage();
    ASSERT_EQ(rows(page), 2);
    auto bob = row(page, 0);
    auto ann = row(page, 1);
    ASSERT_TRUE(bob && ann);
    EXPECT_EQ(bob->nameLbl()->text(), "Bob") << "the latest sender first";
    EXPECT_FALSE(bob->blockSwitch()->isOn()) << "a blocked sender's switch is off";
    EXPECT_TRUE(ann->blockSwitch()->isOn());
    ASSERT_TRUE(ann->photoMediaItemArtworkView()->artwork() && bob->photoMediaItemArtworkView()->artwork());
    // Only the placeholder is compared, so the result does not depend on the picture being loaded.
    EXPECT_TRUE(samePicture(ann->photoMediaItemArtworkView()->artwork()->placeholderImage(), UIImage::imageNamed("avatar_01")))
        << "with a picture the default placeholder shows while it loads";
    // Without a picture the placeholder is chosen from the share id. If that choice were the
    // default image, the comparison below could not tell the two cases apart.
    const std::string bobs = KZSharedUIUtils::placeholderImageNameForShareId(std::string("bob@example.org"));
    ASSERT_NE(bobs, "avatar_01") << "the fixture needs a share id whose placeholder is not the default";
    EXPECT_TRUE(samePicture(bob->photoMediaItemArtworkView()->artwork()->placeholderImage(), UIImage::imageNamed(bobs)));
    settings.snapshot("privacy-senders");
}

TEST_P(SharingSettingsTest, BlockingAndAllowingGoToTheCloudAndAFailureRestoresTheSwitch) {
    settings.addSender("ann@example.org", "Ann", 1);
    auto page = openPage();
    auto ann = row(page, 0);
    ASSERT_TRUE(ann);
    // Setting a switch from code does not send its event, so the event is sent by hand, as a
    // user's tap would. Settling afterwards lets the cloud's answer reach the page.
    auto flip = [&](bool on) {
        ann->blockSwitch()->setOn(on, true);
        ann->blockSwitch()->sendActionsForControlEvents(UIControlEventValueChanged);
        settings.settle();
    };
    flip(false);
    EXPECT_EQ(settings.world.calls.back(), "cloud.blockShareParticpants 1");
    EXPECT_TRUE(ActionTestWorld::alerts().empty());
    EXPECT_FALSE(ann->blockSwitch()->isOn()) << "success keeps the new state";
    flip(true);
    EXPECT_EQ(settings.world.calls.back(), "cloud.unblockShareParticpants 1");

    // Set only after the sender has been allowed again, so the failing block starts from a switch
    // that is on and there is a state to go back to.
    settings.world.cloud->script.failures["blockShareParticpants"] = NSError::errorWithDomain("test", 500);
    flip(false);
    auto alert = action_test::newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("SV_SHARING_SETTINGS_BLOCKSENDER_ALERT_TITLE"));
    EXPECT_NE(alert->message().find("Ann"), std::string::npos);
    EXPECT_FALSE(ann->blockSwitch()->isOn()) << "the choice shows until the alert is read";
    settings.snapshot("privacy-block-failed");
    // Dismissing the alert is what puts the switch back: it stays off while the alert is up and
    // turns on after the press.
    EXPECT_TRUE(ActionTestWorld::pressAlertButton("SV_SHARING_SETTINGS_BLOCKSENDER_ALERT_DISMISS_BUTTON_TITLE"));
    settings.settle();
    EXPECT_TRUE(ann->blockSwitch()->isOn()) << "the sender is still allowed, and the switch says so";
}

TEST_P(SharingSettingsTest, AFailedFetchShowsTheLibrarysSendersUnderAMessage) {
    settings.addSender("ann@example.org", "Ann", 1);
    settings.world.cloud->script.failures["updateShareSenders"] = NSError::errorWithDomain("test", 500);
    auto page = openPage();
    EXPECT_EQ(page->tableView->noContentText(), text("SV_SHARING_SETTINGS_FAILED_UPDATING_SHARE_PARTICIPANTS_MESSAGE"));
    // The failed fetch does not empty the list: the sender already known is still shown along with
    // the message.
    EXPECT_EQ(rows(page), 1);
}

TEST_P(SharingSettingsTest, TheHistoryResetTellsWhetherItWasDone) {
    auto page = openPage();
    // Both outcomes run on the same page, which also shows that a finished reset leaves the page
    // ready for another one.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "success");
        page->clearAllHistoryButtonPressed();
        ASSERT_TRUE(ActionTestWorld::pressAlertButton("SV_PRIVACY_RESET_ACTIVITY_HISTORY_ACTION_BUTTON_TITLE"));
        settings.settle();
        ASSERT_TRUE(pendingReset);
        ASSERT_TRUE(page->currentModalLoadingView());
        EXPECT_TRUE(page->currentModalLoadingView()->superview()) << "the veil covers the page while it runs";
        // The member is emptied before the completion runs. Otherwise the first round's completion
        // would still satisfy the second round's check, even if no new request had been made.
        std::exchange(pendingReset, nullptr)(fails ? NSError::errorWithDomain("test", 1) : nullptr);
        settings.settle();
        EXPECT_FALSE(page->currentModalLoadingView());
        EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(text(fails ? "SV_PRIVACY_RESET_ACTIVITY_HISTORY_NOT_PERFORMED"
                                                                : "SV_PRIVACY_RESET_ACTIVITY_HISTORY_PERFORMED")));
        ActionTestWorld::clearBanners();
    }
    // One date for each round. The check is fatal because the next line reads the first element.
    ASSERT_EQ(resets.size(), 2u);
    // The difference may have either sign, so its absolute value is compared, with a minute's
    // tolerance.
    EXPECT_LT(std::abs(resets[0].timeIntervalSinceNow()), 60) << "the cloud's time, or the clock's without one";

    // Cancel does nothing.
    page->clearAllHistoryButtonPressed();
    EXPECT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    settings.settle();
    // Still the two dates from the loop, so Cancel added none.
    EXPECT_EQ(resets.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Idioms, SharingSettingsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) { return idiomName(info.param); });

}  // namespace
