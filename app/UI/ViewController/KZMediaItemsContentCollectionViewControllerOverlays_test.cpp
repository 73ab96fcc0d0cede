#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/grid_test_world.h"
#include "platform/foundation/ns_bundle.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "tests/support/ui_snapshot.h"

// What the content grid shows around its items: the overlay of an empty grid chosen by devices,
// network, sign-in and the last query; the spinner and its watchdog; the banner of a connecting
// home-network device; the action menu across a rotation; and the display options it builds.
namespace grid_overlay_test {

using grid_test::GridWorld;
using grid_test::pumpUntil;
using grid_test::TestGridTab;

// A device whose refresh the test ends.
class RefreshingDevice : public media_test::ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;
    bool isRefreshing() const override { return refreshing; }
    bool refreshing = false;
};

// Lets the grid's queries end, then lets the spinner's watchdog look once.
void settle(const TestGridTab& tab) {
    EXPECT_TRUE(pumpUntil([&] { return tab.idle(); }));
    UITestEnvironment::advance(0.5);
}

std::string overlayTitle(const KZMediaItemsContentCollectionViewController& grid) {
    auto overlay = grid.mediaContentOverlayView();
    return overlay ? overlay->titleLabel->text() : "(none)";
}

TEST(GridOverlayTest, TheOverlayFollowsNetworkDevicesSignInAndTheLastQuery) {
    // A grid of the home network's computers (the phone itself is always connected).
    TestGridTab::deviceType = KZDeviceUIUtils::deviceTypeForHomeNetwork();
    GridWorld world("grid-overlay");
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // The grid came in while its first query ran: the spinner covered it until the watchdog's next look.
    ASSERT_TRUE(tab->spinnerView());
    EXPECT_EQ(tab->spinnerView()->superview(), tab->view());
    settle(*tab);
    EXPECT_TRUE(tab->spinnerView()->isHidden());
    // Empty after its query: the tab's own no-content text; the home's background is hidden.
    EXPECT_EQ(overlayTitle(*tab), "No videos here yet");
    EXPECT_TRUE(world.home->contentBackgroundImageView->isHidden());
    EXPECT_EQ(tab->mediaContentOverlayView()->superview(), tab->view());
    // While a query runs there is none.
    tab->requeryMediaItems(nullptr);
    EXPECT_FALSE(tab->mediaContentOverlayType());
    ASSERT_TRUE(pumpUntil([&] { return tab->requeryMediaItemsComplete(); }));
    EXPECT_EQ(tab->mediaContentOverlayType(), KZMediaContentOverlayTypeNoContent);

    // The overlays name the grid's filter.
    const std::string filterName = KZDeviceUIUtils::deviceFilterNameForDeviceType(KZDeviceUIUtils::deviceTypeForHomeNetwork(), std::nullopt, false).value_or("?");
    ASSERT_NE(filterName, "?");
    // No network and no connected device: disconnected, unless the section shows offline content.
    world.online = false;
    world.library.cloud->setState(KZDeviceState_Disconnected);
    world.library.desktop->setState(KZDeviceState_Disconnected);
    settle(*tab);
    EXPECT_EQ(tab->mediaContentOverlayType(), KZMediaContentOverlayTypeDisconnected);
    EXPECT_EQ(overlayTitle(*tab), KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(filterName)}));
    EXPECT_EQ(tab->mediaContentOverlayView()->messageLabel->text(), NSLocalizedString("SH_CHECK_SETTINGS"));
    EXPECT_TRUE(tab->mediaContentOverlayView()->firstActionButton->isHidden());
    world.layout();
    UISnapshotScreen(1, "disconnected");
    tab->currentSection()->setAllowOffline(true);
    EXPECT_EQ(tab->mediaContentOverlayType(), KZMediaContentOverlayTypeNoContent) << "offline content never shows it";
    tab->currentSection()->setAllowOffline(false);
    // With the network but no computer: no devices.
    world.online = true;
    world.library.cloud->setState(KZDeviceState_Connected);
    settle(*tab);
    EXPECT_EQ(tab->mediaContentOverlayType(), KZMediaContentOverlayTypeNoDevices);
    const auto noDevices = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoDevices);
    ASSERT_TRUE(noDevices);
    EXPECT_EQ(*noDevices->at(kKZMediaContentOverlayKey_Title).asString(), KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(filterName)}));
    EXPECT_EQ(*noDevices->at(kKZMediaContentOverlayKey_Message).asString(), NSLocalizedString("CV_CO_NODEVICES_MESSAGE"));
    // A computer connects while the grid is empty: the spinner covers the wait, no overlay under it.
    world.library.desktop->setState(KZDeviceState_Connected);
    ASSERT_TRUE(tab->spinnerView());
    EXPECT_FALSE(tab->spinnerView()->isHidden());
    EXPECT_FALSE(tab->mediaContentOverlayView());
    settle(*tab);
    EXPECT_TRUE(tab->spinnerView()->isHidden()) << "the computer is not refreshing: the watchdog took it down";
    EXPECT_EQ(overlayTitle(*tab), "No videos here yet");

    // A cloud grid without a signed-in user offers the sign-in, which the home container opens.
    int signIns = 0;
    KZBrowsingServices::homeAccountSettingsViewController() = [&] {
        return KZBrowsingServices::AccountPanel{std::make_shared<UIViewController>(), [&] { ++signIns; }, [] {}, [](auto) {}};
    };
    TestGridTab::deviceType = KZDeviceType_Cloud;
    world.window->setHidden(true);
    GridWorld cloudWorld("grid-overlay-cloud");
    TestGridTab::deviceType = KZDeviceType_Cloud;
    auto cloudTab = cloudWorld.showHome();
    ASSERT_TRUE(cloudTab);
    settle(*cloudTab);
    EXPECT_EQ(cloudTab->mediaContentOverlayType(), KZMediaContentOverlayTypeSignedOut);
    auto overlay = cloudTab->mediaContentOverlayView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->titleLabel->text(), NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_CLOUD"));
    EXPECT_FALSE(overlay->firstActionButton->isHidden());
    EXPECT_EQ(overlay->firstActionButton->titleForState(UIControlStateNormal), NSLocalizedString("SH_SIGNIN"));
    EXPECT_TRUE(overlay->indicatorImageView->image());
    cloudWorld.layout();
    UISnapshotScreen(1, "signed-out");
    const CGRect button = overlay->firstActionButton->convertRectToView(overlay->firstActionButton->bounds(), nullptr);
    GridWorld::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
    EXPECT_EQ(signIns, 1);
}

