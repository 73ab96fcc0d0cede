#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/KZLocale.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupTransferController.h"
#include "app/UI/ViewController/KZMediaItemTransferController.h"
#include "app/UI/ViewController/KZTransferUIUtils.h"
#include "platform/graphics/ca_animation.h"
#include "tests/support/action_test_world.h"
#include "tests/support/ui_snapshot.h"

// The transfer bars of items and collections driven by the transfer notifications, on both idioms.
namespace {

using action_test::ActionTestWorld;

// Decimal megabytes. The collection tests use the sizes as weights, so their ratio matters and not
// the unit.
constexpr std::uint64_t MB = 1000 * 1000;

class TransferProgressViewsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The world member is built before this body runs, and the idiom is set here before a test
    // creates its first view. Being declared ahead of the controllers, world also outlives the
    // fixture's references to them.
    TransferProgressViewsTest() {
        world.environment.setIdiom(GetParam());
        itemController = KZMediaItemTransferController::sharedMediaItemTransferController();
        groupController = KZMediaItemGroupTransferController::sharedController();
    }
    std::string idiom() const { return GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"; }

    // Starts the bar hidden with both texts switched on, so a bar seen later was shown by the
    // controller and not by the setup.
    KZMediaItemTransferProgressViewPtr itemBar(double width = 100) {
        auto bar = std::make_shared<KZMediaItemTransferProgressView>(CGRectMake(0, 0, width, 16));
        bar->setShowStatusMessage(true);
        bar->setShowTimeRemainingMessage(true);
        bar->setHidden(true);
        return bar;
    }
    // Gives -1 when the layer has no basic animation under "opacity". No real duration is
    // negative, so a missing fade fails the comparison.
    static double fadeDuration(const UIViewPtr& view) {
        auto fade = std::dynamic_pointer_cast<CABasicAnimation>(view->layer()->animationForKey("opacity"));
        return fade ? fade->duration() : -1;
    }
    // The size goes in as a signed 64-bit property; the collection tests count on it as the item's
    // weight.
    KZMediaItemPtr cloudItem(const std::string& title, std::uint64_t size) {
        return world.item(world.cloud, title, {{KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(size))}});
    }

    ActionTestWorld world{"TransferProgressViewsTest"};
    std::shared_ptr<KZMediaItemTransferController> itemController;
    std::shared_ptr<KZMediaItemGroupTransferController> groupController;
};

