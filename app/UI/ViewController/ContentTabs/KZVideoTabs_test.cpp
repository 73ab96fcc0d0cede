/*
 * Drives the video tab through a simulated home screen and checks the state and texts that result.
 * VideosWorld prepares the devices and the cloud sign-in, a test sets its run-once tokens and
 * device states before showing the home screen, and show then opens the tab. Categories are
 * changed through the tab's logic object or by tapping. Queries and connection changes finish on
 * the run loop, so the tests settle or pump before they read results, and delays pass by advancing
 * a simulated clock. The order of setup matters, since tokens and states are read as the screens
 * appear.
 */
#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZOnce.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/UI/ViewController/ContentTabs/KZVideoViewController.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"

// The Video tab and its category chooser: what each category lists, the bulk actions by place, the
// empty-content offers, the devices category following connections, the privacy notice, the phone's
// category table and the tablet's button bar.
namespace video_tabs_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100;

struct VideosWorld {
    // Every test starts signed in to the cloud, with the desktop named "Study"; expected titles
    // and rows below rely on that name. The idiom is passed to the world when it is built, so a
    // tablet test must ask for it here.
    explicit VideosWorld(const std::string& name, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::Phone) : world(name, idiom) {
        world.signInToCloud(true);
        world.desktop->setName("Study");
    }
    // Each item stands for one listing rule. Of the seven, the all-videos category is expected to
    // keep four: "lake", "own cloud", "bookmarked web" and "desk". The two with a share state and
    // the web item without a bookmark must drop out.
    void storeVideos() {
        const ValueDictionary onPhone{{KZMediaItemPropertyLocalFileLocation, Value(1)}};
        const ValueDictionary bookmarked{{KZMediaItemPropertyFlags, Value(KZMediaItemFlagBookmarked)}};
        world.store({TabsWorld::item("lake", world.phone, kMovie, 30, onPhone),
                     TabsWorld::item("own cloud", world.cloud, kMovie, 31),
                     TabsWorld::item("shared to me", world.cloud, kMovie, 32, {{KZMediaItemPropertyShareState, Value(4)}}),
                     TabsWorld::item("shared both ways", world.cloud, kMovie, 33, {{KZMediaItemPropertyShareState, Value(6)}}),
                     TabsWorld::item("bookmarked web", world.web, kMovie, 34, bookmarked),
                     TabsWorld::item("plain web", world.web, kMovie, 35),
                     TabsWorld::item("desk", world.desktop, kMovie, 36)});
    }
    // Opens the videos tab through the home controller and returns it as the expected class, or
    // null with a recorded failure if it is another one. Pass false for settle when the test must
    // look at the state before the first query ends, or when it measures a delay itself.
    template <class Tab>
    std::shared_ptr<Tab> show(const std::optional<ValueDictionary>& options = std::nullopt, bool settle = true) {
        world.home->toggleContentViewController(kContentViewControllerId_Videos, options);
        auto tab = world.currentTab<Tab>();
        EXPECT_TRUE(tab);
        if (tab && settle) {
            EXPECT_TRUE(TabsWorld::settle(*tab));
        }
        // Layout runs after settling, so frames reflect the loaded content.
        world.layout();
        return tab;
    }
    // Sorting a copy lets a test compare which titles are listed without depending on their order.
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    TabsWorld world;
};

// The category table shown in a popover window, if any.
KZVideoCategoryTableViewControllerPtr shownCategoryTable() {
    for (const auto& window : UIApplication::sharedApplication()->windows()) {
        // A dismissed popover may leave a hidden window behind, which must not count as an open
        // list.
        if (window->isHidden()) continue;
        // The chooser is recognised by the table's data source, which it sets in viewDidLoad. A
        // table that belongs to some other controller fails the cast and the search moves on to
        // the next window.
        if (auto table = findView<UITableView>(window))
            if (auto chooser = std::dynamic_pointer_cast<KZVideoCategoryTableViewController>(table->dataSource())) return chooser;
    }
    return nullptr;
}

// Collects the text of every row in section order by asking the data source directly, so rows
// outside the visible area are included. The chooser's view must be loaded, because the table
// outlet is dereferenced. Configuring a marked row also selects it in the table, and one test
// below reads that selection.
std::vector<std::string> rowTexts(KZVideoCategoryTableViewController& chooser) {
    std::vector<std::string> texts;
    auto& table = *chooser.tableView;
    for (long section = 0; section < chooser.numberOfSectionsInTableView(table); ++section)
        for (long row = 0; row < chooser.numberOfRowsInSection(table, section); ++row) {
            auto cell = chooser.cellForRowAtIndexPath(table, NSIndexPath{section, row});
            texts.push_back(cell->textLabel()->text());
        }
    return texts;
}

