/*
 * Checks two screens of the sharing flow, KZAuthRequiredViewController and
 * KZUploadingVideoViewController, inside a scripted share world. The fixture supplies that world
 * and puts three settings back after each test, because they sit on a shared settings object. The
 * prompt tests choose a context and compare the texts or, after a press of the button, the
 * delegate's log of events. The sheet tests prepare settings or transfers, then look at which
 * labels are hidden, which completion calls arrive and what state the transfers end in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/Sharing/KZAuthRequiredViewController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "app/UI/ViewController/Sharing/KZUploadingVideoViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/share_test_world.h"
#include "tests/support/ui_snapshot.h"

// The authorisation prompt's texts by context; the uploading sheet's lines about the quick text-message
// share, and the transfers it hears and cancels.
namespace {

using namespace action_test;

// Members are built in the order written: the share world, then settings, and only then the three
// saved values, which read through settings. A saved value moved above settings would read through
// a pointer that is not set yet.
class ShareCompanionScreensTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so settings and the saved values are still there. It
    // also runs after a failed ASSERT, which leaves only the test body, so a broken test does not
    // pass its settings on to the next.
    ~ShareCompanionScreensTest() override {
        settings->setSmsQuickShareEnabled(quickShare);
        settings->setEnhanceQuickSharePostUploadEnabled(enhance);
        settings->setUploadQualityForCameraVideos(quality);
    }

    ShareTestWorld share{"share-companion-screens"};
    std::shared_ptr<KZApplicationSettings> settings = KZApplicationSettings::sharedInstance();
    const bool quickShare = settings->smsQuickShareEnabled();
    const bool enhance = settings->enhanceQuickSharePostUploadEnabled();
    const int quality = settings->uploadQualityForCameraVideos();
};

// One prompt serves all rows in turn, so the order of the table counts: the last row expects the
// texts left by the cloud row before it. The Facebook context appears twice because the device
// state picks between the sign-in texts and the write-permission texts.
TEST_F(ShareCompanionScreensTest, ThePromptsTextAndButtonFollowItsContext) {
    const struct {
        int context;
        int facebookState;
        const char* text;
        const char* button;
    } cases[] = {
        {KZAuthRequiredViewControllerContextFacebook, KZDeviceState_Disconnected, "SD_AUTH_POPUP_FACEBOOK_TEXT", "SD_AUTH_POPUP_FACEBOOK_BUTTON_TITLE"},
        {KZAuthRequiredViewControllerContextFacebook, KZDeviceState_Connected, "SD_WRITEAUTH_POPUP_FACEBOOK_TEXT",
         "SD_WRITEAUTH_POPUP_FACEBOOK_BUTTON_TITLE"},
        {KZAuthRequiredViewControllerContextTwitterNoNetwork, KZDeviceState_Connected, "TWITTER_SHARE_NO_NETWORK", "TWITTER_SHARE_DISMISS_BUTTON"},
        {KZAuthRequiredViewControllerContextTwitterNoAccounts, KZDeviceState_Connected, "TWITTER_SHARE_NO_ACCOUNTS", "TWITTER_SHARE_DISMISS_BUTTON"},
        {KZAuthRequiredViewControllerContextTwitterNoAccess, KZDeviceState_Connected, "TWITTER_SHARE_NO_ACCESS", "TWITTER_SHARE_DISMISS_BUTTON"},
        {KZAuthRequiredViewControllerContextCloud, KZDeviceState_Connected, "SD_AUTH_POPUP_CLOUD_TEXT", "SD_AUTH_POPUP_CLOUD_BUTTON_TITLE"},
        // An outcome code is no context: the last texts stay.
        {KZAuthRequiredViewControllerContextFacebookAuthorized, KZDeviceState_Connected, "SD_AUTH_POPUP_CLOUD_TEXT",
         "SD_AUTH_POPUP_CLOUD_BUTTON_TITLE"},
    };
    auto prompt = std::make_shared<KZAuthRequiredViewController>();
    // Asking for the view loads it, so the label and the button are there before the loop reads
    // them.
    ASSERT_TRUE(prompt->view());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        share.world.facebook->setState(c.facebookState);
        prompt->setContext(c.context);
        // The prompt is not presented in this test, so the appearance call is made by hand after
        // each change of context.
        prompt->viewWillAppear(false);
        EXPECT_EQ(prompt->contentLbl->text(), NSLocalizedString(c.text));
        EXPECT_EQ(prompt->actionBtn->titleForState(UIControlStateNormal), NSLocalizedString(c.button));
        // NSLocalizedString gives back the key when the bundle lacks it. Without this check both
        // sides of the comparisons above could be the same bare key and the row would still pass.
        EXPECT_NE(NSLocalizedString(c.text), c.text) << "the bundle has the text";
    }
}

// What the prompt's button starts and tells its delegate: the Twitter prompts only begin and end at once;
// the cloud prompt opens the sign-in screen and ends with its own context whatever the screen's result;
// a Facebook account already connected with write permission, or refused by the system account store,
// starts nothing and tells nothing.
TEST_F(ShareCompanionScreensTest, ThePromptsButtonReportsTheAuthorisationItStarts) {
    // Writes each delegate call as one string, so a single vector comparison checks the calls,
    // their order and their context numbers together.
    struct Recorder : KZAuthRequiredViewControllerDelegate {
        std::vector<std::string> events;
        void authDidEndForContext(int code, const UIViewPtr&) override { events.push_back("end " + std::to_string(code)); }
        void authWillBeginForContext(int context, const UIViewPtr&) override { events.push_back("begin " + std::to_string(context)); }
        void authRequiredViewControllerWillPresentCloudAuthController(KZAuthRequiredViewController&) override {
            events.push_back("cloud screen");
        }
        void twitterSignInThroughSettingsNotify(KZAuthRequiredViewController&) override { events.push_back("settings"); }
    };
    auto recorder = std::make_shared<Recorder>();
    auto prompt = std::make_shared<KZAuthRequiredViewController>();
    prompt->setDelegate(recorder);
    auto show = [&](int context) {
        // Cleared before the popover appears, so each expectation below covers one showing only.
        recorder->events.clear();
        prompt->showPopoverFromRect(CGRectMake(10, 10, 20, 20), share.world.root, share.world.root->view(), context);
        ActionTestWorld::pump();
    };
    auto close = [&] {
        removePopoverContainingViewController(share.world.root, prompt, false);
        ActionTestWorld::pump();
    };
    for (int context : {KZAuthRequiredViewControllerContextTwitterNoNetwork, KZAuthRequiredViewControllerContextTwitterNoAccounts,
                        KZAuthRequiredViewControllerContextTwitterNoAccess}) {
        show(context);
        prompt->actionBtnPressed();
        const std::string c = std::to_string(context);
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"settings", "begin " + c, "end " + c}));
        close();
    }

    show(KZAuthRequiredViewControllerContextCloud);
    prompt->actionBtnPressed();
    ASSERT_EQ(share.world.signInScreens.size(), 1u);
    EXPECT_EQ(share.world.signInContexts.back(), 0);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin 7", "cloud screen"}));
    // The popover is closed before the sign-in screen finishes, so the test also shows that the
    // end is reported when the prompt is already gone.
    close();
    share.world.signInScreens.back()->finish(0);
    ActionTestWorld::pump();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin 7", "cloud screen", "end 7"})) << "a cancelled sign-in ends too";

    // The account is logged in, may write and its device is connected, so there is nothing left to
    // authorise. The counts of logins and reauthorizations therefore have to stay at 0 for both
    // answers of the account store.
    ScriptedFacebookManagerInstallation facebook;
    facebook.manager->loggedIn = true;
    facebook.manager->writePermissions = true;
    share.world.facebook->setState(KZDeviceState_Connected);
    for (int status : {KZAccountAccessStatusGranted, KZAccountAccessStatusRefused}) {
        KZAccountStoreUtils::setFacebookAccessAnswer([status] { return status; });
        show(KZAuthRequiredViewControllerContextFacebook);
        prompt->actionBtnPressed();
        ActionTestWorld::pump();
        EXPECT_TRUE(recorder->events.empty()) << "status " << status;
        EXPECT_EQ(facebook.manager->logins + facebook.manager->reauthorizations, 0);
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), status == KZAccountAccessStatusRefused ? 1u : 0u) << "the access alert";
        // The list of visible alerts is static, so an alert left open here would be counted by
        // later checks.
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        close();
    }
    // The answer is set through a static call and would otherwise outlast this test.
    KZAccountStoreUtils::setFacebookAccessAnswer(nullptr);
}

// The rows spell out the choice. The enhancement area needs quick share on, an upload started by
// the share, a camera-roll item and a quality of 4 or 6 rather than 3; enhanceAfter then picks its
// label. Quick share off with the other conditions met gives the turn-on line. The remaining rows
// fall back to the text-messaging line.
TEST_F(ShareCompanionScreensTest, TheUploadingSheetTellsOfTheQuickShareOrTheEnhancementAfterIt) {
    enum Line { ViaTextMessaging, TurnOnQuickShare, EnhanceEnabled, EnhanceNotSupported };
    const struct {
        const char* name;
        bool quickShare, enhanceAfter, startedByShare, cameraRoll;
        int quality;
        Line shown;
    } cases[] = {
        {"enhance-on", true, true, true, true, 4, EnhanceEnabled},
        {"enhance-off", true, false, true, true, 6, EnhanceNotSupported},
        {"quick-share-at-wifi-quality", true, true, true, true, 3, ViaTextMessaging},
        {"turn-on-quick-share", false, true, true, true, 4, TurnOnQuickShare},
        {"quick-share-off-upload-already-running", false, true, false, true, 4, ViaTextMessaging},
        {"not-from-the-camera-roll", true, true, true, false, 4, ViaTextMessaging},
        {"quick-share-off-at-wifi-quality", false, true, true, true, 3, ViaTextMessaging},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setSmsQuickShareEnabled(c.quickShare);
        settings->setEnhanceQuickSharePostUploadEnabled(c.enhanceAfter);
        settings->setUploadQualityForCameraVideos(c.quality);
        ValueDictionary properties{{KZMediaItemPropertyPlaybackDuration, 60.0}};
        // Left out altogether in the other case, so the sheet gets an item with no file location
        // rather than one with a different location.
        if (c.cameraRoll) properties[KZMediaItemPropertyLocalFileLocation] = static_cast<int>(KZMediaLocalFileLocationCameraRoll);
        auto sheet = std::make_shared<KZUploadingVideoViewController>(share.world.item(share.world.phone, "Garden", properties));
        sheet->setUploadStartedAsPartOfSMSShare(c.startedByShare);
        auto navigation = UINavigationController::initWithRootViewController(sheet);
        navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
        share.world.root->presentViewController(navigation, false);
        share.world.window->layoutIfNeeded();
        const bool enhanceArea = c.shown == EnhanceEnabled || c.shown == EnhanceNotSupported;
        EXPECT_EQ(sheet->enhanceAfterQuickShareContainer->isHidden(), !enhanceArea);
        // Exactly one of the two containers shows, so the labels are checked only inside the
        // visible one.
        EXPECT_EQ(sheet->quickShareContainer->isHidden(), enhanceArea);
        if (enhanceArea) {
            EXPECT_EQ(sheet->enhanceEnabledMessageLabel->isHidden(), c.shown != EnhanceEnabled);
            // No row leads to this label, so it stays hidden whichever of its two neighbours
            // shows.
            EXPECT_TRUE(sheet->enhanceDisabledHighQualityUploadSupportedMessageLabel->isHidden());
            EXPECT_EQ(sheet->enhanceDisabledHighQualityUploadNotSupportedMessageLabel->isHidden(), c.shown != EnhanceNotSupported);
        } else {
            EXPECT_EQ(sheet->turnOnQuickShareMessageLabel->isHidden(), c.shown != TurnOnQuickShare);
            EXPECT_EQ(sheet->uploadingViaTextMessagingMessageLabel->isHidden(), c.shown != ViaTextMessaging);
        }
        // Takes a picture of four rows: the three whose line is not the text-messaging one, and
        // one of the four rows that expect that line.
        if (c.shown != ViaTextMessaging || std::string(c.name) == "quick-share-at-wifi-quality")
            UISnapshotScreen(1, std::string("uploading-") + c.name);
        // Taken down before the next row, which presents a new sheet from the same root.
        share.world.root->dismissViewControllerAnimated(false);
        ActionTestWorld::pump();
    }
}

// The three running transfers differ in one respect at a time: this item to the cloud, this item
// to the desktop, another item to the cloud. Together they show that the sheet matches on both the
// item and the destination.
TEST_F(ShareCompanionScreensTest, TheUploadingSheetHearsOnlyItsItemsUploadToTheCloudAndCancelsOnlyThat) {
    auto& world = share.world;
    auto garden = world.item(world.phone, "Garden", {{KZMediaItemPropertyPlaybackDuration, 60.0}});
    auto other = world.item(world.phone, "Other", {{KZMediaItemPropertyPlaybackDuration, 60.0}});
    for (const bool startedByShare : {true, false}) {
        SCOPED_TRACE(startedByShare ? "upload started by the share" : "upload already running");
        auto upload = world.transfers.add(garden, world.phone, world.cloud, KZDeviceMediaTransferPurposeDefault,
                                          KZDeviceMediaTransferStateRunning);
        auto toDesktop = world.transfers.add(garden, world.phone, world.desktop, KZDeviceMediaTransferPurposeDefault,
                                             KZDeviceMediaTransferStateRunning);
        auto othersUpload = world.transfers.add(other, world.phone, world.cloud, KZDeviceMediaTransferPurposeDefault,
                                                KZDeviceMediaTransferStateRunning);
        auto sheet = std::make_shared<KZUploadingVideoViewController>(garden);
        sheet->setUploadStartedAsPartOfSMSShare(startedByShare);
        std::vector<bool> calls;  // the cancelled flag of each call
        sheet->setCompletedBlock([&calls](const NSErrorPtr&, bool cancelled) { calls.push_back(cancelled); });
        ASSERT_TRUE(sheet->view());

        // Another item's upload and this item's copy to another device are no concern of the sheet.
        othersUpload->changeState(KZDeviceMediaTransferStateDone);
        toDesktop->changeState(KZDeviceMediaTransferStateFailed);
        // Set running again so that the check after the cancel can tell a transfer left alone from
        // one that was stopped.
        toDesktop->changeState(KZDeviceMediaTransferStateRunning);
        EXPECT_TRUE(calls.empty());

        sheet->cancelBarButtonItemPressed();
        // The flag is true in both rounds: cancelling ends the sheet even when the upload itself
        // goes on.
        EXPECT_EQ(calls, std::vector<bool>{true});
        EXPECT_EQ(upload->state(), startedByShare ? KZDeviceMediaTransferStateCancelled : KZDeviceMediaTransferStateRunning)
            << "only an upload this share started is cancelled";
        EXPECT_EQ(toDesktop->state(), KZDeviceMediaTransferStateRunning) << "the item's copy to another device goes on";
        // The sheet has ended: the item's upload ending later is not heard again.
        upload->changeState(KZDeviceMediaTransferStateDone);
        EXPECT_EQ(calls.size(), 1u);
    }
}

}  // namespace
