/*
 * Drives sections through requeries, library notifications and device changes, and compares the
 * titles they end up with and the calls their delegate receives. The fixture supplies a
 * LibraryWorld with three devices and a RecordingGrid whose counters tests read before and after a
 * step. Most tests pump the main run loop until an answer arrives. The last two install a library
 * that holds its answers back, so they decide the order of answers themselves, and put the world's
 * library back at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/Device/KZUser.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "app/UI/ViewController/browsing_library_test_support.h"

// Grid sections over a real library: the query each descriptor stands for, the choice between a new
// query and an in-place update on library changes, devices going away, and overlapping answers.
namespace {

using namespace browsing_test;
using Names = std::vector<std::string>;

// Each test gets its own world and grid. Sections made within one test share the grid, so its
// counters add up across them and are compared with an earlier reading.
class GridSectionTest : public testing::Test {
protected:
    GridSectionTest() : world("grid-section") {}

    // The shared catalogue: phone clips and songs, cloud items in collections, a desktop song.
    // The library keeps the given insertion dates except for the camera roll, whose clip takes its
    // recording date (now) and so is the newest.
    void seed() {
        // The number after the device is what setMediaType filters on, and the last one is the
        // insertion day. By default the phone items therefore come as Clip, Import (day 2), Song
        // (day 1), and the desktop's Tune (day 4) precedes Song when both devices are queried.
        world.store({world.item("Clip", world.phone, 0x4000, 3, {{KZMediaItemPropertyLocalFileLocation, 8}}),
                     world.item("Import", world.phone, 0x100, 2, {{KZMediaItemPropertyLocalFileLocation, 2}}),
                     world.item("Song", world.phone, 0x1, 1, {{KZMediaItemPropertyLocalFileLocation, 16}}),
                     world.item("Tune", world.desktop, 0x1, 4)});
        // Group ids are the group's name behind "gid.", the same form used below for the parent of
        // "Day one".
        auto cloudItem = [this](const std::string& title, int day, int share, std::vector<std::string> groups) {
            ValueArray ids;
            for (const auto& group : groups) ids.emplace_back("gid." + group);
            return KZMediaItem::mediaItemWithProperties(world.item(
                title, world.cloud, 0x100, day, {{KZMediaItemPropertyShareState, share}, {KZMediaItemPropertyGroupIDs, ids}}));
        };
        auto alpha = cloudItem("Alpha", 5, 1, {"Trip"});
        // Beta alone has share state 4, which the predicate case relies on. It sits in the cloud
        // root and in Garden, so it is also reachable through a normal collection.
        auto beta = cloudItem("Beta", 6, 4, {std::string(KZMediaItemSpecialGroupNameCloudRoot), "Garden"});
        auto gamma = cloudItem("Gamma", 7, 2, {"Trip", "Day one"});
        // The last argument ranks the collections: Trip (2) comes before Garden (1) when the
        // newest are first. The cloud root (4) would lead the list if the section did not filter
        // it out.
        auto trip = LibraryWorld::group(world.cloud, "Trip", {alpha, gamma}, 2);
        auto dayOne = LibraryWorld::group(world.cloud, "Day one", {gamma}, 3);
        // With Trip as parent, "Day one" is missing from the top level and appears when Trip is
        // opened.
        dayOne->setValue(Value(ValueArray{Value("gid.Trip")}), KZMediaItemGroupPropertyParentGroupIDs);
        auto root = LibraryWorld::group(world.cloud, KZMediaItemSpecialGroupNameCloudRoot, {beta}, 4);
        auto garden = LibraryWorld::group(world.cloud, "Garden", {beta}, 1);
        world.reconcile({alpha, beta, gamma}, {trip, dayOne, root, garden});
    }

    // The section has to live in a shared_ptr, because starting a query calls shared_from_this().
    std::shared_ptr<KZMediaItemsCollectionViewSection> section(const KZMediaItemsQueryDescriptorPtr& descriptor) {
        auto made = std::make_shared<KZMediaItemsCollectionViewSection>(descriptor);
        made->setDelegate(grid);
        return made;
    }
    // A full requery, answered.
    Names shown(const std::shared_ptr<KZMediaItemsCollectionViewSection>& shownSection) {
        // Read before the requery, since a section without a usable device reports its finish
        // before the call returns.
        const int before = grid->finished;
        shownSection->requeryMediaItems();
        EXPECT_TRUE(pumpUntil([&] { return grid->finished > before; }));
        return names(shownSection->mediaItems());
    }

    LibraryWorld world;
    // Sections hold their delegate weakly, so this member is what keeps the grid alive.
    std::shared_ptr<RecordingGrid> grid = std::make_shared<RecordingGrid>();
};

// Pins the defaults other tests build on: a fresh descriptor needs only the settings in which a
// case differs.
TEST(QueryDescriptorTest, NewDescriptorsAskForTheLocalDevicesNewestItemsWithoutLimitAndDescribeElevenKeys) {
    KZMediaItemsQueryDescriptor descriptor;
    EXPECT_EQ(descriptor.deviceType(), 1u);
    EXPECT_EQ(descriptor.mediaType(), 0);
    EXPECT_EQ(descriptor.mediaFileLocation(), 0);
    EXPECT_EQ(descriptor.maxItems(), 0u);
    EXPECT_EQ(descriptor.queryType(), 0);
    EXPECT_TRUE(descriptor.autoVirtualize());
    EXPECT_FALSE(descriptor.device());
    EXPECT_FALSE(descriptor.group());
    ASSERT_TRUE(descriptor.sortDescriptor());
    EXPECT_EQ(descriptor.sortDescriptor()->itemSortKey(), "KZLibraryInsertionDate");
    // Order 1 puts the newest first; the cases further down set 2 to reverse it.
    EXPECT_EQ(descriptor.sortDescriptor()->itemSortingOrder(), 1);
    EXPECT_EQ(descriptor.sortDescriptor()->collectionSortKey(), "KZGroupLibraryInsertionDate");
    EXPECT_EQ(descriptor.sortDescriptor()->collecitionSortingOrder(), 1);

    // Compared as one exact string, so renaming, adding or reordering a key fails here. The group
    // and the sort descriptor are not among the printed keys.
    EXPECT_EQ(descriptor.description(),
              "\n\nClass name: KZMediaItemsQueryDescriptor\n"
              "deviceType: 1\nmediaType: 0\nmediaFileLocation: 0\ndevice: (null)\nmaxItems: 0\ngroupName: (null)\n"
              "queryType: 0\nautoVirtualize: 1\npostVirtualizationFilters: (null)\npredicates: (null)\n"
              "includeTransferItemsToDevices: (null)\n");

    // A grid changing keys hands the old sort over: the same object, so later edits show in both.
    KZMediaItemsQueryDescriptor next;
    next.setSortDescriptor(descriptor.sortDescriptor());
    descriptor.sortDescriptor()->setItemSortKey(KZMediaItemPropertyTitle);
    EXPECT_EQ(next.sortDescriptor()->itemSortKey(), KZMediaItemPropertyTitle);
}

// Runs each configuration through a full requery against the seeded library, so building the
// query, executing it and filtering the results are checked together.
TEST_F(GridSectionTest, EachDescriptorShowsWhatItsQueryFinds) {
    seed();
    struct Case {
        const char* name;
        std::function<void(KZMediaItemsQueryDescriptor&)> configure;
        Names expected;
    };
    // Expected names are in display order. For the group named "Trip", Gamma (day 7) comes before
    // Alpha (day 5). The case with a named device sets type 0xffff to show that the device wins
    // over the mask.
    const std::vector<Case> cases = {
        {"all phone items, newest first", [](auto&) {}, {"Clip", "Import", "Song"}},
        {"camera-roll videos", [](auto& d) { d.setMediaType(0x4000); d.setMediaFileLocation(8); }, {"Clip"}},
        {"songs of every device of two types",
         [](auto& d) { d.setDeviceType(KZDeviceType_Local | KZDeviceType_PC); d.setMediaType(0x1); },
         {"Tune", "Song"}},
        {"one device named", [this](auto& d) { d.setDeviceType(0xffff); d.setDevice(world.desktop); }, {"Tune"}},
        {"items of the group by name", [](auto& d) { d.setDeviceType(KZDeviceType_Cloud); d.setGroupName("Trip"); },
         {"Gamma", "Alpha"}},
        {"top-level collections without the cloud root",
         [](auto& d) { d.setDeviceType(KZDeviceType_Cloud); d.setQueryType(1); }, {"[Trip]", "[Garden]"}},
        {"collections oldest first",
         [](auto& d) { d.setDeviceType(KZDeviceType_Cloud); d.setQueryType(1); d.sortDescriptor()->setCollecitionSortingOrder(2); },
         {"[Garden]", "[Trip]"}},
        {"predicates",
         [](auto& d) {
             d.setDeviceType(KZDeviceType_Cloud);
             d.setPredicates(KZMediaPropertyPredicates{KZMediaPropertyPredicate::predicateWithValue(4, KZMediaItemPropertyShareState)});
         },
         {"Beta"}},
        {"limit", [](auto& d) { d.setMaxItems(2); }, {"Clip", "Import"}},
        {"titles ascending",
         [](auto& d) { d.sortDescriptor()->setItemSortKey(KZMediaItemPropertyTitle); d.sortDescriptor()->setItemSortingOrder(2); },
         {"Clip", "Import", "Song"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new descriptor for each case keeps one case's settings out of the next.
        auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
        c.configure(*descriptor);
        EXPECT_EQ(shown(section(descriptor)), c.expected);
    }

    // Items on their way to a device are asked for by the devices' identifiers; queries merge copies.
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setIncludeTransferItemsToDevices(std::vector<KZDevicePtr>{world.cloud, world.desktop});
    // The query is only built, not executed, so its settings can be read directly.
    auto query = section(descriptor)->queryForDeviceIds({"world.phone"});
    EXPECT_EQ(query->includeTransferItemsToDevices(), (KZStringList{"world.cloud", "world.desktop"}));
    EXPECT_TRUE(query->virtualizeItems());
}

// Follows the descriptor's group through three outcomes: refreshed, not found by the query, and
// dropped before the query is built.
TEST_F(GridSectionTest, AnOpenCollectionShowsItsChildrenThenItsItemsAndAVanishedOneReturnsToTheTop) {
    seed();
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(KZDeviceType_Cloud);
    descriptor->setQueryType(1);
    auto grid_section = section(descriptor);
    // An assertion, because the next step takes the first entry and needs it to be Trip.
    ASSERT_EQ(shown(grid_section), (Names{"[Trip]", "[Garden]"}));

    auto trip = std::dynamic_pointer_cast<KZMediaItemGroup>(grid_section->mediaItems()->front());
    descriptor->setGroup(trip);
    // The child collection leads, although it and the items come from the same fresh group. The
    // items keep their own order, day 7 before day 5.
    EXPECT_EQ(shown(grid_section), (Names{"[Day one]", "Gamma", "Alpha"}));
    EXPECT_NE(descriptor->group(), trip) << "the open collection is replaced by its fresh copy";
    EXPECT_EQ(descriptor->group()->name(), "Trip");
    // Neither the test's direct setGroup nor the swap for the fresh copy goes through the
    // delegate.
    EXPECT_EQ(grid->groupChanges, 0);

    // A collection no query finds any more: back to the top level.
    descriptor->setGroup(LibraryWorld::group(world.cloud, "Gone", {}));
    // The answer held no group, so this pass shows nothing. The group is cleared while the answer
    // is handled, and only another requery would list the top level.
    EXPECT_EQ(shown(grid_section), Names{});
    EXPECT_FALSE(descriptor->group());
    EXPECT_EQ(grid->groupChanges, 1);

    // An empty persistent id is dropped before querying: the top level shows.
    auto nameless = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, "Nameless"},
                                                                        {KZMediaItemGroupPropertyPersistentID, ""}});
    descriptor->setGroup(nameless);
    // Unlike the vanished collection, this one is dropped while the query is being built, so the
    // same requery already lists the top level.
    EXPECT_EQ(shown(grid_section), (Names{"[Trip]", "[Garden]"}));
    EXPECT_FALSE(descriptor->group());
    EXPECT_EQ(grid->groupChanges, 2);
}

// Takes the cloud device through connected, offline, offline but allowed, and finally allowed with
// an active user. Only the first and the last show content.
TEST_F(GridSectionTest, OfflineDevicesAreQueriedOnlyWhenAllowedAndSignedIn) {
    seed();
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(KZDeviceType_Cloud);
    descriptor->setGroupName("Trip");
    auto grid_section = section(descriptor);
    ASSERT_EQ(shown(grid_section), (Names{"Gamma", "Alpha"}));

    world.cloud->setState(KZDeviceState_Disconnected);
    const int changes = grid->changes;
    grid_section->requeryMediaItems();
    // Can be checked without pumping, because a requery that finds no device finishes before it
    // returns.
    EXPECT_FALSE(grid_section->queryInProgress()) << "no query without a device";
    // The content is unset here, not an empty list, which is what a failed query leaves.
    EXPECT_FALSE(grid_section->mediaItems());
    EXPECT_EQ(grid->changes, changes + 1);

    // Offline allowed, but the cloud needs a sign-in that is missing.
    grid_section->setAllowOffline(true);
    grid_section->requeryMediaItems();
    EXPECT_FALSE(grid_section->queryInProgress());

    auto user = std::make_shared<KZUser>("section-user");
    user->setStatus(KZUserStatusActive);
    world.cloud->setCurrentUser(user);
    EXPECT_EQ(shown(grid_section), (Names{"Gamma", "Alpha"})) << "offline content of a signed-in cloud";
}

TEST_F(GridSectionTest, LibraryChangesRequeryOnMembershipAndUpdateShownItemsInPlace) {
    seed();
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    auto grid_section = section(descriptor);
    ASSERT_EQ(shown(grid_section), (Names{"Clip", "Import", "Song"}));
    auto forwarded = std::make_shared<std::vector<NSNotification>>();
    // Hands each library change to the section. The lambda holds a reference to the section, so it
    // stays registered and alive until the observer is removed at the end.
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        KZMediaLibraryDidChangeNotification, Value(), nullptr, [grid_section, forwarded](const NSNotification& n) {
            forwarded->push_back(n);
            grid_section->requeryMediaItemsWithMediaLibraryDidChangeNotification(&n);
        });

    // A rename of a shown item: that item only, no new query.
    const int changes = grid->changes;
    // Position 1 is Import, as the assertion on the initial order established.
    auto import = std::dynamic_pointer_cast<KZMediaItem>((*grid_section->mediaItems())[1]);
    import->setValue("Imported", KZMediaItemPropertyTitle);
    world.save();
    // No pumping is needed: the change notification and the in-place update both happen within
    // save().
    ASSERT_EQ(grid->updates.size(), 1u);
    ASSERT_EQ(grid->updates[0].size(), 1u);
    EXPECT_EQ(grid->updates[0][0]->title(), "Imported");
    // Gives a wrongly scheduled requery the chance to run, so the unchanged counter below means
    // something.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(grid->changes, changes);
    EXPECT_FALSE(grid_section->queryInProgress());

    // A file size is no displayed property: nothing at all.
    import->setValue(Value(static_cast<std::int64_t>(123456)), KZMediaItemPropertyAssetFileSize);
    const int finished = grid->finished;
    world.save();
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(grid->updates.size(), 1u);
    EXPECT_EQ(grid->changes, changes);
    // The change was still examined, so the grid gets its finish report even though there was
    // nothing to update.
    EXPECT_EQ(grid->finished, finished + 1);

    // An insertion of a phone item: a new query, on the next turn of the main queue.
    world.store({world.item("Fresh", world.phone, 0x100, 9)});
    EXPECT_TRUE(pumpUntil([&] { return grid->changes > changes; }));
    // Fresh (day 9) lands behind Clip, whose recording date is now, and ahead of Imported (day 2).
    EXPECT_EQ(names(grid_section->mediaItems()), (Names{"Clip", "Fresh", "Imported", "Song"}));
    // The first drain starts a requery that is only scheduled, which queryInProgress() does not
    // yet report. The wait then covers its answer, and the second drain covers whatever that
    // answer set off.
    auto settled = [&] {
        UITestEnvironment::drainMainRunLoop();
        EXPECT_TRUE(pumpUntil([&] { return !grid_section->queryInProgress(); }));
        UITestEnvironment::drainMainRunLoop();
    };
    settled();

    // An insertion on a device the section does not show leaves what it shows.
    world.store({world.item("Elsewhere", world.desktop, 0x100, 10)});
    settled();
    // Checks the content only; whether the foreign insertion caused a query is left open.
    EXPECT_EQ(names(grid_section->mediaItems()), (Names{"Clip", "Fresh", "Imported", "Song"}));
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

// Runs on an unseeded library, since only the finish reports and the recorded refresh calls
// matter.
TEST_F(GridSectionTest, DeviceStateChangesRequeryOnlyForTheDescriptorsTypesAndRefreshesUseStoredGroups) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(KZDeviceType_Local | KZDeviceType_Cloud);
    auto grid_section = section(descriptor);
    struct Case {
        KZDevicePtr device;
        bool requeries;
    };
    // The desktop's type shares no bit with the local and cloud mask, and a null device is refused
    // outright.
    for (const auto& c : std::vector<Case>{{world.phone, true}, {world.cloud, true}, {world.desktop, false}, {nullptr, false}}) {
        const int before = grid->finished;
        grid_section->requeryMediaItemsWithDeviceStateDidChangeNotification(c.device);
        // The result is not checked, because a section that did not requery is idle from the
        // start.
        pumpUntil([&] { return !grid_section->queryInProgress(); });
        EXPECT_EQ(grid->finished > before, c.requeries) << (c.device ? c.device->identifier() : "no device");
    }

    auto trip = LibraryWorld::group(world.cloud, "Trip", {});
    auto garden = LibraryWorld::group(world.cloud, "Garden", {});
    grid_section->setGroups(std::vector<KZMediaItemGroupPtr>{trip, garden}, KZDeviceType_Cloud);
    world.phone->setState(KZDeviceState_Disconnected);  // refreshed all the same
    grid_section->refreshDevices();
    EXPECT_EQ(world.phone->refreshes, (Names{"all"}));
    // Stored groups replace the whole-device refresh and are refreshed one by one in the order
    // given.
    EXPECT_EQ(world.cloud->refreshes, (Names{"Trip", "Garden"}));
    EXPECT_TRUE(world.desktop->refreshes.empty());

    grid_section->setGroups(std::nullopt, KZDeviceType_Cloud);
    EXPECT_TRUE(grid_section->deviceGroups().empty());
    grid_section->refreshDevices();
    // The record keeps growing: the two groups are from the first refresh, and "all" was added
    // once the stored groups were removed.
    EXPECT_EQ(world.cloud->refreshes, (Names{"Trip", "Garden", "all"}));
}

// A library whose answers the test releases one by one, in any order.
class HeldAnswersLibrary : public KZMediaLibrary {
public:
    // Keeps the completion instead of calling it, so the query counts as under way until the test
    // answers it.
    void executeQuery(const std::shared_ptr<KZMediaQuery>& query, QueryCompletion completion) override {
        held.push_back({query, std::move(completion)});
    }
    // The index is the order in which queries arrived. Answered entries stay in the list, so
    // indexes remain valid and its size counts all queries started so far.
    void answer(std::size_t index, std::optional<std::vector<KZMediaEntityPtr>> results, NSErrorPtr error = nullptr) {
        held[index].second(results, error);
    }
    std::vector<std::pair<KZMediaQueryPtr, QueryCompletion>> held;
};

TEST_F(GridSectionTest, OnlyTheNewestQueryReplacesTheContentAndAFailedQueryEmptiesIt) {
    auto held = std::make_shared<HeldAnswersLibrary>();
    LibraryInstaller::install(held);
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setAutoVirtualize(false);
    auto grid_section = section(descriptor);
    auto answer = [](const std::string& title) {
        return std::vector<KZMediaEntityPtr>{KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, title}})};
    };

    // Full requeries do not wait for one another, so both are under way at once, as generations 1
    // and 2.
    grid_section->requeryMediaItems();
    grid_section->requeryMediaItems();
    ASSERT_EQ(held->held.size(), 2u);
    EXPECT_EQ(grid_section->pendingQueryCount(), 2u);

    // Answered in reverse order: generation 2 is accepted first, then generation 1 no longer
    // matches and only lowers the pending count.
    held->answer(1, answer("newest"));
    EXPECT_EQ(names(grid_section->mediaItems()), Names{"newest"});
    EXPECT_EQ(grid->finished, 1);
    held->answer(0, answer("stale"));
    EXPECT_EQ(names(grid_section->mediaItems()), Names{"newest"}) << "a stale answer does not win";
    // Still 1, because a stale answer returns before the finish report.
    EXPECT_EQ(grid->finished, 1);
    EXPECT_EQ(grid_section->pendingQueryCount(), 0u);

    grid_section->requeryMediaItems();
    const int changes = grid->changes;
    held->answer(2, std::nullopt, NSError::errorWithDomain("test", 1, {}));
    // A failed query leaves a set but empty list, in contrast to the unset content of a section
    // without devices.
    ASSERT_TRUE(grid_section->mediaItems());
    EXPECT_TRUE(grid_section->mediaItems()->empty()) << "a failed query shows no content";
    EXPECT_EQ(grid->changes, changes + 1);
    EXPECT_EQ(grid->finished, 2);
    EXPECT_FALSE(grid_section->queryInProgress());
    // Puts the world's library back in place of the held one, which the section reads each time it
    // executes a query.
    LibraryInstaller::install(world.library);
}

// An import stores one file after another; each save is a library change that calls for a new
// collection query. The section keeps one query under way and one more after it, however many
// changes arrive, so the answers held in the queues stay bounded.
TEST_F(GridSectionTest, ABurstOfLibraryChangesCostsOneQueryUnderWayAndOneAfterIt) {
    auto held = std::make_shared<HeldAnswersLibrary>();
    LibraryInstaller::install(held);
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setAutoVirtualize(false);
    // For a collection query every library change calls for a requery, so the bare notification
    // below is enough and needs no changed items.
    descriptor->setQueryType(1);
    auto grid_section = section(descriptor);
    const NSNotification change{KZMediaLibraryDidChangeNotification, Value(), {}};
    // All calls are made before the main queue is drained, so the block scheduled by the first
    // call has not run while the others arrive.
    auto burst = [&](int count) {
        for (int i = 0; i < count; ++i) grid_section->requeryMediaItemsWithMediaLibraryDidChangeNotification(&change);
        UITestEnvironment::drainMainRunLoop();
    };
    auto groups = [this](const std::string& name) {
        return std::vector<KZMediaEntityPtr>{LibraryWorld::group(world.phone, name, {})};
    };

    // The first of the 500 calls schedules the query, and the other 499 return because one is
    // already scheduled.
    burst(500);
    ASSERT_EQ(held->held.size(), 1u) << "changes before the query starts share it";
    EXPECT_EQ(grid_section->pendingQueryCount(), 1u);
    // This time a query is under way, so each call only marks that another is needed after the
    // answer.
    burst(500);
    EXPECT_EQ(held->held.size(), 1u) << "changes while it runs wait for its answer";

    held->answer(0, groups("first"));
    EXPECT_EQ(names(grid_section->mediaItems()), Names{"[first]"}) << "the answer shows before the next query";
    // Already started when answer() returns, because finishQuery requeries directly and does not
    // go through the main queue.
    ASSERT_EQ(held->held.size(), 2u) << "one query for all the changes it did not see";
    EXPECT_EQ(grid_section->pendingQueryCount(), 1u);
    held->answer(1, groups("second"));
    UITestEnvironment::drainMainRunLoop();
    // Starting the second query cleared the mark, so its answer sets off nothing further.
    EXPECT_EQ(held->held.size(), 2u) << "nothing changed since the second query started";
    EXPECT_FALSE(grid_section->queryInProgress());

    // A full requery started meanwhile sees the changes before it: no query after it.
    burst(1);
    ASSERT_EQ(held->held.size(), 3u);
    // Marks a follow-up for query 2, which the full requery on the next line makes unnecessary by
    // clearing the mark as it starts query 3.
    burst(3);
    grid_section->requeryMediaItems();
    ASSERT_EQ(held->held.size(), 4u);
    held->answer(3, groups("newest"));
    // The older query answers last: its groups are ignored and the pending count falls to zero.
    held->answer(2, groups("stale"));
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(names(grid_section->mediaItems()), Names{"[newest]"});
    // A fifth query here would mean that the mark had outlived the full requery.
    EXPECT_EQ(held->held.size(), 4u);
    EXPECT_FALSE(grid_section->queryInProgress());
    LibraryInstaller::install(world.library);
}

}  // namespace