TEST(GridOverlayTest, TheSpinnerWaitsForRefreshingDevicesOnlyAndTheWatchdogTakesItDown) {
    GridWorld world("grid-spinner");
    TestGridTab::deviceType = KZDeviceType_PC | KZDeviceType_Twitter;
    auto server = world.library.devices.add(std::make_shared<RefreshingDevice>("grid.server", KZDeviceType_PC),
                                            KZDeviceState_Disconnected);
    auto twitter = world.library.devices.add(std::make_shared<RefreshingDevice>("grid.twitter", KZDeviceType_Twitter),
                                             KZDeviceState_Disconnected);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    world.library.desktop->setState(KZDeviceState_Disconnected);
    settle(*tab);

    // A device that cannot refresh is never waited for.
    twitter->refreshing = true;
    twitter->setState(KZDeviceState_Connected);
    EXPECT_FALSE(tab->refreshingDevices());
    settle(*tab);
    EXPECT_TRUE(!tab->spinnerView() || tab->spinnerView()->isHidden());

    // A refreshing server keeps the spinner up tick after tick, until it is done.
    server->refreshing = true;
    server->setState(KZDeviceState_Connected);
    ASSERT_TRUE(tab->spinnerView());
    EXPECT_FALSE(tab->spinnerView()->isHidden());
    world.layout();
    UISnapshotScreen(1, "spinner");
    for (int tick = 0; tick < 4; ++tick) UITestEnvironment::advance(0.5);
    EXPECT_FALSE(tab->spinnerView()->isHidden());
    server->refreshing = false;
    settle(*tab);
    EXPECT_TRUE(tab->spinnerView()->isHidden());
    EXPECT_FALSE(tab->stuckSpinnerViewTimer());
    EXPECT_FALSE(tab->refreshingDevices());

    // A tab's extension keeps it up that much longer when the grid is still empty.
    tab->extension = 2;
    server->setState(KZDeviceState_Disconnected);
    server->setState(KZDeviceState_Connected);
    EXPECT_FALSE(tab->spinnerView()->isHidden());
    settle(*tab);
    EXPECT_FALSE(tab->spinnerView()->isHidden()) << "nothing refreshes, but the extension runs";
    UITestEnvironment::advance(1.4);
    EXPECT_FALSE(tab->spinnerView()->isHidden());
    UITestEnvironment::advance(0.7);
    EXPECT_TRUE(tab->spinnerView()->isHidden());
    EXPECT_FALSE(tab->stuckSpinnerViewTimer());
}

