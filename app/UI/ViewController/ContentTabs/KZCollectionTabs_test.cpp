/*
 * Runs the real Collections and media picker screens inside a home screen, with a small library
 * and action flows that record what they are asked to do. CollectionsWorld fills the library,
 * show() brings up a tab and open() enters a collection; both wait, because queries finish while
 * the run loop turns. The tests then call the hooks that the interface would call and check the
 * actions offered, the options handed to the flows and the level shown. In the picking test a
 * handler in the flows plays the add-to-collection step and links the two tabs.
 */
#include <gtest/gtest.h>

#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/ContentTabs/KZCollectionViewController.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZMediaPickerViewController.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "app/UI/ViewController/KZAddToCollectionController.h"
#include "app/UI/ViewController/KZModalWebViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

// The Collections tab over the cloud's collections and the media picker that fills them: the bulk
// actions by connection and level, the empty-content offers, moving up and signing out, and picking
// videos into a collection through the add-to-collection flow.
namespace collection_tabs_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100;

// Two cloud collections, "Trip" holding two videos, and three videos on the phone.
struct CollectionsWorld {
    // The order matters: the account is signed in, the cloud's items and groups are reconciled,
    // and only then are the phone's videos stored. Tests name the idiom when they need the
    // tablet's screens.
    explicit CollectionsWorld(const std::string& name, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::Phone) : world(name, idiom) {
        world.signInToCloud(true);
        // As the cloud reports them: the items name their collections.
        const ValueDictionary inTrip{{KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("gid.Trip")})}};
        // The numbers 20 and 21 fix the order inside Trip: dunes, with the higher one, is expected
        // before beach.
        std::vector<KZMediaItemPtr> cloudItems{KZMediaItem::mediaItemWithProperties(TabsWorld::item("beach", world.cloud, kMovie, 20, inTrip)),
                                               KZMediaItem::mediaItemWithProperties(TabsWorld::item("dunes", world.cloud, kMovie, 21, inTrip))};
        trip = browsing_test::LibraryWorld::group(world.cloud, "Trip", cloudItems, 5);
        garden = browsing_test::LibraryWorld::group(world.cloud, "Garden", {}, 6);
        bool done = false;
        world.library->reconcileChangeWithDeletedItems({}, cloudItems, {}, {trip, garden}, [&](const NSErrorPtr&) { done = true; });
        // The reconcile reports through a completion that sets a local flag, so the constructor
        // must wait here before going on.
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        // With the two cloud videos these three make the five that the picker is expected to list.
        world.store({TabsWorld::item("lake", world.phone, kMovie, 30, {{KZMediaItemPropertyLocalFileLocation, Value(1)}}),
                     TabsWorld::item("hill", world.phone, kMovie, 31, {{KZMediaItemPropertyLocalFileLocation, Value(1)}}),
                     TabsWorld::item("pier", world.phone, kMovie, 32, {{KZMediaItemPropertyLocalFileLocation, Value(1)}})});
    }
    // Selects the tab by its identifier and gives it back as the class the test names. The ASSERT
    // macros cannot be used in a function that returns a value, so a missing tab is reported with
    // EXPECT and returned as null; callers assert on the result before using it.
    template <class Tab>
    std::shared_ptr<Tab> show(const char* tabId, const std::optional<ValueDictionary>& options = std::nullopt) {
        world.home->toggleContentViewController(tabId, options);
        auto tab = world.currentTab<Tab>();
        EXPECT_TRUE(tab) << tabId;
        if (tab) {
            EXPECT_TRUE(TabsWorld::settle(*tab));
        }
        world.layout();
        return tab;
    }
    // Opens the collection of the name by a tap on its cell.
    void open(KZMediaItemsContentCollectionViewController& grid, const std::string& name) {
        // Waiting for the query alone is not enough: the cell must be listed too. Titles of
        // collections come in square brackets, which keeps them apart from videos of the same
        // name.
        ASSERT_TRUE(pumpUntil([&] {
            const auto shown = TabsWorld::titles(grid);
            return !grid.currentSection()->queryInProgress() && std::count(shown.begin(), shown.end(), "[" + name + "]");
        }));
        const auto names = TabsWorld::titles(grid);
        const auto found = std::find(names.begin(), names.end(), "[" + name + "]");
        ASSERT_NE(found, names.end()) << testing::PrintToString(names);
        // The position among the titles is the item's index in section 0: with "[Garden]" and
        // "[Trip]" listed, Trip is item 1.
        grid.didSelectItemAtIndexPath(*grid.mediaItemCollectionView(), NSIndexPath{0, found - names.begin()});
        // The tap only starts the change, so this waits until the descriptor names a group and the
        // query for it has ended.
        ASSERT_TRUE(pumpUntil([&] { return grid.selectedQueryDescriptor()->group() && !grid.currentSection()->queryInProgress(); }));
        world.layout();
    }

    TabsWorld world;
    KZMediaItemGroupPtr trip, garden;
};

