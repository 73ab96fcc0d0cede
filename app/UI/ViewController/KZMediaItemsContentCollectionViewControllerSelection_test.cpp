/*
 * Puts a grid into a simulated home screen, drives it with touches or direct calls, and compares
 * the selected set, the view's selected paths, the label and the bars with each other. The world's
 * flows record each call and the entities handed over, and finish() then plays the flow's end,
 * with true for cancelled. Simulated time has to be advanced past the 0.3 second animations before
 * their results can be checked, and library changes are awaited with pumpUntil. The last tests
 * load the bottom bar alone and measure its layout.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZBottomBarSelectionModeView.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/grid_test_world.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_snapshot.h"

// Selection mode of the content grid: entered by a long press or the display options, the bars over
// the home's bars, the selection kept across library changes, and each bulk action handed to its flow
// with the selection left when the Part's rule says.
namespace grid_selection_test {

using grid_test::GridWorld;
using grid_test::pumpUntil;
using grid_test::TestGridTab;

// Items the phone may delete (imported into the app's folder).
const ValueDictionary kImported{{KZMediaItemPropertyLocalFileLocation, Value(1)}};

// A missing bar and a missing button both read as disabled. An expected false therefore proves
// little unless the bar was checked first, which the tests do.
bool buttonEnabled(const KZBottomBarSelectionModeViewPtr& bar, unsigned action) {
    auto button = bar ? bar->buttonForAction(action) : nullptr;
    return button && button->isEnabled();
}

// The row of a title in the grid's first section.
long rowOf(const TestGridTab& tab, const std::string& title) {
    // Looks the row up by title so that tests need not rely on the sort order. With titles Clip
    // and Tune, Tune gives 1. An unknown title fails the expectation but still returns 2, a row
    // past the end.
    const auto titles = tab.titles();
    const auto found = std::find(titles.begin(), titles.end(), title);
    EXPECT_NE(found, titles.end()) << title;
    return static_cast<long>(found - titles.begin());
}

// The parameter is the device idiom, so each test of this suite runs once as a phone and once as a
// tablet.
class GridSelectionTest : public testing::TestWithParam<UIUserInterfaceIdiom> {};

// Follows one session from start to end: presses that must not start the mode, the press that
// does, more taps, then cancel. The count goes 1, 2, 3 and back to 2, and each step builds on the
// one before.
TEST_P(GridSelectionTest, ALongPressSelectsThePressedItemAndTheBarsCoverTheHomeBars) {
    GridWorld world("grid-long-press", GetParam());
    world.storePhoneItems({"Beach", "Dunes", "Harbour", "Lighthouse"}, kImported);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);

    // Empty space below the items: nothing.
    const CGRect content = tab->view()->convertRectToView(tab->view()->bounds(), nullptr);
    // Twenty points above the lower edge of the tab's view, where four items do not reach. No path
    // is found there, so the handler returns before it toggles.
    GridWorld::longPress(CGPointMake(CGRectGetMidX(content), CGRectGetMaxY(content) - 20));
    EXPECT_FALSE(tab->selectionMode());
    // The cell's own button: no selection; the lifted touch is the button's own tap, which opens the menu.
    auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(tile);
    // Converting to a nil view gives window coordinates, which the simulated touch expects.
    const CGRect strip = tile->statusViewButton->convertRectToView(tile->statusViewButton->bounds(), nullptr);
    GridWorld::longPress(CGPointMake(CGRectGetMidX(strip), CGRectGetMidY(strip)));
    EXPECT_FALSE(tab->selectionMode());
    ASSERT_EQ(world.flows.menus.size(), 1u);
    // Closes the menu opened by the press on the button, so that it is gone before the next press.
    tab->mediaButtonPopupMenuDidPerformAction(*world.flows.menus[0], "dismiss");
    EXPECT_FALSE(tab->mediaButtonPopupMenu());

    GridWorld::longPress(*GridWorld::screenPointOfItem(*tab, {0, 1}));
    ASSERT_TRUE(tab->selectionMode());
    EXPECT_EQ(tab->multiselectTrigger(), KZMultiselectTriggerLongPress);
    ASSERT_TRUE(tab->selectedMediaItems());
    ASSERT_EQ(tab->selectedMediaItems()->count(), 1u);
    // Checks which item is in the set, not only how many, by comparing its name with the title in
    // the pressed row.
    EXPECT_EQ(browsing_test::entityName(tab->selectedMediaItems()->entities()[0]), tab->titles()[1]);
    EXPECT_EQ(tab->selectedItemsLabel->text(), NSLocalizedString("CV_SM_ITEMSELECTED"));
    // The view keeps its own list of selected paths beside the grid's set, so both are checked.
    EXPECT_EQ(tab->mediaItemCollectionView()->indexPathsForSelectedItems(), (std::vector<NSIndexPath>{{0, 1}}));
    EXPECT_TRUE(tab->mediaItemCollectionView()->allowsMultipleSelection());

    // The bars lie over the home's: the top one in the top bar's place, the bottom one over the tab bar.
    auto top = tab->currentTopBarSelectionModeView();
    auto bottom = tab->currentBottomBarSelectionModeView();
    ASSERT_TRUE(top && bottom);
    EXPECT_TRUE(world.home->topBarView->isHidden());
    EXPECT_EQ(top->superview(), world.home->topBarView->superview());
    EXPECT_EQ(top->frame(), world.home->topBarView->frame());
    EXPECT_EQ(bottom->superview(), world.home->menuView->superview());
    world.layout();
    // Longer than the 0.3 second slide. Earlier the bar would still be on its way up from one bar
    // height below.
    UITestEnvironment::advance(0.4);
    EXPECT_EQ(bottom->frame(), world.home->menuView->frame());
    // By default the mode's own mask takes nothing away from the grid's actions.
    EXPECT_EQ(bottom->availableActions(), tab->availableActions());
    EXPECT_TRUE(buttonEnabled(bottom, KZSelectionModeActionDelete));
    EXPECT_FALSE(buttonEnabled(bottom, KZSelectionModeActionAddToCollection)) << "no cloud to collect in";
    // An action outside the mask has its button hidden, while one that is offered but not possible
    // now is only disabled, like the one above.
    EXPECT_TRUE(bottom->buttonForAction(KZSelectionModeActionUnshare)->isHidden());
    EXPECT_FALSE(tile->statusViewButton->isEnabled()) << "the cells' buttons rest in selection mode";
    EXPECT_FALSE(tile->selectedImageView()->isHidden());

    // Another tap adds an item; in selection mode a press begins nothing and ends as a tap.
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 3}));
    EXPECT_EQ(tab->selectedMediaItems()->count(), 2u);
    EXPECT_EQ(tab->selectedItemsLabel->text(), KZLocalizedFormat("CV_SM_ITEMSSELECTED", {Value(2)}));
    GridWorld::longPress(*GridWorld::screenPointOfItem(*tab, {0, 0}));
    // The press itself was refused because the mode was already on. Its end came through as a tap,
    // which added row 0 as the third item.
    EXPECT_EQ(tab->selectedMediaItems()->count(), 3u);
    EXPECT_EQ(tab->multiselectTrigger(), KZMultiselectTriggerLongPress);
    world.layout();
    UISnapshotScreen(1, std::string("selection-") + (GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"));

    // A tap on a selected item takes it out; the bar's cancel leaves the mode and restores the home's bar.
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 1}));
    EXPECT_EQ(tab->selectedMediaItems()->count(), 2u);
    EXPECT_EQ(tab->mediaItemCollectionView()->indexPathsForSelectedItems().size(), 2u);
    tab->exitSelectionMode(nullptr);
    EXPECT_FALSE(tab->selectionMode());
    // Leaving drops the whole set, so the pointer is null and not a set with count zero.
    EXPECT_FALSE(tab->selectedMediaItems());
    EXPECT_FALSE(world.home->topBarView->isHidden());
    EXPECT_FALSE(tab->currentTopBarSelectionModeView());
    UITestEnvironment::advance(0.4);
    // The grid gave up its pointer when the slide began. The test still holds the bar and can see
    // that it was taken out of its superview at the end.
    EXPECT_FALSE(bottom->superview()) << "the bottom bar slid away";
    EXPECT_TRUE(tile->statusViewButton->isEnabled());
    EXPECT_TRUE(tile->selectedImageView()->isHidden());
}

// The generator names the runs Phone and Tablet, so a failure tells the idiom by name instead of
// by index.
INSTANTIATE_TEST_SUITE_P(Idioms, GridSelectionTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

// The two items differ only in title and file location, so the location is what keeps Tune from
// being selected.
TEST(GridSelectionRulesTest, MusicLibraryItemsCannotBeSelectedNorStartSelection) {
    GridWorld world("grid-music");
    world.storePhoneItems({"Tune"}, {{KZMediaItemPropertyLocalFileLocation, Value(4)}});
    world.storePhoneItems({"Clip"}, kImported);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->titles(), (std::vector<std::string>{"Clip", "Tune"}));
    // Tune does have an entity, so the handler would accept it. The refusal has to come earlier,
    // when the recognizer asks whether it should begin.
    GridWorld::longPress(*GridWorld::screenPointOfItem(*tab, {0, 1}));
    EXPECT_FALSE(tab->selectionMode());
    GridWorld::longPress(*GridWorld::screenPointOfItem(*tab, {0, 0}));
    ASSERT_TRUE(tab->selectionMode());
    auto music = std::dynamic_pointer_cast<KZMediaCollectionViewCell>(tab->mediaItemCollectionView()->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(music);
    // Set while entering the mode, because Clip's long press reconfigured all visible cells, not
    // just the pressed one.
    EXPECT_FALSE(music->allowsSelection());
    EXPECT_FALSE(music->selectedImageView()->isHidden()) << "shows its not-selectable look";
    // A tap on the barred cell must neither add Tune nor disturb Clip, so the count stays at 1.
    GridWorld::tap(*GridWorld::screenPointOfItem(*tab, {0, 1}));
    EXPECT_EQ(tab->selectedMediaItems()->count(), 1u);
    tab->toggleSelectionMode();
    // Selection is allowed again in the fade's completion, so looking before 0.3 seconds would
    // still find it barred.
    UITestEnvironment::advance(0.4);
    EXPECT_TRUE(music->allowsSelection()) << "back to normal after the fade";
    EXPECT_TRUE(music->selectedImageView()->isHidden()) << "its mark faded out and hides like the others";
}

// Selects One, Two and Four, deletes Two and expects One and Four to remain selected. Three was
// never selected and is there to show that the new selection goes by item and not by row.
TEST(GridSelectionRulesTest, ALibraryChangeKeepsTheSelectionOfTheItemsStillShown) {
    GridWorld world("grid-reselect");
    auto items = world.storePhoneItems({"One", "Two", "Three", "Four"}, kImported);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // Toggling directly skips the long press handler, which would have set the trigger.
    tab->setMultiselectTrigger(KZMultiselectTriggerLongPress);
    tab->toggleSelectionMode();
    for (const char* title : {"One", "Two", "Four"}) tab->selectItemAtIndexPath({0, rowOf(*tab, title)});
    ASSERT_EQ(tab->selectedMediaItems()->count(), 3u);

    bool deleted = false;
    world.library.library->deleteItems({items[1]}, [&](const NSErrorPtr&) {
        world.library.library->saveWithCompletion([&](const NSErrorPtr&) { deleted = true; });
    });
    // Waits for three things: the save has been reported, the grid is idle again and it shows
    // three titles. Any one alone could be true before the selection has been carried over.
    ASSERT_TRUE(pumpUntil([&] { return deleted && tab->idle() && tab->titles().size() == 3; }));
    ASSERT_TRUE(tab->selectedMediaItems());
    std::vector<std::string> selected;
    for (const auto& entity : tab->selectedMediaItems()->entities()) selected.push_back(browsing_test::entityName(entity));
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"Four", "One"}));
    auto paths = tab->mediaItemCollectionView()->indexPathsForSelectedItems();
    std::sort(paths.begin(), paths.end(), [](const NSIndexPath& a, const NSIndexPath& b) { return a.row < b.row; });
    // The rows are looked up again after the delete, since they may have shifted. Both lists are
    // sorted by row because the order of the view's selected paths is not part of the check.
    std::vector<NSIndexPath> expected{{0, rowOf(*tab, "One")}, {0, rowOf(*tab, "Four")}};
    std::sort(expected.begin(), expected.end(), [](const NSIndexPath& a, const NSIndexPath& b) { return a.row < b.row; });
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(tab->selectedItemsLabel->text(), KZLocalizedFormat("CV_SM_ITEMSSELECTED", {Value(2)}));
}

// Runs the actions in turn on the same two items. Those that leave at once are checked without
// finishing their flows; those that wait are finished by hand, both cancelled and not where that
// makes a difference.
TEST(GridSelectionRulesTest, EachBulkActionGoesToItsFlowAndLeavesSelectionModeWhenItsRuleSays) {
    GridWorld world("grid-bulk");
    world.storePhoneItems({"One", "Two"}, kImported);
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // Toggles only when the mode is off, as a second toggle would leave it. It can thus be called
    // after an action that left the mode and after one that stayed.
    auto select = [&] {
        if (!tab->selectionMode()) tab->toggleSelectionMode();
        tab->selectItemAtIndexPath({0, 0});
        tab->selectItemAtIndexPath({0, 1});
    };
    // An empty selection does nothing.
    tab->toggleSelectionMode();
    tab->performDeleteAction(nullptr);
    EXPECT_TRUE(world.flows.calls.empty());

    // Delete: cancelled keeps the mode and the selection, confirmed leaves.
    tab->setMultiselectTrigger(KZMultiselectTriggerLongPress);
    select();
    auto bar = tab->currentBottomBarSelectionModeView();
    ASSERT_TRUE(bar);
    // Goes through the bar's own touch handling, which also proves that the grid was set as the
    // bar's delegate.
    bar->touchedActionButton(KZSelectionModeActionDelete, bar->deleteButton);
    ASSERT_EQ(world.flows.calls, std::vector<std::string>{"delete"});
    EXPECT_EQ(world.flows.deleteOption, 2);
    EXPECT_TRUE(world.flows.confirmed);
    EXPECT_EQ(world.flows.trackingInfo.at(KZDeviceTrackingTriggerKey).integerValue(), KZMultiselectTriggerLongPress);
    EXPECT_EQ(world.flows.trackingInfo.at(KZDeviceTrackingUIContextInfoKey)["UIContextPage"].integerValue(), 2);
    world.flows.finish(true);
    EXPECT_TRUE(tab->selectionMode());
    EXPECT_EQ(tab->selectedMediaItems()->count(), 2u);
    // The same bar can be used again, because the cancelled flow never left the mode and so never
    // replaced it.
    bar->touchedActionButton(KZSelectionModeActionDelete, bar->deleteButton);
    world.flows.finish(false);
    EXPECT_FALSE(tab->selectionMode());

    // Share, unshare, upload and download leave at once, before their flows end.
    struct Case {
        unsigned action;
        const char* flow;
    };
    for (const auto& c : {Case{KZSelectionModeActionShare, "share"}, Case{KZSelectionModeActionUnshare, "unshare"},
                          Case{KZSelectionModeActionUpload, "upload"}, Case{KZSelectionModeActionDownload, "download"}}) {
        select();
        // Calls the delegate method directly, so it does not matter whether the bar shows or
        // enables the button. This is how unshare is reached, although the default bar hides it.
        tab->bottomBarSelectionModeViewDidSelectAction(*tab->currentBottomBarSelectionModeView(), c.action, nullptr);
        EXPECT_EQ(world.flows.calls.back(), c.flow);
        EXPECT_EQ(world.flows.handed.back().size(), 2u) << c.flow;
        // No finish() came before this, so it was the action itself that ended the mode.
        EXPECT_FALSE(tab->selectionMode()) << c.flow;
    }
    // Share stored the trigger and unshare then replaced the information with its context. Upload
    // and download pass none to their flows, so the last stored value is still unshare's when the
    // loop ends.
    EXPECT_EQ(world.flows.trackingInfo.count(KZDeviceTrackingTriggerKey), 0u) << "unshare takes the context alone";

    // Add to collection and transfer wait for their flows; a cancelled collection flow stays.
    select();
    // Without a touched view the flow gets an empty rect and no superview, and it must still be
    // called.
    tab->performCollectionAction(nullptr);
    EXPECT_EQ(world.flows.calls.back(), "collection");
    world.flows.finish(true);
    EXPECT_TRUE(tab->selectionMode());
    // Uses the selection that the cancelled collection flow left in place; nothing is selected
    // anew.
    tab->performTransferAction(nullptr);
    EXPECT_TRUE(tab->selectionMode());
    world.flows.finish(true);  // a transfer's end always leaves
    EXPECT_FALSE(tab->selectionMode());
}

// Checks both meanings of the remove button in one run, first at the list of collections and then
// inside one of them.
TEST(GridSelectionRulesTest, RemoveTakesItemsOutOfTheOpenCollectionAndDeletesCollectionsAtTheTop) {
    GridWorld world("grid-remove");
    // Set before the home is shown, as the tab makes its query from these values.
    TestGridTab::deviceType = KZDeviceType_PC;
    TestGridTab::queryType = KZMediaQueryTypeCollection;
    // The clip's group id names Trips, which is how opening that collection later finds it.
    auto clip = KZMediaItem::mediaItemWithProperties(world.library.item(
        "Clip", world.library.desktop, 0x100, 5,
        {{KZMediaItemPropertyGlobalPersistentID, Value("g.clip")}, {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("gid.Trips")})}}));
    world.library.reconcile({clip}, {browsing_test::LibraryWorld::group(world.library.desktop, "Trips", {clip}, 2),
                                     browsing_test::LibraryWorld::group(world.library.desktop, "Empty", {}, 1)});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->titles(), (std::vector<std::string>{"[Trips]", "[Empty]"}));
    tab->toggleSelectionMode();
    tab->selectItemAtIndexPath({0, 1});
    tab->performRemoveFromCollectionAction(nullptr);
    ASSERT_EQ(world.flows.calls.back(), "deleteCollections");
    // Row 1 is the empty collection. The collection itself is handed over, not its items.
    EXPECT_EQ(browsing_test::names(world.flows.handed.back()), std::vector<std::string>{"[Empty]"});
    world.flows.finish(false);
    EXPECT_FALSE(tab->selectionMode());

    // Opens row 0, Trips. From now on the query has a group, which turns the same action into
    // taking items out of it.
    tab->queryForMediaObjectsInGroup(std::dynamic_pointer_cast<KZMediaItemGroup>((*tab->currentSection()->mediaItems())[0]));
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles() == std::vector<std::string>{"Clip"}; }));
    tab->toggleSelectionMode();
    tab->selectItemAtIndexPath({0, 0});
    tab->performRemoveFromCollectionAction(nullptr);
    EXPECT_EQ(world.flows.calls.back(), "removeFrom:Trips");
    EXPECT_EQ(browsing_test::names(world.flows.handed.back()), std::vector<std::string>{"Clip"});
}

// Without recording flows, the bulk actions reach the media action flows: each asks its question.
TEST(GridSelectionRulesTest, TheBuiltInFlowsAreTheMediaActionFlows) {
    GridWorld world("grid-built-in-flows");
    // Has to follow the world's construction, as it replaces the recording flows with the built-in
    // ones.
    KZBrowsingActionFlows::reset();
    TestGridTab::deviceType = KZDeviceType_PC;
    TestGridTab::queryType = KZMediaQueryTypeCollection;
    auto clip = KZMediaItem::mediaItemWithProperties(world.library.item(
        "Clip", world.library.desktop, 0x100, 5,
        {{KZMediaItemPropertyGlobalPersistentID, Value("g.clip")}, {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("gid.Trips")})}}));
    world.library.reconcile({clip}, {browsing_test::LibraryWorld::group(world.library.desktop, "Trips", {clip}, 2),
                                     browsing_test::LibraryWorld::group(world.library.desktop, "Empty", {}, 1)});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    // Expects exactly one alert, identified by its localized title, and answers it with cancel. A
    // failed assertion here returns from the lambda only, so the test itself carries on.
    auto answerCancel = [](const std::string& titleKey) {
        const auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << titleKey;
        EXPECT_EQ(alerts[0]->title(), NSLocalizedString(titleKey));
        alerts[0]->dismissWithClickedButtonIndex(alerts[0]->cancelButtonIndex(), false);
    };

    tab->toggleSelectionMode();
    tab->selectItemAtIndexPath({0, 1});
    tab->performRemoveFromCollectionAction(nullptr);
    answerCancel("MIAC_DELETE_SINGLE_COLLECTION_TITLE");
    ASSERT_TRUE(pumpUntil([] { return UIAlertView::visibleAlerts().empty(); }));
    EXPECT_TRUE(tab->selectionMode()) << "a cancelled flow keeps the selection";
    // The cancelled flow kept the mode on. It is switched off by hand so that the next toggle
    // enters it again.
    tab->toggleSelectionMode();

    tab->queryForMediaObjectsInGroup(std::dynamic_pointer_cast<KZMediaItemGroup>((*tab->currentSection()->mediaItems())[0]));
    ASSERT_TRUE(pumpUntil([&] { return tab->idle() && tab->titles() == std::vector<std::string>{"Clip"}; }));
    tab->toggleSelectionMode();
    tab->selectItemAtIndexPath({0, 0});
    tab->performRemoveFromCollectionAction(nullptr);
    answerCancel("MIAC_REMOVE_SINGLE_COLLECTION_TITLE");
    ASSERT_TRUE(pumpUntil([] { return UIAlertView::visibleAlerts().empty(); }));
    EXPECT_TRUE(tab->selectionMode());
    // An empty record confirms that both questions came from the built-in flows and that the
    // recorder was not involved.
    EXPECT_TRUE(world.flows.calls.empty());
}

// Selects a local item first and a shared cloud item second, and watches the buttons change with
// each addition.
TEST(GridSelectionRulesTest, ButtonsFollowTheirRulesAndUnshareNeedsAnItemSharedByMe) {
    GridWorld world("grid-buttons");
    TestGridTab::deviceType = KZDeviceType_Local | KZDeviceType_Cloud;
    struct Tab : TestGridTab {
        // 0x3FF sets the ten lowest bits, up to 512, so each action in the loop below is offered
        // and only its rule decides whether it is enabled.
        unsigned availableActions() override { return 0x3FF; }
    };
    // Registers the test's tab under the class names used for both idioms. It has to happen before
    // the home is shown, since the screen is created by name.
    for (const char* name : {"KZRecentViewController_iPhone", "KZRecentViewController_iPad"}) NSClassRegistry::registerClass<Tab>(name);
    world.library.store({world.library.item("Mine", world.library.cloud, 0x100, 9,
                                            {{KZMediaItemPropertyGlobalPersistentID, Value("g.mine")}, {KZMediaItemPropertyShareState, Value(2)}}),
                         world.library.item("Local", world.library.phone, 0x100, 8,
                                            {{KZMediaItemPropertyGlobalPersistentID, Value("g.local")}, {KZMediaItemPropertyLocalFileLocation, Value(1)}})});
    auto tab = world.showHome();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->titles().size(), 2u);
    tab->toggleSelectionMode();
    auto bar = tab->currentBottomBarSelectionModeView();
    ASSERT_TRUE(bar);
    // The same bits that the grid goes through when it updates the bar. With no set yet, each rule
    // answers no.
    for (unsigned action : {1u, 2u, 8u, 16u, 32u, 128u, 256u, 512u})
        EXPECT_FALSE(buttonEnabled(bar, action)) << "nothing selected: " << action;
    tab->selectItemAtIndexPath({0, rowOf(*tab, "Local")});
    EXPECT_FALSE(buttonEnabled(bar, KZSelectionModeActionUnshare));
    EXPECT_TRUE(buttonEnabled(bar, KZSelectionModeActionDelete));
    EXPECT_FALSE(buttonEnabled(bar, KZSelectionModeActionRemoveFromCollection)) << "no collection open";
    tab->selectItemAtIndexPath({0, rowOf(*tab, "Mine")});
    // The local item is still selected and cannot be unshared. One item that can is enough to
    // enable the button.
    EXPECT_TRUE(buttonEnabled(bar, KZSelectionModeActionUnshare));
    const auto set = tab->selectedMediaItems();
    // Compares each button with the set's own answer, so the test holds the link between the two
    // and does not fix what the answer must be.
    EXPECT_EQ(buttonEnabled(bar, KZSelectionModeActionShare), set->canShare() != 0);
    EXPECT_EQ(buttonEnabled(bar, KZSelectionModeActionDownload), set->canDownload() != 0);
    EXPECT_EQ(buttonEnabled(bar, KZSelectionModeActionUpload), set->canUpload() != 0 || set->canReUpload() != 0);
}

// Needs no home screen: the bar is loaded alone and only its mask changes. Delete is the one
// right-aligned action in this layout, so it decides how wide the row of the other buttons may be.
TEST(GridSelectionRulesTest, TheButtonRowSpansTheBarWhenNoRightAlignedButtonShows) {
    UITestEnvironment environment("grid-selection-bar");
    auto tab = std::make_shared<TestGridTab>();
    auto bar = std::dynamic_pointer_cast<KZBottomBarSelectionModeView>(KZNibUtils::topLevelViewFromNib(KZBottomBarSelectionModeViewLayoutName, tab));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->rightAlignedActions());
    EXPECT_EQ(*bar->rightAlignedActions(), KZSelectionModeActionDelete);
    const double full = bar->bounds().size.width;
    bar->setAvailableActions(KZSelectionModeActionDelete | KZSelectionModeActionShare);
    bar->layoutIfNeeded();
    // Delete is shown at the right and takes its room from the row, which must be narrower than
    // the bar.
    EXPECT_LT(bar->buttonBarView->frame().size.width, full);
    EXPECT_FALSE(bar->deleteButton->isHidden());
    EXPECT_TRUE(bar->uploadButton->isHidden());
    bar->setAvailableActions(KZSelectionModeActionShare | KZSelectionModeActionUpload);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->buttonBarView->frame().size.width, full);
    EXPECT_TRUE(bar->deleteButton->isHidden());
    // A bit without a button gives null and not some neighbour's button.
    EXPECT_EQ(bar->buttonForAction(64), nullptr);
}

// The upright bar shows every title whole, apart from its neighbours and within the bar: the grid's
// default actions with delete at the right end, and the display options' upload and download; on the
// phone and, at the screen's width, on the tablet.
TEST_P(GridSelectionTest, TheBarShowsEachTitleWhole) {
    UITestEnvironment environment("grid-selection-bar-titles", GetParam());
    auto tab = std::make_shared<TestGridTab>();
    const std::string idiom = GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone";
    // Each case has a layout, the mask to show and the number of buttons that must appear. The
    // default mask yields 6, and the three named actions yield 3.
    const struct {
        const char* layout;
        unsigned actions;
        std::size_t shown;
    } cases[] = {{KZBottomBarSelectionModeViewLayoutName, tab->availableActions(), 6},
                 {KZBottomBarSpecificActionsSelectionModeViewLayoutName,
                  KZSelectionModeActionUpload | KZSelectionModeActionDownload | KZSelectionModeActionTransfer, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        auto bar = std::dynamic_pointer_cast<KZBottomBarSelectionModeView>(KZNibUtils::topLevelViewFromNib(c.layout, tab));
        ASSERT_TRUE(bar);
        // Stretches the bar to the screen's width, as the layout's own width need not match the
        // device under test.
        bar->setFrame(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, bar->frame().size.height));
        bar->setAvailableActions(c.actions);
        bar->layoutIfNeeded();
        bar->buttonBarView->layoutIfNeeded();
        std::vector<CGRect> frames;
        // Doubling visits each single bit in turn. Bits without a button and hidden buttons are
        // passed over here, which is why the number of frames is checked afterwards.
        for (unsigned action = 1; action <= KZSelectionModeActionDownload; action <<= 1) {
            auto button = bar->buttonForAction(action);
            if (!button || button->isHidden()) continue;
            button->layoutIfNeeded();
            const UILabelPtr& title = button->titleLabel();
            // In the bar's coordinates, so that titles inside different buttons can be compared
            // with each other and with the bar's edges.
            const CGRect frame = title->convertRectToView(title->bounds(), bar.get());
            // With practically unlimited room the label reports the width of its uncut text. Half
            // a point of slack allows for rounding.
            const double whole = title->sizeThatFits(CGSize{1e6, 1e6}).width;
            EXPECT_GE(frame.size.width, whole - 0.5) << title->text() << " cut";
            EXPECT_GE(frame.origin.x, 2) << title->text();
            EXPECT_LE(CGRectGetMaxX(frame), bar->bounds().size.width - 2) << title->text();
            frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), c.shown);
        // The order of the bits need not be the order on screen, so the frames are sorted from
        // left to right before neighbours are compared.
        std::sort(frames.begin(), frames.end(), [](const CGRect& a, const CGRect& b) { return a.origin.x < b.origin.x; });
        // Starts at 1 because each title is measured against the one to its left: if that one ends
        // at 60, this one may not begin before 66.
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_GE(frames[i].origin.x - CGRectGetMaxX(frames[i - 1]), 6) << "a gap between titles " << i - 1 << " and " << i;
        UISnapshotView(*bar, 2, "selection-bar-" + idiom + (c.shown == 6 ? "-default" : "-specific"));
    }
}

}  // namespace grid_selection_test
