/*
 * Runs whole user sessions against the grid with synthetic touches, once as a phone and once as a
 * tablet. Each test builds a GridWorld, which holds the library, the home screen and recorders for
 * the play and delete flows, then shows a TestGridTab and checks both the tab's state and what the
 * flows received. Touch positions are read from the live layout, so the tests wait for the tab to
 * be idle, lay out and advance the clock before they tap. Snapshots are taken at the main stages
 * under names that carry the idiom.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZBottomBarSelectionModeView.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/grid_test_world.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/ui_snapshot.h"

// A session on the content grid over a real library, as a user goes through it: a tap plays, a long
// press selects, two items are deleted through the delete flow, and the display options switch the
// grid to a list and start a selection for one action.
namespace grid_flow_test {

using grid_test::GridWorld;
using grid_test::pumpUntil;
using grid_test::TestGridTab;

// Imported into the app's folder (deletable), ten minutes and a second long, stopped halfway.
const ValueDictionary kImportedItem{{KZMediaItemPropertyLocalFileLocation, Value(1)},
                                    {KZMediaItemPropertyPlaybackDuration, Value(601.0)},
                                    {KZMediaItemPropertyLastPlayedPosition, Value(300.0)}};

// Goes into world and snapshot names, so the two runs of one test do not share a name. Anything
// other than Pad counts as a phone.
std::string idiomName(UIUserInterfaceIdiom idiom) { return idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"; }

// Taps the middle of a view in window coordinates, which is what converting to a null view gives.
// A failed ASSERT leaves only this helper, so the calling test goes on after a null view.
void tapView(const UIViewPtr& view) {
    ASSERT_TRUE(view);
    const CGRect rect = view->convertRectToView(view->bounds(), nullptr);
    GridWorld::tap(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
    // Lets work queued by the tap run before the caller checks its effect.
    UITestEnvironment::drainMainRunLoop();
}

// Shows the display options as the popover would, taps the named row and takes the screen down.
void chooseDisplayOption(const KZMediaItemsDisplayOptionsViewControllerPtr& screen, const std::string& rowName,
                         const std::string& snapshot = "") {
    auto view = screen->view();
    const CGSize size = screen->contentSizeForViewInPopover();
    view->setFrame(CGRectMake(20, 70, size.width, size.height));
    auto window = UITestEnvironment::showInWindow(view);
    window->layoutIfNeeded();
    if (!snapshot.empty()) UISnapshotScreen(1, snapshot);
    // Rows are looked up by their displayed name and the search does not stop at a hit, so the
    // last of two equal names would win. The names passed in must be localized the same way as the
    // screen's rows.
    std::optional<NSIndexPath> found;
    for (long section = 0; section < static_cast<long>(screen->sectionData().size()); ++section) {
        const auto& rows = screen->sectionData()[static_cast<std::size_t>(section)]->rows;
        for (long row = 0; row < static_cast<long>(rows.size()); ++row)
            if (rows[static_cast<std::size_t>(row)]->name() == rowName) found = NSIndexPath{section, row};
    }
    ASSERT_TRUE(found) << rowName;
    const auto& table = screen->tableView();
    const CGRect rect = table->convertRectToView(table->rectForRowAtIndexPath(*found), nullptr);
    GridWorld::tap(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
    UITestEnvironment::drainMainRunLoop();
    // Takes the options window away so that the taps that follow reach the grid beneath it.
    window->setHidden(true);
}

class GridSessionTest : public testing::TestWithParam<UIUserInterfaceIdiom> {};

TEST_P(GridSessionTest, PlaySelectDeleteAndSwitchToAList) {
    const std::string idiom = idiomName(GetParam());
    GridWorld world("grid-session-" + idiom, GetParam());
    world.storePhoneItems({"Canal", "Bridge", "Market", "Tower", "Garden"}, kImportedItem);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->titles().size(), 5u);
    // Kept from the grid itself, so later expectations follow the order on screen and not the
    // order in which the names were stored.
    const auto titles = tab->titles();
    UISnapshotScreen(1, "tiles-" + idiom);

    // A tap plays the item through the player flow, resuming where it stopped.
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 2}));
    // The third tile was tapped, hence titles[2]. The true half of the pair is the resume flag:
    // the item carries a stored position of 300 out of 601 seconds.
    ASSERT_EQ(world.flows.plays.size(), 1u);
    EXPECT_EQ(world.flows.plays[0], std::make_pair(titles[2], true));

    // A long press selects, a tap adds; the bar's delete hands both to the delete flow. The library's
    // own updates after the import (a requery) are let finish first.
    ASSERT_TRUE(pumpUntil([&] { return tab->idle(); }));
    GridWorld::longPress(*GridWorld::screenPointOfItem(*tab, {0, 0}));
    ASSERT_TRUE(tab->selectionMode());
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 1}));
    ASSERT_TRUE(tab->selectedMediaItems());
    ASSERT_EQ(tab->selectedMediaItems()->count(), 2u);
    EXPECT_EQ(world.flows.plays.size(), 1u) << "taps select in selection mode";
    auto bar = tab->currentBottomBarSelectionModeView();
    ASSERT_TRUE(bar);
    // The bar has just come in with the selection. Layout and clock are moved on first, because
    // tapView reads the button's rectangle at the moment of the tap.
    world.layout();
    UITestEnvironment::advance(0.4);
    tapView(bar->deleteButton);
    ASSERT_FALSE(world.flows.calls.empty());
    EXPECT_EQ(world.flows.calls.back(), "delete");
    ASSERT_EQ(world.flows.handed.back().size(), 2u);
    std::vector<std::string> handed;
    for (const auto& entity : world.flows.handed.back()) handed.push_back(browsing_test::entityName(entity));
    // Both lists are sorted before comparing, so the check does not depend on the order in which
    // the selection hands over its entities.
    std::sort(handed.begin(), handed.end());
    std::vector<std::string> expected{titles[0], titles[1]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handed, expected);

    // The flow deletes them from the library and ends: the grid leaves selection mode and shows the rest.
    const std::vector<KZMediaEntityPtr> doomed = world.flows.handed.back();
    // Set only by the inner completion, after delete and then save have both called back. The pump
    // below thus waits for the stored result and not just for the deletion.
    bool deleted = false;
    world.library.library->deleteItems(doomed, [&](const NSErrorPtr&) {
        world.library.library->saveWithCompletion([&](const NSErrorPtr&) { deleted = true; });
    });
    ASSERT_TRUE(pumpUntil([&] { return deleted; }));
    world.flows.finish(false);
    // Checked without pumping, so leaving selection mode has to happen within finish itself.
    EXPECT_FALSE(tab->selectionMode());
    // Idle alone could hold before the library's change has reached the grid, so the count is
    // awaited too: five items less two deleted leaves three.
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 3; })) << testing::PrintToString(tab->titles());
    EXPECT_EQ(tab->titles(), (std::vector<std::string>{titles[2], titles[3], titles[4]}));
    UITestEnvironment::advance(0.4);
    world.layout();
    EXPECT_FALSE(world.home->topBarView->isHidden());

    // The display options switch the grid to a list.
    chooseDisplayOption(tab->mediaItemsDisplayOptionsViewController(), NSLocalizedString("MIDOVC_CONTENTVIEWMODE_LIST"),
                        "display-options-" + idiom);
    EXPECT_EQ(tab->contentViewMode(), KZContentViewModeList);
    // Compares pointers: the view in use must be the list outlet itself, not another view in list
    // form.
    EXPECT_EQ(tab->mediaItemCollectionView(), tab->listCollectionView);
    ASSERT_TRUE(pumpUntil([&] { return tab->idle(); }));
    world.layout();
    // A cell exists only for a row that has been laid out, which is why the wait and the layout
    // come before this line.
    EXPECT_TRUE(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 0}));
    UISnapshotScreen(1, "list-" + idiom);

    // Choosing delete there starts a selection offering only delete.
    chooseDisplayOption(tab->mediaItemsDisplayOptionsViewController(), NSLocalizedString("SH_DELETE"));
    ASSERT_TRUE(tab->selectionMode());
    EXPECT_EQ(tab->multiselectTrigger(), KZMultiselectTriggerDisplayOptions);
    bar = tab->currentBottomBarSelectionModeView();
    ASSERT_TRUE(bar);
    // Tests the whole mask for equality, so any extra action bit fails here, not just a missing
    // delete. The hidden buttons below show the same result on screen.
    EXPECT_EQ(bar->availableActions(), static_cast<unsigned>(KZSelectionModeActionDelete));
    world.layout();
    UITestEnvironment::advance(0.4);
    EXPECT_FALSE(bar->deleteButton->isHidden());
    EXPECT_TRUE(bar->shareButton->isHidden());
    EXPECT_TRUE(bar->uploadButton->isHidden());
    // The list may reload its rows as the selection's bars settle: the test waits for the row laid out.
    std::optional<CGPoint> row;
    ASSERT_TRUE(pumpUntil([&] {
        world.layout();
        row = GridWorld::screenPointOfItem(*tab, {0, 0});
        return row.has_value();
    }));
    GridWorld::tap(*row);
    ASSERT_TRUE(tab->selectedMediaItems());
    // One item, not three: nothing of the earlier selection of two has carried over.
    EXPECT_EQ(tab->selectedMediaItems()->count(), 1u);
    world.layout();
    UITestEnvironment::advance(0.4);
    UISnapshotScreen(1, "list-selection-" + idiom);
}

TEST_P(GridSessionTest, ACollectionOpensUnderItsBarAndTheBackButtonLeadsUp) {
    const std::string idiom = idiomName(GetParam());
    GridWorld world("grid-session-collections-" + idiom, GetParam());
    // These are static settings of the test tab, so they are put in place before showHome brings
    // the tab up.
    TestGridTab::deviceType = KZDeviceType_PC;
    TestGridTab::queryType = KZMediaQueryTypeCollection;
    std::vector<KZMediaItemPtr> items;
    // Makes Walk 0 to Walk 5 with distinct global IDs g.w0 to g.w5 but the same group ID, so the
    // six show up as the single entry [Walks] until it is opened.
    for (int i = 0; i < 6; ++i)
        items.push_back(KZMediaItem::mediaItemWithProperties(
            world.library.item("Walk " + std::to_string(i), world.library.desktop, 0x100, 30 + i,
                               {{KZMediaItemPropertyGlobalPersistentID, Value("g.w" + std::to_string(i))},
                                {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("gid.Walks")})}})));
    world.library.reconcile(items, {browsing_test::LibraryWorld::group(world.library.desktop, "Walks", items, 3)});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->titles(), std::vector<std::string>{"[Walks]"});
    world.layout();
    UISnapshotScreen(1, "collections-" + idiom);

    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 0}));
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 6; })) << testing::PrintToString(tab->titles());
    world.layout();
    auto bar = tab->topBarCollectionNavigationView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titleLabel->text(), "Walks");
    EXPECT_FALSE(tab->topBarCollectionNavigationContainerView()->isHidden());
    const CGRect barRect = bar->convertRectToView(bar->bounds(), nullptr);
    const CGRect topRect = world.home->topBarView->convertRectToView(world.home->topBarView->bounds(), nullptr);
    // Both rectangles were converted to window coordinates first; compared in their own views'
    // coordinates, containment would mean nothing.
    EXPECT_TRUE(CGRectContainsRect(topRect, barRect)) << "the bar lies in the home's top bar";
    UISnapshotScreen(1, "open-collection-" + idiom);

    tapView(bar->backButton);
    // Going up brings the count from six back to the one collection; waiting for it as well as for
    // idle avoids checking the old contents.
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles().size() == 1; }));
    EXPECT_TRUE(tab->topBarCollectionNavigationContainerView()->isHidden());
}

TEST_P(GridSessionTest, AnEmptyGridExplainsItselfAndARefreshingComputerShowsTheSpinner) {
    const std::string idiom = idiomName(GetParam());
    GridWorld world("grid-session-empty-" + idiom, GetParam());
    TestGridTab::deviceType = KZDeviceType_PC;
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(pumpUntil([&] { return tab->idle(); }));
    UITestEnvironment::advance(0.5);
    auto overlay = tab->mediaContentOverlayView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->titleLabel->text(), "No videos here yet");
    const CGRect content = tab->view()->convertRectToView(tab->view()->bounds(), nullptr);
    const CGRect placed = overlay->convertRectToView(overlay->bounds(), nullptr);
    EXPECT_TRUE(CGRectContainsRect(content, placed));
    // Allows one point of difference, so rounding to whole points does not fail the check.
    EXPECT_NEAR(CGRectGetMidX(placed), CGRectGetMidX(content), 1) << "centred across the grid";
    world.layout();
    UISnapshotScreen(1, "empty-" + idiom);

    // A computer that connects while refreshing: the spinner replaces the overlay.
    struct Refreshing : media_test::ScriptedDevice {
        using ScriptedDevice::ScriptedDevice;
        // Never turns false, so the refresh cannot end and take the spinner away before the checks
        // below.
        bool isRefreshing() const override { return true; }
    };
    // Added as disconnected first, so that the setState below is a real change of state for the
    // grid to be told about.
    auto server = world.library.devices.add(std::make_shared<Refreshing>("session.server", KZDeviceType_PC),
                                            KZDeviceState_Disconnected);
    server->setState(KZDeviceState_Connected);
    // No pumping comes before these checks: the spinner must be up and the overlay gone by the
    // time setState returns.
    ASSERT_TRUE(tab->spinnerView());
    EXPECT_FALSE(tab->spinnerView()->isHidden());
    EXPECT_FALSE(tab->mediaContentOverlayView());
    const CGRect spinner = tab->spinnerView()->convertRectToView(tab->spinnerView()->bounds(), nullptr);
    EXPECT_NEAR(CGRectGetMidX(spinner), CGRectGetMidX(content), 1);
    world.layout();
    UISnapshotScreen(1, "spinner-" + idiom);
}

// The generator gives each run a readable suffix, Phone or Tablet, in place of an index; the
// suffixes must be unique and alphanumeric for GoogleTest.
INSTANTIATE_TEST_SUITE_P(Idioms, GridSessionTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace grid_flow_test