TEST(CollectionsTabTest, ActionsByLevelAndConnectionOffersWhenEmptyAndLeavingACollection) {
    CollectionsWorld collections("collections-tab");
    auto& world = collections.world;
    world.showHome();
    auto tab = collections.show<KZCollectionViewController_iPhone>(kContentViewControllerId_Collections);
    ASSERT_TRUE(tab);
    EXPECT_EQ(TabsWorld::titles(*tab), (std::vector<std::string>{"[Garden]", "[Trip]"}));
    EXPECT_EQ(tab->title(), "Collections");
    UISnapshotScreen(1, "collections-top-level");

    // Top level: no add to collection; removing takes delete's place; the create row while connected.
    EXPECT_EQ(tab->availableActions() & 1, 0u);
    // Deleting and uploading are cleared at every level by updateAvailableActions(), whatever the
    // grid offers.
    EXPECT_EQ(tab->availableActions() & (8 | 256), 0u);
    EXPECT_EQ(tab->deleteAction(), 2u);
    EXPECT_TRUE(tab->mediaItemsDisplayOptionsViewController()->displayOptions() & KZMediaItemsDisplayOptionCreateCollection);
    // The options are asked for directly, although the tab has collections to show: they depend on
    // the overlay type and the open collection, not on what is listed.
    auto learnMore = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(learnMore);
    EXPECT_EQ(content_tab_overlay::text(*learnMore, kKZMediaContentOverlayKey_Title), "No collections yet");
    EXPECT_EQ(content_tab_overlay::text(*learnMore, kKZMediaContentOverlayKey_FirstActionText), "Learn more");
    ASSERT_TRUE(content_tab_overlay::runAction(*learnMore));
    EXPECT_TRUE(std::dynamic_pointer_cast<KZModalWebViewController>(world.home->presentedViewController())) << "the learn-more page";
    // The web page has to be gone before the test goes on to drive the tab beneath it.
    world.home->dismissViewControllerAnimated(false);
    UITestEnvironment::drainMainRunLoop();

    // Inside a collection while the cloud is connected: add and remove.
    collections.open(*tab, "Trip");
    EXPECT_EQ(TabsWorld::titles(*tab), (std::vector<std::string>{"dunes", "beach"}));
    // Comparing with 3 asks for both bits, 1 for adding and 2 for removing; a test for non-zero
    // would pass with only one of them.
    EXPECT_EQ(tab->availableActions() & 3, 3u);
    ASSERT_TRUE(tab->topBarCollectionView()) << "the collection bar replaces the title";
    EXPECT_TRUE(tab->titleLabel->isHidden());
    EXPECT_TRUE(world.home->homeButton->isHidden());
    UISnapshotScreen(1, "collection-open");
    // The same overlay type as before now gives the picker offer, because a collection is open.
    auto picker = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(picker);
    EXPECT_EQ(content_tab_overlay::text(*picker, kKZMediaContentOverlayKey_FirstActionText), "Add videos");
    ASSERT_TRUE(content_tab_overlay::runAction(*picker));
    ASSERT_EQ(world.flows.calls, std::vector<std::string>{"collection"});
    ASSERT_TRUE(world.flows.collectionOptions);
    EXPECT_EQ((*world.flows.collectionOptions)[KZAddToCollectionOptionKey].stringValue(), KZAddToCollectionOptionAddWithMediaPicker);
    EXPECT_EQ((*world.flows.collectionOptions)[KZAddToCollectionParentCollectionKey].asObjectOf<KZMediaItemGroup>()->name(), "Trip");
    EXPECT_FALSE(world.flows.collectionSet) << "no items of the tab's own";

    // Creating a collection inside the open one, and at the top level, through the display options.
    struct CreateCase {
        bool inside;
        std::optional<std::string> parent;
    };
    // The inside case must come first, since Trip is still open from the checks above; the second
    // case then leaves it.
    for (const auto& [inside, parent] : {CreateCase{true, "Trip"}, CreateCase{false, std::nullopt}}) {
        if (!inside) {
            tab->queryForMediaObjectsInGroup(nullptr);
            // The group is dropped from the descriptor and the query for the top level has to end
            // before the action is sent, or the flow could still be given Trip as parent.
            ASSERT_TRUE(pumpUntil([&] { return !tab->selectedQueryDescriptor()->group() && !tab->currentSection()->queryInProgress(); }));
        }
        // The record of the last pass is cleared, so that the comparison below sees one call and
        // the options cannot be left over from it.
        world.flows.calls.clear();
        world.flows.collectionOptions.reset();
        tab->processDisplayOptionsActions(KZMediaItemsDisplayOptionsCreateCollectionAction);
        ASSERT_EQ(world.flows.calls, std::vector<std::string>{"collection"}) << inside;
        ASSERT_TRUE(world.flows.collectionOptions);
        const auto& options = *world.flows.collectionOptions;
        EXPECT_EQ(options.at(KZAddToCollectionOptionKey).stringValue(), KZAddToCollectionOptionAddToNewCollection);
        if (parent) {
            ASSERT_TRUE(options.count(KZAddToCollectionParentCollectionKey));
            EXPECT_EQ(options.at(KZAddToCollectionParentCollectionKey).asObjectOf<KZMediaItemGroup>()->name(), *parent);
        } else {
            EXPECT_FALSE(options.count(KZAddToCollectionParentCollectionKey)) << "no parent at the top level";
        }
        EXPECT_FALSE(world.flows.collectionSet) << "no action set";
    }
    // The loop ended at the top level, and the back button needs an open collection.
    collections.open(*tab, "Trip");

    // The back button of a first-level collection returns to the top level.
    tab->topBarCollectionNavigationView()->touchedBackButton(tab->topBarCollectionNavigationView()->backButton);
    ASSERT_TRUE(pumpUntil([&] { return !tab->selectedQueryDescriptor()->group() && !tab->currentSection()->queryInProgress(); }));
    EXPECT_FALSE(tab->topBarCollectionView());
    EXPECT_FALSE(world.home->homeButton->isHidden());

    // Signing out while a collection is open returns to the top level too.
    collections.open(*tab, "Trip");
    // Only the notification is posted; the cloud device keeps its connected state, so a collection
    // can be opened again right after. The observer that the tab's logic registered answers it by
    // querying without a group.
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification);
    ASSERT_TRUE(pumpUntil([&] { return !tab->selectedQueryDescriptor()->group(); }));

    // With the cloud disconnected: no delete, upload or remove, and no create row.
    collections.open(*tab, "Trip");
    // The collection stays open while the state changes. The actions are worked out from the
    // connection at each call, so no new query is needed to see them shrink.
    world.cloud->setState(KZDeviceState_Disconnected);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(tab->availableActions() & (1 | 2 | 8 | 256), 0u);
    EXPECT_FALSE(tab->mediaItemsDisplayOptionsViewController()->displayOptions() & KZMediaItemsDisplayOptionCreateCollection);
    // The shared device goes back to connected, and the main queue is emptied, before the world is
    // taken down.
    world.cloud->setState(KZDeviceState_Connected);
    UITestEnvironment::drainMainRunLoop();
}

