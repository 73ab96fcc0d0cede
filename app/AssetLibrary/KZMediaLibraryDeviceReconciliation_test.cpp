/*
 * Checks how a media library's store follows what devices report: full reports, deltas of deleted
 * and active objects, and lists of share participants. Most tests push a report through the
 * library, then compare the rows read back and the number of notifications taken, where one
 * notification stands for one save and none means nothing was written. The fixture's helpers spin
 * the main run loop until the library completes, so the store can be read as soon as they return.
 * The last test traces SQLite to show that the number of SELECT statements in a full sync does not
 * depend on the number of items.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "app/AssetLibrary/media_reconciliation_library_fixture.h"
#include "app/AssetLibrary/media_reconciliation_test_support.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace reconciliation_test;
using Ids = std::vector<std::string>;
using Groups = std::vector<KZMediaItemGroupPtr>;
namespace fs = std::filesystem;

// Whole days after the reference date: n = 10 gives 864000 seconds. Larger numbers are later days,
// which the insertion date and share date checks rely on.
NSDate reconciliationDay(int n) { return NSDate::dateWithTimeIntervalSinceReferenceDate(86400.0 * n); }

// Wraps the user info in a Value so that a lookup can be chained, as in info(notification,
// key)[inner].count().
Value info(const NSNotification& notification, const char* key) { return Value(notification.userInfo)[key]; }

class KZMediaLibraryDeviceReconciliationTest : public LibraryTest {
protected:
    // Runs the operation from a worker queue and waits for its completion, which must come on that queue.
    void fromWorker(const std::function<void(KZMediaLibrary::ReconciliationCompletion)>& operation) {
        // The worker and both flags are captured by value in the completion, so a completion that
        // comes after the wait below has given up still writes to live objects.
        auto worker = DispatchQueue::create("reconciliation-caller");
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto onWorker = std::make_shared<std::atomic<bool>>(false);
        worker->async([&, worker, done, onWorker] {
            // onWorker has to be stored before done: the waiting thread reads onWorker as soon as
            // it sees done set.
            operation([worker, done, onWorker] {
                *onWorker = worker->isCurrent();
                *done = true;
            });
        });
        // A failed ASSERT leaves only this helper, so the calling test goes on with its own
        // checks.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done->load(); }));
        EXPECT_TRUE(onWorker->load()) << "the completion runs on the caller's queue";
        settle();
    }
    void fullSync(const std::string& deviceId, const std::vector<KZMediaItemPtr>& items, const Groups& groups) {
        // Capturing by reference is enough here, because fromWorker returns only after the
        // completion has run or the wait has failed.
        fromWorker([&](auto completion) { library_->reconcileDeviceWithIdentifier(deviceId, items, groups, completion); });
    }
    // Works like fullSync, but the library's completion carries an error here. The adapter records
    // an error as a test failure and still calls the plain completion, so that a failed change
    // ends the wait instead of letting it run out.
    void delta(const std::vector<KZMediaItemPtr>& deletedItems, const std::vector<KZMediaItemPtr>& activeItems,
               const Groups& deletedGroups, const Groups& activeGroups) {
        fromWorker([&](auto completion) {
            library_->reconcileChangeWithDeletedItems(deletedItems, activeItems, deletedGroups, activeGroups,
                                                      [completion](const NSErrorPtr& error) {
                                                          // The message after << is evaluated only when the
                                                          // check fails, that is when error is set, so a null
                                                          // error is not dereferenced.
                                                          EXPECT_FALSE(error) << error->localizedDescription();
                                                          completion();
                                                      });
        });
    }
    // Called on the main queue, where the completion is expected too; that is why a plain bool
    // does as the flag, while fromWorker needs atomics. Returns the library's error, null on
    // success, and leaves the judgement to the test.
    NSErrorPtr participants(const std::vector<KZMediaShareParticipantPtr>& list, const std::optional<NSDate>& date) {
        bool done = false;
        NSErrorPtr result;
        library_->reconcileShareParticipants(list, date, [&](const NSErrorPtr& error) {
            EXPECT_TRUE(DispatchQueue::main()->isCurrent());
            result = error;
            done = true;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return result;
    }
    // Sorted by share ID, so tests can address participants by index: with p0, p1 and p2 stored,
    // index 1 is p1. An entity of another type would show up as a null entry.
    std::vector<KZMediaShareParticipantPtr> storedParticipants() {
        std::vector<KZMediaShareParticipantPtr> list;
        for (const auto& entity : stored(KZMediaQuery::queryForAllShareParticipantsSortedBy(KZMediaShareParticipantPropertyID))) {
            list.push_back(std::dynamic_pointer_cast<KZMediaShareParticipant>(entity));
        }
        return list;
    }
    // Turns a list into a set, so the order of share events does not matter. A missing list gives
    // an empty set, and a participant without a share ID counts as the empty text.
    static std::set<std::string> participantIds(const std::optional<std::vector<KZMediaShareParticipantPtr>>& list) {
        std::set<std::string> ids;
        for (const auto& participant : list.value_or(std::vector<KZMediaShareParticipantPtr>{})) {
            ids.insert(participant->shareID().value_or(""));
        }
        return ids;
    }
    // The static cast is unchecked: pass only items that really are KZMediaItemCD, such as those
    // read back from the store. The ids are sorted because the order of an item's group entries is
    // not part of what the tests check.
    static Ids groupIdsOf(const KZMediaItemPtr& item) {
        Ids ids = KZMediaItemCD::resolveGroupIDsForManagedObject(std::static_pointer_cast<KZMediaItemCD>(item)->managedObject());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Lives as long as the fixture object, which gtest builds anew for each test, so a device
    // added in one test is added to that test's own registration.
    media_test::DeviceRegistration devices_;
};

TEST_F(KZMediaLibraryDeviceReconciliationTest, FullSyncStoresItemsGroupsEntriesAndHierarchyOnce) {
    devices_.add(std::make_shared<KZDevice>("desk", KZDeviceType_PC));
    // The report is out of order on purpose: i2 comes before i1, and below the child g2 comes
    // before its parent g1. The result must not depend on a parent having been seen first.
    const std::vector<KZMediaItemPtr> items = {
        item("desk", "i2", "Two", {{KZMediaItemPropertyGroupIDs, Value(texts({"g1", "g2"}))}}),
        item("desk", "i1", "One", {{KZMediaItemPropertyGroupIDs, Value(texts({"g1"}))}}),
        item("desk", "i3", "Three")};
    const Groups groups = {group("desk", "g2", "Child", {}, {{KZMediaItemGroupPropertyParentGroupIDs, Value(texts({"g1"}))}}),
                           group("desk", "g1", "Root")};
    fullSync("desk", items, groups);
    EXPECT_EQ(takeNotifications().size(), 1u) << "one save reaches observers as one notification";
    // Items come back ordered by persistent ID, not in report order, so index 0 is i1 (in g1),
    // index 1 is i2 (in g1 and g2) and index 2 is i3 (in no group).
    const auto stored = storedItems("desk");
    EXPECT_EQ(valuesOf(stored, KZMediaItemPropertyPersistentID), (Ids{"i1", "i2", "i3"}));
    EXPECT_EQ(groupIdsOf(stored[0]), (Ids{"g1"}));
    EXPECT_EQ(groupIdsOf(stored[1]), (Ids{"g1", "g2"}));
    EXPECT_EQ(groupIdsOf(stored[2]), Ids{});
    const auto storedGroupList = storedGroups("desk");
    ASSERT_EQ(storedGroupList.size(), 2u);
    EXPECT_FALSE(storedGroupList[0]->parentGroup());
    ASSERT_TRUE(storedGroupList[1]->parentGroup());
    EXPECT_EQ(storedGroupList[1]->parentGroup()->persistentId(), Value("g1"));

    // The same report again saves nothing, and still completes.
    fullSync("desk", items, groups);
    EXPECT_TRUE(takeNotifications().empty());

    // Inconsistent data (a group id that no group has) change nothing, and complete.
    fullSync("desk", {item("desk", "i9", "Nine", {{KZMediaItemPropertyGroupIDs, Value(texts({"nowhere"}))}})}, {});
    EXPECT_TRUE(takeNotifications().empty());
    EXPECT_EQ(storedItems("desk").size(), 3u);

    // A smaller report: the rest goes, with its entries and the hierarchy.
    fullSync("desk", {item("desk", "i1", "One", {{KZMediaItemPropertyGroupIDs, Value(texts({"g2"}))}})},
             {group("desk", "g2", "Child")});
    EXPECT_EQ(takeNotifications().size(), 1u);
    EXPECT_EQ(valuesOf(storedItems("desk"), KZMediaItemPropertyPersistentID), (Ids{"i1"}));
    EXPECT_EQ(groupIdsOf(storedItems("desk")[0]), (Ids{"g2"}));
    ASSERT_EQ(storedGroups("desk").size(), 1u);
    EXPECT_FALSE(storedGroups("desk")[0]->parentGroup());
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, MixedCaseAndNonAsciiIdsAreOrderedAlikeInStoreAndReport) {
    devices_.add(std::make_shared<KZDevice>("desk", KZDeviceType_PC));
    // Sort rules disagree on these ids: by byte value Z (0x5A) comes before a (0x61), while
    // ignoring case it comes after b. If stored rows and reported objects were paired up under two
    // different orders, some would fail to meet their counterpart.
    const Ids ids = {"b", "A", "\xC3\x89t\xC3\xA9", "a", "Z", "\xC3\xA9"};
    std::vector<KZMediaItemPtr> items;
    Groups groups;
    for (const std::string& id : ids) {
        items.push_back(item("desk", id, "Title " + id, {{KZMediaItemPropertyGroupIDs, Value(texts({"G-" + id}))}}));
        groups.push_back(group("desk", "G-" + id, "name " + id));
    }
    fullSync("desk", items, groups);
    EXPECT_EQ(takeNotifications().size(), 1u);
    EXPECT_EQ(storedItems("desk").size(), ids.size());
    // An equal report is the sensitive check: a stored object that is not matched would be deleted
    // and inserted again, and that save would post a notification.
    fullSync("desk", items, groups);
    EXPECT_TRUE(takeNotifications().empty()) << "no stored object is taken as gone and new";
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, CloudFullSyncDropsAShareEventAndKeepsItsParticipant) {
    devices_.add(std::make_shared<KZDevice>("cloud", KZDeviceType_Cloud));
    const auto friendA = participant("friend-a", "a@example.org"), friendB = participant("friend-b");
    // Builds the same item with a varying list of recipients. The sender stays friend-b, so the
    // two reports differ only in the share-to events.
    auto shared = [&](std::vector<KZMediaShareParticipantPtr> recipients) {
        return item("cloud", "1", "Shared", {{KZMediaItemPropertyShareState, Value(3)},
                                             {KZMediaItemPropertyShareToEvents, toEvents(recipients, reconciliationDay(10))},
                                             {KZMediaItemPropertyShareFromEvents, fromEvents({friendB}, reconciliationDay(9))}});
    };
    fullSync("cloud", {shared({friendA, friendB})}, {});
    takeNotifications();
    // From here on the name item means this variable and hides the helper function; the lambda
    // above was defined earlier and still calls the helper.
    auto item = storedItems("cloud").at(0);
    EXPECT_EQ(participantIds(item->sharedTo()), (std::set<std::string>{"friend-a", "friend-b"}));
    EXPECT_EQ(participantIds(item->sharedFrom()), (std::set<std::string>{"friend-b"}));

    // friend-a is left out of the recipients now, while friend-b remains both recipient and
    // sender, so exactly one share event has to go.
    fullSync("cloud", {shared({friendB})}, {});
    item = storedItems("cloud").at(0);
    EXPECT_EQ(participantIds(item->sharedTo()), (std::set<std::string>{"friend-b"}));
    EXPECT_EQ(participantIds(item->sharedFrom()), (std::set<std::string>{"friend-b"}));
    const auto kept = storedParticipants();
    ASSERT_EQ(kept.size(), 2u) << "the participant stays";
    // Index 0 is friend-a, the first by share ID. The email shows that the row kept its data
    // although no event of the item refers to it any longer.
    EXPECT_EQ(kept[0]->email(), "a@example.org");
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, DeltaOfAStorageDriveDeletesTheCollectionsItEmpties) {
    devices_.add(std::make_shared<KZDevice>("drive", KZDeviceType_Ruzizo));
    auto driveItem = [](const std::string& id, int insertedOn, std::initializer_list<std::string> groupIds) {
        return item("drive", id, "Movie " + id,
                    {{KZMediaItemPropertyLibraryInsertionDate, Value(reconciliationDay(insertedOn))},
                     {KZMediaItemPropertyGroupIDs, Value(texts(groupIds))}});
    };
    // The group "kept" holds item 1 of day 5 and item 2 of day 8; "emptied" holds only item 3 of
    // day 9.
    fullSync("drive", {driveItem("1", 5, {"kept"}), driveItem("2", 8, {"kept"}), driveItem("3", 9, {"emptied"})},
             {group("drive", "kept", "Kept"), group("drive", "emptied", "Emptied")});
    takeNotifications();
    // The local keeps these group objects alive through the delta, which deletes one of them.
    const auto liveGroups = storedGroups("drive");
    ASSERT_EQ(liveGroups.size(), 2u);

    // An item to delete is named by device and id alone; the title is left empty. No deleted group
    // is passed either, so the removal of "emptied" has to follow from losing item 3.
    delta({item("drive", "2", ""), item("drive", "3", "")}, {}, {}, {});
    const auto posted = takeNotifications();
    ASSERT_EQ(posted.size(), 1u) << "items and the emptied collection go in one save";
    EXPECT_EQ(info(posted[0], KZMediaItemGroupsDeletedInfoKey)[KZMediaItemGroupsKey].count(), 1u);
    EXPECT_EQ(valuesOf(storedItems("drive"), KZMediaItemPropertyPersistentID), (Ids{"1"}));
    const auto remaining = storedGroups("drive");
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0]->persistentId(), Value("kept"));
    // With item 2 of day 8 gone, only item 1 is left in the group, so the date must go back to day
    // 5.
    EXPECT_EQ(remaining[0]->libraryInsertionDate(), std::optional<NSDate>(reconciliationDay(5))) << "the latest insertion date of its remaining items";
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, DeltaUpdatesActiveItemsAndGroups) {
    devices_.add(std::make_shared<KZDevice>("desk", KZDeviceType_PC));
    fullSync("desk", {item("desk", "1", "One", {{KZMediaItemPropertyGroupIDs, Value(texts({"g"}))}})},
             {group("desk", "g", "Group"), group("desk", "p", "Parent")});
    takeNotifications();
    // One delta covers three cases: item 2 is new and joins both groups, item 1 changes its title
    // and moves from g to p, and g gets p as its parent. The group p is not among the active
    // groups, so it has to be found in the store.
    delta({},
          {item("desk", "2", "Two", {{KZMediaItemPropertyGroupIDs, Value(texts({"g", "p"}))}}),
           item("desk", "1", "Uno", {{KZMediaItemPropertyGroupIDs, Value(texts({"p"}))}})},
          {}, {group("desk", "g", "Group", {}, {{KZMediaItemGroupPropertyParentGroupIDs, Value(texts({"p"}))}})});
    EXPECT_EQ(takeNotifications().size(), 1u);
    const auto items = storedItems("desk");
    EXPECT_EQ(valuesOf(items, KZMediaItemPropertyTitle), (Ids{"Uno", "Two"}));
    EXPECT_EQ(groupIdsOf(items[0]), (Ids{"p"}));
    EXPECT_EQ(groupIdsOf(items[1]), (Ids{"g", "p"}));
    ASSERT_TRUE(storedGroups("desk")[0]->parentGroup());
    EXPECT_EQ(storedGroups("desk")[0]->parentGroup()->persistentId(), Value("p"));
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, DeltaOfTwoDevicesChangesNothingAndDoesNotComplete) {
    fullSync("a", {item("a", "1", "One")}, {});
    takeNotifications();
    bool completed = false;
    // Called directly and not through delta(), which waits for a completion and would fail without
    // one. The deleted item belongs to device a and the active item to device b.
    library_->reconcileChangeWithDeletedItems({item("a", "1", "")}, {item("b", "2", "Two")}, {}, {},
                                              [&completed](const NSErrorPtr&) { completed = true; });
    // The import queue's next task answers after anything the change would have sent to this queue.
    settle();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(takeNotifications().empty());
    // The deletion for device a would be valid taken alone; that its item is still there shows the
    // change is refused as a whole.
    EXPECT_EQ(storedItems("a").size(), 1u);
    EXPECT_TRUE(storedItems("b").empty());
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, ParticipantsAreInsertedAndUpdatedButNeverDeleted) {
    bool calledAtOnce = false;
    // The callback must run before the call returns, as the flag is checked on the next statement
    // without running the run loop.
    library_->reconcileShareParticipants({}, std::nullopt, [&](const NSErrorPtr& error) {
        EXPECT_FALSE(error);
        calledAtOnce = true;
    });
    EXPECT_TRUE(calledAtOnce) << "an empty list completes synchronously";

    // The first call inserts p1 and p0 without a date. The second brings p2 as new and p1 as
    // known, with day 30, so one call has to insert and update; p0 is absent from it and must keep
    // its empty date.
    EXPECT_FALSE(participants({participant("p1", "old@example.org"), participant("p0")}, std::nullopt));
    EXPECT_FALSE(participants({participant("p2"), participant("p1", "new@example.org")}, reconciliationDay(30)));
    const auto stored = storedParticipants();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(valuesOf(stored, KZMediaShareParticipantPropertyID), (Ids{"p0", "p1", "p2"}));
    EXPECT_FALSE(stored[0]->lastSharedToDate()) << "participants not listed are kept as they were";
    EXPECT_EQ(stored[1]->email(), "new@example.org");
    EXPECT_EQ(stored[1]->lastSharedToDate(), reconciliationDay(30));
    EXPECT_EQ(stored[2]->lastSharedToDate(), reconciliationDay(30));
}

// A share to people the library already holds: the share dialog hands over participants of the main
// context, which are read where they belong and never on the import queue.
TEST_F(KZMediaLibraryDeviceReconciliationTest, ParticipantsFetchedFromTheMainContextAreTakenAgain) {
    EXPECT_FALSE(participants({participant("p1", "ann@example.org"), participant("p2", "bo@example.org")},
                              reconciliationDay(10)));
    const auto held = storedParticipants();
    ASSERT_EQ(held.size(), 2u);
    // Makes sure the second call really gets objects backed by the store; with plain participants
    // it would only repeat the insert and update case.
    ASSERT_TRUE(std::dynamic_pointer_cast<KZMediaShareParticipantCD>(held[0])) << "a participant of the main context";
    EXPECT_FALSE(participants(held, reconciliationDay(20)));
    const auto again = storedParticipants();
    ASSERT_EQ(again.size(), 2u);
    // The emails survive being read from managed objects and written back to the same rows, while
    // the date moves from day 10 to day 20. Two rows in all mean that no duplicates were inserted.
    EXPECT_EQ(valuesOf(again, KZMediaShareParticipantPropertyEmail), (Ids{"ann@example.org", "bo@example.org"}));
    EXPECT_EQ(again[0]->lastSharedToDate(), reconciliationDay(20));
    EXPECT_EQ(again[1]->lastSharedToDate(), reconciliationDay(20));
}

TEST_F(KZMediaLibraryDeviceReconciliationTest, ARemoteItemNamingAFileOutsideTheAppFoldersGoesAndTheFileStays) {
    devices_.add(std::make_shared<KZDevice>("desk", KZDeviceType_PC));
    const fs::path outside = processTemporaryFolder("outside-app-folders");
    const fs::path file = outside / "movie.mp4";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything refers to it.
    std::ofstream(file) << "movie";
    const std::string url = NSURL::fileURLWithPath(file.string()).absoluteString();
    // Two items name the same file because each is removed by a different path: item 1 by a delta,
    // item 2 by deleteItem and a save on the main queue.
    fullSync("desk", {item("desk", "1", "By delta", {{KZMediaItemPropertyAssetURL, Value(url)}}),
                      item("desk", "2", "On the main queue", {{KZMediaItemPropertyAssetURL, Value(url)}})},
             {});
    // Fetched before the delta so that live[1] is item 2; the vector keeps its indexes after item
    // 1 has left the store.
    const auto live = storedItems("desk");
    takeNotifications();

    delta({item("desk", "1", "")}, {}, {}, {});
    ASSERT_EQ(takeNotifications().size(), 1u);
    EXPECT_TRUE(fs::exists(file));

    bool done = false;
    // The save starts only once the deletion has completed, and the wait ends with the save, so
    // the checks below see the stored result.
    library_->deleteItem(live[1], [&](const NSErrorPtr&) {
        library_->saveWithCompletion([&](const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            done = true;
        });
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    EXPECT_TRUE(storedItems("desk").empty());
    EXPECT_TRUE(fs::exists(file));
}

// Counts the SELECT statements run on one queue outside saves, on every connection opened after the
// counter is set up. A save reads back each row it writes; those reads belong to the store engine.
class SelectCounter {
public:
    // The first call constructs the counter and thereby registers the SQLite hook, once per
    // process. Connections opened earlier are not traced.
    static SelectCounter& instance() {
        static SelectCounter counter;
        return counter;
    }
    // The count is cleared before the queue is set, because counting begins the moment queue_ is
    // not null.
    void start(DispatchQueue* queue) {
        count_ = 0;
        queue_ = queue;
    }
    // Ends the counting but keeps the total, so count() can be read afterwards.
    void stop() { queue_ = nullptr; }
    int count() const { return count_; }

private:
    // SQLite calls install for each connection opened later. The API takes a function without
    // parameters, hence the cast; SQLite itself calls it with the three arguments install
    // declares.
    SelectCounter() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&SelectCounter::install)); }
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &SelectCounter::trace, nullptr);
        // Any other result would make opening the connection fail.
        return SQLITE_OK;
    }
    // SQLite calls this on the thread that runs the statement, so the current queue tells who
    // issued it. For this trace event the third argument is the prepared statement.
    static int trace(unsigned, void*, void* statement, void*) {
        SelectCounter& counter = instance();
        DispatchQueue* queue = counter.queue_.load();
        // The queue pointers are only compared, never dereferenced. Statements of other queues,
        // such as fetches on the main queue, are left out here, before they can touch inSave_.
        if (!queue || DispatchQueue::current().get() != queue) return 0;
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!sql) return 0;
        // The prefix also covers forms such as BEGIN IMMEDIATE. For BEGIN, SELECT, UPDATE, COMMIT,
        // SELECT the count rises by one: the first SELECT lies inside the save and only the last
        // is counted.
        if (strncasecmp(sql, "BEGIN", 5) == 0) counter.inSave_ = true;
        if (strncasecmp(sql, "COMMIT", 6) == 0 || strncasecmp(sql, "ROLLBACK", 8) == 0) counter.inSave_ = false;
        if (!counter.inSave_ && strncasecmp(sql, "SELECT", 6) == 0) ++counter.count_;
        return 0;
    }
    // Atomic because the test thread sets and reads these members while the trace callback uses
    // them on the traced queue's thread.
    std::atomic<DispatchQueue*> queue_{nullptr};
    std::atomic<int> count_{0};
    std::atomic<bool> inSave_{false};
};

class KZMediaLibraryFullSyncStatementsTest : public KZMediaLibraryDeviceReconciliationTest {
protected:
    void SetUp() override {
        SelectCounter::instance();  // before the library opens its connections
        KZMediaLibraryDeviceReconciliationTest::SetUp();
    }
    void TearDown() override {
        // queue_ is a raw pointer to a queue obtained from the library, so it is cleared before
        // the base class takes the fixture down.
        SelectCounter::instance().stop();
        KZMediaLibraryDeviceReconciliationTest::TearDown();
    }
};

TEST_F(KZMediaLibraryFullSyncStatementsTest, SelectsDoNotGrowWithTheItemCount) {
    // A cloud library: items in groups with a parent, shared to participants and by them.
    auto report = [](const std::string& device, int count, const std::vector<KZMediaShareParticipantPtr>& people,
                     const std::string& titlePrefix) {
        std::vector<KZMediaItemPtr> items;
        for (int i = 0; i < count; ++i) {
            // Starting at 100000 gives all ids six digits, so text order equals number order for
            // both sizes.
            const std::string id = std::to_string(100000 + i);
            items.push_back(item(device, id, titlePrefix + id,
                                 {{KZMediaItemPropertyGroupIDs, Value(texts({"g" + std::to_string(i % 10)}))},
                                  {KZMediaItemPropertyShareState, Value(3)},
                                  {KZMediaItemPropertyShareToEvents, toEvents({people[i % people.size()]}, reconciliationDay(3))},
                                  {KZMediaItemPropertyShareFromEvents, fromEvents({people[(i + 1) % people.size()]}, reconciliationDay(2))}}));
        }
        Groups groups;
        for (int g = 0; g < 10; ++g) {
            ValueDictionary more;
            // g0 gets no parent, as 0 is false; g1 to g9 hang below it.
            if (g) more[KZMediaItemGroupPropertyParentGroupIDs] = Value(texts({"g0"}));
            groups.push_back(group(device, "g" + std::to_string(g), "Group " + std::to_string(g), {}, more));
        }
        return std::make_pair(items, groups);
    };
    std::vector<KZMediaShareParticipantPtr> people;
    for (int p = 0; p < 5; ++p) people.push_back(participant("person-" + std::to_string(p)));

    std::map<std::string, std::map<int, int>> selects;
    // Each size has its own device, so the second report does not remove the items of the first.
    // Groups and people stay the same in number; only the items grow, from 6 to 52 per group.
    for (const int count : {60, 520}) {
        const std::string device = "cloud-" + std::to_string(count);
        devices_.add(std::make_shared<KZDevice>(device, KZDeviceType_Cloud));
        for (const char* run : {"first", "unchanged"}) {
            // The report is built anew for each run and before counting starts, so the unchanged
            // run compares equal data in new objects.
            auto [items, groups] = report(device, count, people, "Title ");
            SelectCounter::instance().start(library_->importQueue().get());
            fullSync(device, items, groups);
            SelectCounter::instance().stop();
            selects[run][count] = SelectCounter::instance().count();
        }
        // Without this check, equal counts could simply mean that nothing had been stored.
        ASSERT_EQ(storedItems(device).size(), static_cast<std::size_t>(count));
        EXPECT_EQ(takeNotifications().size(), 1u) << "the first run saves, the unchanged one does not";
    }
    for (const auto& [run, byCount] : selects) {
        SCOPED_TRACE(run);
        // Guards the comparison below, which would also hold as 0 == 0 if the hook had traced
        // nothing.
        EXPECT_GT(byCount.at(60), 0);
        // A single extra SELECT per item would make the counts differ by 460.
        EXPECT_EQ(byCount.at(60), byCount.at(520));
    }
}

}  // namespace
