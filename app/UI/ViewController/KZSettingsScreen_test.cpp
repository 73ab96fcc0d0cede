/*
 * Drives the settings screen the way a user would and compares three things: the controls on the
 * page, the values in KZApplicationSettings and the controllers on show. Each test runs once as
 * phone and once as tablet, and SettingsWorld hides most of the difference behind open(), press(),
 * shownPage() and leavePage(). Pages are kept by the screen, so a test can hold on to one, change
 * a setting while it is closed and check what it shows when opened again. Changes that arrive
 * later are waited for with pumpUntil rather than checked at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/HubServer/KZHubServer.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZModalWebViewController.h"
#include "app/UI/ViewController/settings_test_world.h"
#include "platform/device/cl_location_manager.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/network_interfaces.h"
#include "tests/support/curl_client.h"
#include "tests/support/stand_in_hub_server.h"

// The settings screen, the page base and the network, video quality and about pages, on both idioms:
// how pages open and close, what each switch and button writes, and what the pages read back.
namespace {

using namespace settings_test;

// Gives each test a fresh SettingsWorld for its idiom and settings without stored values. Tests
// that write other keys of the user defaults remove those themselves where they matter to later
// tests.
class SettingsScreenTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The settings member is built before this body runs, so the keys are cleared after the world
    // exists but before any screen is opened. The standard defaults are shared by the whole
    // process, and a value left by one test would otherwise show up in the next one's switches.
    SettingsScreenTest() {
        auto defaults = NSUserDefaults::standardUserDefaults();
        for (const char* key : {"promptNonWifiTransfers", "promptNonWifiStreaming", "infiniteBackgroundTaskEnabled",
                                "notifyWhenTransferInterrupted", "networkSharingEnabled", "smsQuickShareEnabled",
                                "enhanceQuickSharePostUploadEnabled", "uploadQualityCameraVideos", "videoStreamingQualityFromCloud",
                                "videoStreamingQualityFromPC"})
            defaults->removeObjectForKey(key);
    }
    // The locale is shared as well. Resetting it here and not at the end of the German test makes
    // it happen even when an assertion leaves that test early.
    ~SettingsScreenTest() override { NSLocale::setCurrentLocaleIdentifier(""); }
    std::shared_ptr<KZApplicationSettings> appSettings() const { return KZApplicationSettings::sharedInstance(); }
    // Compares the five switches with the given states, which come in this order: prompt for
    // transfers, background, interrupted, prompt for streaming, sharing. That is not the order on
    // the page, where the streaming prompt comes second. The states must hold five values, as they
    // are read by index; a missing switch counts as a mismatch.
    static bool switchesAre(const std::shared_ptr<KZNetworkSettingsViewController>& page, std::vector<bool> states) {
        const std::vector<UISwitchPtr> toggles{page->promptForNonWifiTransfersSwitch, page->transferInBackgroundSwitch,
                                               page->notifyWhenInterruptedSwitch, page->promptForNonWifiStreamingSwitch,
                                               page->enableNetworkSharingSwitch};
        for (std::size_t i = 0; i < toggles.size(); ++i)
            if (!toggles[i] || toggles[i]->isOn() != states[i]) return false;
        return true;
    }
    // The user flips the switch.
    void flip(const UISwitchPtr& toggle) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on after a missing switch.
        ASSERT_TRUE(toggle);
        // In UIKit a switch set from code sends no event, so the one a tap would cause is sent by
        // hand afterwards. The value has to change first, because the handlers read the switch.
        toggle->setOn(!toggle->isOn(), true);
        toggle->sendActionsForControlEvents(UIControlEventValueChanged);
        settings.settle();
    }

    SettingsWorld settings{"SettingsScreenTest", GetParam()};
};

// Opens the four pages one after another and checks where each appears and how large it is. The
// sizes are compared with the page's own content view, so the test holds when rows are added to a
// layout.
TEST_P(SettingsScreenTest, PagesPushOnThePhoneAndOpenInSizedPopoversOnTheTablet) {
    auto screen = settings.open();
    EXPECT_EQ(screen->title(), text("SV_SETTINGS_NAVIGATION_TITLE"));
    settings.snapshot("settings");
    struct Page {
        std::shared_ptr<KZUIButton> button;
        UIViewControllerPtr page;
        std::string name;
    };
    // The page controllers are fetched before any button is pressed. Comparing them with the shown
    // page later proves that a press shows the screen's own page and not a new one.
    const std::vector<Page> pages{{screen->sharingBtn, screen->sharingSettingsViewController(), "privacy"},
                                  {screen->networkBtn, screen->networkSettingsViewController(), "network"},
                                  {screen->videoQualityBtn, screen->videoQualitySettingsViewController(), "video"},
                                  {screen->aboutBtn, screen->aboutSettingsViewController(), "about"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.page);
        settings.press(p.button);
        EXPECT_EQ(settings.shownPage(), p.page);
        EXPECT_EQ(screen->currentlyActiveBtn(), p.button);
        auto page = std::dynamic_pointer_cast<KZSettingsPageViewController>(p.page);
        // The content view is an outlet of the layout, so it is set only if the layout was
        // registered and has run for this page.
        ASSERT_TRUE(page && page->contentView);
        if (settings.tablet()) {
            EXPECT_TRUE(p.button->isSelected()) << "the button stays selected while its popover is open";
            EXPECT_EQ(page->view()->frame().size.width, 416);
            // The 44 points are the page's own bar, which loadNavigationBar adds to the content's
            // height.
            EXPECT_EQ(page->view()->frame().size.height, page->contentView->frame().size.height + 44);
            EXPECT_EQ(page->contentView->frame().origin.y, 44);
            ASSERT_TRUE(page->navigationBar());
            EXPECT_EQ(page->navigationBar()->frame(), CGRectMake(0, 0, 416, 44));
            EXPECT_EQ(page->navigationBar()->titleLabel()->text(), page->title());
            // The popover has to match the page's size, bar included, or the page would be cut off
            // or surrounded by empty space.
            const CGSize size = screen->popoverController()->popoverContentSize();
            EXPECT_EQ(size.width, 416);
            EXPECT_EQ(size.height, page->contentView->frame().size.height + 44);
            EXPECT_EQ(page->scrollView->contentSize().height, page->contentView->frame().size.height + 44);
            EXPECT_FALSE(page->navigationItem()->rightBarButtonItem()) << "no Done in the popover";
        } else {
            EXPECT_EQ(page->navigationItem()->rightBarButtonItem(), page->doneBtn());
            // No 44 points here: on the phone the bar belongs to the stack, so the scroll area is
            // just the content.
            EXPECT_EQ(page->scrollView->contentSize(), page->contentView->frame().size);
        }
        settings.snapshot(p.name);
        // The page is closed before the next button is pressed, so each round starts from the bare
        // settings screen.
        settings.leavePage();
        if (settings.tablet()) {
            EXPECT_FALSE(p.button->isSelected()) << "closing the popover deselects the button";
        }
    }
    EXPECT_EQ(screen->networkSettingsViewController(), pages[1].page) << "the pages are kept";
}

TEST_P(SettingsScreenTest, DoneOnAPushedPhonePageClosesTheWholeSettingsScreen) {
    auto screen = settings.open();
    settings.press(screen->aboutBtn);
    auto page = screen->aboutSettingsViewController();
    // The method is called directly because the tablet has no Done button to tap.
    page->doneBtnPressed();
    settings.settle();
    if (settings.tablet()) {
        // dismissController returns at once on the tablet, so the page must still be there.
        EXPECT_EQ(settings.shownPage(), page) << "Done does nothing in a popover";
        return;
    }
    // The page asks its navigation controller to go, so nothing of the settings remains presented,
    // not even the screen below the page.
    EXPECT_EQ(settings.world.root->presentedViewController(), nullptr);
    // Second half, for the phone only: the settings screen has a Done button of its own, which
    // must close it in the same way without any page pushed.
    settings.open();
    auto phone = std::dynamic_pointer_cast<KZSettingsViewController_iPhone>(settings.settings);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->navigationItem()->rightBarButtonItem(), phone->doneBarBtn());
    phone->doneBarBtn()->tap();
    settings.settle();
    EXPECT_EQ(settings.world.root->presentedViewController(), nullptr);
}

TEST_P(SettingsScreenTest, NetworkSwitchesWriteTheirSettingsAndFollowAnnouncedChanges) {
    // With the authorisation already granted, turning on background transfers asks nothing; the
    // next test covers the question.
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    appSettings()->setPromptForNonWifiTransfers(true);
    auto screen = settings.open();
    auto page = screen->networkSettingsViewController();
    settings.press(screen->networkBtn);
    // Only the first setting was given a value, so the other four show off.
    EXPECT_TRUE(switchesAre(page, {true, false, false, false, false}));

    flip(page->promptForNonWifiTransfersSwitch);
    flip(page->promptForNonWifiStreamingSwitch);
    flip(page->notifyWhenInterruptedSwitch);
    flip(page->transferInBackgroundSwitch);
    // The first switch started on and is now off, while the other three went from off to on, so
    // both directions of writing are covered.
    EXPECT_FALSE(appSettings()->promptForNonWifiTransfers());
    EXPECT_TRUE(appSettings()->promptForNonWifiStreaming());
    EXPECT_TRUE(appSettings()->notifyWhenTransferInterrupted());
    EXPECT_TRUE(appSettings()->infiniteBackgroundTaskEnabled());
    settings.snapshot("network-switched");

    // A change made elsewhere and announced moves the switch.
    appSettings()->setInfiniteBackgroundTaskEnabled(false);
    // The announcement may reach the page later, so the switch is waited for rather than read at
    // once.
    EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return !page->transferInBackgroundSwitch->isOn(); }));

    // A change that is not announced shows at the next opening, which reads all five again.
    settings.leavePage();
    appSettings()->setPromptForNonWifiTransfers(true);
    // These two are written past their own setters, so the page hears nothing of them while it is
    // closed.
    appSettings()->writeBool(false, "promptNonWifiStreaming", true);
    appSettings()->writeBool(false, "notifyWhenTransferInterrupted", true);
    settings.press(screen->networkBtn);
    // The background switch is off because of the announced change above, and sharing was never
    // touched.
    EXPECT_TRUE(switchesAre(page, {true, false, false, false, false}));
}

// Turning on background transfers without location authorisation brings up an alert first. Each
// case presses one of its buttons, lets the system give its answer and checks that the switch and
// the stored setting end up agreeing.
TEST_P(SettingsScreenTest, BackgroundTransfersWithoutAuthorisationAskFirst) {
    struct Case {
        const char* name;
        const char* button;            // the alert's button pressed
        CLAuthorizationStatus answer;  // what the system answers after OK
        bool on;
    };
    const Case cases[] = {{"cancel", "SH_CANCEL", kCLAuthorizationStatusNotDetermined, false},
                          {"granted", "SH_OK", kCLAuthorizationStatusAuthorized, true},
                          {"refused", "SH_OK", kCLAuthorizationStatusDenied, false}};
    auto screen = settings.open();
    auto page = screen->networkSettingsViewController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, because the status granted in the second would keep the third from
        // asking at all.
        CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
        // Removing the value does two jobs. The page reads off when it opens, so the flip turns
        // the switch on even after the granted case. And the wait below can tell a setting that
        // was written as false from one not written yet.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("infiniteBackgroundTaskEnabled");
        // The answer is planted in the defaults, where the location manager looks it up once it is
        // asked.
        NSUserDefaults::standardUserDefaults()->setInteger(c.answer, CLAuthorizationAnswerKey);
        settings.press(screen->networkBtn);
        flip(page->transferInBackgroundSwitch);
        auto alert = action_test::newestAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), text("BT_ABOUT_ALERT_TITLE"));
        EXPECT_TRUE(page->transferInBackgroundSwitch->isOn()) << "the switch shows on while the user decides";
        EXPECT_TRUE(ActionTestWorld::pressAlertButton(c.button));
        // Both conditions are needed. In the granted case the switch is already on, so only the
        // stored value shows that the answer was handled; in the other two the switch also has to
        // go back to off.
        EXPECT_TRUE(ActionTestWorld::pumpUntil([&] { return page->transferInBackgroundSwitch->isOn() == c.on && !NSUserDefaults::standardUserDefaults()->objectForKey("infiniteBackgroundTaskEnabled").isNone(); }));
        EXPECT_EQ(appSettings()->infiniteBackgroundTaskEnabled(), c.on);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->boolForKey("infiniteBackgroundTaskEnabled"), c.on);
        // Closes whatever alert is still up, so that newestAlert() in the next round cannot pick
        // up an old one.
        for (const auto& shown : ActionTestWorld::alerts()) shown->dismissWithClickedButtonIndex(shown->cancelButtonIndex(), false);
        settings.leavePage();
    }
    // The constructor does not clear this key, so it is removed here.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(CLAuthorizationAnswerKey);
}

// Follows one server through three visits to the about page: not started, running and stopped. The
// page must show a port only on the second visit.
TEST_P(SettingsScreenTest, NetworkSharingStartsTheHubServerAndTheAboutPageShowsItsPort) {
    // Binds the server to the loopback address, which is the one the request further down goes to.
    NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
    auto server = std::make_shared<KZHubServer>();
    // The first three conditions always hold, so the sharing setting alone decides whether the
    // server starts.
    server->setConditions({[] { return true; }, [] { return true; }, [] { return true; }, nullptr, nullptr, nullptr, nullptr});
    // The subscription is what lets the flipped switch reach the server; the test never starts it
    // directly.
    server->subscribeToNotifications();
    KZHubServer::setSharedServer(server);
    auto screen = settings.open();
    settings.press(screen->aboutBtn);
    auto about = screen->aboutSettingsViewController();
    // The page shows a bar in place of a number as long as no server runs.
    EXPECT_EQ(about->mediaServerPortLbl->text(), "\u2015");
    EXPECT_EQ(about->versionLbl->text(), appSettings()->version().value_or("?"));
    settings.leavePage();

    settings.press(screen->networkBtn);
    flip(screen->networkSettingsViewController()->enableNetworkSharingSwitch);
    EXPECT_TRUE(appSettings()->networkSharingEnabled());
    // An ASSERT, because the port read below means nothing unless the server is running.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return server->isRunning(); }));
    settings.leavePage();

    settings.press(screen->aboutBtn);
    const std::string port = std::to_string(server->listeningPort());
    EXPECT_EQ(about->mediaServerPortLbl->text(), port);
    EXPECT_EQ(about->deviceIPAddressLbl->text(), KZNetUtils::currentIPAddress());
    const CurlAnswer answer = runCurl({"-o", "/dev/null", "-w", "%{http_code}", "http://127.0.0.1:" + port + "/"});
    EXPECT_FALSE(answer.body.empty()) << "the port the page shows is the one that answers";
    settings.snapshot("about-sharing");
    settings.leavePage();

    settings.press(screen->networkBtn);
    flip(screen->networkSettingsViewController()->enableNetworkSharingSwitch);
    settings.leavePage();
    // Stopped outright, so the last visit does not depend on when the switched-off setting reaches
    // the server.
    server->stop();
    settings.press(screen->aboutBtn);
    EXPECT_EQ(about->mediaServerPortLbl->text(), "\u2015") << "coming back reads the port again";
    // The shared server outlives the test unless it is cleared, and later tests would find it.
    KZHubServer::setSharedServer(nullptr);
}

TEST_P(SettingsScreenTest, AboutShowsTheAddressOrNoneAndOpensHelpAndTerms) {
    StandInHubServerInstallation hub(18123);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Neither name belongs to a network interface, so no address is found and the page falls back
    // to 0.0.0.0.
    defaults->setObject(Value("nothing0"), NetworkLocalInterfaceKey);
    defaults->setObject(Value("nothing1"), NetworkCellularInterfaceKey);
    auto screen = settings.open();
    settings.press(screen->aboutBtn);
    auto about = screen->aboutSettingsViewController();
    EXPECT_EQ(about->deviceIPAddressLbl->text(), "0.0.0.0");
    EXPECT_EQ(about->mediaServerPortLbl->text(), "18123");
    hub.server->aboutToStop = true;
    // Called directly to make the page read the server's state again without leaving and reopening
    // it.
    about->viewWillAppear(false);
    EXPECT_EQ(about->mediaServerPortLbl->text(), "\u2015") << "a server about to stop shows no port";
    // Removed as soon as the address has been checked; the constructor does not clear these keys.
    defaults->removeObjectForKey(NetworkLocalInterfaceKey);
    defaults->removeObjectForKey(NetworkCellularInterfaceKey);

    // The methods are called directly because the layout keeps no outlets for the help and terms
    // buttons.
    about->supportBtnPressed();
    settings.settle();
    auto help = std::dynamic_pointer_cast<KZModalWebViewController>(about->presentedViewController());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->modalPresentationStyle(), UIModalPresentationFullScreen);
    EXPECT_TRUE(help->displaysToolbar());
    ASSERT_TRUE(settings.pages.last());
    // The last request is the one this press caused. If the address were missing, the question
    // mark would make the comparison fail instead of crashing the test.
    EXPECT_EQ(settings.pages.last()->requested.back(), KZClientWebPageUtils::localizedHelpPageStringURL().value_or("?"));
    // Help has to be closed before terms is opened, as the page's presented controller is looked
    // up again below.
    help->doneButtonClicked();
    settings.settle();

    about->termsButtonPressed();
    settings.settle();
    auto terms = std::dynamic_pointer_cast<KZModalWebViewController>(about->presentedViewController());
    ASSERT_TRUE(terms);
    EXPECT_FALSE(terms->displaysToolbar());
    EXPECT_EQ(settings.pages.last()->requested.back(),
              KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey).value_or("?"));
    terms->doneButtonClicked();
    settings.settle();
}

// Checks both directions: stored levels choose the checked button, and a pressed button writes its
// level. The levels are not positions: the upload buttons stand for 3, 4, 5 and 6, so the stored 4
// checks the second one.
TEST_P(SettingsScreenTest, VideoQualityChecksTheStoredLevelsAndWritesThePressedOnes) {
    appSettings()->setUploadQualityForCameraVideos(4);
    appSettings()->setVideoStreamingQualityFromCloud(6);
    appSettings()->setVideoStreamingQualityFromPC(2);
    auto screen = settings.open();
    auto page = screen->videoQualitySettingsViewController();
    settings.press(screen->videoQualityBtn);
    auto checked = [](const std::vector<KZButtonWithCheckmarkPtr>& group) {
        std::vector<bool> states;
        for (const auto& button : group) states.push_back(button->isSelected());
        return states;
    };
    EXPECT_EQ(checked(page->uploadVideoButtonsCollection), (std::vector<bool>{false, true, false, false}));
    // A stored level without a button is no error; the whole group simply stays unchecked.
    EXPECT_EQ(checked(page->streamingFromCloudButtonsCollection), (std::vector<bool>{false, false, false}))
        << "level 6 has no cloud button";
    EXPECT_EQ(checked(page->streamingFromPCButtonsCollection), (std::vector<bool>{false, true, false, false}));
    ASSERT_TRUE(page->streamCloudMediumButton->checkmarkImageView());
    EXPECT_TRUE(page->streamPCMediumBtn->checkmarkImageView()->image()) << "the checkmark picture is there";

    // The stored value is kept as a function so that it is read after the press and not when the
    // table is built.
    struct Press {
        KZButtonWithCheckmarkPtr button;
        std::function<int()> stored;
        int level;
    };
    const std::vector<Press> presses{
        {page->streamCloudHighBtn, [&] { return appSettings()->videoStreamingQualityFromCloud(); }, 5},
        {page->streamCloudLowBtn, [&] { return appSettings()->videoStreamingQualityFromCloud(); }, 1},
        {page->uploadHDBtn, [&] { return appSettings()->uploadQualityForCameraVideos(); }, 6},
        {page->uploadHD720pBtn, [&] { return appSettings()->uploadQualityForCameraVideos(); }, 5},
        {page->uploadStandardBtn, [&] { return appSettings()->uploadQualityForCameraVideos(); }, 3},
        {page->streamPCHighestBtn, [&] { return appSettings()->videoStreamingQualityFromPC(); }, 6},
        {page->streamPCHighBtn, [&] { return appSettings()->videoStreamingQualityFromPC(); }, 5},
    };
    // Every group in the table is pressed more than once, so a button that stayed checked after a
    // later press would show in the comparisons below. The order matters for them: the cloud group
    // ends on Low and the upload group on Standard, each the first of its group.
    for (const auto& press : presses) {
        press.button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(press.stored(), press.level);
        EXPECT_TRUE(press.button->isSelected());
    }
    EXPECT_EQ(checked(page->streamingFromCloudButtonsCollection), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(checked(page->uploadVideoButtonsCollection), (std::vector<bool>{true, false, false, false}));
    settings.snapshot("video-pressed");

    // Coming back reads the levels again.
    settings.leavePage();
    // Level 2 belongs to Medium, the second cloud button, whereas Low was checked when the page
    // closed.
    appSettings()->setVideoStreamingQualityFromCloud(2);
    settings.press(screen->videoQualityBtn);
    EXPECT_EQ(checked(page->streamingFromCloudButtonsCollection), (std::vector<bool>{false, true, false}));
}

TEST_P(SettingsScreenTest, QuickShareOffDimsTheEnhanceOptionAndOnRestoresIt) {
    // The two settings are independent: the enhance option is stored as on while quick share is
    // off, and its switch must still show on although it cannot be used.
    appSettings()->setSmsQuickShareEnabled(false);
    appSettings()->setEnhanceQuickSharePostUploadEnabled(true);
    auto screen = settings.open();
    auto page = screen->videoQualitySettingsViewController();
    settings.press(screen->videoQualityBtn);
    auto area = page->enhanceAfterQuickShareContainerView;
    ASSERT_TRUE(area);
    EXPECT_FALSE(page->smsQuickShareSwitch->isOn());
    EXPECT_TRUE(page->enhanceQuickSharePostUploadSwitch->isOn());
    // The container is dimmed and blocked as a whole, not the switch in it, which is why the
    // layout gives this row a group.
    EXPECT_EQ(area->alpha(), 0.5);
    EXPECT_FALSE(area->isUserInteractionEnabled());
    settings.snapshot("video-dimmed");

    flip(page->smsQuickShareSwitch);
    EXPECT_TRUE(appSettings()->smsQuickShareEnabled());
    EXPECT_EQ(area->alpha(), 1.0);
    EXPECT_TRUE(area->isUserInteractionEnabled());
    // Works on the option only after quick share is on again, and shows that its own setting is
    // written without changing the other.
    flip(page->enhanceQuickSharePostUploadSwitch);
    EXPECT_FALSE(appSettings()->enhanceQuickSharePostUploadEnabled());
    flip(page->smsQuickShareSwitch);
    EXPECT_EQ(area->alpha(), 0.5);

    // Switches re-read from the second appearance on.
    settings.leavePage();
    // Set while the page is closed, so both the switch and the dimming have to be brought up to
    // date when it opens.
    appSettings()->setSmsQuickShareEnabled(true);
    settings.press(screen->videoQualityBtn);
    EXPECT_TRUE(page->smsQuickShareSwitch->isOn());
    EXPECT_EQ(area->alpha(), 1.0);
}

TEST_P(SettingsScreenTest, StreamingRatesTakeTheLocalesDecimalSeparator) {
    NSLocale::setCurrentLocaleIdentifier("de_DE");
    auto screen = settings.open();
    auto page = screen->videoQualitySettingsViewController();
    // Asking for the view loads the layout and with it the titles; until then the button outlets
    // are null. No press is needed, as nothing has to be on screen.
    page->view();
    // The rate is written with a comma because the current locale is German.
    EXPECT_EQ(page->streamCloudHighBtn->titleForState(UIControlStateNormal), "High (3,7 Mbps)");
    EXPECT_EQ(page->streamCloudMediumButton->titleForState(UIControlStateNormal), "Medium (1,5 Mbps)");
    EXPECT_EQ(page->streamPCHighBtn->titleForState(UIControlStateNormal), "High (2,5 Mbps)");
    // The locale passed in wins over the German one still set, hence the point. 3.75 rounds to
    // 3.8, the doubled percent sign comes out as one, and the second placeholder stays as it is
    // because there is only one number to fill in.
    EXPECT_EQ(KZLocalizedStringWithDouble("%.1f%% of %g", 3.75, NSLocale("en_US")), "3.8% of %g") << "one number, %% kept";
}

// Runs every test for both idioms and puts the idiom into the test's name, so a failure tells
// which one broke. GoogleTest needs these names to be distinct and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Idioms, SettingsScreenTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) { return idiomName(info.param); });

}  // namespace