// Before its view loads the screen has no logic object yet: every hook gives the plain grid's answer.
// The empty-content overlays that name the collections' picture show it, at the top level and inside one.
TEST(CollectionsTabTest, EmptyContentOverlaysShowTheCollectionsPicture) {
    CollectionsWorld collections("collections-empty-pictures");
    auto& world = collections.world;
    world.showHome();
    auto tab = collections.show<KZCollectionViewController_iPhone>(kContentViewControllerId_Collections);
    ASSERT_TRUE(tab);
    // The logic object is asked directly, so the options checked are its own answer and not one
    // the screen might have changed.
    auto logic = tab->collectionViewController();
    // The disconnected type is left out, because for it the logic replaces only the title and
    // keeps the picture of the base options.
    for (int type : {KZMediaContentOverlayTypeNoContent, KZMediaContentOverlayTypeSignedOut, KZMediaContentOverlayTypeNoDevices}) {
        SCOPED_TRACE("top level, type " + std::to_string(type));
        const auto options = logic->configurationOptionsForMediaContentOverlayWithType(type);
        ASSERT_TRUE(options);
        expectOverlayPicture(*options, "icon-status-collections");
    }
    // Garden was made without items, so the grid really is empty here and the snapshot can show
    // the overlay.
    collections.open(*tab, "Garden");
    const auto inside = logic->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(inside);
    EXPECT_EQ(content_tab_overlay::text(*inside, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_NOCONTENT_TITLE_INSIDECOLLECTION"));
    expectOverlayPicture(*inside, "icon-status-collections");
    UISnapshotScreen(1, "empty-collection");
}

// Compares a Collections screen that is never shown with a plain grid in the same state, instead
// of with fixed values, so the test still holds when the grid's defaults change.
TEST(CollectionsTabTest, HooksBeforeTheViewLoadsGiveTheGridsAnswers) {
    CollectionsWorld collections("collections-unloaded");
    auto screen = std::make_shared<KZCollectionViewController_iPhone>();
    auto grid = std::make_shared<KZMediaItemsContentCollectionViewController_iPhone>();
    // The premise of the test: should the logic be created before the view loads, the comparisons
    // below would no longer cover the fallback path.
    ASSERT_FALSE(screen->collectionViewController());
    EXPECT_EQ(screen->deleteAction(), grid->deleteAction());
    EXPECT_EQ(screen->availableActions(), grid->availableActions());
    EXPECT_EQ(screen->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent).has_value(),
              grid->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent).has_value());
    auto options = screen->mediaItemsDisplayOptionsViewController();
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->displayOptions() & KZMediaItemsDisplayOptionCreateCollection);
    // At the other level of readiness this action starts the create flow; here it has to pass
    // without effect.
    screen->processDisplayOptionsActions(KZMediaItemsDisplayOptionsCreateCollectionAction);
    EXPECT_TRUE(collections.world.flows.calls.empty()) << "no collection flow without the logic";
}

