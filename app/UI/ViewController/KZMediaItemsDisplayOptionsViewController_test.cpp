/*
 * Drives the real screen by loading it and tapping its rows, then checks its sections, ticks, size
 * and reports. OptionsWorld ties together a descriptor, a screen and a recording delegate. Some
 * checks only load the view and compare section text; those that tap, read cells or take snapshots
 * first show it in a window. The descriptor is one object shared by test and screen, so an edit
 * made by a tap is read straight back from it. Whatever decides the sections or the starting ticks
 * is set before the view loads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

// The display options popover: which sections and rows each option mask offers, which rows show
// ticked, what a tap on a row changes and tells, and how tall the popover is.
namespace display_options_test {

// Tells how often and with what the screen reported a change.
class RecordingDelegate : public KZMediaItemsDisplayOptionsViewControllerDelegate {
public:
    // Copies the mode and actions during the call, so a test also proves that the screen had
    // already taken on the new value when it told the delegate. Reading them afterwards would miss
    // a report sent too early.
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor) override {
        ++changes;
        lastDescriptor = descriptor;
        lastMode = screen.contentViewMode();
        lastActions = screen.actions();
    }
    int changes = 0;
    KZMediaItemsQueryDescriptorPtr lastDescriptor;
    KZContentViewMode lastMode = KZContentViewModeGrid;
    unsigned lastActions = 0;
};

// The screen for a mask and device type, loaded, in a window of its own.
struct OptionsWorld {
    // Configures the screen without loading its view, which leaves a test free to change the sort
    // or the group name before show() or layout(). The device type goes to both the descriptor and
    // the screen, because neither passes it on to the other.
    OptionsWorld(int options, unsigned deviceType, const std::string& name = "display-options") : environment(name) {
        descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
        descriptor->setDeviceType(deviceType);
        screen = std::make_shared<KZMediaItemsDisplayOptionsViewController>();
        screen->setDisplayOptions(options);
        screen->setSelectedDeviceType(deviceType);
        screen->setQueryDescriptor(descriptor);
        screen->setDelegate(delegate);
    }
    // The order matters: view() loads the screen and with it the sections that give the popover
    // its size, and only then can the frame be set. The final layout pass puts the rows in place
    // before a test looks up cells or taps.
    void show() {
        auto view = screen->view();
        const CGSize size = screen->contentSizeForViewInPopover();
        view->setFrame(CGRectMake(40, 80, size.width, size.height));
        window = UITestEnvironment::showInWindow(view);
        window->layoutIfNeeded();
    }
    // The section names (empty for an untitled one) and each section's row names.
    std::vector<std::string> layout() {
        // Called for its side effect: it loads the view, and until then there are no sections to
        // list.
        screen->view();
        std::vector<std::string> lines;
        for (const auto& section : screen->sectionData()) {
            // Gives "title: first; second;" for a titled section and ": first; second;" for an
            // untitled one.
            std::string line = section->name.value_or("") + ":";
            for (const auto& row : section->rows) line += " " + row->name() + ";";
            lines.push_back(line);
        }
        return lines;
    }
    // Taps through the application at a point instead of calling the table's delegate methods, so
    // selection runs as it does for a user. This needs show() first, since the point is taken in
    // the window. Draining the run loop lets queued work finish before the test checks anything.
    void tapRow(const NSIndexPath& path) {
        const auto& table = screen->tableView();
        // A null target view converts to window coordinates.
        const CGRect rect = table->convertRectToView(table->rectForRowAtIndexPath(path), nullptr);
        UIApplication::sharedApplication()->tapAtPoint(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
        UITestEnvironment::drainMainRunLoop();
    }
    // The table reports selected paths for all sections together, so they are filtered here and
    // sorted; the comparison then does not depend on the order of selection.
    std::vector<long> tickedRowsInSection(long section) const {
        std::vector<long> rows;
        for (const auto& path : screen->tableView()->indexPathsForSelectedRows())
            if (path.section == section) rows.push_back(path.row);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Declared first so that it is built before the other members and destroyed after them.
    UITestEnvironment environment;
    KZMediaItemsQueryDescriptorPtr descriptor;
    // The screen has just a weak pointer to the delegate, so this member is what keeps it alive
    // during the taps.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    KZMediaItemsDisplayOptionsViewControllerPtr screen;
    // Null until show() is called.
    UIWindowPtr window;
};

std::string L(const char* key) { return NSLocalizedString(key); }

// The layout strings are in the format that OptionsWorld::layout() produces, one for each section
// from top to bottom.
struct SectionCase {
    const char* name;
    int options;
    unsigned deviceType;
    std::vector<std::string> layout;
};

// Expected text is built from the same localization keys and channel titles that name the rows, so
// the cases do not depend on the language the tests run in.
TEST(DisplayOptionsTest, EachMaskOffersItsSectionsInOrder) {
    // Just the title and colon; each case appends the action rows it expects.
    const std::string actions = L("MIDOVC_CONTENTACTION_SECTIONNAME") + ":";
    const std::string sort = L("MIDOVC_SORT_SECTIONNAME") + ": " + L("MIDOVC_SORT_DATE") + "; " + L("MIDOVC_SORT_NAME") + ";";
    const std::string sortWithSize = sort + " " + L("MIDOVC_SORT_FILESIZE") + ";";
    const std::string modes = L("MIDOVC_CONTENTVIEWMODE_SECTIONNAME") + ": " + L("MIDOVC_CONTENTVIEWMODE_GRID") + "; " +
                              L("MIDOVC_CONTENTVIEWMODE_LIST") + ";";
    std::string channels;
    for (const auto& title : KZDeviceUIUtils::channelLocalizedGroupNames()) channels += " " + title + ";";
    // The chooser check at the end counts on six rows, so a changed channel list stops the test
    // here with a clear cause.
    ASSERT_EQ(KZDeviceUIUtils::channelLocalizedGroupNames().size(), 6u);
    const auto row = [](const char* key) { return " " + L(key) + ";"; };
    const std::vector<SectionCase> cases = {
        {"the default mask on the phone's grid", KZMediaItemsDisplayOptionsDefault, KZDeviceType_Local,
         {actions + row("MIDOVC_CONTENTACTION_UPLOADDOWNLOAD") + row("MIDOVC_CONTENTACTION_SHARE") + row("SH_ADD_TO_COLLECTION") +
              row("SH_REMOVE") + row("SH_DELETE"),
          sortWithSize, modes}},
        {"the default mask on web videos adds the channels", KZMediaItemsDisplayOptionsDefault, KZDeviceType_Web,
         {actions + row("MIDOVC_CONTENTACTION_UPLOADDOWNLOAD") + row("MIDOVC_CONTENTACTION_SHARE") + row("SH_ADD_TO_COLLECTION") +
              row("SH_REMOVE") + row("SH_DELETE"),
          sortWithSize, L("MIDOVC_FILTER") + ":" + channels, modes}},
        {"collection actions only, with create", 0x40 | 0x4 | 0x8 | 0x200 | 0x100, KZDeviceType_Cloud,
         {actions + row("MIDOVC_CONTENTACTION_CREATECOLLECTION") + row("SH_ADD_TO_COLLECTION")}},
        {"collection actions only, without create: no actions", 0x40 | 0x4 | 0x200 | 0x1, KZDeviceType_Cloud, {sortWithSize}},
        {"collection actions only, create without add", 0x40 | 0x4 | 0x8, KZDeviceType_Cloud,
         {actions + row("MIDOVC_CONTENTACTION_CREATECOLLECTION")}},
        {"no file-size sort", 0x1 | 0x20, KZDeviceType_Local, {sort}},
        {"the channel chooser", 0x2, KZDeviceType_Web, {":" + channels}},
        {"channels on another device type: none", 0x2 | 0x1, KZDeviceType_Cloud, {sortWithSize}},
        {"channels beside the sort are titled", 0x2 | 0x1, KZDeviceType_Web, {sortWithSize, L("MIDOVC_FILTER") + ":" + channels}},
    };
    // Each case gets a new world because a loaded screen keeps its sections.
    for (const auto& test : cases) {
        OptionsWorld world(test.options, test.deviceType);
        // Also loads the view, so it has to precede the size checks below.
        EXPECT_EQ(world.layout(), test.layout) << test.name;
        // The popover is as tall as its titled headers and rows.
        double height = 0;
        // For the default mask on web videos there are four titled sections with 5 + 3 + 6 + 2 =
        // 16 rows: 4 * 24 + 16 * 44 = 800.
        for (const auto& section : world.screen->sectionData())
            height += (section->name ? 24 : 0) + 44.0 * static_cast<double>(section->rows.size());
        EXPECT_EQ(world.screen->contentSizeForViewInPopover().height, height) << test.name;
        EXPECT_EQ(world.screen->contentSizeForViewInPopover().width, world.screen->view()->frame().size.width) << test.name;
    }
    // Channels alone form an untitled section, so the height is 264; with a title it would be 288.
    OptionsWorld chooser(0x2, KZDeviceType_Web);
    chooser.layout();
    EXPECT_EQ(chooser.screen->contentSizeForViewInPopover().height, 6 * 44) << "no header in the chooser";
    // Both the title and the header view have to be absent.
    EXPECT_FALSE(chooser.screen->titleForHeaderInSection(*chooser.screen->tableView(), 0));
    EXPECT_FALSE(chooser.screen->viewForHeaderInSection(*chooser.screen->tableView(), 0));
}

// An empty ticked list means that no row stands for that pair of key and order.
struct TickCase {
    const char* name;
    std::string itemKey;
    int order;
    std::vector<long> ticked;
};

// Only the item key and order vary. The collection key keeps its default throughout, so the name
// and file-size cases also show that a row is ticked without the collection key matching it.
TEST(DisplayOptionsTest, ASortRowIsTickedOnlyWhenKeyAndOrderMatch) {
    const std::vector<TickCase> cases = {
        {"date, newest first", KZMediaItemPropertyLibraryInsertionDate, 1, {0}},
        {"date, oldest first", KZMediaItemPropertyLibraryInsertionDate, 2, {}},
        {"name, a to z", KZMediaItemPropertyTitle, 2, {1}},
        {"name, z to a", KZMediaItemPropertyTitle, 1, {}},
        {"file size, largest first", KZMediaItemPropertyAssetFileSize, 1, {2}},
    };
    for (const auto& test : cases) {
        // With sort as the only section, rows 0, 1 and 2 are date, name and file size.
        OptionsWorld world(KZMediaItemsDisplayOptionSort, KZDeviceType_Local);
        auto sort = std::make_shared<KZMediaItemsQuerySortDescriptor>();
        sort->setItemSortKey(test.itemKey);
        sort->setItemSortingOrder(test.order);
        world.descriptor->setSortDescriptor(sort);
        world.show();
        EXPECT_EQ(world.tickedRowsInSection(0), test.ticked) << test.name;
        // Checks each cell's own selected state besides the table's list of selected paths, as the
        // two could differ after loading.
        for (long row = 0; row < 3; ++row) {
            auto cell = world.screen->tableView()->cellForRowAtIndexPath({0, row});
            ASSERT_TRUE(cell) << test.name;
            const bool ticked = std::find(test.ticked.begin(), test.ticked.end(), row) != test.ticked.end();
            EXPECT_EQ(cell->isSelected(), ticked) << test.name << " row " << row;
        }
    }
}

// Section 0 is the sort and section 1 the view mode. The taps build on each other, so the counts
// and ticks expected later depend on the earlier steps.
TEST(DisplayOptionsTest, TapsMoveTheTickEditTheDescriptorAndEndTheFilterEventOnce) {
    OptionsWorld world(KZMediaItemsDisplayOptionSort | KZMediaItemsDisplayOptionContentViewMode, KZDeviceType_Local);
    auto sort = std::make_shared<KZMediaItemsQuerySortDescriptor>();
    sort->setItemSortKey(KZMediaItemPropertyLibraryInsertionDate);
    sort->setItemSortingOrder(1);
    world.descriptor->setSortDescriptor(sort);
    auto linked = std::make_shared<UIButton>(CGRectMake(0, 0, 80, 30));
    world.screen->setLinkedButton(linked);
    auto tracker = KZEventTracker::sharedTracker();
    // Begun before the screen is shown, so that a pending event exists for the first choice to
    // end.
    tracker->beginFilterWithDisplayOptionsViewController(world.screen, ValueDictionary{{"UIContextPage", Value(2)}});
    // The tracker is shared, so only records that belong to this screen are counted. The key is
    // looked up before it is read because a record may lack it.
    const auto pendingForScreen = [&] {
        int count = 0;
        for (const auto& record : tracker->pendingFilterActions().records())
            if (record.count(KZEventTrackerViewControllerKey) && record.at(KZEventTrackerViewControllerKey).asObject() == world.screen) ++count;
        return count;
    };
    // Establishes the starting count; without it, the zero expected after the choice would prove
    // nothing.
    ASSERT_EQ(pendingForScreen(), 1);
    world.show();
    // Two sections must be able to hold a tick at the same time, which single selection would rule
    // out.
    ASSERT_TRUE(world.screen->tableView()->allowsMultipleSelection());
    EXPECT_EQ(world.tickedRowsInSection(0), std::vector<long>{0});
    EXPECT_EQ(world.tickedRowsInSection(1), std::vector<long>{0}) << "tiles are the screen's mode";
    UISnapshotView(*world.screen->view(), 2, "sort-and-mode");

    // The ticked row stays ticked and tells nothing.
    world.tapRow({0, 0});
    EXPECT_EQ(world.tickedRowsInSection(0), std::vector<long>{0});
    // A repeated choice is no change, so the filter event also stays pending.
    EXPECT_EQ(world.delegate->changes, 0);
    EXPECT_EQ(pendingForScreen(), 1);

    // Name: the tick moves, the descriptor sorts by title and collections by name, both ascending.
    world.tapRow({0, 1});
    EXPECT_EQ(world.tickedRowsInSection(0), std::vector<long>{1});
    EXPECT_EQ(world.tickedRowsInSection(1), std::vector<long>{0}) << "the other section keeps its tick";
    EXPECT_EQ(world.delegate->changes, 1);
    // Compares pointers: the screen edits the descriptor it was given and hands back that same
    // object, not a copy.
    EXPECT_EQ(world.delegate->lastDescriptor, world.descriptor);
    EXPECT_EQ(world.descriptor->sortDescriptor()->itemSortKey(), KZMediaItemPropertyTitle);
    EXPECT_EQ(world.descriptor->sortDescriptor()->itemSortingOrder(), 2);
    EXPECT_EQ(world.descriptor->sortDescriptor()->collectionSortKey(), KZMediaItemGroupPropertyName);
    EXPECT_EQ(world.descriptor->sortDescriptor()->collecitionSortingOrder(), 2);
    EXPECT_EQ(linked->titleForState(UIControlStateNormal), L("MIDOVC_SORT_NAME"));
    EXPECT_EQ(pendingForScreen(), 0) << "the filter event ended with the choice";
    // Fetched after the tap, so the cells reflect the moved tick.
    auto nameCell = world.screen->tableView()->cellForRowAtIndexPath({0, 1});
    auto dateCell = world.screen->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(nameCell && dateCell);
    EXPECT_TRUE(nameCell->isSelected());
    EXPECT_FALSE(dateCell->isSelected());
    EXPECT_NE(nameCell->textLabel()->textColor(), dateCell->textLabel()->textColor()) << "the ticked row's text stands out";

    // List: the screen's mode changes and is told.
    world.tapRow({1, 1});
    EXPECT_EQ(world.tickedRowsInSection(1), std::vector<long>{1});
    // One report for each real choice: the name row, then the list row.
    EXPECT_EQ(world.delegate->changes, 2);
    EXPECT_EQ(world.delegate->lastMode, KZContentViewModeList);
    EXPECT_EQ(world.screen->contentViewMode(), KZContentViewModeList);
    UISnapshotView(*world.screen->view(), 2, "name-and-list");
}

TEST(DisplayOptionsTest, AChannelRowSetsTheGroupNameAndAnActionRowTheActions) {
    OptionsWorld world(KZMediaItemsDisplayOptionChannels, KZDeviceType_Web, "display-options-channels");
    // Group names and localized titles are separate lists matched by position: row 3 shows the
    // fourth title and stores names[3].
    const auto& names = KZDeviceUIUtils::channelGroupNames();
    // Set before the view loads, so row 0 starts out ticked.
    world.descriptor->setGroupName(names[0]);
    world.show();
    EXPECT_EQ(world.tickedRowsInSection(0), std::vector<long>{0});
    UISnapshotView(*world.screen->view(), 2, "channels");
    world.tapRow({0, 3});
    EXPECT_EQ(world.descriptor->groupName(), names[3]);
    EXPECT_EQ(world.tickedRowsInSection(0), std::vector<long>{3});
    EXPECT_EQ(world.delegate->changes, 1);

    // The mask has neither upload/download, add nor remove, so share is row 0 and delete row 1.
    OptionsWorld actions(KZMediaItemsDisplayOptionContentActions | KZMediaItemsDisplayOptionDelete | KZMediaItemsDisplayOptionShare,
                         KZDeviceType_Local, "display-options-actions");
    actions.show();
    // Actions start at 0, so unlike the sort and the mode this section opens without a tick.
    EXPECT_TRUE(actions.tickedRowsInSection(0).empty());
    actions.tapRow({0, 1});
    EXPECT_EQ(actions.delegate->lastActions, 0x8u) << "delete";
    // A second action replaces the first: 0x10 is expected, where combining the two would give
    // 0x18. The tick moves along with it.
    actions.tapRow({0, 0});
    EXPECT_EQ(actions.delegate->lastActions, 0x10u) << "share";
    EXPECT_EQ(actions.tickedRowsInSection(0), std::vector<long>{0});
    EXPECT_TRUE(KZMediaItemsDisplayOptionsViewController::isSelectionActionPresent(0x10));
    // Creating a collection needs no selected items, so its action is not among the selection
    // actions.
    EXPECT_FALSE(KZMediaItemsDisplayOptionsViewController::isSelectionActionPresent(0x200000));
}

}  // namespace display_options_test