TEST(VideoTabTest, CategoriesListWhatTheyShouldAndActionsFollowThePlace) {
    VideosWorld videos("video-categories");
    auto& world = videos.world;
    videos.storeVideos();
    // Run-once tokens live in the process's settings: this test starts as a fresh installation.
    KZOnce::sharedInstance()->setValue(false, "videosTabDisplayed", false);
    // The home screen is shown after the videos are stored and the token is reset, so the tab's
    // first appearance sees both.
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();

    // All videos: bookmarked web videos only, nothing others shared with the user.
    EXPECT_EQ(VideosWorld::sorted(TabsWorld::titles(*tab)), (std::vector<std::string>{"bookmarked web", "desk", "lake", "own cloud"}));
    EXPECT_EQ(tab->titleBtn->titleForState(UIControlStateNormal), NSLocalizedString("SH_ALLVIDEOS"));
    EXPECT_FALSE(tab->titleBtn->isHidden()) << "an empty title shows the title button";
    // The context's subpage number is 1 here although the category's own number is 0, so the two
    // must not be mixed up.
    EXPECT_EQ((*tab->UIContextInfo())[KZUIContextSubpageKey].integerValue(), 1);

    // The first appearance opened the category list; choosing the cloud closes it.
    auto chooser = shownCategoryTable();
    ASSERT_TRUE(chooser) << "the category list opens by itself the first time";
    // The title button stays selected while its list is open and is released when the list closes.
    EXPECT_TRUE(tab->titleBtn->isSelected());
    // The width is that of the table layout's root view, 230 points, since the chooser passes its
    // view's width on to the popover.
    EXPECT_EQ(chooser->contentSizeForViewInPopover().width, 230);
    world.layout();
    UISnapshotScreen(1, "video-category-list");
    // Row 1 of section 0 is the cloud, because rows in that section equal category numbers.
    chooser->didSelectRowAtIndexPath(*chooser->tableView, NSIndexPath{0, 1});
    ASSERT_TRUE(TabsWorld::settle(*tab));
    // Settling waits for the query. The run loop is drained as well so that the popover's
    // dismissal has finished before its absence is checked.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(shownCategoryTable());
    EXPECT_FALSE(tab->titleBtn->isSelected());
    EXPECT_EQ(logic->category(), KZVideoCategoryCloud);
    // The other two cloud items carry share states 4 and 6, and neither may appear under the
    // user's own cloud.
    EXPECT_EQ(TabsWorld::titles(*tab), std::vector<std::string>{"own cloud"});
    EXPECT_EQ(tab->availableActions() & 0x100, 0u) << "no upload to the cloud";

    // The same category and device again does not requery.
    logic->updateCurrentCategory(KZVideoCategoryCloud, nullptr);
    EXPECT_FALSE(tab->currentSection()->queryInProgress());
    logic->updateCurrentCategory(KZVideoCategoryCameraRoll, nullptr);
    // A changed category starts its query within the call, so the flag is checked before settling.
    // The same check after the repeated cloud choice shows that no query was started there.
    EXPECT_TRUE(tab->currentSection()->queryInProgress());
    ASSERT_TRUE(TabsWorld::settle(*tab));
    EXPECT_EQ(tab->availableActions() & 0x200, 0u) << "no download of the phone's own";

    // A computer's top level lists folders: no delete, no add to collection; inside a folder, add.
    logic->updateCurrentCategory(KZVideoCategoryDevices, world.desktop);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    auto descriptor = tab->selectedQueryDescriptor();
    EXPECT_EQ(descriptor->deviceType(), 26u);
    EXPECT_EQ(descriptor->queryType(), 1);
    EXPECT_EQ(tab->titleBtn->titleForState(UIControlStateNormal), world.desktop->name());
    // The mask covers two action bits, 1 and 8, and at the top level both must be off.
    EXPECT_EQ(tab->availableActions() & (1 | 8), 0u);
    // With a group set, the masked result must be exactly 1: adding becomes available while bit 8
    // for deleting stays off. A result of 9 would mean both were offered.
    descriptor->setGroup(browsing_test::LibraryWorld::group(world.desktop, "Holidays", {}, 1));
    EXPECT_EQ(tab->availableActions() & (1 | 8), 1u);
    // The group is removed again so that the remaining checks see the computer's top level.
    descriptor->setGroup(nullptr);

    // Channels are no display option here.
    EXPECT_EQ(tab->mediaItemsDisplayOptionsViewController()->displayOptions() & KZMediaItemsDisplayOptionChannels, 0u);
    // Shown again, the list does not open by itself.
    tab->viewDidAppear(false);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(shownCategoryTable());
}