TEST(CollectionsTabTest, PickingTwoVideosIntoACollectionEndsOnCollections) {
    CollectionsWorld collections("collections-picking", UIUserInterfaceIdiom::Pad);
    auto& world = collections.world;
    world.showHome();
    auto tab = collections.show<KZCollectionViewController_iPad>(kContentViewControllerId_Collections);
    ASSERT_TRUE(tab);
    // The tablet has a label of its own for the tab's name, shown while no collection is open and
    // hidden inside one.
    EXPECT_FALSE(tab->collectionRootTitleLabel->isHidden());
    UISnapshotScreen(1, "collections-top-level");
    collections.open(*tab, "Garden");
    EXPECT_TRUE(tab->collectionRootTitleLabel->isHidden());
    EXPECT_TRUE(tab->topBarContentHeaderView->isHidden());

    // The flow stand-in opens the picker with its completion, adds what was picked, then shows Collections.
    std::vector<std::vector<std::string>> picked;
    world.flows.onCollectionAction = [&](const std::optional<ValueDictionary>& options) {
        ASSERT_TRUE(options && options->count(KZAddToCollectionParentCollectionKey));
        auto parent = options->at(KZAddToCollectionParentCollectionKey).asObjectOf<KZMediaItemGroup>();
        // The parent is captured by value because it is a local of the handler, which has returned
        // by the time the picker calls the completion. The other captures refer to variables of
        // the test itself.
        auto block = std::make_shared<KZMediaPickerCompletionBlock>([&, parent](const KZMediaEntityActionSetPtr& set) {
            picked.push_back(set ? browsing_test::names(set->entities()) : std::vector<std::string>{"none"});
            if (set && parent) picked.back().insert(picked.back().begin(), parent->name().value_or("?"));
            // The way back is the completion's job: this call is what makes Collections the
            // current tab again.
            world.home->toggleContentViewController(kContentViewControllerId_Collections, std::nullopt);
        });
        world.home->toggleContentViewController(kContentViewControllerId_MediaPicker,
                                                ValueDictionary{{kMediaPickerViewControllerOptionKey_CompletionBlock, Value(NSObjectPtr(block))}});
    };
    // The value 1 is the add-to-collection action, which leads through showMediaPicker() to the
    // handler above, with Garden as the parent.
    tab->processDisplayOptionsActions(1);
    auto pickerTab = world.currentTab<KZMediaPickerViewController_iPad>();
    ASSERT_TRUE(pickerTab);
    ASSERT_TRUE(TabsWorld::settle(*pickerTab));
    world.layout();
    EXPECT_TRUE(pickerTab->selectionMode()) << "the picker opens in selection mode";
    EXPECT_EQ(pickerTab->selectionModeAvailableMediaActions(), 1u) << "add to collection only";
    EXPECT_TRUE(picked.empty()) << "not called as selection mode starts";
    const auto videos = TabsWorld::titles(*pickerTab);
    EXPECT_EQ(videos.size(), 5u) << testing::PrintToString(videos);

    // Nothing selected: the action does nothing; leaving selection mode then hands none.
    pickerTab->performCollectionAction(nullptr);
    // Without a selection the action must neither call the completion nor end selection mode.
    EXPECT_TRUE(picked.empty()) << "adding needs a selection";
    EXPECT_TRUE(pickerTab->selectionMode());
    // Leaving selection mode is what ends a pick, so this counts as cancelling and calls the
    // completion with a null set.
    pickerTab->toggleSelectionMode();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], std::vector<std::string>{"none"}) << "leaving without a selection hands none";
    // The home screen brings back the same tab object, now reset to its top level.
    EXPECT_EQ(world.currentTab<KZCollectionViewController_iPad>(), tab);
    EXPECT_FALSE(tab->selectedQueryDescriptor()->group()) << "choosing the tab again shows the top level";

    // Two picked videos reach the flow once, and the flow ends on Collections.
    collections.open(*tab, "Garden");
    tab->processDisplayOptionsActions(1);
    // The picker object is reused as well, so it has to enter selection mode anew and use the new
    // completion.
    ASSERT_EQ(world.currentTab<KZMediaPickerViewController_iPad>(), pickerTab);
    EXPECT_TRUE(pickerTab->selectionMode());
    // Items 0 and 1 are the first two entries of the titles read earlier, which is why the result
    // is compared with videos[0] and videos[1].
    pickerTab->selectItemAtIndexPath(NSIndexPath{0, 0});
    pickerTab->selectItemAtIndexPath(NSIndexPath{0, 1});
    UISnapshotScreen(1, "picker-selection");
    pickerTab->performCollectionAction(nullptr);
    // Two in all: the "none" of the cancelled pick and this one.
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1], (std::vector<std::string>{"Garden", videos[0], videos[1]}));
    EXPECT_FALSE(pickerTab->selectionMode());
    EXPECT_EQ(world.currentTab<KZCollectionViewController_iPad>(), tab);
    // A second completion call waiting on the main queue would run here and raise the count to 3.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(picked.size(), 2u) << "once per end of selection mode";
}

}  // namespace collection_tabs_test