TEST_P(TransferProgressViewsTest, AStartedTransferFillsAtLeastElevenPoints) {
    struct Case {
        double width, progress, shown;
    };
    // Above 11 points the bar shows 11 / width + progress x (1 - 11 / width): 100 points at 0.5
    // give 0.11 + 0.5 x 0.89 = 0.555. At 10 or 11 points the raw progress is expected, because an
    // 11-point minimum would fill the whole bar before anything had been transferred.
    for (const auto& c : std::vector<Case>{{100, 0, 0.11}, {100, 1, 1}, {100, 0.5, 0.11 + 0.5 * 0.89}, {10, 0.3, 0.3}, {11, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " points at " << c.progress);
        auto bar = itemBar(c.width);
        bar->updateTransferProgress(c.progress);
        EXPECT_NEAR(bar->progress(), c.shown, 1e-6);
    }
}

TEST_P(TransferProgressViewsTest, ABarFollowsItsItemsTransfersAndFadesOutAfterTheLast) {
    auto item = world.item(world.phone, "Harbour");
    auto bar = itemBar();
    bar->setMediaItem(item);
    EXPECT_TRUE(bar->isHidden()) << "an item without transfers leaves its bar alone";
    // setMediaItem has already registered the bar, so adding it by hand must not make a second
    // entry.
    itemController->addView(*bar, item);
    EXPECT_EQ(itemController->mediaItemTransferProgressViewsForMediaItem(item).size(), 1u) << "registered once";

    auto upload = world.transfers.add(item, world.phone, world.cloud, KZDeviceMediaTransferPurposeUpload, 1);
    upload->changeState(KZDeviceMediaTransferStateWaiting);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(fadeDuration(bar), 0.33) << "fades in";
    EXPECT_NEAR(bar->progress(), 0.11, 1e-6);
    // Waiting at progress 0, which is not above 0.1, is status 6, queued. The arguments are
    // progress 0, purpose 1, inactive reason 0, status 6, destination type 4 and the short form.
    EXPECT_EQ(bar->statusMessage(), KZTransferUIUtils::statusMessageWithProgress(0, 1, 0, 6, 4, false));

    upload->changeState(KZDeviceMediaTransferStateRunning);
    upload->changeProgress(0.5);
    // The arguments are the 5-second rate, the 15-second rate and the seconds left. 10240 is at
    // least 1 but below 20480, so the status is running slowly, which the colour check below
    // relies on.
    upload->changeRates(10240, 10240, 3660);
    std::string shortLine, longLine, time;
    KZTransferUIUtils::progressBarColor(nullptr, &shortLine, &longLine, &time, nullptr, item);
    EXPECT_EQ(bar->statusMessage(), shortLine) << "display options 0: the short line";
    // The helper does produce a time text for a slow transfer, so it is the bar that leaves it out
    // until the long status option is set.
    EXPECT_EQ(bar->timeRemainingMessage(), "");
    EXPECT_TRUE(UIColorsEqual(bar->progressBarColor(), UIColor::colorWithRGBA(1, 166 / 255.0, 32 / 255.0, 1))) << "slow";

    bar->setDisplayOptions(KZMediaEntityTransferProgressViewDisplayLongStatus);
    upload->changeRates(40960, 40960, 3660);
    // 40960 is past the 20480 limit, so the transfer now counts as running, and for that status
    // the helper builds the short and the long line alike. 3660 seconds are 61 minutes, which
    // split into 1 hour and 1 minute.
    KZTransferUIUtils::progressBarColor(nullptr, &shortLine, &longLine, &time, nullptr, item);
    EXPECT_EQ(bar->statusMessage(), longLine);
    EXPECT_EQ(bar->timeRemainingMessage(), KZLocalizedFormat("MITS_TIME_REMAINING_HOURS_MINUTES_FORMAT", {Value(1), Value(1)}));
    EXPECT_NE(longLine, shortLine.empty() ? "x" : "");

    world.transfers.manager->finish(upload);
    EXPECT_FALSE(bar->isHidden()) << "hidden only after the manager let go";
    // The hiding waits on the main run loop; without this drain the checks below would still find
    // the bar shown.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->alpha(), 0);

    // A new transfer fades the bar in again.
    auto download = world.transfers.add(item, world.cloud, world.phone, KZDeviceMediaTransferPurposeDownload, 1);
    download->changeState(KZDeviceMediaTransferStateRunning);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_DOUBLE_EQ(fadeDuration(bar), 0.33);

    // Cleared, the bar hears nothing more.
    bar->setMediaItem(nullptr);
    EXPECT_TRUE(itemController->mediaItemTransferProgressViewsForMediaItem(item).empty());
    // A bar still listening would move to 0.11 + 0.9 x 0.89 = 0.911. It has to stay at 0.11, which
    // stands for the download's progress of 0.
    download->changeProgress(0.9);
    EXPECT_NEAR(bar->progress(), 0.11, 1e-6);
    world.transfers.manager->finish(download);
}

TEST_P(TransferProgressViewsTest, ABarThatGoesUnregisters) {
    auto item = world.item(world.phone, "Gone");
    {
        auto bar = itemBar();
        bar->setMediaItem(item);
        EXPECT_EQ(itemController->mediaItemTransferProgressViewsForMediaItem(item).size(), 1u);
    }
    EXPECT_TRUE(itemController->mediaItemTransferProgressViewsForMediaItem(item).empty());
    // No expectation follows: the bar was destroyed with the block above, and the test passes if
    // the controller handles this change without touching it.
    world.transfers.add(item, world.phone, world.cloud, 1, 1)->changeState(KZDeviceMediaTransferStateRunning);
}

TEST_P(TransferProgressViewsTest, ACollectionShowsItsWeightedDownload) {
    auto small = cloudItem("Small", 100 * MB);
    auto large = cloudItem("Large", 300 * MB);
    auto a = world.transfers.add(small, world.cloud, world.phone, KZDeviceMediaTransferPurposeDownload, 4);
    auto b = world.transfers.add(large, world.cloud, world.phone, KZDeviceMediaTransferPurposeDownload, 4);
    // Both values are set before the bar exists, so setGroup has to pick up transfers already
    // under way instead of waiting for their next notice.
    a->changeProgress(0.5);
    b->changeProgress(0.1);
    auto collection = world.collection(world.cloud, "Trip", {small, large});
    auto bar = std::make_shared<KZMediaItemGroupTransferProgressView>(CGRectMake(0, 0, 150, 16));
    bar->setShowStatusMessage(true);
    bar->setHidden(true);
    bar->setGroup(collection);
    EXPECT_FALSE(bar->isHidden());
    // The 20 % is spread over the part beyond the first 11 points: 0.0733 + 0.2 x 0.9267 is about
    // 0.2587. A mean that ignored the sizes would give 30 %.
    const double shown = 11.0 / 150 + 0.2 * (1 - 11.0 / 150);
    EXPECT_NEAR(bar->progress(), shown, 1e-6) << "(100 x 0.5 + 300 x 0.1) / 400 = 20 %";
    const std::string percent = KZLocale::sharedLocale()->percentSymbol();
    EXPECT_EQ(bar->statusMessage(), KZLocalizedFormat("MIGTS_TRANSFER_STATUS_DOWNLOADING_FORMAT",
                                                      {Value(NSLocalizedString("SH_DOWNLOADING")), Value(20), Value(percent)}));

    // Now (100 x 0.5 + 300 x 0.5) / 400 = 50 %. setGroup is not called again, so the change has to
    // reach the bar through the controller.
    b->changeProgress(0.5);
    EXPECT_NEAR(bar->progress(), 11.0 / 150 + 0.5 * (1 - 11.0 / 150), 1e-6);

    // A failed download leaves its item only on the cloud: the bars go.
    world.transfers.manager->finish(b, KZDeviceMediaTransferStateFailed);
    EXPECT_EQ(groupController->stateOfItemID(*large->uniqueKeyForCollection()), "remote");
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(bar->isHidden());
    bar->setGroup(nullptr);
    EXPECT_EQ(groupController->stateOfItemID(*large->uniqueKeyForCollection()), "") << "items of no group are dropped";
    world.transfers.manager->finish(a);
}

TEST_P(TransferProgressViewsTest, ACollectionOnThePhoneOrStillRemoteShowsNoBar) {
    struct Case {
        const char* name;
        std::vector<KZMediaItemPtr> items;
    };
    const std::vector<Case> cases = {
        {"all on the phone", {world.item(world.phone, "One"), world.item(world.phone, "Two")}},
        {"one still remote", {cloudItem("Remote", 10 * MB), cloudItem("Coming", 10 * MB)}},
    };
    // Of the four items just this one gets a transfer. Its neighbour is on the cloud with nothing
    // under way, and one such item is enough to keep the collection's bar hidden.
    world.transfers.add(cases[1].items[1], world.cloud, world.phone, 32, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = std::make_shared<KZMediaItemGroupTransferProgressView>(CGRectMake(0, 0, 150, 16));
        bar->setGroup(world.collection(world.cloud, c.name, c.items));
        EXPECT_TRUE(bar->isHidden());
    }
}

// Tiles and rows of the grid with their bars in several states, drawn; the texts and fills are read
// from the view tree.
TEST_P(TransferProgressViewsTest, TilesAndRowsCarryTheirBars) {
    struct Case {
        const char* name;
        KZMediaItemPtr item;
        double progress, rate5, rate15, remaining;
        int purpose;
        KZDevicePtr destination;
    };
    // The rates pick the status: 40960 is running, 5000 is below 20480 and slow, 0.2 is below 1
    // and means no connection. 95 seconds read as 1 minute and 4000 as 1 hour 6 minutes; the last
    // case gets an empty time text because its status is not a running one.
    const std::vector<Case> cases = {
        {"uploading", world.item(world.phone, "Harbour at dawn"), 0.42, 40960, 40960, 95, 1, world.cloud},
        {"slow download", world.item(world.cloud, "Garden party"), 0.1, 5000, 5000, 4000, 32, world.phone},
        {"sending, no connection", world.item(world.phone, "Birthday"), 0.7, 0.2, 0.2, 60, 1, world.desktop},
    };
    const double rowWidth = GetParam() == UIUserInterfaceIdiom::Pad ? 704 : 320;
    auto sheet = std::make_shared<UIView>(CGRectMake(0, 0, 158 + rowWidth, 148.0 * (cases.size() + 1)));
    sheet->setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
    std::vector<UICollectionViewCellPtr> cells;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        auto transfer = world.transfers.add(c.item, c.item->device(), c.destination, c.purpose, 1);
        auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(KZMediaItemCellFromNib("KZMediaItemTileCollectionViewCell"));
        auto row = std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(KZMediaItemCellFromNib(
            GetParam() == UIUserInterfaceIdiom::Pad ? "KZMediaItemListCollectionViewCell" : "KZMediaItemListCollectionViewCell_iPhone"));
        // A cast to the wrong cell class gives null; the fatal assert ends the test before the
        // pointers are used.
        ASSERT_TRUE(tile && row);
        for (auto* cell : {static_cast<KZMediaItemCollectionViewCell*>(tile.get()), static_cast<KZMediaItemCollectionViewCell*>(row.get())}) {
            cell->setDeviceType(KZDeviceUIUtils::deviceTypeForAllVideos());
            cell->setMediaItem(c.item);
        }
        tile->setFrame(CGRectMake(0, 148.0 * i, 150, 140));
        row->setFrame(CGRectMake(158, 148.0 * i, rowWidth, 72));
        sheet->addSubview(tile);
        sheet->addSubview(row);
        cells.push_back(tile);
        cells.push_back(row);
        EXPECT_FALSE(tile->transferProgressView->isHidden()) << "an item with a transfer shows its bar at once";
        // The cells already hold their item, so these changes have to reach the bars without
        // another setMediaItem.
        transfer->changeState(KZDeviceMediaTransferStateRunning);
        transfer->changeProgress(c.progress);
        transfer->changeRates(c.rate5, c.rate15, c.remaining);
        std::string shortLine, longLine, time;
        KZTransferUIUtils::progressBarColor(nullptr, &shortLine, &longLine, &time, nullptr, c.item);
        EXPECT_FALSE(tile->transferProgressView->isHidden());
        EXPECT_FALSE(row->transferProgressView->isHidden());
        EXPECT_EQ(tile->transferProgressView->statusMessage(), shortLine);
        EXPECT_EQ(row->transferProgressView->statusMessage(), longLine) << "rows show the long line";
        EXPECT_EQ(row->transferProgressView->timeRemainingMessage(), time);
        // Read from the bar instead of assumed, since the share taken by the 11 points depends on
        // it.
        const double width = tile->transferProgressView->bounds().size.width;
        EXPECT_NEAR(tile->transferProgressView->progress(), 11 / width + c.progress * (1 - 11 / width), 1e-6);
    }
    // A collection coming down to the phone.
    auto first = cloudItem("Day one", 100 * MB), second = cloudItem("Day two", 300 * MB);
    // The weights work out as (100 x 0.5 + 300 x 0.1) / 400 = 20 %, the Value(20) expected of both
    // collection bars below.
    world.transfers.add(first, world.cloud, world.phone, 32, 4)->changeProgress(0.5);
    world.transfers.add(second, world.cloud, world.phone, 32, 4)->changeProgress(0.1);
    auto trip = world.collection(world.cloud, "Road trip", {first, second});
    auto groupTile = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(KZMediaItemCellFromNib("KZMediaItemGroupTileCollectionViewCell"));
    auto groupRow = std::dynamic_pointer_cast<KZMediaItemGroupListCollectionViewCell>(KZMediaItemCellFromNib("KZMediaItemGroupListCollectionViewCell"));
    ASSERT_TRUE(groupTile && groupRow);
    // With three cases this is 444, the spare line at the foot of the sheet.
    const double y = 148.0 * cases.size();
    groupTile->setGroup(trip);
    groupRow->setGroup(trip);
    groupTile->setFrame(CGRectMake(0, y, 150, 140));
    groupRow->setFrame(CGRectMake(158, y, 320, 72));
    sheet->addSubview(groupTile);
    sheet->addSubview(groupRow);
    for (const auto& bar : {groupTile->progressView, groupRow->progressView}) {
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->statusMessage(), KZLocalizedFormat("MIGTS_TRANSFER_STATUS_DOWNLOADING_FORMAT",
                                                          {Value(NSLocalizedString("SH_DOWNLOADING")), Value(20),
                                                           Value(KZLocale::sharedLocale()->percentSymbol())}));
    }
    sheet->layoutIfNeeded();
    UISnapshotView(*sheet, 2, idiom());
    for (const auto& transfer : world.transfers.manager->allTransfers())
        world.transfers.manager->finish(std::static_pointer_cast<StandInTransfer>(transfer));
    // Lets the pending hides run while the sheet and its cells still exist.
    UITestEnvironment::drainMainRunLoop();
}

// Runs every test above twice, with Phone or Tablet ending its name. GoogleTest accepts just
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Idioms, TransferProgressViewsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