TEST(VideoTabTest, DevicesCategoryFollowsConnectionsAndOffersWhenThereAreNone) {
    VideosWorld videos("video-devices");
    auto& world = videos.world;
    // The desktop is disconnected before anything is shown, so the tab starts with no device to
    // adopt.
    world.desktop->setState(KZDeviceState_Disconnected);
    // Marking the token as used keeps the category list from opening by itself and covering the
    // screen under test.
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    world.showHome();
    const ValueDictionary devicesFilter{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_Devices)}};
    // The tab is not settled, because the point is that the option has already set the category
    // when the tab is handed back.
    auto tab = videos.show<KZVideoViewController_iPhone>(devicesFilter, false);
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();
    EXPECT_EQ(logic->category(), KZVideoCategoryDevices) << "the option before the view loads";
    EXPECT_EQ(tab->selectedQueryDescriptor()->deviceType(), 26u);
    EXPECT_EQ(tab->titleBtn->titleForState(UIControlStateNormal), NSLocalizedString("VCVC_UNVEL_DEVICES"));

    using content_tab_overlay::text;
    // The options are requested directly, which checks the texts without waiting for the overlay
    // to appear on screen.
    auto noDevices = logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoDevices);
    ASSERT_TRUE(noDevices);
    EXPECT_EQ(text(*noDevices, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_NODEVICES_TITLE_HOMENETWORK"));
    EXPECT_EQ(text(*noDevices, kKZMediaContentOverlayKey_Message), NSLocalizedString("CV_CO_NODEVICES_MESSAGE_HOMENETWORK"));
    EXPECT_EQ(text(*noDevices, kKZMediaContentOverlayKey_FirstActionText), NSLocalizedString("CV_CO_NOCONTENT_ACTION1_HOMENETWORK"));
    // Signing out while still having no devices must change both the title and the first action,
    // which then offers to sign in. The sign-in is restored below for the rest of the test.
    world.signInToCloud(false);
    noDevices = logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoDevices);
    ASSERT_TRUE(noDevices);
    EXPECT_EQ(text(*noDevices, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_HOMENETWORK"));
    EXPECT_EQ(text(*noDevices, kKZMediaContentOverlayKey_FirstActionText), NSLocalizedString("SH_SIGNIN"));
    world.signInToCloud(true);
    // This overlay type has no configuration for the videos tab, so the result is empty instead of
    // a default text.
    EXPECT_FALSE(logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeDisconnected));
    world.layout();
    UISnapshotScreen(1, "video-no-devices");

    // The table without devices: four categories and the row to connect one, which chooses category 5.
    auto table = std::dynamic_pointer_cast<KZVideoCategoryTableViewController>(logic->newVideoCategoryViewController());
    ASSERT_TRUE(table);
    // Asking for the view loads it, which sets the table outlet and copies the device list;
    // rowTexts needs both.
    table->view();
    EXPECT_EQ(rowTexts(*table), (std::vector<std::string>{NSLocalizedString("SH_ALLVIDEOS"), NSLocalizedString("SH_CLOUD"), NSLocalizedString("VCVC_CAMERAROLL"),
                                                    NSLocalizedString("SH_DOWNLOADS"), NSLocalizedString("VCVC_CONNECT")}));
    // The heading shows the count even when it is zero.
    EXPECT_EQ(table->titleForHeaderInSection(1), std::optional<std::string>(NSLocalizedString("VCVC_UNVEL_DEVICES") + " (0)"));
    // The category is set to another value first, so the check after the selection proves that the
    // connect row changed it.
    table->setCategory(KZVideoCategoryAllVideos);
    table->didSelectRowAtIndexPath(*table->tableView, NSIndexPath{2, 0});
    EXPECT_EQ(table->category(), KZVideoCategoryDevices);
    EXPECT_FALSE(table->device());

    // A computer connecting becomes the category's device and the showing category requeries.
    world.desktop->setState(KZDeviceState_Connected);
    // The tab reacts to the connection through the run loop, so the test pumps until the device
    // has been taken over.
    EXPECT_TRUE(pumpUntil([&] { return tab->selectedQueryDescriptor()->device() == world.desktop; }));
    // No videos are stored in this world, so the new query may already have ended with nothing by
    // the time of the check. Either a running query or an empty list is accepted.
    EXPECT_TRUE(pumpUntil([&] { return tab->currentSection()->queryInProgress() || TabsWorld::titles(*tab).size() == 0; }));
    // Disconnecting with the devices category showing leaves it without a device.
    world.desktop->setState(KZDeviceState_Disconnected);
    EXPECT_TRUE(pumpUntil([&] { return !tab->selectedQueryDescriptor()->device(); }));
    // Without a device the descriptor goes back to query type 0; type 1 is what a computer with a
    // folder listing gets.
    EXPECT_EQ(tab->selectedQueryDescriptor()->queryType(), 0);
}

TEST(VideoTabTest, PrivacyNoticeOncePerComputerAfterASecondNeverForTheDrive) {
    VideosWorld videos("video-privacy");
    auto& world = videos.world;
    // The drive is a second device of another type, added to show that the notice is tied to
    // computers.
    auto drive = world.devices.add(std::make_shared<RefreshCountingDevice>("world.drive", KZDeviceType_Ruzizo));
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    // The token's name ends in the device's identifier, so each computer has its own notice. Its
    // spelling must match the key the application uses, or the reset would have no effect.
    KZOnce::sharedInstance()->setValue(false, "privacyAlertDispayedForDevice_world.desktop", false);
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();

    logic->updateCurrentCategory(KZVideoCategoryDevices, world.desktop);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "not at once";
    // The notice is due one second after the computer is chosen. At 0.9 no alert may be visible;
    // another 0.2 brings the total to 1.1 and the alert must follow.
    NSRunLoop::advanceClock(0.9);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "not before a second";
    NSRunLoop::advanceClock(0.2);
    ASSERT_TRUE(pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto alert = UIAlertView::visibleAlerts().front();
    EXPECT_EQ(alert->title(), NSLocalizedString("PRIVACY_ALERT_TITLE_PC"));
    EXPECT_EQ(alert->message(), NSLocalizedString("PRIVACY_ALERT_MESSAGE_PC"));
    // The single button is also the cancel button, so the notice can be acknowledged but not
    // declined.
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), NSLocalizedString("SH_OK"));
    world.layout();
    UISnapshotScreen(1, "video-privacy-notice");
    alert->tapButtonAtIndex(0);

    // Opening the same computer again, and the storage drive: no notice.
    logic->updateCurrentCategory(KZVideoCategoryAllVideos, nullptr);
    logic->updateCurrentCategory(KZVideoCategoryDevices, world.desktop);
    // The drive is chosen right after the computer, so the wait below covers both: the computer
    // whose token is used and the drive that gets no notice.
    logic->updateCurrentCategory(KZVideoCategoryDevices, drive);
    EXPECT_EQ(tab->selectedQueryDescriptor()->queryType(), 1) << "the drive lists folders too";
    // Two seconds is well past the one-second delay, so a notice that was wrongly scheduled would
    // be visible by now.
    NSRunLoop::advanceClock(2);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_TRUE(KZOnce::sharedInstance()->isExecuted("privacyAlertDispayedForDevice_world.desktop"));
}

