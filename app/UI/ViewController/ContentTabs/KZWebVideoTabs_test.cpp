/*
 * Runs the Web videos tab at three depths: the section's day layout as a plain function on lists,
 * the whole tab in a simulated world on phone and tablet, and the phone's segment bars as rendered
 * pixels. The layout tests turn cells into text and compare whole rows. The tab tests store videos
 * first, open the tab, let it settle, and then play the user by calling the tab's handlers or
 * tapping its buttons. Work that lands on the main run loop has to be drained or settled before a
 * check. The clock hooks are static, so tests that depend on the day hold a FixedToday.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/View/KZSegmentedControl.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/UI/ViewController/ContentTabs/KZSharedViewController.h"
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/ContentTabs/KZWebVideoViewController.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_time_zone.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

// The Web videos tab: the daily channel's day rows on a fixed today, the channel and friend filters
// and how they title the filter, and Facebook signing out.
namespace web_video_tabs_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100;
// Wednesday 15 May 2024, noon, in UTC.
constexpr double kNow = 1715774400;
// The fixed zone has no clock changes, so kNow minus n * kDay is noon n days earlier: 2 gives
// Monday 13 May, 5 gives Friday 10 May and 8 gives Tuesday 7 May.
constexpr double kDay = 86400;

// Today and the zone fixed for the day tiles while a test runs.
struct FixedToday {
    // Replaces the section's static date and calendar hooks, which every section in the process
    // shares. The destructor puts them back even when a failed ASSERT leaves the test early. Two
    // of these should not overlap, since the first to end resets the clock for both.
    FixedToday() {
        KZWebVideoCollectionViewSection::currentDate() = [] { return NSDate::dateWithTimeIntervalSince1970(kNow); };
        KZWebVideoCollectionViewSection::currentCalendar() = [] {
            return NSCalendar("gregorian", NSTimeZone::timeZoneForSecondsFromGMT(0));
        };
    }
    ~FixedToday() { KZWebVideoCollectionViewSection::resetClock(); }
};

// A web video added the given time before now.
KZMediaItemPtr webVideo(const std::string& title, double secondsAgo) {
    // The persistent ID is built from the title, so titles must differ within a test for the
    // videos to count as different items. A negative secondsAgo gives a date in the future: -kDay
    // is tomorrow noon.
    ValueDictionary properties{{KZMediaItemPropertyTitle, title},
                               {KZMediaItemPropertyPersistentID, "pid." + title},
                               {KZMediaItemPropertyDeviceID, std::string("KZTessolanWebVideoDevice")},
                               {KZMediaItemPropertyMediaType, Value(kMovie)},
                               {KZMediaItemPropertyLibraryInsertionDate, Value(NSDate::dateWithTimeIntervalSince1970(kNow - secondsAgo))},
                               {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("gid." + std::string(KZMediaItemGroupNameDaily))})}};
    return KZMediaItem::mediaItemWithProperties(properties);
}

// The cells as text: a day tile "[title]", a spacer "_", a video its title.
std::vector<std::string> cells(const std::vector<KZMediaEntityPtr>& entities) {
    std::vector<std::string> out;
    for (const auto& entity : entities) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        const std::string title = item && item->title() ? *item->title() : "";
        // A custom-action item without a title is a spacer. An ordinary video without a title
        // gives an empty string instead, so the two cannot be confused in an expected row.
        if (item && KZCustomActionMediaItemUtils::isCustomActionMediaItem(item)) out.push_back(title.empty() ? "_" : "[" + title + "]");
        else out.push_back(title);
    }
    return out;
}

// Calls the section directly, with no grid or library behind it. The items go in exactly in the
// order given, and that order matters to the result, so a case has to list its videos as the query
// would deliver them.
std::vector<std::string> layout(const std::vector<KZMediaItemPtr>& items, const std::string& group = KZMediaItemGroupNameDaily,
                                const std::string& sortKey = KZMediaItemPropertyLibraryInsertionDate) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setGroupName(group);
    descriptor->sortDescriptor()->setItemSortKey(sortKey);
    descriptor->sortDescriptor()->setItemSortingOrder(1);
    KZWebVideoCollectionViewSection section(descriptor);
    return cells(section.filterResults(std::vector<KZMediaEntityPtr>(items.begin(), items.end())));
}

TEST(WebVideoDaysTest, RowsBeginWithTheirDayTile) {
    UITestEnvironment environment("web-video-days");
    FixedToday today;
    std::vector<KZMediaItemPtr> seven;
    // The seven are 60 to 66 minutes old, from 11:00 back to 10:54, so they all fall on the fixed
    // today.
    for (int index = 0; index < 7; ++index) seven.push_back(webVideo("m" + std::to_string(index), 3600 + index * 60));
    // Three videos on the eighth day back, then one each from 10, 11 and 12 days ago. The day's
    // row has five places after its tile, so old1 and old2 fill it and old3 is dropped.
    std::vector<KZMediaItemPtr> eighthDay{webVideo("e1", 8 * kDay), webVideo("e2", 8 * kDay + 60), webVideo("e3", 8 * kDay + 120),
                                          webVideo("old1", 10 * kDay), webVideo("old2", 11 * kDay), webVideo("old3", 12 * kDay)};
    // A row is six cells, a tile and five places. In the first case two videos today leave three
    // spacers, one video on Monday leaves four, and the last row is not padded. The group and sort
    // key have defaults, so just the two plain-list cases at the end name them.
    struct Case {
        const char* name;
        std::vector<KZMediaItemPtr> items;
        std::vector<std::string> cells;
        std::string group = KZMediaItemGroupNameDaily;
        std::string sortKey = KZMediaItemPropertyLibraryInsertionDate;
    } cases[] = {
        {"today, two and five days ago; yesterday gets no tile",
         {webVideo("t1", 60), webVideo("t2", 120), webVideo("d2", 2 * kDay), webVideo("d5", 5 * kDay)},
         {"[Today]", "t1", "t2", "_", "_", "_", "[Monday]", "d2", "_", "_", "_", "_", "[Friday]", "d5"}},
        {"a day of seven shows five", seven, {"[Today]", "m0", "m1", "m2", "m3", "m4"}},
        {"tomorrow's video before the first tile is left out",
         {webVideo("tomorrow", -kDay), webVideo("t1", 60)},
         {"[Today]", "t1"}},
        {"older than every tile left ends the layout",
         {webVideo("t1", 60), webVideo("ancient", 20 * kDay), webVideo("d2", 2 * kDay)},
         {"[Today]", "t1"}},
        {"no tile placed gives the plain list", {webVideo("ancient", 20 * kDay)}, {"ancient"}},
        {"after the eighth day's tile older videos fill its row", eighthDay,
         {"[Tuesday]", "e1", "e2", "e3", "old1", "old2"}},
        {"another channel is a plain list", {webVideo("t1", 60), webVideo("d2", 2 * kDay)}, {"t1", "d2"}, KZMediaItemGroupNameSports},
        {"sorted by name is a plain list",
         {webVideo("t1", 60), webVideo("d2", 2 * kDay)},
         {"t1", "d2"},
         KZMediaItemGroupNameDaily,
         KZMediaItemPropertyTitle},
    };
    for (const auto& test : cases) EXPECT_EQ(layout(test.items, test.group, test.sortKey), test.cells) << test.name;

    // Seven tiles end the tiling: the eighth day's videos then fill the seventh row.
    std::vector<KZMediaItemPtr> everyDay;
    // Two videos a day from today to eight days back, 30 and 90 seconds before noon: eighteen
    // videos over nine days, more days than the layout gives tiles.
    for (int day = 0; day <= 8; ++day)
        for (int index = 0; index < 2; ++index) everyDay.push_back(webVideo("d" + std::to_string(day) + "." + std::to_string(index), day * kDay + index * 60 + 30));
    const auto laid = layout(everyDay);
    EXPECT_EQ(std::count_if(laid.begin(), laid.end(), [](const std::string& cell) { return cell.starts_with("["); }), 7);
    // The seventh tile is Thursday 9 May, six days back. Its own two videos leave three places,
    // taken by both videos of the seventh day and the first of the eighth; d8.1 finds the row
    // full.
    EXPECT_EQ(std::vector<std::string>(laid.end() - 6, laid.end()),
              (std::vector<std::string>{"[Thursday]", "d6.0", "d6.1", "d7.0", "d7.1", "d8.0"}));
}

// The tiles name the weekday whatever calendar the locale counts its years in.
TEST(WebVideoDaysTest, DayTilesNameTheWeekdayInEveryCalendar) {
    // Runs the tile maker alone, with the calendar passed as an argument, so the clock hooks are
    // not needed here.
    UITestEnvironment environment("web-video-weekdays");
    const std::vector<std::string> weekdays{"Monday", "Sunday", "Saturday", "Friday", "Thursday", "Wednesday", "Tuesday"};
    for (const char* identifier : {"gregorian", "buddhist", "japanese", "islamic", "hebrew"}) {
        const NSCalendar calendar(identifier, NSTimeZone::timeZoneForSecondsFromGMT(0));
        const auto tiles = KZWebVideoCollectionViewSection::createDailyMediaItemTiles(NSDate::dateWithTimeIntervalSince1970(kNow), calendar);
        // Nine tiles reach from today to eight days back. The size is asserted before the loop so
        // that a short list ends the test with the calendar's name.
        ASSERT_EQ(tiles.size(), 9u) << identifier;
        std::vector<std::string> titles;
        // Index is the number of days back, and the first two tiles are not compared. From index 2
        // the names run backwards from Monday to Tuesday of the week before.
        for (std::size_t index = 2; index < tiles.size(); ++index) titles.push_back(tiles[index]->title().value_or(""));
        EXPECT_EQ(titles, weekdays) << identifier;
    }
}

// A friend filter that remembers its delegate.
struct FriendFilterStandIn {
    FriendFilterStandIn() {
        KZBrowsingServices::facebookFriendsFilterViewController() = [this](const KZMediaItemsQueryDescriptorPtr& descriptor,
                                                                           std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate) {
            this->descriptor = descriptor;
            this->delegate = delegate;
            filter = std::make_shared<UIViewController>();
            // The view's size is what the popover is later expected to take over: 304 by 308.
            filter->view()->setFrame(CGRectMake(0, 0, 304, 308));
            return filter;
        };
    }
    // The user picks the friends.
    void choose(const std::vector<std::string>& names) {
        // As the friends filter keeps them: one "in" predicate on the artist.
        ValueArray chosen;
        for (const auto& name : names) chosen.push_back(Value(name));
        // Changes the descriptor the tab handed over when it opened the filter, then tells the
        // delegate, which needs the new predicates in place. Call choose only after the filter has
        // been opened, as descriptor is null until then. If the delegate is gone, nobody is told.
        descriptor->setPredicates(KZMediaPropertyPredicates{std::make_shared<KZMediaPropertyPredicate>(KZMediaItemPropertyArtist, Value(chosen), 5)});
        if (auto listener = delegate.lock()) listener->personFilterViewControllerDidChangeQueryDescriptor(filter, descriptor);
    }
    KZMediaItemsQueryDescriptorPtr descriptor;
    std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate;
    UIViewControllerPtr filter;
};

// Follows one phone tab through its three segments. Each stage starts from the state the last one
// left, so the order of the stages matters.
TEST(WebVideoTabTest, ChannelAndFriendFiltersTitleTheFilterAndFacebookSignOutClearsIt) {
    TabsWorld world("web-video-tab");
    FixedToday today;
    world.signInToCloud(true);
    auto facebook = world.devices.add(std::make_shared<RefreshCountingDevice>("world.facebook", KZDeviceType_Facebook));
    std::vector<KZMediaItemPtr> daily;
    // Ages of 10 and 20 minutes, two days and five days give the rows Today, Monday and Friday.
    for (const auto& [title, ago] : std::vector<std::pair<std::string, double>>{
             {"Morning news", 600}, {"Cat video", 1200}, {"Goal of the week", 2 * kDay}, {"Old concert", 5 * kDay}})
        daily.push_back(webVideo(title, ago));
    bool stored = false;
    // The library reports back through a callback, so the test pumps the run loop until stored
    // turns true, and then drains what is still queued. The tab opened below then finds the videos
    // already there.
    world.library->reconcileChangeWithDeletedItems({}, daily, {}, {browsing_test::LibraryWorld::group(world.web, KZMediaItemGroupNameDaily, daily)},
                                                   [&](const NSErrorPtr&) { stored = true; });
    ASSERT_TRUE(pumpUntil([&] { return stored; }));
    UITestEnvironment::drainMainRunLoop();
    // Put in place before the tab opens, so that the tab's request for a friends filter comes
    // here.
    FriendFilterStandIn friends;
    world.showHome();
    world.home->toggleContentViewController(kContentViewControllerId_WebVideos, std::nullopt);
    auto tab = world.currentTab<KZWebVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    world.layout();
    auto control = tab->filterSegmentedControl;
    ASSERT_TRUE(control) << "the filter sits in the bottom bar";
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    const std::string daily0 = NSLocalizedString("VP_TRENDING_FILTER_TITLE_DAILY");
    EXPECT_EQ(control->titleForSegmentAtIndex(0), daily0 + "  \u25BE");
    // The same layout as in the section's own test, now read through the grid. These titles carry
    // no marks, so a tile is its bare name and a spacer an empty string.
    EXPECT_EQ(TabsWorld::titles(*tab), (std::vector<std::string>{"Today", "Morning news", "Cat video", "", "", "", "Monday",
                                                                  "Goal of the week", "", "", "", "", "Friday", "Old concert"}));
    EXPECT_EQ(tab->title(), NSLocalizedString("SH_WEBVIDEOS"));
    // Looks at the bits in this mask alone; other actions may be on or off without failing the
    // test.
    EXPECT_EQ(tab->availableActions() & 0x389, 0u);
    UISnapshotScreen(1, "web-videos-daily");

    // Channels again: the channel list; choosing a channel retitles the segment and refreshes that group.
    control->setSelectedSegmentIndex(0);
    // The handler is called by hand, as for a press on a segment. Channels is already the shown
    // category, so this press opens the channel list instead of switching.
    tab->segmentedControlDidSelectSegmentAtIndex(*control, 0);
    world.layout();
    KZMediaItemsDisplayOptionsViewControllerPtr chooser;
    // The test holds no pointer to the list the tab opened, so it looks through the app's windows
    // for a table whose data source is the options screen.
    for (const auto& window : UIApplication::sharedApplication()->windows())
        if (auto table = findView<UITableView>(window))
            if (auto screen = std::dynamic_pointer_cast<KZMediaItemsDisplayOptionsViewController>(table->dataSource())) chooser = screen;
    ASSERT_TRUE(chooser) << "the channel list opens";
    EXPECT_EQ(chooser->displayOptions(), static_cast<unsigned>(KZMediaItemsDisplayOptionChannels));
    auto popover = popoverContainingViewController(chooser.get());
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->popoverContentSize(), CGSizeMake(180, 264));
    UISnapshotScreen(1, "web-videos-channel-list");
    // The test plays the list here: it writes the chosen channel into the tab's selected
    // descriptor and then reports the change, as the list would after a tap.
    auto descriptor = tab->selectedQueryDescriptor();
    descriptor->setGroupName(std::string(KZMediaItemGroupNameSports));
    // Cleared just before the choice, so the exact comparison below proves one refresh, for the
    // chosen channel, and none for another.
    world.web->refreshes.clear();
    tab->mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(*chooser, descriptor);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(control->titleForSegmentAtIndex(0), NSLocalizedString("VP_TRENDING_FILTER_TITLE_SPORTS") + "  \u25BE");
    EXPECT_EQ(world.web->refreshes, std::vector<std::string>{KZMediaItemGroupNameSports});
    EXPECT_EQ((*tab->UIContextInfo())[KZUIContextChannelKey].integerValue(), 3);

    // Facebook: the first press shows it, the second opens the friend filter.
    control->setSelectedSegmentIndex(1);
    tab->segmentedControlDidSelectSegmentAtIndex(*control, 1);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    EXPECT_EQ(tab->webVideoViewController()->category(), KZWebVideoCategoryFacebook);
    // The first press on an unselected segment only switches the category; the filter must still
    // be unopened.
    EXPECT_FALSE(friends.filter);
    tab->segmentedControlDidSelectSegmentAtIndex(*control, 1);
    ASSERT_TRUE(friends.filter) << "the second press opens the friend filter";
    ASSERT_TRUE(popoverContainingViewController(friends.filter.get()));
    EXPECT_EQ(popoverContainingViewController(friends.filter.get())->popoverContentSize(), CGSizeMake(304, 308));
    friends.choose({"Alice", "Bob"});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(popoverContainingViewController(friends.filter.get()));
    // Two friends are chosen, but the segment names just the first of them.
    EXPECT_EQ(control->titleForSegmentAtIndex(1), "Alice  \u25BE");

    // Signing out of Facebook clears the friends and shows everyone's again.
    NSNotificationCenter::defaultCenter().postNotificationName(KZFacebookDidLogoutNotification);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(tab->selectedQueryDescriptor()->predicates());
    EXPECT_EQ(control->titleForSegmentAtIndex(1), NSLocalizedString("SH_FACEBOOK") + "  \u25BE");

    // Bookmarks: empty, an offer that leads back to the channels.
    control->setSelectedSegmentIndex(2);
    tab->segmentedControlDidSelectSegmentAtIndex(*control, 2);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    auto offer = tab->configurationOptionsForMediaContentOverlayWithType(KZMediaContentOverlayTypeNoContent);
    ASSERT_TRUE(offer);
    EXPECT_EQ(content_tab_overlay::text(*offer, kKZMediaContentOverlayKey_Title), NSLocalizedString("CV_CO_NOCONTENT_TITLE_BOOKMARKS"));
    // Runs the block stored in the overlay, as a press on its button would. The category and the
    // selected segment are both checked, since the bar must follow a change that did not come from
    // it.
    ASSERT_TRUE(content_tab_overlay::runAction(*offer));
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(tab->webVideoViewController()->category(), KZWebVideoCategoryChannels);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
}

// The empty-content overlays of the three filters: each names its own picture, title and action, or
// leaves the grid's own (none for the channels without a sign-in, none for a filter that excludes all).
TEST(WebVideoTabTest, EachFilterGivesItsOwnEmptyContentOverlays) {
    TabsWorld world("web-video-overlays");
    world.signInToCloud(true);
    world.showHome();
    world.home->toggleContentViewController(kContentViewControllerId_WebVideos, std::nullopt);
    auto tab = world.currentTab<KZWebVideoViewController_iPhone>();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    const auto logic = tab->webVideoViewController();
    // The web device is connected at the start, so the disconnected and signed-out answers below
    // come from the type asked for, not from the device's state.
    ASSERT_EQ(world.web->state(), KZDeviceState_Connected);
    const std::string webVideos = NSLocalizedString("SH_WEBVIDEOS");
    const std::string daily = *KZDeviceUIUtils::deviceFilterNameForDeviceType(KZDeviceType_Web, std::string(KZMediaItemGroupNameDaily), false);
    const std::string facebook = *KZDeviceUIUtils::deviceFilterNameForDeviceType(KZDeviceType_Facebook, std::nullopt, false);
    const std::string bookmarks =
        *KZDeviceUIUtils::deviceFilterNameForDeviceType(KZDeviceType_Web, std::string(KZMediaItemGroupNameBookmarked), false);
    // Type and category are plain numbers, in the order no content, disconnected, signed out, no
    // devices, all filtered out, and channels, Facebook, bookmarks. With no content the channels
    // title names the channel, Daily; when disconnected or without devices it names the whole tab.
    struct Case {
        int type;
        int category;
        bool answered;
        const char* image;  // the picture of the bundle shown; none: no picture
        std::string title;
        bool action;
    } cases[] = {
        {0, 0, true, "icon-status-webvideo", KZLocalizedFormat("CV_CO_NOCONTENT_TITLE_CHANNELS", {Value(daily)}), false},
        {0, 1, true, "icon-status-facebook", NSLocalizedString("CV_CO_NOCONTENT_TITLE_FACEBOOK"), false},
        {0, 2, true, "icon-status-bookmarks", NSLocalizedString("CV_CO_NOCONTENT_TITLE_BOOKMARKS"), true},
        {1, 0, true, "icon-status-connection", KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(webVideos)}), false},
        {1, 1, true, "icon-status-connection", KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(facebook)}), false},
        {1, 2, true, "icon-status-connection", KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(bookmarks)}), false},
        {2, 0, false, nullptr, "", false},
        {2, 1, true, "icon-status-facebook", NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_FACEBOOK"), true},
        {2, 2, true, "icon-status-bookmarks", NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_BOOKMARKS"), true},
        {3, 0, true, "icon-status-webvideo", KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(webVideos)}), false},
        {3, 1, true, "icon-status-facebook", KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(facebook)}), false},
        {3, 2, true, "icon-status-bookmarks", KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(bookmarks)}), false},
        {4, 0, false, nullptr, "", false},
        {4, 2, false, nullptr, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", filter " + std::to_string(c.category));
        // Sets the category on the logic directly, without the segments, so each row of the table
        // stands on its own.
        logic->updateCurrentCategory(c.category);
        const auto options = logic->configurationOptionsForMediaContentOverlayWithType(c.type);
        ASSERT_EQ(static_cast<bool>(options), c.answered);
        // Rows without an answer stop here, which also keeps their null image name away from
        // imageNamed.
        if (!options) continue;
        EXPECT_EQ(content_tab_overlay::text(*options, kKZMediaContentOverlayKey_Title), c.title);
        EXPECT_EQ(options->count(kKZMediaContentOverlayKey_FirstActionBlock) > 0, c.action);
        // A missing picture becomes null and fails the check below; at() on a missing key would
        // throw instead.
        auto shown = options->count(kKZMediaContentOverlayKey_IndicatorImage)
                         ? options->at(kKZMediaContentOverlayKey_IndicatorImage).asObjectOf<UIImage>()
                         : nullptr;
        auto expected = UIImage::imageNamed(c.image);
        EXPECT_TRUE(expected) << c.image << " is in the bundle";
        EXPECT_TRUE(shown) << "the overlay shows a picture";
        // Compares the pixels, as the overlay hands over an image and not its name, and the two
        // may be different objects.
        if (expected && shown) EXPECT_EQ(shown->rgbaPixels(), expected->rgbaPixels());
    }
}

// The tablet has three buttons where the phone has segments, but the same two-step rule: a press
// on another filter switches to it, a press on the chosen one opens its list.
TEST(WebVideoTabTest, TabletButtonsChooseAndTheBarStaysCentred) {
    TabsWorld world("web-video-tablet", UIUserInterfaceIdiom::Pad);
    FixedToday today;
    world.signInToCloud(true);
    std::vector<KZMediaItemPtr> daily{webVideo("Morning news", 600), webVideo("Goal of the week", 2 * kDay)};
    bool stored = false;
    world.library->reconcileChangeWithDeletedItems({}, daily, {}, {browsing_test::LibraryWorld::group(world.web, KZMediaItemGroupNameDaily, daily)},
                                                   [&](const NSErrorPtr&) { stored = true; });
    ASSERT_TRUE(pumpUntil([&] { return stored; }));
    UITestEnvironment::drainMainRunLoop();
    world.showHome();
    world.home->toggleContentViewController(kContentViewControllerId_WebVideos, std::nullopt);
    auto tab = world.currentTab<KZWebVideoViewController_iPad>();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    world.layout();
    ASSERT_TRUE(tab->channelsButton && tab->facebookButton && tab->bookmarksButon);
    EXPECT_TRUE(tab->channelsButton->isSelected());
    const CGRect bar = tab->buttonBarView->frame();
    // The left edge must be half of the width left over: a 400-point bar in a 768-point container
    // would start at 184. Half a point is allowed for rounding.
    EXPECT_NEAR(bar.origin.x, (tab->buttonBarContainerView->bounds().size.width - bar.size.width) / 2, 0.5);
    EXPECT_GE(bar.size.width, tab->buttonBarViewMinimumWidth());
    UISnapshotScreen(1, "web-videos-daily");

    TabsWorld::tap(tab->bookmarksButon);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    EXPECT_EQ(tab->webVideoViewController()->category(), KZWebVideoCategoryBookmarks);
    EXPECT_TRUE(tab->bookmarksButon->isSelected());
    EXPECT_FALSE(tab->channelsButton->isSelected());
    // The channels button again after it is chosen opens the channel list.
    TabsWorld::tap(tab->channelsButton);
    ASSERT_TRUE(TabsWorld::settle(*tab));
    EXPECT_FALSE(tab->isPopoverVisible());
    // The popover is checked straight after the tap, with no settling in between, so it has to
    // open within the tap itself.
    TabsWorld::tap(tab->channelsButton);
    EXPECT_TRUE(tab->isPopoverVisible());
}

// The phone's segment bars under the top bar, the Web videos' and the Sharing tab's: a title without
// descenders ("Facebook", "Me") stands as tall as a 13-point title's capitals, not the control's smaller
// default.
TEST(WebVideoTabTest, ThePhoneSegmentBarsTitlesStandAtTheSystemSize) {
    UITestEnvironment environment("phone-segment-bars");
    // The layouts have to be registered before topLevelViewFromNib can find them by name; no tab
    // is opened here that would do it.
    KZRegisterWebVideoLayouts();
    KZRegisterSharedLayouts();
    // Segment 1 of the Web videos bar is Facebook and segment 0 of the Sharing bar is Me, titles
    // whose rows run from the top of the capital to the baseline.
    const struct {
        const char* layout;
        std::size_t segment;
    } cases[] = {{KZWebVideoBottomBarViewLayoutName, 1}, {KZSharedBottomBarViewLayoutName, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const UIViewPtr bar = KZNibUtils::topLevelViewFromNib(c.layout, nullptr);
        ASSERT_TRUE(bar);
        std::shared_ptr<KZSegmentedControl> control;
        for (const auto& view : bar->subviews())
            if (auto found = std::dynamic_pointer_cast<KZSegmentedControl>(view)) control = found;
        ASSERT_TRUE(control);
        // Two pixels to a point, so heights are measured in steps of half a point.
        constexpr double scale = 2;
        const UIRenderedPicture picture = UISnapshotView(*bar, scale, c.layout);
        // The picture shows the whole bar, so the segment's frame has to be moved from the
        // control's coordinates into the bar's before pixels are looked up.
        const CGRect segment = control->convertRectToView(control->frameForSegmentIndex(c.segment), bar.get());
        // Rows whose pixels across the segment's middle vary: the title's.
        long first = -1, last = -1;
        // Leaves out two pixel rows at the top and bottom, and below eight points at each side, so
        // that the segment's edges are not taken for text.
        for (long y = static_cast<long>(CGRectGetMinY(segment) * scale) + 2; y < static_cast<long>(CGRectGetMaxY(segment) * scale) - 2; ++y) {
            int lowest = 255 * 3, highest = 0;
            for (long x = static_cast<long>((CGRectGetMinX(segment) + 8) * scale); x < static_cast<long>((CGRectGetMaxX(segment) - 8) * scale); ++x) {
                const auto pixel = picture.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
                const int sum = pixel[0] + pixel[1] + pixel[2];
                lowest = std::min(lowest, sum);
                highest = std::max(highest, sum);
            }
            // A row counts as text when its lightest and darkest pixels differ by 150 or more in
            // the sum of red, green and blue, about 50 a channel. A row of 600 with letters at 765
            // differs by 165 and counts; a plain row differs by 0, whatever its shade.
            if (highest - lowest < 3 * 50) continue;
            if (first < 0) first = y;
            last = y;
        }
        ASSERT_GE(first, 0) << "a title in the segment";
        // Capitals stand 0.72 of the size high: 9.4 points at 13, 7.2 at the default 10.
        EXPECT_GE((last - first + 1) / scale, 8.5) << "the title's height in points";
    }
}

// Every channel's name, with the filter's marker, shows whole in the phone bar's first segment: a name too
// wide at the bar's size is drawn smaller, not cut in its middle.
TEST(WebVideoTabTest, EveryChannelNameShowsWholeInItsSegment) {
    UITestEnvironment environment("phone-segment-channel-names");
    KZRegisterWebVideoLayouts();
    const UIViewPtr bar = KZNibUtils::topLevelViewFromNib(KZWebVideoBottomBarViewLayoutName, nullptr);
    ASSERT_TRUE(bar);
    std::shared_ptr<KZSegmentedControl> control;
    for (const auto& view : bar->subviews())
        if (auto found = std::dynamic_pointer_cast<KZSegmentedControl>(view)) control = found;
    ASSERT_TRUE(control);
    // Turns true once a name has been drawn below the label's own size. Without it the test could
    // pass with names that all fit anyway and never try the shrinking.
    bool shrunk = false;
    for (const std::string& name : KZDeviceUIUtils::channelLocalizedGroupNames()) {
        SCOPED_TRACE(name);
        const std::string title = name + "  \u25BE";
        control->setTitle(title, 0);
        const UIRenderedPicture picture = UISnapshotView(*bar, 2, "channel-" + name);
        // The label is looked up afresh for each name, so the test does not rely on the control
        // keeping the same label when its title changes.
        std::shared_ptr<UILabel> label;
        for (const auto& view : control->viewForSegmentAtIndex(0)->subviews())
            if (auto found = std::dynamic_pointer_cast<UILabel>(view)) label = found;
        ASSERT_TRUE(label);
        // The label must hold the whole title; a name shortened before it got here would pass the
        // width checks.
        EXPECT_EQ(label->text(), title);
        const UIFontPtr font = label->fittedFont();
        // Read with the next check: the title at its fitted size is no wider than the label, and
        // the label no wider than the segment, so the title fits the segment.
        EXPECT_LE(font->widthOfText(title), label->bounds().size.width);
        EXPECT_LE(label->bounds().size.width, control->frameForSegmentIndex(0).size.width);
        EXPECT_GE(font->pointSize(), 9) << "still readable";
        // font is the size asked for and fittedFont the one that makes the text fit, so a smaller
        // fitted size means this name was shrunk.
        shrunk = shrunk || font->pointSize() < label->font()->pointSize();
    }
    EXPECT_TRUE(shrunk) << "the longest names are drawn smaller";
}

}  // namespace web_video_tabs_test
