/*
 * Checks what executeQuery returns when copies of a media item that share a global id are merged
 * into virtual items. The fixture fills a store for each test with items on three devices and a
 * few groups, then saves it. Tests query it through run(), which calls the library from a worker
 * queue while the test thread pumps the main run loop. shapeOf() turns results into short strings,
 * so one expected list fixes membership, grouping and order together. The later tests also work on
 * the main-queue context directly, because the merge has to respect its unsaved changes and its
 * own objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaLibraryTransferItems.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/temporary_home.h"

namespace {

using namespace media_test;
using Shape = std::vector<std::string>;

// The persistent id of an item, "[id id]" for a virtual item over copies in device order, "group(...)"
// for a group with its items.
std::string shapeOf(const KZMediaEntityPtr& entity);

// Puts single spaces between the shapes: a1 and b1 between "[" and "]" give "[a1 b1]", and an
// empty list gives just the two brackets. It calls shapeOf, which calls back here for nested
// entities, hence the declaration above.
std::string joined(const std::vector<KZMediaItemPtr>& items, const char* open, const char* close) {
    std::string text = open;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? " " : "") + shapeOf(items[i]);
    return text + close;
}

std::string shapeOf(const KZMediaEntityPtr& entity) {
    if (auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(entity)) return joined(merged->items(), "[", "]");
    if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) {
        // A group without a name prints "?". Child groups are not part of the text, so a test that
        // cares about them has to look at childGroups().
        return group->name().value_or("?") + joined(group->items(), "(", ")");
    }
    return entity->valueForProperty(KZMediaItemPropertyPersistentID).stringValue();
}

// Keeps the order of the results, so comparing two shapes also checks the sorting.
Shape shapeOf(const std::vector<KZMediaEntityPtr>& entities) {
    Shape shape;
    for (const auto& entity : entities) shape.push_back(shapeOf(entity));
    return shape;
}

// Googletest builds a new fixture for each test, so changes one test makes to the store or the
// context do not reach the next.
class KZMediaLibraryVirtualQueriesTest : public testing::Test {
protected:
    void SetUp() override {
        // The test thread takes the role of the main thread before the library exists, because the
        // rows below go into the main-queue context from here and run() later pumps the main run
        // loop on this same thread.
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
        // A fatal failure here ends SetUp, and googletest then skips the test body, so tests can
        // use library_ without checking it.
        ASSERT_TRUE(library_);
        // Device a: a1, a3 and a4 have copies on device b; a2 has no global id. Device c has no global ids.
        item("a1", "vq.a", "Alpha", "g1");
        item("a2", "vq.a", "Beta", "");
        item("a3", "vq.a", "Gamma", "g3");
        item("b1", "vq.b", "Alpha", "g1");
        item("b3", "vq.b", "Gamma", "g3");
        item("b9", "vq.b", "Omega", "g9");
        // Global ids match exactly, in the store as in the merge: case and accents tell them apart.
        item("a4", "vq.a", "Kappa", "é1");
        item("b4", "vq.b", "Kappa", "é1");
        // b5 differs from a4 and b4 just by the accent, and bG from a1 and b1 just by case. A
        // looser comparison anywhere would pull them into "[a4 b4]" or "[a1 b1]".
        item("b5", "vq.b", "Lambda", "e1");
        item("bG", "vq.b", "Mu", "G1");
        item("c1", "vq.c", "Delta", "", 0x100);
        // The one stored item with media type 0x1. A filter on 0x1 that is really applied
        // therefore removes the other stored items, which makes an ignored filter easy to tell
        // from an applied one.
        item("c2", "vq.c", "Epsilon", "", 0x1);
        // Groups of device a: Rock (a1) with the child Live (a3), and Calm (a2).
        auto rock = group("Rock", {"a1"});
        auto live = group("Live", {"a3"});
        // The parent link keeps Live out of a query for root groups, while a query for all groups
        // still returns it.
        live->setValue(Value(rock), "parentGroup");
        group("Calm", {"a2"});
        // Queries fetch in another context on the fetch queue, so the rows must be in the store
        // before a test starts.
        ASSERT_TRUE(library_->mainQueueContext()->save());
        // The map served group() for finding items by id. Clearing it drops the fixture's own hold
        // on the objects, so that it does not keep them alive in the main context during the
        // tests.
        objects_.clear();
    }
    // The source is set through a static call, and the one in the transfer test captures local
    // variables by reference. It has to be gone before another test runs a query.
    void TearDown() override { KZMediaLibraryTransferItems::setSource({}); }

    // Inserts one row without saving it; SetUp saves once at the end. The id also becomes the key
    // in objects_, so it must be unique across devices.
    void item(const std::string& id, const std::string& deviceId, const std::string& title, const std::string& globalId,
              int mediaType = 0x100) {
        auto object = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
        ValueDictionary properties{{KZMediaItemPropertyPersistentID, id},
                                   {KZMediaItemPropertyDeviceID, deviceId},
                                   {KZMediaItemPropertyTitle, title},
                                   {KZMediaItemPropertyMediaType, mediaType},
                                   {KZMediaItemPropertyAssetURL, NSURL::URLWithString("http://127.0.0.1/" + id)}};
        // An empty id leaves the key out altogether, so the row has no global id instead of an
        // empty one that other rows could share.
        if (!globalId.empty()) properties[KZMediaItemPropertyGlobalPersistentID] = globalId;
        KZMediaItemCD::setPropertiesInManagedObject(properties, object);
        objects_[id] = object;
    }
    // The named items must have been made by item() before this call: operator[] on an unknown id
    // would add a null object and link the entry to it. The group always lands on device a, with a
    // persistent id such as "p-Rock".
    NSManagedObjectPtr group(const std::string& name, const std::vector<std::string>& itemIds) {
        auto object = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaGroup");
        KZMediaItemGroupCD::setPropertiesInManagedObject({{KZMediaItemGroupPropertyName, name},
                                                          {KZMediaItemGroupPropertyPersistentID, "p-" + name},
                                                          {KZMediaItemGroupPropertyDeviceID, "vq.a"}},
                                                         object);
        for (const std::string& id : itemIds) {
            // Membership is a row of its own that points at both the group and the item.
            auto entry = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaGroupEntry");
            entry->setValue(Value(object), "group");
            entry->setValue(Value(objects_[id]), "item");
        }
        return object;
    }

    // Shared by the completion and the waiting test. An unset results value differs from an empty
    // list, so tests assert that it is set before they dereference it.
    struct Answer {
        std::atomic<int> calls{0};
        bool onMainQueue = false;
        std::optional<std::vector<KZMediaEntityPtr>> results;
        NSErrorPtr error;
    };
    // Runs the auto-virtualising operation from a worker queue and waits for its completion.
    std::shared_ptr<Answer> run(const KZMediaQueryPtr& query, bool autoVirtualize,
                                std::optional<KZMediaPropertyPredicates> filters = std::nullopt) {
        // Shared ownership keeps the answer alive if the wait below gives up and the completion
        // still arrives later.
        auto answer = std::make_shared<Answer>();
        auto worker = DispatchQueue::create("virtual-query-caller");
        // A local copy lets the block hold the library itself instead of reaching it through the
        // fixture.
        auto library = library_;
        worker->async([library, query, autoVirtualize, filters, answer] {
            library->executeQuery(query, autoVirtualize, filters,
                                  [answer](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
                                      answer->onMainQueue = DispatchQueue::main()->isCurrent();
                                      answer->results = results;
                                      answer->error = error;
                                      // Counted last, because the wait ends at the first count and
                                      // the other fields must be filled by then.
                                      ++answer->calls;
                                  });
        });
        // The completion is delivered on the main queue, which this thread serves. Simply blocking
        // here would keep it from ever running.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return answer->calls > 0; }));
        // The caller's block, which holds the answer too, is gone before the test lets go of the
        // results (a late worker thread may still hold it after the completion ran).
        worker->sync([] {});
        // Nothing more is on its way: a second completion would have been queued by now.
        library_->fetchQueue()->sync([] {});
        // The main queue is drained after the fetch queue, since work on the fetch queue can still
        // post to the main queue. In the other order a second completion could slip past the
        // count.
        DispatchQueue::drainMainQueue();
        EXPECT_EQ(answer->calls, 1);
        EXPECT_TRUE(answer->onMainQueue);
        // An error fails the test here, so this helper suits queries that are expected to succeed.
        EXPECT_FALSE(answer->error);
        return answer;
    }

    static KZMediaPropertyPredicates mediaTypeFilter(int mediaType) {
        return {KZMediaPropertyPredicate::predicateWithValue(mediaType, KZMediaItemPropertyMediaType)};
    }

    // Declared first, so it is built before the library and destroyed after it: members go in
    // reverse order, and the store's directory outlives its user. The test name keeps the homes of
    // different tests apart.
    TemporaryHome home_{std::string("media-library-virtual-") + testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Must stand before the three devices, whose initialisers call add() on it. Their ids are the
    // ones item() writes into the rows.
    DeviceRegistration devices_;
    std::shared_ptr<ScriptedDevice> deviceA_ = devices_.add(std::make_shared<ScriptedDevice>("vq.a", KZDeviceType_Local));
    std::shared_ptr<ScriptedDevice> deviceB_ = devices_.add(std::make_shared<ScriptedDevice>("vq.b", KZDeviceType_Cloud));
    std::shared_ptr<ScriptedDevice> deviceC_ = devices_.add(std::make_shared<ScriptedDevice>("vq.c", KZDeviceType_Mobile));
    std::shared_ptr<KZMediaLibrary> library_;
    std::map<std::string, NSManagedObjectPtr> objects_;
};

TEST_F(KZMediaLibraryVirtualQueriesTest, ItemQueries) {
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        bool autoVirtualize;
        std::optional<KZMediaPropertyPredicates> filters;
        Shape expected;
    };
    // Expected lists are in title order. With devices a and b in scope there are ten rows; three
    // pairs share a global id, which leaves seven results from Alpha to Omega.
    const Case cases[] = {
        // Copies on device b lie outside the query's scope and join as augmentative copies.
        {"copies outside the scope join", KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle), true,
         std::nullopt, {"[a1 b1]", "a2", "[a3 b3]", "[a4 b4]"}},
        {"two devices in scope give one virtual item each",
         KZMediaQuery::queryForAllItemsFromDevices({"vq.a", "vq.b"}, KZMediaItemPropertyTitle), true, std::nullopt,
         {"[a1 b1]", "a2", "[a3 b3]", "[a4 b4]", "b5", "bG", "b9"}},
        {"filters apply to the merged items", KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle),
         true, KZMediaPropertyPredicates{KZMediaPropertyPredicate::predicateWithValue(
                   "g1", KZMediaItemPropertyGlobalPersistentID)},
         {"[a1 b1]"}},
        // Without global ids the plain results come back and the filters are not applied.
        {"no global ids", KZMediaQuery::queryForAllItemsFromDevice("vq.c", KZMediaItemPropertyTitle), true,
         mediaTypeFilter(0x1), {"c1", "c2"}},
        {"not virtualised", KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle), false,
         mediaTypeFilter(0x1), {"a1", "a2", "a3", "a4"}},
        {"nothing matches", KZMediaQuery::queryForAllItemsFromDevice("vq.nobody", KZMediaItemPropertyTitle), true,
         std::nullopt, {}},
    };
    // With the main context's own objects, then with a reset context, where the merge takes what
    // the fetch queue read ahead from the cached rows.
    for (const bool reset : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reset ? ", after a reset" : ""));
            // Reset before each case, not once per round, because the run of the previous case
            // brings objects back into the main context.
            if (reset) library_->mainQueueContext()->reset();
            auto answer = run(c.query, c.autoVirtualize, c.filters);
            ASSERT_TRUE(answer->results);
            EXPECT_EQ(shapeOf(*answer->results), c.expected);
        }
    }
}

TEST_F(KZMediaLibraryVirtualQueriesTest, VirtualItemKnowsWhichCopiesTheQueryMatched) {
    auto answer = run(KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle), true);
    ASSERT_TRUE(answer->results);
    ASSERT_EQ(answer->results->size(), 4u);
    // Title order puts Alpha first, so the front result is the virtual item "[a1 b1]". Its items()
    // hold both copies, but b1 joined from outside the query's scope, so itemsFromQuery() holds a1
    // alone.
    auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(answer->results->front());
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->itemsFromQuery().size(), 1u);
    EXPECT_EQ(merged->itemsFromQuery()[0]->valueForProperty(KZMediaItemPropertyPersistentID), Value("a1"));
    // Store-backed copies made in the main-queue context.
    for (const auto& copy : merged->items()) {
        auto stored = std::dynamic_pointer_cast<KZMediaItemCD>(copy);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->managedObject()->managedObjectContext(), library_->mainQueueContext());
    }
}

TEST_F(KZMediaLibraryVirtualQueriesTest, TransferItemsJoinAndForceAMerge) {
    std::vector<KZStringList> asked;
    // Stays false once a single call came from another queue.
    bool askedOnMain = true;
    KZMediaLibraryTransferItems::setSource([&](const KZStringList& devices) {
        asked.push_back(devices);
        askedOnMain = askedOnMain && DispatchQueue::main()->isCurrent();
        // A copy of a3 on its way to the device, and a new file without global id.
        return std::vector<KZMediaItemPtr>{
            KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, "t3"},
                                                  {KZMediaItemPropertyDeviceID, "vq.t"},
                                                  {KZMediaItemPropertyTitle, "Gamma"},
                                                  {KZMediaItemPropertyGlobalPersistentID, "g3"}}),
            KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, "t4"},
                                                  {KZMediaItemPropertyDeviceID, "vq.t"},
                                                  {KZMediaItemPropertyTitle, "Zeta"},
                                                  {KZMediaItemPropertyMediaType, 0x1}})};
    });
    struct Case {
        const char* name;
        const char* deviceId;
        std::optional<KZMediaPropertyPredicates> filters;
        Shape expected;
    };
    // In the second case c1 and c2 have no global id, yet the filter on 0x1 takes effect: c1 with
    // 0x100 goes, and c2 (Epsilon) and t4 (Zeta) remain in title order.
    const Case cases[] = {
        {"the copy in transfer joins its virtual item", "vq.a", std::nullopt,
         {"[a1 b1]", "a2", "[a3 b3 t3]", "[a4 b4]", "t4"}},
        // Without global ids in the results the transfers still force the merge, and so the filters.
        {"transfers force the merge", "vq.c", mediaTypeFilter(0x1), {"c2", "t4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto query = KZMediaQuery::queryForAllItemsFromDevice(c.deviceId, KZMediaItemPropertyTitle);
        // This request makes the library ask the source; the device named here need not be the one
        // the query searches.
        query->setIncludeTransferItemsToDevices(KZStringList{"vq.t"});
        auto answer = run(query, true, c.filters);
        ASSERT_TRUE(answer->results);
        EXPECT_EQ(shapeOf(*answer->results), c.expected);
    }
    // One entry for each of the two cases: the source is asked once per query, with the device
    // list the query carried.
    EXPECT_EQ(asked, (std::vector<KZStringList>{{"vq.t"}, {"vq.t"}}));
    EXPECT_TRUE(askedOnMain);

    // Group queries never take transfer items.
    auto groups = KZMediaQuery::queryForRootGroupsFromDevices({"vq.a"}, KZMediaItemGroupPropertyName);
    groups->setIncludeTransferItemsToDevices(KZStringList{"vq.t"});
    run(groups, true);
    // The count still stands at two, so the group query did not ask the source although it carried
    // a device list. Its results do not matter here.
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(KZMediaLibraryVirtualQueriesTest, GroupQueriesReturnTopLevelGroupsWithMergedItems) {
    auto answer = run(KZMediaQuery::queryForRootGroupsFromDevices({"vq.a"}, KZMediaItemGroupPropertyName), true);
    ASSERT_TRUE(answer->results);
    // The child Live is not in the result.
    EXPECT_EQ(shapeOf(*answer->results), (Shape{"Calm(a2)", "Rock([a1 b1])"}));
    // Groups come sorted by name, Calm before Rock, so the last result is Rock.
    auto rock = std::dynamic_pointer_cast<KZMediaItemGroupCD>(answer->results->back());
    ASSERT_TRUE(rock);
    // The merged items stay cached.
    EXPECT_EQ(shapeOf(rock->items().front()), "[a1 b1]");
    // The item cache, not the stored entries, is what a stored group answers from then on.
    rock->setCachedItems({});
    EXPECT_TRUE(rock->items().empty());
    EXPECT_FALSE(rock->representativeItem());
    // Emptying the item cache leaves the child groups alone. Live was not a result itself, but its
    // items were merged as well, because the merge also goes down into children.
    ASSERT_EQ(rock->childGroups().size(), 1u);
    EXPECT_EQ(shapeOf(rock->childGroups().front()), "Live([a3 b3])");
}

TEST_F(KZMediaLibraryVirtualQueriesTest, GroupThatIsTopLevelAndAChildIsReturnedOnce) {
    auto answer = run(KZMediaQuery::queryForAllGroupsFromDevice("vq.a"), true);
    ASSERT_TRUE(answer->results);
    // Live can be reached twice, as a match of the query and as the child of Rock. It must appear
    // once, in its place by name, with its items merged.
    EXPECT_EQ(shapeOf(*answer->results), (Shape{"Calm(a2)", "Live([a3 b3])", "Rock([a1 b1])"}));
}

TEST_F(KZMediaLibraryVirtualQueriesTest, GroupQueriesWithoutGroupsOrGlobalIdsGiveThePlainResult) {
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        Shape expected;
    };
    // Calm holds just a2, which has no global id, so there is nothing to merge and the group comes
    // back as stored.
    const Case cases[] = {
        {"no groups", KZMediaQuery::queryForAllGroupsFromDevice("vq.nobody"), {}},
        {"no global ids", KZMediaQuery::queryForGroupWithName("Calm", "vq.a", KZMediaItemPropertyTitle), {"Calm(a2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter asks for 0x1 while a2 has 0x100. Calm is returned all the same, which shows
        // that the filters are skipped along with the merge.
        auto answer = run(c.query, true, mediaTypeFilter(0x1));
        ASSERT_TRUE(answer->results);
        EXPECT_EQ(shapeOf(*answer->results), c.expected);
    }
}

TEST_F(KZMediaLibraryVirtualQueriesTest, ParticipantQueriesAreNeverVirtualised) {
    auto participant = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaShareParticipant");
    participant->setValue(Value("someone@example.org"), "shareId");
    participant->setValue(Value("KZLocalDeviceIdentifier"), "ownerId");
    // Saved for the same reason as in SetUp: the query reads the store from the fetch queue.
    ASSERT_TRUE(library_->mainQueueContext()->save());
    auto answer = run(KZMediaQuery::queryForAllShareParticipantsWithOwnerIDs({"KZLocalDeviceIdentifier"}, ""), true,
                      mediaTypeFilter(0x1));
    ASSERT_TRUE(answer->results);
    // The participant comes back even though auto-virtualising is requested and a media type
    // filter is passed.
    EXPECT_EQ(answer->results->size(), 1u);
}

// The merge takes keys read ahead on the fetch queue only for rows the main context took as they were
// read: an unsaved change in the main context decides the grouping and the order.
TEST_F(KZMediaLibraryVirtualQueriesTest, UnsavedMainContextChangesDecideTheMerge) {
    struct Case {
        const char* name;
        const char* property;
        const char* value;
        Shape expected;
    };
    // With the title Zulu, a2 moves from second place to behind Kappa. With the global id g3 it
    // leaves its own place and joins a3 and b3, so four results become three.
    const Case cases[] = {
        {"a new title re-sorts the item", KZMediaItemPropertyTitle, "Zulu", {"[a1 b1]", "[a3 b3]", "[a4 b4]", "a2"}},
        {"a new global id joins a virtual item", KZMediaItemPropertyGlobalPersistentID, "g3",
         {"[a1 b1]", "[a2 a3 b3]", "[a4 b4]"}},
    };
    auto request = NSFetchRequest::fetchRequestWithEntityName("MediaItem");
    request->setPredicate(NSPredicate::predicateWithFormat("persistentId == %@", {Value("a2")}));
    const std::vector<NSManagedObjectPtr> found = library_->mainQueueContext()->executeFetchRequest(*request);
    ASSERT_EQ(found.size(), 1u);
    // Holding the object keeps this instance registered in the main context, so the changes below
    // are made on the object the merge will meet.
    const NSManagedObjectPtr a2 = found.front();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deliberately not saved: the store still has the old value, and so do the keys read on
        // the fetch queue.
        KZMediaItemCD::setValueForPropertyInManagedObject(Value(c.value), c.property, a2);
        auto answer = run(KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle), true);
        ASSERT_TRUE(answer->results);
        EXPECT_EQ(shapeOf(*answer->results), c.expected);
        // Refreshing without merging throws the unsaved change away, so the next case and the
        // final run start from the stored values.
        library_->mainQueueContext()->refreshObject(a2, false);
    }
    // Without changes the keys read ahead give the stored order.
    auto answer = run(KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle), true);
    ASSERT_TRUE(answer->results);
    EXPECT_EQ(shapeOf(*answer->results), (Shape{"[a1 b1]", "a2", "[a3 b3]", "[a4 b4]"}));
}

// Items are made on the fetch queue and bound on the main queue: each result reads through the main
// context's own object of its id (with its unsaved changes) and is in the main context's pool while
// someone holds it; the results the completion drops leave the pool.
TEST_F(KZMediaLibraryVirtualQueriesTest, ResultsAreBoundToTheMainContextsObjects) {
    const NSManagedObjectContextPtr main = library_->mainQueueContext();
    auto request = NSFetchRequest::fetchRequestWithEntityName("MediaItem");
    request->setPredicate(NSPredicate::predicateWithFormat("persistentId == %@", {Value("a2")}));
    const std::vector<NSManagedObjectPtr> found = main->executeFetchRequest(*request);
    ASSERT_EQ(found.size(), 1u);
    const NSManagedObjectPtr a2 = found.front();
    // Left unsaved through both rounds. Reading "Zulu" from a result then proves that it goes
    // through this object and not through the stored row.
    KZMediaItemCD::setValueForPropertyInManagedObject(Value("Zulu"), KZMediaItemPropertyTitle, a2);
    const auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(main);
    for (const bool autoVirtualize : {false, true}) {
        SCOPED_TRACE(autoVirtualize ? "auto-virtualised" : "plain");
        // Both outlive the block below, but in different ways: kept holds an item, while dropped
        // holds just an object id and so does not keep its item alive.
        KZMediaItemCDPtr kept;
        NSManagedObjectIDPtr dropped;
        {
            auto answer = run(KZMediaQuery::queryForAllItemsFromDevice("vq.a", KZMediaItemPropertyTitle), autoVirtualize);
            ASSERT_TRUE(answer->results);
            // Virtual items are unpacked into their copies, since the checks below need entities
            // that have a managed object.
            std::vector<KZMediaItemPtr> stored;
            for (const KZMediaEntityPtr& entity : *answer->results) {
                if (auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(entity)) {
                    stored.insert(stored.end(), merged->items().begin(), merged->items().end());
                } else if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) {
                    stored.push_back(item);
                }
            }
            // The plain query gives a1 to a4. The merged one gives "[a1 b1]", a2, "[a3 b3]" and
            // "[a4 b4]", which unpack to seven copies.
            ASSERT_EQ(stored.size(), autoVirtualize ? 7u : 4u);
            for (const KZMediaItemPtr& entity : stored) {
                auto item = std::dynamic_pointer_cast<KZMediaItemCD>(entity);
                ASSERT_TRUE(item);
                const NSManagedObjectPtr& object = item->managedObject();
                ASSERT_TRUE(object);
                // Compares the pointers: an equal object id would not be enough, because another
                // context can have its own object for the same row.
                EXPECT_EQ(object, main->objectRegisteredForID(object->objectID()));
                const auto live = pool->mediaEntitiesForManagedObjectID(object->objectID());
                EXPECT_NE(std::find(live.begin(), live.end(), KZMediaEntityPtr(entity)), live.end());
                if (object == a2) {
                    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyTitle), Value("Zulu"));
                    kept = item;
                } else {
                    // Overwritten on each pass, so the last item other than a2 is the one checked;
                    // one released item is enough.
                    dropped = object->objectID();
                }
            }
        }
        ASSERT_TRUE(kept);
        ASSERT_TRUE(dropped);
        // The answer and its results went with the block above. Waiting for the fetch queue lets
        // work there let go of the items too before the pool is checked.
        library_->fetchQueue()->sync([] {});
        EXPECT_TRUE(pool->mediaEntitiesForManagedObjectID(dropped).empty());
        const auto live = pool->mediaEntitiesForManagedObjectID(a2->objectID());
        // The counterpart to the check above: the pool gives up what nobody holds, but must still
        // list the item held by kept.
        EXPECT_NE(std::find(live.begin(), live.end(), KZMediaEntityPtr(kept)), live.end());
    }
}

}  // namespace