// The notice tells about the videos of its screen: a computer that becomes the devices category's device
// while another screen shows (it connected again meanwhile), or a screen left before its second, shows
// nothing elsewhere and spends nothing; the notice comes when the screen shows the computer again.
TEST(VideoTabTest, ThePrivacyNoticeShowsOnlyOverItsOwnScreen) {
    VideosWorld videos("video-privacy-elsewhere");
    auto& world = videos.world;
    const std::string token = "privacyAlertDispayedForDevice_world.desktop";
    // Starting disconnected lets the computer become the category's device later, at a moment when
    // another screen is showing.
    world.desktop->setState(KZDeviceState_Disconnected);
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    KZOnce::sharedInstance()->setValue(false, token, false);
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();
    // The devices category is chosen without a device, which makes the tab adopt the computer as
    // soon as it connects.
    logic->updateCurrentCategory(KZVideoCategoryDevices, nullptr);
    // Waits twice the notice's delay and checks two things: no alert is visible, and the token is
    // still unused. The second matters because a spent token would suppress the notice for good.
    auto elsewhereForTwoSeconds = [&] {
        NSRunLoop::advanceClock(2);
        UITestEnvironment::drainMainRunLoop();
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "a notice over another screen";
        EXPECT_FALSE(KZOnce::sharedInstance()->isExecuted(token));
    };

    world.home->toggleContentViewController(kContentViewControllerId_Recent, std::nullopt);
    world.desktop->setState(KZDeviceState_Connected);
    // The test still holds the tab, and the tab follows the connection although the recent screen
    // is in front.
    ASSERT_TRUE(pumpUntil([&] { return tab->selectedQueryDescriptor()->device() == world.desktop; }));
    elsewhereForTwoSeconds();

    // Chosen on its screen, which is left before the second.
    videos.show<KZVideoViewController_iPhone>(std::nullopt, false);
    // The clock has not advanced since the tab was shown, so the screen is left before the notice
    // is due.
    world.home->toggleContentViewController(kContentViewControllerId_Recent, std::nullopt);
    elsewhereForTwoSeconds();

    // Back on its screen: the notice after a second, once.
    videos.show<KZVideoViewController_iPhone>(std::nullopt, false);
    // The full second counts from this last appearance; time spent on the other screen does not
    // bring the notice forward.
    NSRunLoop::advanceClock(1.1);
    ASSERT_TRUE(pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(UIAlertView::visibleAlerts().front()->title(), NSLocalizedString("PRIVACY_ALERT_TITLE_PC"));
    UIAlertView::visibleAlerts().front()->tapButtonAtIndex(0);
    // The token is used now, once the notice has really been shown.
    EXPECT_TRUE(KZOnce::sharedInstance()->isExecuted(token));
}

// The empty-content overlays of every category show their own picture of the bundle, signed in or out.
TEST(VideoTabTest, EachCategoryShowsItsOwnPictureWhenEmpty) {
    VideosWorld videos("video-empty-pictures");
    auto& world = videos.world;
    // No connected device and no stored videos leave every category empty, which is what the
    // overlays need.
    world.desktop->setState(KZDeviceState_Disconnected);
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();
    // The spinner's watchdog gives way to the overlay once the devices' refreshing time has passed.
    auto overlayShown = [&] {
        // Each poll moves the simulated clock by one second, so timers that delay the overlay run
        // out while pumpUntil keeps asking.
        NSRunLoop::advanceClock(1);
        return findView<KZMediaContentOverlayView>(world.window) != nullptr;
    };
    ASSERT_TRUE(pumpUntil(overlayShown));
    world.layout();
    UISnapshotScreen(1, "videos-empty");
    // One row per combination of category, overlay type and sign-in state, with the picture
    // expected for it. Pairs that differ only in signedIn show that signing out leaves the picture
    // unchanged.
    struct Case {
        int category;
        int type;
        bool signedIn;
        const char* image;
    } cases[] = {
        {KZVideoCategoryAllVideos, KZMediaContentOverlayTypeNoContent, true, "icon-status-video"},
        {KZVideoCategoryAllVideos, KZMediaContentOverlayTypeNoContent, false, "icon-status-video"},
        {KZVideoCategoryCloud, KZMediaContentOverlayTypeNoContent, true, "icon-status-cloud"},
        {KZVideoCategoryCameraRoll, KZMediaContentOverlayTypeNoContent, true, "icon-status-cameraroll"},
        {KZVideoCategoryDownloads, KZMediaContentOverlayTypeNoContent, true, "icon-status-download"},
        {KZVideoCategoryDownloads, KZMediaContentOverlayTypeNoContent, false, "icon-status-download"},
        {KZVideoCategoryDevices, KZMediaContentOverlayTypeNoContent, true, "icon-status-homenetwork"},
        {KZVideoCategoryDevices, KZMediaContentOverlayTypeNoDevices, true, "icon-status-homenetwork"},
        {KZVideoCategoryDevices, KZMediaContentOverlayTypeNoDevices, false, "icon-status-homenetwork"},
    };
    for (const auto& c : cases) {
        // The trace names the failing row, since the assertions are the same for all of them.
        SCOPED_TRACE(std::string(c.image) + ", category " + std::to_string(c.category) + ", type " + std::to_string(c.type) +
                     (c.signedIn ? ", signed in" : ", signed out"));
        // The sign-in state is set before the options are requested, because each row must be
        // judged under its own state.
        world.signInToCloud(c.signedIn);
        logic->updateCurrentCategory(c.category, nullptr);
        const auto options = logic->configurationOptionsForMediaContentOverlayWithType(c.type);
        ASSERT_TRUE(options);
        expectOverlayPicture(*options, c.image);
    }
    world.signInToCloud(true);
    // After the direct checks one category is also shown for real, to confirm that the overlay
    // reaches the screen.
    logic->updateCurrentCategory(KZVideoCategoryDownloads, nullptr);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    ASSERT_TRUE(pumpUntil(overlayShown));
    world.layout();
    UISnapshotScreen(1, "videos-empty-downloads");
}

// A device that failed to list, or whose tries to reach it went unanswered, as its test sets it.
class FailingDevice : public RefreshCountingDevice {
public:
    using RefreshCountingDevice::RefreshCountingDevice;
    // Both overrides return whatever the test last put in the public fields. A null field means
    // that nothing went wrong, which is the state of a new device.
    NSErrorPtr lastRefreshError() const override { return refreshError; }
    NSErrorPtr lastConnectionError() const override { return connectionError; }
    NSErrorPtr refreshError;
    NSErrorPtr connectionError;
};

// A device whose listing failed says so on its screen, not that it holds no videos.

TEST(VideoTabTest, ADeviceWhoseListingFailedSaysSo) {
    using content_tab_overlay::text;
    VideosWorld videos("video-listing-failed");
    auto& world = videos.world;
    auto huge = std::make_shared<FailingDevice>("world.huge", KZDeviceType_Mobile);
    world.devices.add(huge);
    huge->setName("Huge");
    huge->setState(KZDeviceState_Connected);
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    // The device's privacy notice is marked as shown, so no alert covers the overlay.
    KZOnce::sharedInstance()->setValue(true, "privacyAlertDispayedForDevice_world.huge", false);
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();
    logic->updateCurrentCategory(KZVideoCategoryDevices, huge);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    // With no error set, the empty list is reported as the device holding no videos. This is the
    // baseline for the comparison that follows.
    auto empty = logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(empty);
    EXPECT_EQ(text(*empty, kKZMediaContentOverlayKey_Title), "No videos on Huge");

    // The error is set after the query has ended and the options are requested again without a new
    // query, so they must be worked out from the device's state at the time of the call.
    huge->refreshError = NSError::errorWithDomain(NSPOSIXErrorDomain, 28);
    const auto failed = logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(failed);
    EXPECT_EQ(text(*failed, kKZMediaContentOverlayKey_Title), "The videos on Huge could not be listed");
    EXPECT_EQ(text(*failed, kKZMediaContentOverlayKey_Message), NSLocalizedString("CV_CO_LISTINGFAILED_MESSAGE_HOMENETWORK_DEVICE"));
    expectOverlayPicture(*failed, "icon-status-homenetwork");
    auto overlayShown = [&] {
        NSRunLoop::advanceClock(1);
        return findView<KZMediaContentOverlayView>(world.window) != nullptr;
    };
    // Setting the field sends no notification, so the tab is told to rebuild its overlay before
    // the test waits for it.
    tab->updateContentOverlayView();
    ASSERT_TRUE(pumpUntil(overlayShown));
    world.layout();
    UISnapshotScreen(1, "video-device-listing-failed");
}

// A device announced on the network whose tries to reach it go unanswered is named on the devices' screen
// as not answering, whether it is the one shown or none is; once it answers, or another device
// shows, the screen says what it said before.

TEST(VideoTabTest, AnAnnouncedDeviceThatDoesNotAnswerSaysSo) {
    using content_tab_overlay::text;
    VideosWorld videos("video-device-not-answering");
    auto& world = videos.world;
    auto den = std::make_shared<FailingDevice>("world.den", KZDeviceType_PC);
    world.devices.add(den);
    den->setName("Den");
    // This device is announced but not connected, and the desktop is not even reachable. No device
    // is therefore available, and "Den" is the one that can be named as not answering.
    den->setState(KZDeviceState_Reachable);
    world.desktop->setState(KZDeviceState_Unreachable);
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    KZOnce::sharedInstance()->setValue(true, "privacyAlertDispayedForDevice_world.den", false);
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->videoViewController();
    // Each row combines the device shown, or none, with whether its connection tries failed. The
    // second and fourth rows expect the same title, because an unanswered device is named whether
    // or not it is the chosen one.
    struct Case {
        KZDevicePtr shown;
        bool unanswered;
        std::string title;
    } cases[] = {
        {nullptr, false, NSLocalizedString("CV_CO_NODEVICES_TITLE_HOMENETWORK")},
        {nullptr, true, "Den does not answer"},
        {den, false, "Den is not available"},
        {den, true, "Den does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + (c.shown ? ", shown" : ", none shown"));
        // The error is set or cleared on every pass, so a row does not inherit the failure of the
        // one before. It comes before the category update, which may already build an overlay from
        // it.
        den->connectionError = c.unanswered ? NSError::errorWithDomain(NSPOSIXErrorDomain, 111) : nullptr;
        logic->updateCurrentCategory(KZVideoCategoryDevices, c.shown);
        ASSERT_TRUE(TabsWorld::settle(*tab));
        const auto options = logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoDevices);
        ASSERT_TRUE(options);
        EXPECT_EQ(text(*options, kKZMediaContentOverlayKey_Title), c.title);
        if (c.unanswered)
            EXPECT_EQ(text(*options, kKZMediaContentOverlayKey_Message), NSLocalizedString("CV_CO_NOANSWER_MESSAGE_HOMENETWORK_DEVICE"));
        expectOverlayPicture(*options, "icon-status-homenetwork");
    }
    auto overlayShown = [&] {
        NSRunLoop::advanceClock(1);
        return findView<KZMediaContentOverlayView>(world.window) != nullptr;
    };
    // The last row left the connection error in place, so with no device chosen the overlay on
    // screen should name the device that does not answer.
    logic->updateCurrentCategory(KZVideoCategoryDevices, nullptr);
    tab->updateContentOverlayView();
    ASSERT_TRUE(pumpUntil(overlayShown));
    world.layout();
    UISnapshotScreen(1, "video-device-not-answering");
}

TEST(VideoCategoryTest, TableWithDevicesAndTitles) {
    VideosWorld videos("video-category-table");
    auto& world = videos.world;
    // Added without a state, the phone takes part as a connected device; the count of two below
    // depends on that.
    auto other = world.devices.add(std::make_shared<RefreshCountingDevice>("world.phone2", KZDeviceType_Mobile));
    other->setName("Second phone");
    auto table = std::make_shared<KZVideoCategoryTableViewController>();
    // The table has already been constructed, but its layout is needed only when the view loads,
    // so registering here is early enough.
    KZRegisterMainStoryboards();
    // Category and device are set before the view loads, so the first configuration of the rows
    // can mark the chosen device.
    table->setCategory(KZVideoCategoryDevices);
    table->setDevice(other);
    table->view();
    EXPECT_EQ(table->remoteDevices().size(), 2u);
    EXPECT_EQ(table->titleForHeaderInSection(1), std::optional<std::string>(NSLocalizedString("VCVC_UNVEL_DEVICES") + " (2)"));
    auto texts = rowTexts(*table);
    ASSERT_EQ(texts.size(), 6u) << "four categories and two devices, no connect row";
    // The first four texts are the categories, so the comparison starts at index 4 and checks the
    // two device names with their order.
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 4, texts.end()), (std::vector<std::string>{"Study", "Second phone"}))
        << "in the device manager's order";
    ASSERT_TRUE(table->tableView->indexPathForSelectedRow());
    // Section 1 is the devices section; the row was selected in the table while its cell was
    // configured.
    EXPECT_EQ(table->tableView->indexPathForSelectedRow()->section, 1) << "the chosen device is marked";

    auto devicesOnly = std::make_shared<KZVideoCategoryTableViewController>();
    // The flag is set before loading, which leaves the two device rows and removes the categories
    // and the heading.
    devicesOnly->setShowDevicesOnly(true);
    devicesOnly->view();
    EXPECT_EQ(rowTexts(*devicesOnly).size(), 2u);
    EXPECT_FALSE(devicesOnly->titleForHeaderInSection(1));

    // A device that is not connected is not named.
    other->setState(KZDeviceState_Disconnected);
    EXPECT_EQ(KZVideoCategoryViewController::titleForCategory(KZVideoCategoryDevices, other), NSLocalizedString("VCVC_UNVEL_DEVICES"));
    // Number 4 lies in the gap between downloads, 3, and devices, 5, and must give no title.
    EXPECT_FALSE(KZVideoCategoryViewController::titleForCategory(4, nullptr));
}

