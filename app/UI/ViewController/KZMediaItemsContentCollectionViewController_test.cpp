/*
 * Exercises a media grid tab inside a running home screen with Google Test. Each test builds its
 * own GridWorld, and those that need content or particular TestGridTab settings put them in place
 * before showHome returns the tab. The tests then tap, scroll, rotate or change library items, and
 * read the result from the tab, its collection view and the lists of plays and menus the world
 * records. Queries finish asynchronously, so pumpUntil waits for a result, while draining the main
 * run loop gives an unwanted query time to appear before a counter is compared. Layout is run
 * after scrolling or changing mode, before cells or screen points are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDeviceManager.h"
#include "app/Categories/UICollectionView+KZ.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "app/UI/ViewController/grid_test_world.h"
#include "tests/support/ui_snapshot.h"

// The content grid over the real library in the home container: the play rule, collections opened in
// place, re-tapping the tab, mode switches, requeries on and off screen and around the action menu.
namespace content_grid_test {

using grid_test::GridWorld;
using grid_test::pumpUntil;
using grid_test::TestGridTab;

// Plays five items whose durations and positions sit on different sides of the resume rule, then
// taps two items that must add nothing to the recorded plays.
TEST(ContentGridTest, ATapPlaysAnItemWithTheResumeRuleAndRefusesItemsWithoutAConnectedDevice) {
    GridWorld world("grid-play");
    // Offline items are allowed here, so the item of the disconnected desktop still counts among
    // the seven titles and can be tapped.
    TestGridTab::allowOffline = true;
    TestGridTab::deviceType = KZDeviceType_Local | KZDeviceType_PC;
    struct Case {
        const char* title;
        double duration, position;
        bool resume;
    };
    // Only the first case resumes: it lasts 601 seconds and stopped at 300. Position 2 is too near
    // the start, 572 leaves just 29 seconds, a duration of exactly 600 is not long enough even
    // when half watched, and 90 is far too short.
    const Case cases[] = {{"Stopped halfway", 601, 300, true},
                          {"Barely started", 601, 2, false},
                          {"Nearly watched", 601, 572, false},
                          {"Ten minutes", 600, 300, false},
                          {"Short clip", 90, 30, false}};
    std::vector<ValueDictionary> items;
    // The counter falls with each item, and the loop below expects case i at row i, so the item
    // with the highest value has to come first in the grid. Adding an item in between shifts the
    // rows used further down.
    int day = 40;
    for (const auto& c : cases)
        items.push_back(world.library.item(c.title, world.library.phone, 0x100, day--,
                                           {{KZMediaItemPropertyPlaybackDuration, Value(c.duration)},
                                            {KZMediaItemPropertyLastPlayedPosition, Value(c.position)}}));
    items.push_back(world.library.item("On the desktop", world.library.desktop, 0x100, day--));
    // Becomes row 6, after the five cases in rows 0 to 4 and the desktop's item in row 5.
    items.push_back(world.library.item("Record a video", world.library.phone, 0x1000000, day--));
    world.library.store(items);
    // Disconnected after its item is stored and before the home is shown, so the grid meets the
    // device in this state from its first query.
    world.library.desktop->setState(KZDeviceState_Disconnected);

    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->titles().size(), 7u) << testing::PrintToString(tab->titles());
    auto tracker = KZEventTracker::sharedTracker();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The point is empty for an item that is not on screen. The loop then scrolls to the row
        // and lays out, and asks again before dereferencing the point for the tap.
        const auto point = GridWorld::screenPointOfItem(*tab, {0, static_cast<long>(i)});
        if (!point) {
            tab->mediaItemCollectionView()->scrollToItemAtIndexPath({0, static_cast<long>(i)}, UICollectionViewScrollPositionTop, false);
            world.layout();
        }
        GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, static_cast<long>(i)}));
        // One tap has to add exactly one play, so after case i the list holds i + 1 entries and
        // its last one belongs to this case.
        ASSERT_EQ(world.flows.plays.size(), i + 1) << cases[i].title;
        EXPECT_EQ(world.flows.plays.back(), std::make_pair(std::string(cases[i].title), cases[i].resume)) << cases[i].title;
        EXPECT_TRUE(tab->mediaItemCollectionView()->indexPathsForSelectedItems().empty()) << "a tap deselects at once";
        const auto pending = tracker->pendingVideoPlayActions().records();
        // Fatal on purpose, because the checks below read the last record, and calling back() on
        // an empty list is undefined.
        ASSERT_FALSE(pending.empty());
        EXPECT_EQ(pending.back().at(KZEventTrackerTriggerKey).integerValue(), 1);
        EXPECT_EQ(pending.back().at(KZEventTrackerUIContextInfoKey)["UIContextPage"].integerValue(), 2);
    }
    // The desktop's item has no connected device: its cell refuses selection and a tap plays nothing.
    tab->mediaItemCollectionView()->scrollToItemAtIndexPath({0, 6}, UICollectionViewScrollPositionTop, false);
    // Cells and screen points follow the layout, so it has to run after the scroll before row 5 is
    // fetched and tapped.
    world.layout();
    auto offline = std::dynamic_pointer_cast<KZMediaCollectionViewCell>(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 5}));
    ASSERT_TRUE(offline);
    EXPECT_FALSE(offline->allowsSelection());
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 5}));
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 6}));  // a custom action is the tab's to handle
    // The count is still five, so neither the offline item nor the custom action reached the play
    // flow.
    EXPECT_EQ(world.flows.plays.size(), std::size(cases));
}

// Follows the way into a collection and both ways out of it: tapping the tab's button again, and
// the back button of the bar.
TEST(ContentGridTest, CollectionsOpenInPlaceWithABarLeadingBackAndReTappingTheTabScrollsUpThenLeaves) {
    GridWorld world("grid-collections");
    TestGridTab::deviceType = KZDeviceType_PC;
    TestGridTab::queryType = KZMediaQueryTypeCollection;
    // A desktop folder of fourteen videos and one of the first alone, as the desktop reports them.
    std::vector<KZMediaItemPtr> items;
    // Every video belongs to Holidays and the first one to Garden as well, which gives collections
    // of fourteen items and one item that are easy to tell apart by their count.
    for (int i = 0; i < 14; ++i) {
        ValueArray groups{Value("gid.Holidays")};
        if (i == 0) groups.emplace_back("gid.Garden");
        items.push_back(KZMediaItem::mediaItemWithProperties(
            world.library.item("Holiday " + std::to_string(i), world.library.desktop, 0x100, 20 + i,
                               {{KZMediaItemPropertyGlobalPersistentID, Value("g.h" + std::to_string(i))},
                                {KZMediaItemPropertyGroupIDs, Value(groups)}})));
    }
    // The items are reconciled together with the groups they name. The last arguments, 3 and 2, go
    // with the order expected below, Holidays before Garden.
    world.library.reconcile(items, {browsing_test::LibraryWorld::group(world.library.desktop, "Holidays", items, 3),
                                    browsing_test::LibraryWorld::group(world.library.desktop, "Garden", {items[0]}, 2)});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // Collections appear in square brackets in the list of titles, which tells them apart from
    // plain items.
    ASSERT_EQ(tab->titles(), (std::vector<std::string>{"[Holidays]", "[Garden]"}));
    EXPECT_TRUE(tab->topBarCollectionNavigationContainerView()->isHidden());

    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 0}));
    // Idle alone could be true before the new query has started, so the wait also asks for the
    // fourteen titles of the opened collection.
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 14; })) << testing::PrintToString(tab->titles());
    world.layout();
    auto bar = tab->topBarCollectionNavigationView();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(tab->topBarCollectionNavigationContainerView()->isHidden());
    EXPECT_EQ(bar->titleLabel->text(), "Holidays");
    EXPECT_EQ(bar->superview(), tab->topBarCollectionNavigationContainerView());
    UISnapshotScreen(1, "open-collection");

    // Scrolled down, a tap on the shown tab scrolls to the top and keeps the collection; a second leaves it.
    tab->mediaItemCollectionView()->scrollToItemAtIndexPath({0, 12}, UICollectionViewScrollPositionTop, false);
    world.layout();
    // Makes sure the grid has really moved. The next tap on the tab is expected to scroll up, not
    // to leave the collection.
    ASSERT_NE(tab->mediaItemCollectionView()->contentOffset(), CGPointZero);
    world.home->showRecentContent(world.home->recentContentViewControllerButton);
    const UIEdgeInsets inset = tab->mediaItemCollectionView()->contentInset();
    // The top is the negative inset, not zero: with an inset of 64 at the top and none at the
    // left, the resting offset is (0, -64).
    EXPECT_EQ(tab->mediaItemCollectionView()->contentOffset(), CGPointMake(-inset.left, -inset.top));
    EXPECT_TRUE(tab->selectedQueryDescriptor()->group());
    world.home->showRecentContent(world.home->recentContentViewControllerButton);
    // The descriptor has dropped its group as soon as the call returns, while the two top-level
    // titles arrive later with the query, hence the wait that follows.
    EXPECT_FALSE(tab->selectedQueryDescriptor()->group());
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 2; }));
    EXPECT_TRUE(tab->topBarCollectionNavigationContainerView()->isHidden());
    // Leaving takes the navigation view away as well as hiding its container, so code that uses
    // the bar has to expect null at the top level.
    EXPECT_FALSE(tab->topBarCollectionNavigationView());

    // The bar's back button leads up to the top level.
    world.layout();
    // Row 1 is Garden, whose only member is the first video, so a single title proves that the
    // right collection was opened.
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 1}));
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles() == std::vector<std::string>{"Holiday 0"}; }));
    ASSERT_TRUE(tab->topBarCollectionNavigationView());
    // Calls the button's handler directly instead of tapping a screen point, so this step covers
    // what the handler does and not the hit testing.
    tab->topBarCollectionNavigationView()->touchedBackButton(tab->topBarCollectionNavigationView()->backButton);
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 2; }));
}

// Checks that a change between the tile view and the list view carries the scroll position over,
// by item and not by offset, since the two layouts have different item sizes.
TEST(ContentGridTest, SwitchingGridAndListKeepsTheFirstVisibleItemAndTheFirstItemScrollsToTheBeginning) {
    GridWorld world("grid-modes");
    std::vector<std::string> titles;
    // Thirty items make the content long enough for row 12 to be scrolled to the top.
    for (int i = 0; i < 30; ++i) titles.push_back("Clip " + std::to_string(i));
    world.storePhoneItems(titles);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // The collection view in use is one of two that the tab keeps, and it starts as the tile view.
    // It has to be read again after each change of mode.
    ASSERT_EQ(tab->mediaItemCollectionView(), tab->tileCollectionView);
    EXPECT_FALSE(tab->tileCollectionViewContainerView->isHidden());
    EXPECT_TRUE(tab->listCollectionViewContainerView->isHidden());

    tab->mediaItemCollectionView()->scrollToItemAtIndexPath({0, 12}, UICollectionViewScrollPositionTop, false);
    world.layout();
    const auto first = lowestIndexPathForVisibleItems(*tab->mediaItemCollectionView());
    // Guards the dereferences below, as there is no lowest path when no item is visible.
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (NSIndexPath{0, 12}));
    tab->setContentViewMode(KZContentViewModeList);
    world.layout();
    EXPECT_EQ(tab->mediaItemCollectionView(), tab->listCollectionView);
    EXPECT_TRUE(tab->tileCollectionViewContainerView->isHidden());
    EXPECT_FALSE(tab->listCollectionViewContainerView->isHidden());
    // The same path, {0, 12}, has to come first in the list view although its rows have another
    // height.
    EXPECT_EQ(lowestIndexPathForVisibleItems(*tab->listCollectionView), first);
    EXPECT_FALSE(tab->tileCollectionView->dataSource()) << "the hidden view lets go of the data";
    EXPECT_TRUE(std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(tab->listCollectionView->cellForItemAtIndexPath(*first)));

    // From the first item, the other mode starts at the very beginning, inset included.
    tab->mediaItemCollectionView()->setContentOffset(CGPointMake(0, 3 - tab->mediaItemCollectionView()->contentInset().top));
    world.layout();
    tab->setContentViewMode(KZContentViewModeGrid);
    world.layout();
    const UIEdgeInsets inset = tab->tileCollectionView->contentInset();
    EXPECT_EQ(tab->tileCollectionView->contentOffset(), CGPointMake(-inset.left, -inset.top));
    // The inset equals the lower edge of the home's top bar, so the first row starts below the bar
    // and is not covered by it.
    EXPECT_EQ(inset.top, CGRectGetMaxY(world.home->topBarView->frame()));
}

// Counts finished queries against a baseline to show when the grid asks the library again: on a
// return to the screen, after an open menu closes and on an explicit refresh, but not while off
// screen or suspended.
TEST(ContentGridTest, RequeriesHappenOnScreenOnlyOncePerReturnAndOnceAfterTheMenuCloses) {
    GridWorld world("grid-requeries");
    auto items = world.storePhoneItems({"First", "Second"});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // The first showing may already have run queries, so later checks add to this number instead
    // of expecting a fixed total.
    const int afterShow = tab->finishedQueries;

    // Moved out and back: one refresh and one query per return, none for layout passes.
    for (int round = 1; round <= 2; ++round) {
        world.home->showContentViewController(kContentViewControllerId_MediaPicker, nullptr);
        EXPECT_FALSE(tab->parentViewController());
        EXPECT_FALSE(tab->shouldRequeryMediaLibrary());
        world.home->showRecentContent(world.home->recentContentViewControllerButton);
        // Round 1 waits for one query more than the baseline and round 2 for two more.
        ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->finishedQueries == afterShow + round; }));
        for (int pass = 0; pass < 3; ++pass) {
            // Marking the view as needing layout forces a real pass each time. Without it the
            // three passes could do nothing and the check would prove little.
            tab->view()->setNeedsLayout();
            world.layout();
        }
        // A query started by those layout passes would finish here and push the counter past the
        // expected value.
        UITestEnvironment::drainMainRunLoop();
        EXPECT_EQ(tab->finishedQueries, afterShow + round);
    }
    // One refresh for the first showing and one for each of the two returns make three.
    EXPECT_EQ(world.library.phone->refreshes.size(), 3u) << "one refresh per stay in the container";

    // Off screen a library change is dropped.
    world.home->showContentViewController(kContentViewControllerId_MediaPicker, nullptr);
    const int offScreen = tab->finishedQueries;
    // Adds to the library and does not replace what is there: the grid holds two titles before,
    // three after the return, and five once the two items further down arrive.
    world.storePhoneItems({"Third"});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(tab->finishedQueries, offScreen);
    // The titles are still the two from before the change. The third comes with the query that the
    // return to the screen starts.
    EXPECT_EQ(tab->titles().size(), 2u);
    world.home->showRecentContent(world.home->recentContentViewControllerButton);
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 3; }));

    // Two changes under an open menu make one query when it closes.
    world.layout();
    auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(tile);
    // Calls the tile's button block directly, which opens the action menu for row 0, marks the
    // button selected and suspends requeries.
    tile->statusViewButtonTouchUpInsideBlock(tile->statusViewButton);
    ASSERT_EQ(world.flows.menus.size(), 1u);
    EXPECT_TRUE(world.flows.menus[0]->visible);
    EXPECT_TRUE(tile->statusViewButton->isSelected());
    EXPECT_TRUE(tab->isRequeryMediaLibrarySuspended());
    EXPECT_EQ(world.flows.menus[0]->eventTrackerTrigger(), 7);
    EXPECT_EQ(world.flows.allowedActions.count("unshare"), 0u);
    EXPECT_EQ(world.flows.allowedActions.count("openCollection"), 1u);
    // Taken while the menu is open, so that both changes below are measured from the same point.
    const int beforeChanges = tab->finishedQueries;
    world.storePhoneItems({"Fourth"});
    world.storePhoneItems({"Fifth"});
    UITestEnvironment::drainMainRunLoop();
    // The main run loop has been drained, so the changes had their chance to start a query and
    // were held back by the suspension.
    EXPECT_EQ(tab->finishedQueries, beforeChanges);
    // Reports the menu as finished, which clears the button's selection, lifts the suspension and
    // lets the pending query run.
    tab->mediaButtonPopupMenuDidPerformAction(*world.flows.menus[0], "share");
    EXPECT_FALSE(tile->statusViewButton->isSelected());
    EXPECT_FALSE(tab->isRequeryMediaLibrarySuspended());
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 5; }));
    UITestEnvironment::drainMainRunLoop();
    // Both new items are shown although the counter rose by one only, so the two changes were
    // merged into a single query.
    EXPECT_EQ(tab->finishedQueries, beforeChanges + 1);

    // The container's refresh action queries even when the grid would not.
    tab->suspendRequeryMediaLibrary();
    tab->performAction(kContentViewControllerAction_RefreshContent, std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->finishedQueries == beforeChanges + 2; }));
    // Balances the suspension made for this step.
    tab->resumeRequeryMediaLibrary();
}

// Covers two changes that must not throw state away: a new title for an item on screen, and a
// switch to another query descriptor after the sort was changed.
TEST(ContentGridTest, ARenameUpdatesTheVisibleCellInPlaceAndTheSortCarriesToANewDescriptor) {
    GridWorld world("grid-in-place");
    auto items = world.storePhoneItems({"Harbour", "Market"});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // Remembers how many content changes the tab has counted, so that the rename can be shown to
    // add none.
    const int changes = tab->changes;
    auto cell = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    // Takes the item object that the current section itself lists in row 1, the same row whose
    // cell is held above.
    auto shown = std::dynamic_pointer_cast<KZMediaItem>((*tab->currentSection()->mediaItems())[1]);
    shown->setValue("Market at dawn", KZMediaItemPropertyTitle);
    world.library.save();
    ASSERT_TRUE(pumpUntil([&] { return cell->titleLabel->text() == "Market at dawn"; }));
    // Compares the cell objects themselves: a reload could hand out another cell with the right
    // title, and the text check alone would miss that.
    EXPECT_EQ(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 1}), cell) << "no reload";
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(tab->changes, changes) << "a rename is no new content";

    tab->selectedQueryDescriptor()->sortDescriptor()->setItemSortKey(KZMediaItemPropertyTitle);
    // The value 2 orders titles from A to Z, as the expected result at the end of the test shows:
    // Harbour comes before Market at dawn.
    tab->selectedQueryDescriptor()->sortDescriptor()->setItemSortingOrder(2);
    auto sort = tab->selectedQueryDescriptor()->sortDescriptor();
    tab->updateSelectedQueryDescriptorForKey(tab->deviceTypeQueryDescriptorKey(KZDeviceType_Local | KZDeviceType_Cloud));
    // Both sides are pointers, so this asks for the same sort object to be carried over to the new
    // descriptor and not for an equal copy.
    EXPECT_EQ(tab->selectedQueryDescriptor()->sortDescriptor(), sort);
    // The section has to follow the switch as well, or it would go on querying with the old
    // descriptor.
    EXPECT_EQ(tab->currentSection()->queryDescriptor(), tab->selectedQueryDescriptor());
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles() == std::vector<std::string>{"Harbour", "Market at dawn"}; }))
        << testing::PrintToString(tab->titles());
}

// Calls the grid's operations with no section to work on. Each must return quietly, with empty
// answers: zero items, no section, no item and no finished query.
TEST(ContentGridTest, AGridWithoutSectionsDoesNothing) {
    GridWorld world("grid-no-sections");
    TestGridTab::noSections = true;
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->currentSection());
    tab->requeryMediaItems(nullptr, true);
    tab->clearContent();
    tab->refreshDevices();
    tab->refreshSections();
    EXPECT_EQ(tab->numberOfItemsInSection(*tab->mediaItemCollectionView(), 0), 0);
    EXPECT_FALSE(tab->collectionViewSectionForIndex(0));
    // A path far outside the content gives a null item and is not used as an index.
    EXPECT_FALSE(tab->mediaItemForIndexPath({3, 4}));
    EXPECT_EQ(tab->finishedQueries, 0);
}

// Compares the pure metrics calculation with a table of expected values, then checks that a shown
// grid applies such values and swaps them when the device rotates.
TEST(ContentGridTest, LayoutMetricsFollowOrientationModeAndIdiom) {
    using Utils = KZMediaItemsContentCollectionViewControllerUtils;
    struct Case {
        bool landscape;
        KZContentViewMode mode;
        bool pad;
        UICollectionViewScrollDirection direction;
        CGSize item;
        double interitem, line;
        UIEdgeInsets section, content;
    };
    // Stands for the height of the top bar. It is expected in the content inset where the layout
    // scrolls vertically, and in the section inset for the landscape grid, which scrolls sideways.
    const double t = 64;
    // The portrait grids fill the width exactly. On the pad, three items of 230, two gaps of 17
    // and margins of 22 on both sides make 768. On the phone, two items of 148, one gap of 8 and
    // two margins of 8 make 320.
    const Case cases[] = {
        {true, KZContentViewModeList, false, UICollectionViewScrollDirectionVertical, {994, 165}, 0, 5, {0, 0, 0, 0}, {t, 0, 15, 0}},
        {true, KZContentViewModeList, true, UICollectionViewScrollDirectionVertical, {994, 165}, 0, 5, {0, 0, 0, 0}, {t, 0, 15, 0}},
        {true, KZContentViewModeGrid, false, UICollectionViewScrollDirectionHorizontal, {192, 192}, 15, 15, {t, 15, 13, 15}, {0, 0, 0, 0}},
        {false, KZContentViewModeList, true, UICollectionViewScrollDirectionVertical, {738, 165}, 0, 5, {0, 0, 0, 0}, {t, 0, 15, 0}},
        {false, KZContentViewModeList, false, UICollectionViewScrollDirectionVertical, {304, 85}, 0, 5, {8, 8, 0, 8}, {t, 0, 0, 0}},
        {false, KZContentViewModeGrid, true, UICollectionViewScrollDirectionVertical, {230, 230}, 17, 17, {0, 22, 14, 22}, {t, 0, 0, 0}},
        {false, KZContentViewModeGrid, false, UICollectionViewScrollDirectionVertical, {148, 148}, 8, 8, {8, 8, 0, 8}, {t, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto m = Utils::layoutMetrics(c.landscape, c.mode, c.pad, t);
        // Names the combination in each failure message, since all rows of the table run through
        // the same checks. A non-zero mode is labelled as list.
        const std::string name = std::string(c.landscape ? "landscape " : "portrait ") + (c.mode ? "list " : "grid ") + (c.pad ? "pad" : "phone");
        EXPECT_EQ(m.scrollDirection, c.direction) << name;
        EXPECT_EQ(m.itemSize, c.item) << name;
        EXPECT_EQ(m.interitemSpacing, c.interitem) << name;
        EXPECT_EQ(m.lineSpacing, c.line) << name;
        EXPECT_EQ(m.sectionInset, c.section) << name;
        EXPECT_EQ(m.contentInset, c.content) << name;
    }

    // Applied to the shown view with the home's top bar, and the landscape grid scrolls sideways.
    GridWorld world("grid-metrics", UIUserInterfaceIdiom::Pad);
    world.storePhoneItems({"One"});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // The layout object is kept across the rotation, so the checks below also show that the grid
    // changes this layout in place.
    auto layout = std::dynamic_pointer_cast<UICollectionViewFlowLayout>(tab->mediaItemCollectionView()->collectionViewLayout());
    EXPECT_EQ(layout->itemSize(), (CGSize{230, 230}));
    EXPECT_EQ(tab->mediaItemCollectionView()->contentInset().top, CGRectGetMaxY(world.home->topBarView->frame()));
    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight);
    world.layout();
    // The table has no row for the landscape grid on the pad. These checks cover it, and the
    // expected size is the 192 of the phone's row.
    EXPECT_EQ(layout->scrollDirection(), UICollectionViewScrollDirectionHorizontal);
    EXPECT_EQ(layout->itemSize(), (CGSize{192, 192}));
    EXPECT_EQ(layout->sectionInset().top, CGRectGetMaxY(world.home->topBarView->frame()));
    EXPECT_TRUE(tab->mediaItemCollectionView()->showsHorizontalScrollIndicator());
    EXPECT_FALSE(tab->mediaItemCollectionView()->showsVerticalScrollIndicator());
    EXPECT_TRUE(tab->mediaItemCollectionView()->alwaysBounceHorizontal());
    EXPECT_EQ(tab->lastLayoutInterfaceOrientation(), UIInterfaceOrientationLandscapeRight);
    // The application object is shared, so the orientation is put back to portrait before the test
    // ends.
    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
    world.layout();
}

// Calls two helper checks directly: which items can be picked in selection mode, and when the
// network counts as present.
TEST(ContentGridTest, SelectabilityAndTheNetworkTest) {
    GridWorld world("grid-utils");
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    using Utils = KZMediaItemsContentCollectionViewControllerUtils;
    // Apart from the title, the song differs from the clip below just by the bit 4 in its local
    // file location. That bit is what makes it unselectable.
    auto music = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("Song")},
                                                       {KZMediaItemPropertyLocalFileLocation, Value(4 | 1)}});
    auto video = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("Clip")},
                                                       {KZMediaItemPropertyLocalFileLocation, Value(1)}});
    // Refused because of its media type, the same value that the custom action item in the play
    // test has.
    auto placeholder = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyMediaType, Value(0x1000000)}});
    EXPECT_FALSE(Utils::isMediaItemSelectableInSelectionMode(music, *tab));
    EXPECT_FALSE(Utils::isMediaItemSelectableInSelectionMode(placeholder, *tab));
    EXPECT_TRUE(Utils::isMediaItemSelectableInSelectionMode(video, *tab));

    // The network counts only with the internet up and the cloud or the web service within reach.
    if (auto builtIn = KZDeviceManager::deviceManager()->tessolanWebVideoDevice()) builtIn->setState(KZDeviceState_Unreachable);
    world.library.cloud->setState(KZDeviceState_Disconnected);
    EXPECT_FALSE(Utils::hasNetworkConnection()) << "no web-video device within reach, the cloud down";
    world.library.cloud->setState(KZDeviceState_Reachable);
    EXPECT_TRUE(Utils::hasNetworkConnection());
    // The cloud is still reachable here, so a false result shows that the internet connection is
    // needed as well.
    world.online = false;
    EXPECT_FALSE(Utils::hasNetworkConnection());
    world.online = true;
    // With the internet back, no device is left within reach: the cloud and the built-in web
    // device are both unreachable.
    world.library.cloud->setState(KZDeviceState_Unreachable);
    EXPECT_FALSE(Utils::hasNetworkConnection());
    // The cloud stays unreachable, so the added web device alone turns the answer to true, and
    // disconnecting it turns the answer back.
    auto web = world.library.devices.add(std::make_shared<media_test::ScriptedDevice>("grid.web", KZDeviceType_Web));
    EXPECT_TRUE(Utils::hasNetworkConnection());
    web->setState(KZDeviceState_Disconnected);
    EXPECT_FALSE(Utils::hasNetworkConnection());
}

}  // namespace content_grid_test
