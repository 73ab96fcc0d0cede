/*
 * Runs the Shared tab end to end on a small cloud library and checks what a user would see on the
 * phone and the tablet. SharedWorld signs in, stores people and items, waits for each store to
 * finish, and then gives the tests helpers to open the tab, find popovers and cells, and pick
 * people. The tests drive the screens through the same handlers a tap would reach, wait for the
 * grid to settle, and compare titles, masks and filters. By default the badge count comes from an
 * object the test sets, and one test uses the real badge instead. Store calls, taps and reloads
 * finish on the run loop, so a check made before the matching wait would read old content.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AssetLibrary/media_reconciliation_test_support.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/View/KZBadgeView.h"
#include "app/UI/View/KZPersonTableViewCell.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/UI/ViewController/ContentTabs/KZSharedViewController.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaShareParticipantViewController.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "tests/support/fixed_badge_count.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

// The Shared tab on both idioms: the two categories with their people filters and titles, the menu and
// overlay by category, the share-details button, and the switch to the items shared with the user when
// the tab's badge grows.
namespace shared_tabs_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100;
// Two spaces and a small down-pointing triangle, the same tail that kSharedTitleFormat puts behind
// each category title. The expected titles are a name plus this marker, so the two strings have to
// change together.
const std::string kMarker = "  \u25BE";

using FixedCount = FixedBadgeCount;

// A sender carries its own last-shared-from date, day 50 here. For a recipient that property stays
// unset, and the date goes to the reconcile call instead.
KZMediaShareParticipantPtr person(const std::string& id, const std::string& first, bool sender) {
    auto participant = reconciliation_test::participant(id, first + "@example.org");
    participant->setValue(Value(first), KZMediaShareParticipantPropertyFirstName);
    participant->setValue(Value(1), KZMediaShareParticipantPropertyIDType);
    if (sender) participant->setValue(Value(NSDate::dateWithTimeIntervalSince1970(50 * 86400.0)), KZMediaShareParticipantPropertyLastSharedFromDate);
    return participant;
}

// The cloud account with two items the user shared (to Ann and to Bo) and two shared with the user (from
// Sam, new, and from Cy).
class SharedWorld {
public:
    // The badge counts what the test sets, unless the real one is wanted.
    explicit SharedWorld(const std::string& name, UIUserInterfaceIdiom idiom, bool newShares = false) : world(name, idiom) {
        // The replacement factory is installed before any home screen is shown, because
        // showSharedTab and the tests show it later. The lambda holds its own reference to the
        // counter, so a change the test makes through badge is what the tab reads.
        if (!newShares)
            KZBrowsingServices::makeSharedBadge() = [count = badge](const UIViewPtr&) {
                // The view is a plain one of 10 by 10 points and not a KZBadgeView, so a test that
                // reads the badge's title needs newShares set to true.
                return KZBrowsingServices::SharedBadge{std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)), count};
            };
        world.signInToCloud(true);
        ann = person("p-ann", "Ann", false);
        bo = person("p-bo", "Bo", false);
        sam = person("p-sam", "Sam", true);
        cy = person("p-cy", "Cy", true);
        // Ann and Bo received the user's shares; Sam and Cy sent theirs.
        bool stored = false;
        // The completion block writes to a local by reference, so the wait has to end before the
        // flag is reset for the next store. EXPECT is used and not ASSERT, because a fatal
        // assertion of GoogleTest returns from the function and can't be used in a constructor.
        world.library->reconcileShareParticipants({ann, bo}, NSDate::dateWithTimeIntervalSince1970(40 * 86400.0),
                                                  [&](const NSErrorPtr&) { stored = true; });
        EXPECT_TRUE(pumpUntil([&] { return stored; }));
        stored = false;
        // Senders are stored in a call of their own without a date, since person() has already
        // given them one.
        world.library->reconcileShareParticipants({sam, cy}, std::nullopt, [&](const NSErrorPtr&) { stored = true; });
        EXPECT_TRUE(pumpUntil([&] { return stored; }));
        const NSDate when = NSDate::dateWithTimeIntervalSince1970(30 * 86400.0);
        // Share state 2 marks what the user shared and 4 what others shared with the user. The
        // third argument becomes the item's flags: in these tests an item with 2 counts as new and
        // one with 0 doesn't.
        std::vector<KZMediaItemPtr> items{
            sharedItem("Beach trip", 2, 0, 10, {{KZMediaItemPropertyShareToEvents, reconciliation_test::toEvents({ann}, when)}}),
            sharedItem("Birthday", 2, 0, 11, {{KZMediaItemPropertyShareToEvents, reconciliation_test::toEvents({bo}, when)}}),
            sharedItem("From Sam", 4, 2, 12, {{KZMediaItemPropertyShareFromEvents, reconciliation_test::fromEvents({sam}, when)}}),
            sharedItem("From Cy", 4, newShares ? 2 : 0, 13,
                       {{KZMediaItemPropertyShareFromEvents, reconciliation_test::fromEvents({cy}, when)}})};
        // With newShares, From Cy is flagged new as well and a third received item joins, which
        // makes three new items. The end-to-end test expects exactly that number on the badge.
        if (newShares)
            items.push_back(sharedItem("From Sam again", 4, 2, 14,
                                       {{KZMediaItemPropertyShareFromEvents, reconciliation_test::fromEvents({sam}, when)}}));
        stored = false;
        // The items are stored after their participants, whose objects the share events were built
        // from. The run loop is drained once more at the end, so that work queued by the stores
        // runs before a test starts.
        world.library->reconcileChangeWithDeletedItems({}, items, {}, {}, [&](const NSErrorPtr&) { stored = true; });
        EXPECT_TRUE(pumpUntil([&] { return stored; }));
        UITestEnvironment::drainMainRunLoop();
    }

    // Takes extra by value, so the caller's events are kept and the state, the flags and one date
    // are added to a copy. The date key follows the state: "From Sam" with state 4 and day 12 gets
    // a last-shared-from date of 12 * 86400 = 1036800 seconds, while state 2 would set the
    // last-shared-to date.
    KZMediaItemPtr sharedItem(const std::string& title, int shareState, int flags, int day, ValueDictionary extra) {
        extra[KZMediaItemPropertyShareState] = Value(shareState);
        extra[KZMediaItemPropertyFlags] = Value(flags);
        extra[shareState == 2 ? KZMediaItemPropertyLastSharedToDate : KZMediaItemPropertyLastSharedFromDate] =
            Value(NSDate::dateWithTimeIntervalSince1970(day * 86400.0));
        return KZMediaItem::mediaItemWithProperties(TabsWorld::item(title, world.cloud, kMovie, day, extra));
    }

    // Shows the home screen only if there is none yet, so a test may show it earlier, and calling
    // this again later re-enters the tab the way a user would. It returns null after recording a
    // failure if the current tab isn't of the wanted type, so callers assert on the result before
    // using it.
    template <class Tab>
    std::shared_ptr<Tab> showSharedTab() {
        if (!world.home) world.showHome();
        world.home->toggleContentViewController(kContentViewControllerId_Shared, std::nullopt);
        auto tab = world.currentTab<Tab>();
        EXPECT_TRUE(tab);
        if (!tab) return nullptr;
        EXPECT_TRUE(TabsWorld::settle(*tab));
        world.layout();
        return tab;
    }
    // Waits for the content to load and then lays out, because cells are looked up after layout.
    void settle(const KZMediaItemsContentCollectionViewController& tab) {
        EXPECT_TRUE(TabsWorld::settle(tab));
        world.layout();
    }
    // Sorting makes the comparison independent of the grid's own order, so these checks say which
    // items are shown and not how they are sorted.
    static std::vector<std::string> sortedTitles(const KZMediaItemsContentCollectionViewController& tab) {
        auto titles = TabsWorld::titles(tab);
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // The content of the popover shown: the tablet screen's own, or one of the process-wide table (phone).
    template <class Content>
    static std::shared_ptr<Content> shownPopoverContent(const KZMediaItemsContentCollectionViewController& tab) {
        // The tablet screen answers from its own popover controller, and only while the popover is
        // visible.
        if (tab.popoverController() && tab.isPopoverVisible())
            return std::dynamic_pointer_cast<Content>(tab.popoverController()->contentViewController());
        // The phone has no such controller, so the search goes through the windows for a table
        // whose data source is of the wanted type. Content that isn't its table's data source
        // can't be found this way.
        for (const auto& window : UIApplication::sharedApplication()->windows())
            if (auto table = findView<UITableView>(window, [](const UITableView& table) {
                    // The extra popover lookup after this match rules out content whose table is
                    // still in a window although no popover holds it any more.
                    return std::dynamic_pointer_cast<Content>(table.dataSource()) != nullptr;
                }))
                if (auto content = std::dynamic_pointer_cast<Content>(table->dataSource()); content && popoverContainingViewController(content.get()))
                    return content;
        return nullptr;
    }
    // Null means that no people filter is shown. The tests rely on this in both directions, to
    // prove that a tap opened the filter and that a pick closed it.
    static std::shared_ptr<KZMediaShareParticipantViewController> shownParticipantFilter(const KZMediaItemsContentCollectionViewController& tab) {
        return shownPopoverContent<KZMediaShareParticipantViewController>(tab);
    }
    // Picks the person's row in the filter.
    static void pick(KZMediaShareParticipantViewController& filter, const std::string& shareId) {
        // People are listed in section 2. As in UIKit, selecting a row in code doesn't notify the
        // delegate, so the selection handler is called by hand afterwards. The loop ends right
        // after that call, since a pick dismisses the filter.
        for (long row = 0; row < filter.tableView->numberOfRowsInSection(2); ++row) {
            const auto path = NSIndexPath::indexPathForRow(row, 2);
            auto participant = filter.participantForIndexPath(path);
            if (!participant || participant->shareID() != shareId) continue;
            filter.tableView->selectRowAtIndexPath(path, false, UITableViewScrollPositionNone);
            filter.didSelectRowAtIndexPath(*filter.tableView, path);
            return;
        }
        // An unknown person is recorded as a failure without stopping the test, so the checks
        // after it may fail as well.
        ADD_FAILURE() << "no row for " << shareId;
    }
    // Returns null when no section is loaded, no item has the title, or the grid has no cell of
    // the expected type for it. The path is filled in by the lookup and not needed here.
    static std::shared_ptr<KZMediaItemCollectionViewCell> cellOf(const KZMediaItemsContentCollectionViewController& tab,
                                                                 const std::string& title) {
        auto section = tab.currentSection();
        if (!section || !section->mediaItems()) return nullptr;
        for (const auto& entity : *section->mediaItems())
            if (browsing_test::entityName(entity) == title) {
                NSIndexPath path;
                return std::dynamic_pointer_cast<KZMediaItemCollectionViewCell>(tab.cellForMediaItem(entity, &path));
            }
        return nullptr;
    }
    // The actions of the item's menu, opened from its tile.
    static std::vector<std::string> menuActions(KZMediaItemsContentCollectionViewController& tab, const std::string& title,
                                                std::string* deleteTitle) {
        // The list stays empty if the item isn't found or no menu comes up, so an expected absence
        // of an action should be paired with an expected presence, as the tests do with "delete".
        auto section = tab.currentSection();
        std::vector<std::string> actions;
        if (!section || !section->mediaItems()) return actions;
        for (std::size_t index = 0; index < section->mediaItems()->size(); ++index) {
            const auto& entity = (*section->mediaItems())[index];
            if (browsing_test::entityName(entity) != title) continue;
            // The row is the item's index in the current section, and the section is fixed at 0.
            NSIndexPath path = NSIndexPath::indexPathForRow(static_cast<long>(index), 0);
            NSIndexPath ignored;
            auto cell = tab.cellForMediaItem(entity, &ignored);
            tab.showActionsForMedia(entity, path, cell ? cell->bounds() : CGRectZero, cell);
            auto menu = tab.mediaButtonPopupMenu();
            if (!menu) return actions;
            for (const auto& entry : menu->presentableActions()) {
                actions.push_back(entry["action"].stringValue());
                // The title is written only when a delete action is offered. A string reused for a
                // second menu keeps the first menu's title otherwise, which is why the tests check
                // for "delete" before they compare it.
                if (deleteTitle && entry["action"].stringValue() == "delete") *deleteTitle = entry["title"].stringValue();
            }
            // The sheet is dismissed without animation and the menu reset before the run loop is
            // drained, so the next call starts with no menu open.
            if (auto sheet = menu->actionSheet()) sheet->dismissAnimated(false);
            tab.resetMediaButtonPopupMenu();
            UITestEnvironment::drainMainRunLoop();
        }
        return actions;
    }
    // Reads the subpage out of the tab's context info, which has to be present because the result
    // is dereferenced unchecked. Category 0 is expected to give 7 and category 1 to give 6.
    static long subpage(const KZMediaItemsContentCollectionViewController& tab) {
        return static_cast<long>((*tab.UIContextInfo())[KZUIContextSubpageKey].integerValue());
    }

    // Declared before world, so the counter is destroyed after it. With newShares the factory
    // isn't replaced, and changing this counter doesn't reach the tab.
    std::shared_ptr<FixedCount> badge = std::make_shared<FixedCount>();
    TabsWorld world;
    KZMediaShareParticipantPtr ann, bo, sam, cy;
};

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Follows one phone session in order: category 0, a first tap on category 1, a second tap that
// opens the senders, a pick, and a sign-out. Each step starts from the state the step before has
// left, so the blocks can't be reordered.
TEST(SharedTabTest, PhoneCategoriesOpenTheirPeopleFilterOnTheSecondTap) {
    SharedWorld shared("shared-tab-phone", UIUserInterfaceIdiom::Phone);
    auto tab = shared.showSharedTab<KZSharedViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->sharedViewController();
    auto control = tab->filterSegmentedControl;
    ASSERT_TRUE(control) << "the category control sits in the bottom bar";
    EXPECT_EQ(tab->title(), NSLocalizedString("SH_SHARING"));

    // Category 0: what the user shared, the recipients' filter named after the user.
    EXPECT_EQ(logic->category(), 0);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"Beach trip", "Birthday"}));
    EXPECT_EQ(control->titleForSegmentAtIndex(0), KZPersonFilterViewController::meFilterNameText() + kMarker);
    EXPECT_EQ(control->titleForSegmentAtIndex(1), KZPersonFilterViewController::everyoneFilterNameText() + kMarker);
    EXPECT_EQ(SharedWorld::subpage(*tab), 7);
    // This mask and the one expected for category 1 differ in the single bit 0x20.
    EXPECT_EQ(tab->availablePopupMenuItemActions(), 0xFFBEFFFFu);
    EXPECT_EQ(tab->deleteAction(), 8u);
    // 257 is 256 + 1, so this checks that both bits are off and ignores the rest of the mask.
    EXPECT_EQ(tab->availableActions() & 257u, 0u) << "no bulk add to collection or upload";
    EXPECT_EQ(tab->selectedQueryDescriptor()->sortDescriptor()->itemSortKey(), KZMediaItemPropertyLastSharedToDate);
    auto beach = SharedWorld::cellOf(*tab, "Beach trip");
    ASSERT_TRUE(beach);
    // The value comes from the share state of the selected query, which willConfigureCell copies
    // to the cell.
    EXPECT_EQ(beach->shareStateFilter(), 2);
    EXPECT_TRUE(beach->shareDetailsButtonTouchUpInsideBlock()) << "the cells of what the user shared open their share details";
    std::string deleteTitle;
    auto actions = SharedWorld::menuActions(*tab, "Beach trip", &deleteTitle);
    EXPECT_TRUE(contains(actions, "unshare"));
    EXPECT_FALSE(contains(actions, "reportPlaybackProblem"));
    EXPECT_TRUE(contains(actions, "delete"));
    EXPECT_EQ(deleteTitle, NSLocalizedString("MI_POPUP_DELETE"));
    UISnapshotScreen(1, "shared-phone-by-me");

    // The first tap on the other category switches without a filter.
    control->setSelectedSegmentIndex(1);
    tab->segmentedControlDidSelectSegmentAtIndex(*control, 1);
    shared.settle(*tab);
    EXPECT_EQ(logic->category(), 1);
    // A tap on a category that isn't current changes the category and returns before a filter is
    // built.
    EXPECT_FALSE(SharedWorld::shownParticipantFilter(*tab));
    EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"From Cy", "From Sam"}));
    EXPECT_EQ(SharedWorld::subpage(*tab), 6);
    EXPECT_EQ(tab->availablePopupMenuItemActions(), 0xFFBEFFDFu);
    EXPECT_EQ(tab->deleteAction(), 1024u);
    EXPECT_EQ(tab->selectedQueryDescriptor()->sortDescriptor()->itemSortKey(), KZMediaItemPropertyLastSharedFromDate)
        << "the date sort follows the category";
    auto sam = SharedWorld::cellOf(*tab, "From Sam");
    auto cy = SharedWorld::cellOf(*tab, "From Cy");
    ASSERT_TRUE(sam && cy);
    EXPECT_EQ(sam->shareStateFilter(), 4);
    // The image views are checked for null first, since the next two lines dereference them. From
    // Sam was stored with flags 2 and From Cy with 0.
    ASSERT_TRUE(sam->itemIsNewImageView && cy->itemIsNewImageView);
    EXPECT_FALSE(sam->itemIsNewImageView->isHidden()) << "new";
    EXPECT_TRUE(cy->itemIsNewImageView->isHidden());
    EXPECT_FALSE(sam->shareDetailsButtonTouchUpInsideBlock());
    actions = SharedWorld::menuActions(*tab, "From Sam", &deleteTitle);
    EXPECT_FALSE(contains(actions, "unshare")) << "never offered for what others shared";
    EXPECT_TRUE(contains(actions, "delete"));
    EXPECT_EQ(deleteTitle, NSLocalizedString("MI_POPUP_REMOVE"));

    // The second tap opens the senders: everyone, no me row.
    tab->segmentedControlDidSelectSegmentAtIndex(*control, 1);
    shared.world.layout();
    auto filter = SharedWorld::shownParticipantFilter(*tab);
    ASSERT_TRUE(filter) << "the sender list opens in a popover";
    EXPECT_EQ(filter->shareState(), 4);
    EXPECT_TRUE(filter->hideMeFilter());
    EXPECT_FALSE(filter->hideEveryoneFilter());
    // This compares pointers: the filter edits the very descriptor the grid keeps for category 1,
    // so a pick takes effect without being copied back.
    EXPECT_EQ(filter->queryDescriptor(), tab->queryDescriptorForKey(Value(1LL)));
    EXPECT_EQ(filter->tableView->numberOfRowsInSection(2), 2);
    // The everyone row is looked up in section 1, apart from the people in section 2.
    auto everyone = std::dynamic_pointer_cast<KZPersonTableViewCell>(filter->cellForRowAtIndexPath(*filter->tableView, NSIndexPath{1, 0}));
    ASSERT_TRUE(everyone && everyone->photoMediaItemArtworkView);
    EXPECT_EQ(everyone->nameLabel->text(), filter->everyoneFilterName());
    EXPECT_TRUE(everyone->photoMediaItemArtworkView->image()) << "the everyone row's picture is in the bundle";
    UISnapshotScreen(1, "shared-phone-sender-filter");

    // One sender: the grid narrows, the title names the sender and the popover goes.
    SharedWorld::pick(*filter, "p-sam");
    shared.settle(*tab);
    EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"From Sam"}));
    EXPECT_EQ(control->titleForSegmentAtIndex(1), KZLocalizedFormat("SVC_SHAREDBY", {Value("Sam")}) + kMarker);
    // The local variable still owns the filter, so its address stays valid for this lookup after
    // the popover is gone.
    EXPECT_FALSE(popoverContainingViewController(filter.get())) << "dismissed";
    EXPECT_EQ(SharedWorld::subpage(*tab), 6);

    // Signing out of the cloud resets both filters and titles.
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification, Value(), {});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(control->titleForSegmentAtIndex(1), KZPersonFilterViewController::everyoneFilterNameText() + kMarker);
    EXPECT_EQ(control->titleForSegmentAtIndex(0), KZPersonFilterViewController::meFilterNameText() + kMarker);
    // The titles alone could be right while the filter stayed in the descriptor, so the query is
    // checked too.
    EXPECT_FALSE(KZMediaShareParticipantViewController::shareParticipantsFromQueryDescriptor(tab->queryDescriptorForKey(Value(1LL)), 4));
}

// The people filters list only those with a share of their direction: a recipient or a sender the
// library knows without any share event stays out.
// The empty-content overlays that name the sharing picture show it in both categories.
TEST(SharedTabTest, EmptyContentOverlaysShowTheSharingPicture) {
    SharedWorld shared("shared-empty-pictures", UIUserInterfaceIdiom::Phone);
    auto tab = shared.showSharedTab<KZSharedViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->sharedViewController();
    for (int category : {0, 1})
        for (int type : {KZMediaContentOverlayTypeNoContent, KZMediaContentOverlayTypeSignedOut, KZMediaContentOverlayTypeNoDevices}) {
            SCOPED_TRACE("category " + std::to_string(category) + ", type " + std::to_string(type));
            // For category 0 this returns at once, because it is already current. For category 1
            // the first pass switches, and the passes for the other two types change nothing.
            logic->updateCurrentCategory(category);
            const auto options = logic->configurationOptionsForMediaContentOverlayWithType(type);
            ASSERT_TRUE(options);
            // The disconnected overlay isn't in the list, because that one keeps the picture of
            // the grid's default options.
            expectOverlayPicture(*options, "icon-status-sharing");
        }
}

TEST(SharedTabTest, PeopleFiltersListOnlyParticipantsWithShares) {
    SharedWorld shared("shared-tab-people", UIUserInterfaceIdiom::Phone);
    // Dee looks like a sender and Eve like a recipient, but no stored item has an event that names
    // them.
    auto dee = person("p-dee", "Dee", true);
    auto eve = person("p-eve", "Eve", false);
    bool stored = false;
    shared.world.library->reconcileShareParticipants({dee}, std::nullopt, [&](const NSErrorPtr&) { stored = true; });
    ASSERT_TRUE(pumpUntil([&] { return stored; }));
    stored = false;
    shared.world.library->reconcileShareParticipants({eve}, NSDate::dateWithTimeIntervalSince1970(45 * 86400.0),
                                                     [&](const NSErrorPtr&) { stored = true; });
    ASSERT_TRUE(pumpUntil([&] { return stored; }));
    for (const auto& [state, expected] : {std::pair<int, std::vector<std::string>>{2, {"p-ann", "p-bo"}},
                                          std::pair<int, std::vector<std::string>>{4, {"p-cy", "p-sam"}}}) {
        // The filter is made on its own here, without a descriptor or delegate, so the list
        // depends on the library and the share state alone.
        auto filter = KZMediaShareParticipantViewController::initWithShareState(state);
        // Asking for the view loads it, as in UIKit. This has to come before the table is read.
        filter->view();
        std::vector<std::string> listed;
        for (long row = 0; row < filter->tableView->numberOfRowsInSection(2); ++row)
            if (auto participant = filter->participantForIndexPath(NSIndexPath::indexPathForRow(row, 2)))
                listed.push_back(participant->shareID().value_or(""));
        // Sorted by identifier, so the order in which the filter lists people doesn't matter here.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << "share state " << state;
    }
}

TEST(SharedTabTest, TabletRecipientFilterKeepsTheShareDetailsAndTheButtonsFitTheBar) {
    SharedWorld shared("shared-tab-pad", UIUserInterfaceIdiom::Pad);
    auto tab = shared.showSharedTab<KZSharedViewController_iPad>();
    ASSERT_TRUE(tab);
    auto logic = tab->sharedViewController();
    ASSERT_TRUE(tab->sharedByButton && tab->sharedByMeButton && tab->buttonBarView && tab->buttonBarContainerView);
    EXPECT_TRUE(tab->sharedByMeButton->isSelected());
    EXPECT_FALSE(tab->sharedByButton->isSelected());
    EXPECT_EQ(tab->sharedByMeButton->titleForState(UIControlStateNormal), KZPersonFilterViewController::meFilterNameText() + kMarker);
    // The layout makes the divider one point wide, and this search relies on that width to find it
    // among the bar's image views.
    auto divider = findView<UIImageView>(tab->buttonBarView, [](const UIImageView& view) { return view.frame().size.width == 1; });
    ASSERT_TRUE(divider) << "a divider between the two buttons";
    EXPECT_TRUE(divider->image()) << "the divider's picture is in the bundle";

    // The share details of an item the user shared open from its button.
    auto beach = SharedWorld::cellOf(*tab, "Beach trip");
    ASSERT_TRUE(beach && beach->shareDetailsButtonTouchUpInsideBlock());
    // Called as the cell's button would call it, with the button as the sender that the popover is
    // anchored to.
    beach->shareDetailsButtonTouchUpInsideBlock()(beach->shareDetailsButton);
    shared.world.layout();
    auto shownDetails = SharedWorld::shownPopoverContent<KZMediaShareDetailsViewController>(*tab);
    ASSERT_TRUE(shownDetails) << "the share details show in a popover";
    ASSERT_EQ(shownDetails->shareParticipants().size(), 1u);
    EXPECT_EQ(shownDetails->shareParticipants().front()->shareID(), std::optional<std::string>("p-ann"));
    // The details have to go first, or the search for the next popover could find them instead of
    // the filter.
    tab->dismissPopover();
    shared.world.layout();

    // A tap on the shown category opens the recipients: me, no everyone row; one recipient narrows.
    tab->touchedSharedByMeButton(tab->sharedByMeButton);
    shared.world.layout();
    auto filter = SharedWorld::shownParticipantFilter(*tab);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->shareState(), 2);
    EXPECT_TRUE(filter->hideEveryoneFilter());
    EXPECT_FALSE(filter->hideMeFilter());
    EXPECT_EQ(tab->popoverView(), tab->sharedByMeButton);
    UISnapshotScreen(1, "shared-pad-recipient-filter");
    SharedWorld::pick(*filter, "p-ann");
    shared.settle(*tab);
    EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"Beach trip"}));
    EXPECT_EQ(tab->sharedByMeButton->titleForState(UIControlStateNormal), shared.ann->sharedDisplayName() + kMarker);
    EXPECT_FALSE(SharedWorld::shownParticipantFilter(*tab)) << "dismissed";
    EXPECT_EQ(SharedWorld::subpage(*tab), 7) << "a recipient filter keeps the subpage";
    beach = SharedWorld::cellOf(*tab, "Beach trip");
    ASSERT_TRUE(beach);
    EXPECT_EQ(beach->shareStateFilter(), 2);
    EXPECT_TRUE(beach->shareDetailsButtonTouchUpInsideBlock()) << "and the share-details button";
    // Picking Ann narrows the query but leaves its share state at 2, so the overlay still uses the
    // text for what the user shared.
    auto overlay = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(content_tab_overlay::text(*overlay, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_NOCONTENT_TITLE_SHARING_BYME"));
    EXPECT_EQ(content_tab_overlay::text(*overlay, kKZMediaContentOverlayKey_FirstActionText), NSLocalizedString("CV_CO_NOCONTENT_ACTION1_SHARING"));

    // The other button: the first tap switches, with its title.
    tab->touchedSharedByButton(tab->sharedByButton);
    shared.settle(*tab);
    EXPECT_EQ(logic->category(), 1);
    EXPECT_TRUE(tab->sharedByButton->isSelected());
    EXPECT_FALSE(tab->sharedByMeButton->isSelected());
    EXPECT_FALSE(SharedWorld::shownParticipantFilter(*tab));
    overlay = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(content_tab_overlay::text(*overlay, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_NOCONTENT_TITLE_SHARING_TOME"));
    overlay = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeSignedOut);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(content_tab_overlay::text(*overlay, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_SHARING"));

    // Short titles: each button its minimum width plus 5, the bar centred.
    tab->setTitleForSharedCategory("Me", 0);
    tab->setTitleForSharedCategory("All", 1);
    tab->repositionButtonBarView(false);
    tab->repositionButtonBarView(false);
    const double container = tab->buttonBarContainerView->bounds().size.width;
    CGRect bar = tab->buttonBarView->frame();
    EXPECT_DOUBLE_EQ(tab->sharedByMeButton->frame().size.width, tab->minimumSharedByMeButtonWidth + 5);
    EXPECT_DOUBLE_EQ(tab->sharedByButton->frame().size.width, tab->minimumSharedByButtonWidth + 5);
    EXPECT_DOUBLE_EQ(bar.origin.x, (container - bar.size.width) / 2);
    // The second button overlaps the first by one point, and the divider sits on that shared
    // point.
    EXPECT_DOUBLE_EQ(tab->sharedByButton->frame().origin.x, CGRectGetMaxX(tab->sharedByMeButton->frame()) - 1);
    EXPECT_DOUBLE_EQ(tab->sharedButtonsDividerImageView->frame().origin.x, CGRectGetMaxX(tab->sharedByMeButton->frame()) - 1);
    // Titles wider than the container together: the bar is as wide as the container.
    const std::string longTitle(120, 'W');
    // Both titles are set before the layout, since setting a title doesn't move the buttons. The
    // bar is then cut to the container and the missing width is taken from both buttons, so their
    // sum still equals the bar.
    tab->setTitleForSharedCategory(longTitle, 0);
    tab->setTitleForSharedCategory(longTitle, 1);
    tab->repositionButtonBarView(false);
    bar = tab->buttonBarView->frame();
    EXPECT_DOUBLE_EQ(bar.size.width, container);
    EXPECT_DOUBLE_EQ(bar.origin.x, 0);
    EXPECT_DOUBLE_EQ(tab->sharedByMeButton->frame().size.width + tab->sharedByButton->frame().size.width, bar.size.width);
}

TEST(SharedTabTest, GrowingBadgeOpensTheItemsSharedWithTheUserOncePerIncrease) {
    SharedWorld shared("shared-tab-badge", UIUserInterfaceIdiom::Phone);
    auto badge = shared.badge;
    // Home is shown before the count changes, so the badge grows while the tab itself hasn't been
    // opened yet.
    shared.world.showHome();
    badge->change(3);
    auto tab = shared.showSharedTab<KZSharedViewController_iPhone>();
    ASSERT_TRUE(tab);
    auto logic = tab->sharedViewController();
    EXPECT_EQ(logic->sharedBadgeCount(), 3u);
    EXPECT_EQ(logic->category(), 1) << "new shares open the items shared with the user";
    EXPECT_EQ(logic->lastInitialCategorySharedBadgeCount(), 3u);
    // The counter says 3 although the library holds two received items. The switch depends on the
    // count alone, never on the items.
    EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"From Cy", "From Sam"}));

    // The user goes back to category 0 and away; coming back without new shares keeps it.
    tab->filterSegmentedControl->setSelectedSegmentIndex(0);
    tab->segmentedControlDidSelectSegmentAtIndex(*tab->filterSegmentedControl, 0);
    shared.settle(*tab);
    shared.world.home->toggleContentViewController(kContentViewControllerId_Recent, std::nullopt);
    shared.world.layout();
    // The stored count is 3 and the badge still says 3, so entering the tab again leaves the
    // category alone. The logic object from the first showing is still the one being read, so home
    // has to keep the same screen.
    tab = shared.showSharedTab<KZSharedViewController_iPhone>();
    EXPECT_EQ(logic->category(), 0);

    // A sender filter is set; the count drops (seen), then grows: the switch comes again, unfiltered.
    auto senders = tab->queryDescriptorForKey(Value(1LL));
    // The sender filter is written straight into the descriptor for category 1 while category 0 is
    // shown, without going through the filter screen.
    senders->setPredicates(KZMediaPropertyPredicates{std::make_shared<KZMediaPropertyPredicate>(
        KZMediaItemPropertySharedFromIDs, Value(ValueArray{Value("p-cy")}), 5)});
    badge->change(1);
    EXPECT_EQ(logic->lastInitialCategorySharedBadgeCount(), 1u) << "the stored count drops with the badge";
    shared.world.home->toggleContentViewController(kContentViewControllerId_Recent, std::nullopt);
    shared.world.layout();
    // Had the stored count stayed at 3, a badge of 2 would not count as growth. It dropped to 1
    // with the badge, so 2 opens category 1 again.
    badge->change(2);
    tab = shared.showSharedTab<KZSharedViewController_iPhone>();
    EXPECT_EQ(logic->category(), 1);
    EXPECT_EQ(logic->lastInitialCategorySharedBadgeCount(), 2u);
    EXPECT_FALSE(KZMediaShareParticipantViewController::shareParticipantsFromQueryDescriptor(senders, 4)) << "the sender filter is cleared";
    EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"From Cy", "From Sam"}));

    // Becoming active forgets the stored count.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification, Value(), {});
    // With 0 stored, a badge above zero would switch the tab the next time it is entered.
    EXPECT_EQ(logic->lastInitialCategorySharedBadgeCount(), 0u);
}

// End to end with the real badge: new items shared with the user raise the badge of the Shared tab and
// the tab opens on them, on both idioms.
TEST(SharedTabTest, NewSharesRaiseTheBadgeAndOpenTheTabOnThem) {
    for (const auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const bool pad = idiom == UIUserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "pad" : "phone");
        // Each pass builds its own world under its own name, and the world is destroyed before the
        // next idiom starts.
        SharedWorld shared(pad ? "shared-tab-new-pad" : "shared-tab-new-phone", idiom, true);
        shared.world.showHome();
        // The real badge appears some time after home is shown, so the test pumps the run loop
        // until it is visible. Reading the title earlier could find no badge.
        ASSERT_TRUE(pumpUntil([&] {
            auto view = std::dynamic_pointer_cast<KZBadgeView>(shared.world.home->sharedBadgeView());
            return view && !view->isHidden();
        }));
        auto badge = std::dynamic_pointer_cast<KZBadgeView>(shared.world.home->sharedBadgeView());
        EXPECT_EQ(badge->titleForState(UIControlStateNormal), "3") << "From Sam, From Cy and From Sam again are new";
        // Held as the common grid type, so the checks below serve both screens.
        std::shared_ptr<KZMediaItemsContentCollectionViewController> tab;
        if (pad) tab = shared.showSharedTab<KZSharedViewController_iPad>();
        else tab = shared.showSharedTab<KZSharedViewController_iPhone>();
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->selectedQueryDescriptorKey(), Value(1LL));
        EXPECT_EQ(SharedWorld::sortedTitles(*tab), (std::vector<std::string>{"From Cy", "From Sam", "From Sam again"}));
        UISnapshotScreen(1, pad ? "shared-pad-new-shares" : "shared-phone-new-shares");
    }
}

}  // namespace shared_tabs_test