TEST(GridOverlayTest, AConnectingHomeNetworkDeviceShowsTheBanner) {
    GridWorld world("grid-banner");
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    auto banners = [] {
        std::vector<std::string> messages;
        auto manager = KZNotificationManager::sharedNotificationManager();
        if (auto current = manager->currentNotification()) messages.push_back(current->message());
        for (const auto& waiting : manager->queuedNotifications()) messages.push_back(waiting->message());
        return messages;
    };
    const auto before = banners().size();
    world.library.cloud->setState(KZDeviceState_Disconnected);
    world.library.cloud->setState(KZDeviceState_Connected);
    world.library.desktop->setState(KZDeviceState_Disconnected);
    EXPECT_EQ(banners().size(), before) << "the cloud is no home-network device; a disconnection is no banner";
    world.library.desktop->setState(KZDeviceState_Connected);
    ASSERT_EQ(banners().size(), before + 1);
    EXPECT_EQ(banners().back(), KZDeviceUIUtils::deviceConnectionStateMessageForDevice(world.library.desktop, "DEVICE_STATE_CONNECTED",
                                                                                      "DEVICE_STATE_CONNECTED_WITH_TYPE_INFO"));
}

TEST(GridOverlayTest, TheActionMenuReopensAtItsItemAfterARotationUnlessTheItemLeftTheScreen) {
    GridWorld world("grid-menu-rotation", UIUserInterfaceIdiom::Pad);
    std::vector<std::string> titles;
    for (int i = 0; i < 24; ++i) titles.push_back("Scene " + std::to_string(i));
    world.storePhoneItems(titles);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    auto tileAt = [&](long row) {
        return std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, row}));
    };
    auto tile = tileAt(1);
    ASSERT_TRUE(tile);
    tile->statusViewButtonTouchUpInsideBlock(tile->statusViewButton);
    ASSERT_EQ(world.flows.menus.size(), 1u);
    EXPECT_EQ(world.flows.menus[0]->mediaItem()->title(), "Scene 1");

    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight);
    world.layout();
    ASSERT_EQ(world.flows.menus.size(), 2u) << "dismissed and opened again";
    EXPECT_FALSE(world.flows.menus[0]->visible);
    EXPECT_TRUE(world.flows.menus[1]->visible);
    EXPECT_EQ(world.flows.menus[1]->mediaItem()->title(), "Scene 1");
    EXPECT_EQ(tab->mediaButtonPopupMenu(), world.flows.menus[1]);
    EXPECT_EQ(world.flows.menus[1]->view(), tileAt(1)->statusViewButton) << "at the item's new place";
    EXPECT_TRUE(tab->isRequeryMediaLibrarySuspended());

    // Scrolled away, the item gets no menu after the next rotation.
    tab->mediaItemCollectionView()->scrollToItemAtIndexPath({0, 20}, UICollectionViewScrollPositionTop | UICollectionViewScrollPositionLeft,
                                                           false);
    world.layout();
    ASSERT_FALSE(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 1}));
    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
    world.layout();
    EXPECT_EQ(world.flows.menus.size(), 2u);
    EXPECT_FALSE(tab->mediaButtonPopupMenu());
    EXPECT_FALSE(tab->isRequeryMediaLibrarySuspended());
}

TEST(GridOverlayTest, TheDisplayOptionsOfAnEmptyGridOfferOnlyCollectionRowsAndAnEmptyCollectionNoShareRow) {
    GridWorld world("grid-options");
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    auto options = tab->mediaItemsDisplayOptionsViewController();
    EXPECT_EQ(options->displayOptions() & KZMediaItemsDisplayOptionCollectionActionsOnly, KZMediaItemsDisplayOptionCollectionActionsOnly);
    EXPECT_EQ(options->queryDescriptor(), tab->selectedQueryDescriptor());
    EXPECT_EQ(options->selectedDeviceType(), KZDeviceType_Local);
    const auto pending = KZEventTracker::sharedTracker()->pendingFilterActions().records();
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(pending.back().at(KZEventTrackerViewControllerKey).asObject(), options) << "the filter event began";

    // With items, the grid's actions prune the rows: no remove (2) in its default actions.
    world.storePhoneItems({"Item"});
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 1; }));
    options = tab->mediaItemsDisplayOptionsViewController();
    EXPECT_EQ(options->displayOptions() & KZMediaItemsDisplayOptionCollectionActionsOnly, 0);
    EXPECT_EQ(options->displayOptions() & KZMediaItemsDisplayOptionRemove, 0);
    EXPECT_NE(options->displayOptions() & KZMediaItemsDisplayOptionShare, 0);

    // An open collection without items never offers share.
    auto empty = browsing_test::LibraryWorld::group(world.library.phone, "Nothing", {});
    tab->selectedQueryDescriptor()->setQueryType(KZMediaQueryTypeCollection);
    tab->selectedQueryDescriptor()->setGroup(empty);
    options = tab->mediaItemsDisplayOptionsViewController();
    EXPECT_EQ(options->displayOptions() & KZMediaItemsDisplayOptionShare, 0);
    EXPECT_NE(options->displayOptions() & KZMediaItemsDisplayOptionUploadDownload, 0) << "the grid offers download";
    tab->selectedQueryDescriptor()->setGroup(nullptr);
    tab->selectedQueryDescriptor()->setQueryType(0);
}

}  // namespace grid_overlay_test