TEST(VideoCategoryTest, TabletButtonBarChoosesAndWidensWithTheDeviceName) {
    VideosWorld videos("video-button-bar", UIUserInterfaceIdiom::Pad);
    auto& world = videos.world;
    videos.storeVideos();
    world.showHome();
    auto tab = videos.show<KZVideoViewController_iPad>();
    ASSERT_TRUE(tab);
    auto bar = tab->videoCategoryButtonBarViewController();
    ASSERT_TRUE(bar) << "the button bar sits in the top bar";
    // The bar takes its maximum width and its centring from the superview, so the width checks
    // below mean nothing without one.
    ASSERT_TRUE(bar->view()->superview());
    EXPECT_TRUE(bar->allVideosButton->isSelected());
    UISnapshotScreen(1, "video-tab");

    // The cloud button chooses the cloud.
    TabsWorld::tap(bar->cloudButton);
    // Tapping goes through the wired button action, so this also covers the path from the bar to
    // its delegate and the tab's query.
    ASSERT_TRUE(TabsWorld::settle(*tab));
    EXPECT_EQ(tab->videoViewController()->category(), KZVideoCategoryCloud);
    EXPECT_TRUE(bar->cloudButton->isSelected());
    EXPECT_FALSE(bar->allVideosButton->isSelected());

    // One connected computer that is the current one: the devices button opens it, then does nothing.
    EXPECT_EQ(bar->remoteDevicesButton->titleForState(UIControlStateNormal), world.desktop->name());
    TabsWorld::tap(bar->remoteDevicesButton);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    EXPECT_EQ(tab->videoViewController()->category(), KZVideoCategoryDevices);
    EXPECT_EQ(tab->selectedQueryDescriptor()->device(), world.desktop);
    // One device is connected and it is already current, so there is nothing to select and the
    // next tap must not open a popover.
    EXPECT_FALSE(bar->shouldShowDeviceSelector());
    TabsWorld::tap(bar->remoteDevicesButton);
    EXPECT_FALSE(bar->isPopoverVisible());

    // A second one connecting: the list opens and the title says so; a long name widens the bar, centred.
    const double before = bar->view()->frame().size.width;
    // The new name is not checked at once: the bar works out its title again when the second
    // device connects.
    world.desktop->setName("The computer in the study upstairs by the window");
    // The phone is added as disconnected and named first, so that connecting it is a separate
    // event that the bar must notice.
    auto other = world.devices.add(std::make_shared<RefreshCountingDevice>("world.phone2", KZDeviceType_Mobile), KZDeviceState_Disconnected);
    other->setName("Second phone");
    other->setState(KZDeviceState_Connected);
    // Both conditions are awaited together, because the device count can change before the
    // button's title has been rebuilt with its marker.
    ASSERT_TRUE(pumpUntil([&] { return bar->shouldShowDeviceSelector() && bar->remoteDevicesButton->titleForState(UIControlStateNormal).ends_with("  \u25BE"); }));
    EXPECT_EQ(bar->remoteDevicesButton->titleForState(UIControlStateNormal), "The computer in the study upstairs by the window  \u25BE");
    // The bar's frame is set inside an animation, so the new width gets its own wait.
    ASSERT_TRUE(pumpUntil([&] { return bar->view()->frame().size.width > before; }));
    world.layout();
    const CGRect frame = bar->view()->frame();
    const double available = bar->view()->superview()->bounds().size.width;
    EXPECT_LE(frame.size.width, available);
    // Half a point of tolerance allows for rounding of the centred origin.
    EXPECT_NEAR(frame.origin.x, (available - frame.size.width) / 2, 0.5);
    // Once the connection banner over the top bar has gone.
    NSRunLoop::advanceClock(10);
    // Work that became due when the clock moved runs here, before the tap that the banner would
    // have been in the way of.
    UITestEnvironment::drainMainRunLoop();
    // The devices category is already showing, so this tap opens the list instead of switching the
    // category.
    TabsWorld::tap(bar->remoteDevicesButton);
    EXPECT_TRUE(bar->isPopoverVisible());
    auto list = std::dynamic_pointer_cast<KZVideoCategoryTableViewController>(bar->popoverController()->contentViewController());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->showDevicesOnly());
    EXPECT_EQ(rowTexts(*list), (std::vector<std::string>{"The computer in the study upstairs by the window", "Second phone"}));
    // Section 1, row 1 is the second device. The selection passes from the list to the bar, which
    // closes the popover and hands the choice to the tab.
    list->didSelectRowAtIndexPath(*list->tableView, NSIndexPath{1, 1});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(bar->isPopoverVisible());
    EXPECT_EQ(tab->selectedQueryDescriptor()->device(), other);
    // The phone is queried with type 0, while the desktop and the drive use type 1 for their
    // folders.
    EXPECT_EQ(tab->selectedQueryDescriptor()->queryType(), 0);
}

}  // namespace video_tabs_test
