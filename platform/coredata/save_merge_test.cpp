/*
 * Checks what a save in one managed object context means for other contexts on the same store,
 * then model migration and a save without disk space, using real store files. SaveMergeTest gives
 * its tests a store with three items and two private-queue contexts; work on a context goes into
 * blocks passed to on(), and Recorder collects what a context posts. The caching tests depend on
 * the order of steps: rows are taken first, another context or connection writes next, and only
 * then are the older rows or objects used. A failing ASSERT inside a block leaves that block
 * alone, and the test body carries on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/coredata/test_models.h"

using namespace coredata_test;

namespace {

// Records the notifications of one name from one context while alive.
class Recorder {
public:
    // The handler captures this, so a Recorder must stay where it was built until its destructor
    // removes the observer. The notification is stored before during runs, and during sees the
    // context as it is at the moment of posting.
    Recorder(const char* name, const NSManagedObjectContextPtr& context,
             std::function<void(const NSNotification&)> during = nullptr) {
        token_ = NSNotificationCenter::defaultCenter().addObserverForName(
            name, Value(context), nullptr, [this, context, during](const NSNotification& n) {
                // Stays false after a single delivery off the queue.
                onQueue_ = onQueue_ && context->queue()->isCurrent();
                notifications.push_back(n);
                if (during) during(n);
            });
    }
    ~Recorder() { NSNotificationCenter::defaultCenter().removeObserver(token_.get()); }

    std::vector<NSNotification> notifications;
    // Also true when nothing was delivered, so a test has to check the number of notifications as
    // well.
    bool deliveredOnTheContextsQueue() const { return onQueue_; }

private:
    NSObjectPtr token_;
    bool onQueue_ = true;
};

// A missing key gives an empty list, so a size of 0 does not tell absent from empty. The order of
// the array is kept.
std::vector<NSManagedObjectPtr> objectsUnder(const NSNotification& n, const char* key) {
    std::vector<NSManagedObjectPtr> objects;
    auto it = n.userInfo.find(key);
    if (it == n.userInfo.end()) return objects;
    for (const Value& v : *it->second.asArray()) objects.push_back(v.asObjectOf<NSManagedObject>());
    return objects;
}

class SaveMergeTest : public testing::Test {
protected:
    // Leaves ids_[0], ids_[1] and ids_[2] standing for "one", "two" and "three", each with size 1.
    // The file is named after the running test, which keeps the tests' stores apart.
    void SetUp() override {
        coordinator_ = openStore(libraryModel(), freshStorePath(testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(coordinator_);
        a_ = privateContext(coordinator_, "a");
        b_ = privateContext(coordinator_, "b");
        ids_ = on(a_, [&] {
            std::vector<NSManagedObjectIDPtr> ids;
            for (const char* title : {"one", "two", "three"}) {
                auto item = a_->insertNewObjectForEntityForName("Item");
                item->setValue(title, "title");
                item->setValue(1, "size");
                // Taken before the save and used after it, so the id given on insertion has to be
                // the one the row is stored under.
                ids.push_back(item->objectID());
            }
            // EXPECT and not ASSERT, because ASSERT returns without a value and this block returns
            // the ids.
            EXPECT_TRUE(a_->save());
            return ids;
        });
    }

    // To be called in a block on the context's queue. Besides returning the object it leaves the
    // context with its own copy, which the tests use to give a context an older state before
    // another one writes.
    NSManagedObjectPtr loaded(const NSManagedObjectContextPtr& context, std::size_t i) {
        auto object = context->existingObjectWithID(ids_[i]);
        EXPECT_TRUE(object);
        return object;
    }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr a_, b_;
    std::vector<NSManagedObjectIDPtr> ids_;
};

// Two saves run, yet one notification of each kind is expected at the end: the first save has
// nothing to write and must stay silent.
TEST_F(SaveMergeTest, WillSaveAndDidSaveDescribeTheSave) {
    std::vector<std::string> changedDuringWillSave;
    // Reads the pending changes from inside the notification, because after the save there are
    // none left to look at.
    Recorder willSave(NSManagedObjectContextWillSaveNotification, a_, [&](const NSNotification&) {
        for (auto& o : a_->updatedObjects()) {
            for (auto& [key, value] : o->changedValues()) changedDuringWillSave.push_back(key + "=" + value.stringValue());
        }
    });
    Recorder didSave(NSManagedObjectContextDidSaveNotification, a_);
    on(a_, [&] {
        EXPECT_TRUE(a_->save());
        EXPECT_TRUE(didSave.notifications.empty()) << "a save without changes posts nothing";
        auto fresh = a_->insertNewObjectForEntityForName("Item");
        loaded(a_, 0)->setValue("uno", "title");
        loaded(a_, 1)->setValue(2, "size");
        // The same value once more: the key must still be reported once.
        loaded(a_, 1)->setValue(2, "size");
        a_->deleteObject(loaded(a_, 2));
        // Inserted and deleted between two saves, so it must appear under neither key: the
        // inserted and deleted counts below stay at 1.
        auto gone = a_->insertNewObjectForEntityForName("Item");
        a_->deleteObject(gone);
        NSErrorPtr error;
        ASSERT_TRUE(a_->save(&error));
        EXPECT_FALSE(a_->hasChanges());
        EXPECT_FALSE(fresh->isInserted());
    });
    ASSERT_EQ(willSave.notifications.size(), 1u);
    ASSERT_EQ(didSave.notifications.size(), 1u);
    EXPECT_TRUE(willSave.deliveredOnTheContextsQueue());
    EXPECT_TRUE(didSave.deliveredOnTheContextsQueue());
    // The inserted and the deleted item are not among the updated objects, so just the two edits
    // are listed.
    EXPECT_EQ(changedDuringWillSave, (std::vector<std::string>{"title=uno", "size=2"}));
    const auto& n = didSave.notifications[0];
    EXPECT_EQ(objectsUnder(n, NSInsertedObjectsKey).size(), 1u);
    auto updated = objectsUnder(n, NSUpdatedObjectsKey);
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_TRUE(*updated[0]->objectID() == *ids_[0]);
    ASSERT_EQ(objectsUnder(n, NSDeletedObjectsKey).size(), 1u);
    EXPECT_EQ(n.userInfo.at(NSDeletedObjectIDsKey)[0].asObjectOf<NSManagedObjectID>()->primaryKey(), ids_[2]->primaryKey());
    // One inner list per updated object, in the order of NSUpdatedObjectsKey: title belongs to the
    // first item, size to the second.
    EXPECT_EQ(n.userInfo.at(NSUpdatedObjectChangedKeysKey), (Value(Value::Array{Value::Array{"title"}, Value::Array{"size"}})));
}

TEST_F(SaveMergeTest, AnEntryMovedBetweenItemsUpdatesBothOwnersWhoseSaveWritesOnlyTheEntry) {
    // Saved before the recorders are attached, so that they see only the move.
    const auto entry = on(a_, [&] {
        auto made = a_->insertNewObjectForEntityForName("Entry");
        made->setValue(Value(loaded(a_, 0)), "item");
        EXPECT_TRUE(a_->save());
        return made->objectID();
    });
    Recorder didSave(NSManagedObjectContextDidSaveNotification, a_);
    Recorder merged(NSManagedObjectContextObjectsDidChangeNotification, b_);
    // b has both items loaded, as a screen showing them has.
    on(b_, [&] {
        loaded(b_, 0)->willAccessValueForKey();
        loaded(b_, 1)->willAccessValueForKey();
    });
    on(a_, [&] {
        // Only the entry is set; both items change through the inverse relationship.
        a_->existingObjectWithID(entry)->setValue(Value(loaded(a_, 1)), "item");
        std::vector<std::string> owners;
        // The entry itself is updated too, so the filter leaves just the items.
        for (auto& o : a_->updatedObjects())
            if (o->entity()->name() == "Item") owners.push_back(o->valueForKey("title").stringValue());
        EXPECT_EQ(owners, (std::vector<std::string>{"one", "two"})) << "the item left and the item joined";
        // The relationship is the one key marked as changed, since no attribute of the item was
        // touched.
        EXPECT_EQ(loaded(a_, 0)->changedKeys(), std::vector<std::string>{"entries"});
        NSErrorPtr error;
        ASSERT_TRUE(a_->save(&error)) << (error ? error->localizedDescription() : "");
    });
    ASSERT_EQ(didSave.notifications.size(), 1u);
    EXPECT_EQ(objectsUnder(didSave.notifications[0], NSUpdatedObjectsKey).size(), 3u) << "the entry and both items";
    on(b_, [&] { b_->mergeChangesFromContextDidSaveNotification(didSave.notifications[0]); });
    ASSERT_EQ(merged.notifications.size(), 1u);
    // b was not asked for the entry, so of the three objects in the save it reports two.
    EXPECT_EQ(objectsUnder(merged.notifications[0], NSUpdatedObjectsKey).size(), 2u) << "the items b holds";
    on(b_, [&] {
        // The merge moves the entry in b too: the items had 1 and 0 entries before and have 0 and
        // 1 now.
        EXPECT_EQ(loaded(b_, 0)->valueForKey("entries").count(), 0u);
        EXPECT_EQ(loaded(b_, 1)->valueForKey("entries").count(), 1u);
    });
}

TEST_F(SaveMergeTest, MergingRaisesObjectsDidChangeWithTheMergedKeys) {
    // b gets the items at 0 and 2 but not the one at 1. The merge should report those two and the
    // new item.
    auto bItem = on(b_, [&] { return loaded(b_, 0); });
    auto bDeleted = on(b_, [&] { return loaded(b_, 2); });
    Recorder didSave(NSManagedObjectContextDidSaveNotification, a_);
    on(a_, [&] {
        loaded(a_, 0)->setValue("uno", "title");
        loaded(a_, 1)->setValue(7, "size");  // not registered in b: not reported there
        a_->insertNewObjectForEntityForName("Item")->setValue("four", "title");
        a_->deleteObject(loaded(a_, 2));
        ASSERT_TRUE(a_->save());
    });
    ASSERT_EQ(didSave.notifications.size(), 1u);

    std::vector<std::string> keysDuringEvent;
    bool updatedDuringEvent = false;
    // changedKeys() and isUpdated() have to be read during delivery: once the merge has returned,
    // both are clear again, as the checks further down show.
    Recorder didChange(NSManagedObjectContextObjectsDidChangeNotification, b_, [&](const NSNotification& n) {
        for (auto& o : objectsUnder(n, NSUpdatedObjectsKey)) {
            keysDuringEvent = o->changedKeys();
            updatedDuringEvent = o->isUpdated();
        }
    });
    on(b_, [&] {
        // A save in a does not reach b by itself; the notification has to be handed over.
        EXPECT_TRUE(didChange.notifications.empty());
        b_->mergeChangesFromContextDidSaveNotification(didSave.notifications[0]);
        ASSERT_EQ(didChange.notifications.size(), 1u);
        const auto& n = didChange.notifications[0];
        auto inserted = objectsUnder(n, NSInsertedObjectsKey);
        ASSERT_EQ(inserted.size(), 1u);
        // b gets an object of its own for the new row, not the one that a inserted.
        EXPECT_EQ(inserted[0]->managedObjectContext(), b_);
        EXPECT_EQ(inserted[0]->valueForKey("title").stringValue(), "four");
        // The very object b already held is reported, not a second one for the same row.
        EXPECT_EQ(objectsUnder(n, NSUpdatedObjectsKey), std::vector<NSManagedObjectPtr>{bItem});
        EXPECT_EQ(objectsUnder(n, NSDeletedObjectsKey), std::vector<NSManagedObjectPtr>{bDeleted});
        EXPECT_EQ(keysDuringEvent, std::vector<std::string>{"title"});
        EXPECT_TRUE(updatedDuringEvent);
        EXPECT_EQ(bItem->valueForKey("title").stringValue(), "uno");
        EXPECT_FALSE(bItem->isUpdated());
        EXPECT_TRUE(bItem->changedKeys().empty());
        EXPECT_FALSE(bDeleted->isAccessible());
        // Merged values count as stored, so they leave b with nothing to save.
        EXPECT_FALSE(b_->hasChanges());
    });
    EXPECT_TRUE(didChange.deliveredOnTheContextsQueue());
}

// Both contexts hold the row with size 1 before either writes. a stores a title and size 10, then
// b stores size 20 and favourite. The final row has the title from a and the other two from b: on
// size, which both set, the later save wins.
TEST_F(SaveMergeTest, TwoContextsSavingOneObjectMergeByAttribute) {
    on(a_, [&] { loaded(a_, 0); });
    on(b_, [&] { loaded(b_, 0); });
    on(a_, [&] {
        loaded(a_, 0)->setValue("from a", "title");
        loaded(a_, 0)->setValue(10, "size");
        ASSERT_TRUE(a_->save());
    });
    on(b_, [&] {
        auto item = loaded(b_, 0);
        EXPECT_EQ(item->valueForKey("title").stringValue(), "one") << "b has not merged";
        item->setValue(20, "size");
        item->setValue(true, "favourite");
        NSErrorPtr error;
        // What follows << is evaluated only when the check fails, so a null error is not
        // dereferenced after a successful save.
        ASSERT_TRUE(b_->save(&error)) << error->localizedDescription();
        EXPECT_EQ(item->valueForKey("title").stringValue(), "from a") << "the saved row is read back";
    });
    // A new context reads the outcome independently of the objects that a and b still hold.
    auto c = privateContext(coordinator_, "c");
    on(c, [&] {
        auto item = loaded(c, 0);
        EXPECT_EQ(item->valueForKey("title").stringValue(), "from a");
        EXPECT_EQ(item->valueForKey("size").integerValue(), 20);
        EXPECT_TRUE(item->valueForKey("favourite").boolValue());
    });
}

// A save takes the row it wrote from its fetched row only while that row is still the stored one:
// whatever another context or another connection wrote since the fetch is kept, a fetch after it
// makes the row current again, and a row deleted meanwhile drops the update.
TEST_F(SaveMergeTest, AnUpdateOfAFetchedRowKeepsWhatOthersWroteSinceTheFetch) {
    const std::string path = coordinator_->persistentStores()[0]->URL().path();
    // Writes through a connection of its own, past the coordinator and its contexts, as another
    // process would.
    auto outside = [&](const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_TRUE(sqliteExecute(db, sql));
        sqlite3_close(db);
    };
    auto sizeByB = [&](long long size) {
        on(b_, [&] {
            loaded(b_, 0)->setValue(size, "size");
            ASSERT_TRUE(b_->save());
            // Makes b forget its object, so that its next edit starts from the row as stored by
            // then.
            b_->reset();
        });
    };
    // size is the value expected after the save. kept tells whether the row survives; if it does
    // not, size is not looked at.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool fetchAgain;
        long long size;
        bool kept;
    };
    // The cases share one store and run in this order. The expected size goes up by one from case
    // to case, so a row left over from an earlier step shows up as a wrong number. The delete
    // comes last, because it removes the item that the rounds look for.
    const Case cases[] = {
        {"nothing", [] {}, false, 1, true},
        {"another context", [&] { sizeByB(2); }, false, 2, true},
        {"another connection", [&] { outside("UPDATE \"Item\" SET \"size\" = 3"); }, false, 3, true},
        {"another context, fetched again", [&] { sizeByB(4); }, true, 4, true},
        {"another connection, fetched again", [&] { outside("UPDATE \"Item\" SET \"size\" = 5"); }, true, 5, true},
        {"a delete by another connection", [&] { outside("DELETE FROM \"Item\" WHERE \"title\" LIKE 'one%'"); }, false, 0, false},
    };
    auto fetchOne = [&] {
        NSFetchRequest request("Item");
        request.setPredicate(NSPredicate::predicateWithFormat("title BEGINSWITH %@", {"one"}));
        auto found = a_->executeFetchRequest(request);
        return found.empty() ? nullptr : found[0];
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new title each round gives the save a real change, while the prefix "one" lets the
        // next round find the row again.
        const std::string title = "one " + std::to_string(++round);
        NSManagedObjectPtr item = on(a_, [&] {
            // A second fetch: the first of a connection trusts nothing.
            fetchOne();
            return fetchOne();
        });
        ASSERT_TRUE(item);
        c.meanwhile();
        on(a_, [&] {
            // The fetch must hand back the same object, so the change below is made on the item
            // the round started with.
            if (c.fetchAgain) ASSERT_EQ(fetchOne(), item);
            // Only the title is set. In the second case the item was fetched with size 1 and b has
            // stored 2 since: writing back the whole fetched row would bring the 1 back.
            item->setValue(title, "title");
            NSErrorPtr error;
            ASSERT_TRUE(a_->save(&error)) << error->localizedDescription();
            EXPECT_EQ(item->isAccessible(), c.kept);
            if (!c.kept) return;
            EXPECT_EQ(item->valueForKey("title").stringValue(), title);
            EXPECT_EQ(item->valueForKey("size").integerValue(), c.size);
            // After the reset the object is loaded anew, so the size comes from what the save left
            // behind and not from the object checked above.
            a_->reset();
            EXPECT_EQ(loaded(a_, 0)->valueForKey("size").integerValue(), c.size) << "the cached row";
        });
    }
}

// An object read before another context's save, saved once a third context has cached the newer row
// in the current trust epoch: the stored row is the newer row with the object's change, not the
// object's older row.
TEST_F(SaveMergeTest, ASaveOverAnOlderRowKeepsTheNewerCachedColumns) {
    auto c = privateContext(coordinator_, "c");
    auto fetchTitled = [](const NSManagedObjectContextPtr& context, const char* title) {
        NSFetchRequest request("Item");
        request.setPredicate(NSPredicate::predicateWithFormat("title == %@", {title}));
        auto found = context->executeFetchRequest(request);
        return found.empty() ? nullptr : found[0];
    };
    // Fetched twice, because a connection's first fetch does not trust the cache. The object now
    // holds the row with size 1.
    NSManagedObjectPtr item = on(a_, [&] {
        fetchTitled(a_, "one");
        return fetchTitled(a_, "one");
    });
    ASSERT_TRUE(item);
    on(b_, [&] {
        loaded(b_, 0)->setValue(7, "size");
        ASSERT_TRUE(b_->save());
    });
    // a sees b's commit with a fetch that leaves its object alone; c caches the newer row.
    on(a_, [&] { ASSERT_TRUE(fetchTitled(a_, "two")); });
    on(c, [&] {
        // The first fetch in c only prepares the ground; the second may trust the cache and must
        // show the size that b saved.
        fetchTitled(c, "one");
        ASSERT_EQ(fetchTitled(c, "one")->valueForKey("size").integerValue(), 7);
    });
    on(a_, [&] {
        EXPECT_EQ(item->valueForKey("size").integerValue(), 1) << "the object still holds the older row";
        // The title is the only pending change. Laid over the object's own row it would store size
        // 1 again; laid over the newer row it keeps 7.
        item->setValue("one, renamed", "title");
        ASSERT_TRUE(a_->save());
        a_->reset();
        auto again = loaded(a_, 0);
        EXPECT_EQ(again->valueForKey("size").integerValue(), 7);
        EXPECT_EQ(again->valueForKey("title").stringValue(), "one, renamed");
    });
}

// A save may keep the object's own row as the stored one, shared with the row cache: changing the
// object again leaves the stored row as saved for every other reader.
TEST_F(SaveMergeTest, ASavedObjectChangedAgainLeavesTheCachedRowAsSaved) {
    NSManagedObjectIDPtr id;
    on(a_, [&] {
        NSFetchRequest request("Item");
        // A second fetch: the first of a connection trusts nothing.
        a_->executeFetchRequest(request);
        // The request is not sorted, so it does not matter which item comes first: each of them
        // has size 1, and the id is kept for b.
        auto item = a_->executeFetchRequest(request).at(0);
        id = item->objectID();
        item->setValue("saved", "title");
        ASSERT_TRUE(a_->save());
        item->setValue("unsaved", "title");
        item->setValue(9, "size");
        EXPECT_EQ(item->valueForKey("title").stringValue(), "unsaved");
        // Looked up while the object carries unsaved changes. If the object wrote into the shared
        // row, "unsaved" would turn up in it.
        const StoredRowPtr cached = coordinator_->cachedRow(*item->objectID());
        ASSERT_TRUE(cached);
        auto columnsHolding = [&](std::string_view text) {
            int count = 0;
            // Looks through all columns, so the check does not depend on where the title is
            // stored.
            for (std::size_t c = 0; c < cached->size(); ++c) count += (*cached)[c] == StoredValueRef(text) ? 1 : 0;
            return count;
        };
        EXPECT_EQ(columnsHolding("saved"), 1);
        EXPECT_EQ(columnsHolding("unsaved"), 0);
    });
    on(b_, [&] {
        auto other = b_->existingObjectWithID(id);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->valueForKey("title").stringValue(), "saved");
        // 1 is the size from SetUp; the 9 was not saved and must stay within a.
        EXPECT_EQ(other->valueForKey("size").integerValue(), 1);
    });
}

TEST_F(SaveMergeTest, AnUpdateOfAnObjectDeletedMeanwhileIsDropped) {
    // b holds the object before a deletes it, so the later change in b aims at a row that is gone.
    auto bItem = on(b_, [&] { return loaded(b_, 1); });
    on(a_, [&] {
        a_->deleteObject(loaded(a_, 1));
        ASSERT_TRUE(a_->save());
    });
    Recorder didSave(NSManagedObjectContextDidSaveNotification, b_);
    on(b_, [&] {
        bItem->setValue("late", "title");
        loaded(b_, 0)->setValue("kept", "title");
        NSErrorPtr error;
        // The dropped update does not make the save fail: the other change goes through and is the
        // only one reported.
        ASSERT_TRUE(b_->save(&error));
        EXPECT_FALSE(bItem->isAccessible());
        EXPECT_EQ(objectsUnder(didSave.notifications.at(0), NSUpdatedObjectsKey).size(), 1u);
        NSFetchRequest request("Item");
        request.setPredicate(NSPredicate::predicateWithFormat("title == %@", {"late"}));
        EXPECT_EQ(b_->countForFetchRequest(request), 0u);
        // Three items less the deleted one. The dropped update must not bring its row back.
        EXPECT_EQ(b_->countForFetchRequest(NSFetchRequest("Item")), 2u);
    });
}

// Rows taken from the shared cache on one queue load another context's objects only while no cached
// row has changed since: after a save they would be stale, so the objects stay faults and read the store.
TEST_F(SaveMergeTest, CachedRowsLoadAnotherContextsObjectsOnlyWhileCurrent) {
    // Loading the items in a puts their rows into the shared cache, so the lookup below finds a
    // row for each id.
    on(a_, [&] {
        for (std::size_t i = 0; i < ids_.size(); ++i) loaded(a_, i);
    });
    const NSCachedRows current = coordinator_->cachedRows(ids_);
    ASSERT_EQ(current.rows.size(), ids_.size());
    for (const auto& row : current.rows) EXPECT_TRUE(row);
    on(b_, [&] {
        auto edited = loaded(b_, 2);
        edited->setValue("unsaved in b", "title");
        // Rows only fill objects that b does not have yet. The edited one comes back as it is,
        // with its unsaved title.
        auto objects = b_->objectsWithIDs(current);
        ASSERT_EQ(objects.size(), ids_.size());
        EXPECT_FALSE(objects[0]->isFault());
        EXPECT_FALSE(objects[1]->isFault());
        EXPECT_EQ(objects[2], edited) << "a registered object is the one handed back";
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"one", "two", "unsaved in b"}));
        // Without the reset b would hand back its registered objects in the next step, and the
        // older rows would not be tried at all.
        b_->reset();
    });
    const NSCachedRows taken = coordinator_->cachedRows(ids_);
    on(a_, [&] {
        loaded(a_, 0)->setValue("saved by a", "title");
        ASSERT_TRUE(a_->save());
    });
    // One saved item makes the whole set out of date, including the two rows that did not change.
    EXPECT_FALSE(coordinator_->cachedRowsAreCurrent(taken));
    on(b_, [&] {
        auto objects = b_->objectsWithIDs(taken);
        ASSERT_EQ(objects.size(), ids_.size());
        // Checked before titles(), which reads a value from each object and thereby loads it.
        for (const auto& object : objects) EXPECT_TRUE(object->isFault()) << "stale rows are not taken";
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"saved by a", "two", "three"}));
    });
    // The same ids are looked up in a different store. What it returns must not pass for rows of
    // this one.
    auto other = openStore(libraryModel(), freshStorePath("CachedRowsOfAnotherStore"));
    ASSERT_TRUE(other);
    const NSCachedRows foreign = other->cachedRows(ids_);
    EXPECT_FALSE(coordinator_->cachedRowsAreCurrent(foreign));
    on(b_, [&] {
        b_->reset();
        auto objects = b_->objectsWithIDs(foreign);
        ASSERT_EQ(objects.size(), ids_.size());
        for (const auto& object : objects) EXPECT_TRUE(object && object->isFault()) << "rows of another store are not taken";
    });
}

// A sorted row fetch that trusts the cache hands over the cached rows themselves, current until a save
// changes the cache: then another context's objects for them stay faults and read the saved values.
TEST_F(SaveMergeTest, RowsOfATrustingFetchAreCurrentOnlyUntilASave) {
    NSFetchRequest request("Item");
    // Sorting by title gives one, three, two. That differs from the order of insertion, so the
    // rows can be seen to follow the fetch.
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
    std::optional<NSCachedRows> rows;
    on(b_, [&] {
        // Run twice, and only the second result is kept, because a connection's first fetch does
        // not trust the cache.
        ASSERT_TRUE(b_->executeFetchRequestForCachedRows(request));
        rows = b_->executeFetchRequestForCachedRows(request);
    });
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->ids.size(), ids_.size());
    EXPECT_TRUE(coordinator_->cachedRowsAreCurrent(*rows));
    // The rows must match what the cache itself holds for these ids, in the same order.
    EXPECT_EQ(rows->rows, coordinator_->cachedRows(rows->ids).rows);
    on(b_, [&] {
        auto objects = b_->objectsWithIDs(*rows);
        for (const auto& object : objects) EXPECT_FALSE(object->isFault());
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"one", "three", "two"}));
        // Leaves b without objects, so that the same rows can be offered to it again after the
        // save.
        b_->reset();
    });
    on(a_, [&] {
        loaded(a_, 0)->setValue("saved by a", "title");
        ASSERT_TRUE(a_->save());
    });
    EXPECT_FALSE(coordinator_->cachedRowsAreCurrent(*rows));
    on(b_, [&] {
        // The ids outlive the rows: they still name the objects, in the order of the fetch, while
        // the values come from the store.
        auto objects = b_->objectsWithIDs(*rows);
        for (const auto& object : objects) EXPECT_TRUE(object->isFault()) << "stale rows are not taken";
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"saved by a", "three", "two"}));
    });
}

// Objects prepared off the context's queue are registered only for ids the context has no object of,
// hold their rows only while the rows are current, and are not taken again once a reset forgot them;
// objects prepared for another context are not taken at all.
TEST_F(SaveMergeTest, PreparedObjectsStandInOnlyForObjectsTheContextLacks) {
    on(a_, [&] {
        for (std::size_t i = 0; i < ids_.size(); ++i) loaded(a_, i);
    });
    NSCachedRows current = coordinator_->cachedRows(ids_);
    // Fills current.prepared with one object per id, outside any block on b's queue. b takes them
    // up later, in objectsWithIDs().
    NSManagedObjectContext::prepareObjects(current, b_);
    ASSERT_EQ(current.prepared.size(), ids_.size());
    on(b_, [&] {
        auto edited = loaded(b_, 2);
        edited->setValue("unsaved in b", "title");
        auto objects = b_->objectsWithIDs(current);
        ASSERT_EQ(objects.size(), ids_.size());
        EXPECT_EQ(objects[0], current.prepared[0]);
        EXPECT_FALSE(objects[0]->isFault());
        EXPECT_EQ(objects[2], edited) << "a registered object is the one handed back";
        // A second call finds the objects registered by now and returns the same ones.
        EXPECT_EQ(b_->objectsWithIDs(current), objects);
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"one", "two", "unsaved in b"}));
        b_->reset();
        // The rows are still current, since nothing was saved in between. It is the reset alone
        // that rules out the prepared objects.
        auto again = b_->objectsWithIDs(current);
        ASSERT_EQ(again.size(), ids_.size());
        EXPECT_NE(again[0], current.prepared[0]) << "a forgotten object is not registered again";
        EXPECT_TRUE(again[0]->isAccessible());
        EXPECT_EQ(titles(again), (std::vector<std::string>{"one", "two", "three"}));
        b_->reset();
    });
    // Both sets are taken and prepared before a saves. The one for b is then offered with rows out
    // of date, the other to a context it was not prepared for.
    NSCachedRows taken = coordinator_->cachedRows(ids_);
    NSManagedObjectContext::prepareObjects(taken, b_);
    NSCachedRows forA = coordinator_->cachedRows(ids_);
    NSManagedObjectContext::prepareObjects(forA, a_);
    on(a_, [&] {
        loaded(a_, 0)->setValue("saved by a", "title");
        ASSERT_TRUE(a_->save());
    });
    on(b_, [&] {
        auto objects = b_->objectsWithIDs(taken);
        ASSERT_EQ(objects.size(), ids_.size());
        for (const auto& object : objects) EXPECT_TRUE(object->isFault()) << "stale rows are not taken";
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"saved by a", "two", "three"}));
        // Forgets the objects just returned, so that the second set meets a context without
        // objects for these ids.
        b_->reset();
        objects = b_->objectsWithIDs(forA);
        for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_NE(objects[i], forA.prepared[i]);
        EXPECT_EQ(titles(objects), (std::vector<std::string>{"saved by a", "two", "three"}));
    });
}

TEST_F(SaveMergeTest, AMainQueueContextRunsOnTheMainQueue) {
    auto main = NSManagedObjectContext::initWithConcurrencyType(NSMainQueueConcurrencyType);
    EXPECT_EQ(main->queue(), DispatchQueue::main());
    auto ownQueue = DispatchQueue::create("given");
    auto given = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, ownQueue);
    EXPECT_EQ(given->queue(), ownQueue);
    bool ran = false;
    given->performBlockAndWait([&] {
        ran = ownQueue->isCurrent();
        // The nested call comes from the queue it is aimed at and has to run at once: waiting for
        // its turn would block for good. The outer block sets ran, and the inner one can only take
        // it back.
        given->performBlockAndWait([&] { ran = ran && ownQueue->isCurrent(); });
    });
    EXPECT_TRUE(ran);
}

// Version 1 of the library model, and version 2: Item without "rating", with "note", and a new entity.
NSManagedObjectModelPtr secondVersion(NSAttributeType titleKind = NSAttributeType::String) {
    // Item is the entity at index 0 and is rebuilt from a filtered copy of its attributes, with
    // its relationships unchanged. Another titleKind gives a model whose title has changed type,
    // for the migration that has to fail.
    auto entities = libraryEntities(true);
    std::vector<NSAttributeDescription> item;
    for (auto a : entities[0].attributes()) {
        if (a.name == "rating") continue;
        if (a.name == "title") a.attributeType = titleKind;
        item.push_back(a);
    }
    entities[0] = NSEntityDescription("Item", item, entities[0].relationships());
    entities.emplace_back("Tag", std::vector<NSAttributeDescription>{{"name", NSAttributeType::String}},
                          std::vector<NSRelationshipDescription>{});
    return NSManagedObjectModel::modelWithEntities("2", std::move(entities));
}

TEST(Migration, AddedAndRemovedPropertiesAndEntitiesKeepTheData) {
    std::string path = freshStorePath("migration");
    {
        // Lives in a block of its own, so that this store is let go before the file is opened with
        // another model.
        auto v1 = openStore(libraryModel(), path);
        auto context = privateContext(v1);
        on(context, [&] {
            auto item = context->insertNewObjectForEntityForName("Item");
            item->setValue("kept", "title");
            // 34359738368 does not fit into 32 bits, so a size cut short on the way would show.
            item->setValue(1LL << 35, "size");
            item->setValue(3.5, "rating");
            auto entry = context->insertNewObjectForEntityForName("Entry");
            entry->setValue(Value(item), "item");
            ASSERT_TRUE(context->save());
        });
    }
    NSErrorPtr error;
    // The empty last argument passes no options. The calls that leave it out get the default,
    // which allows migration.
    EXPECT_FALSE(openStore(secondVersion(), path, &error, {})) << "no automatic migration without the options";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<long>(CoreDataErrorCode::IncompatibleModel));
    // Cleared so that the next check proves the second failure set an error of its own.
    error.reset();
    EXPECT_FALSE(openStore(secondVersion(NSAttributeType::Integer64), path, &error)) << "a changed kind";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<long>(CoreDataErrorCode::MigrationFailed));

    // The two refused openings must have left the file as it was, or the item would not be found
    // below.
    auto v2 = openStore(secondVersion(), path, &error);
    ASSERT_TRUE(v2) << error->localizedDescription();
    auto context = privateContext(v2);
    on(context, [&] {
        auto items = context->executeFetchRequest(NSFetchRequest("Item"));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->valueForKey("title").stringValue(), "kept");
        EXPECT_EQ(items[0]->valueForKey("size").integerValue(), 1LL << 35);
        EXPECT_TRUE(items[0]->valueForKey("note").isNone());
        EXPECT_EQ(items[0]->valueForKey("entries").count(), 1u);
        items[0]->setValue("a note", "note");
        context->insertNewObjectForEntityForName("Tag")->setValue("t", "name");
        ASSERT_TRUE(context->save());
        // Primary keys go on above the migrated ones, so a new item cannot take the key of a kept
        // row.
        EXPECT_TRUE(context->insertNewObjectForEntityForName("Item")->objectID()->primaryKey() > items[0]->objectID()->primaryKey());
    });
    // Lets go of the migrated store, so that the note and the tag are read back through a newly
    // opened one.
    context.reset();
    v2.reset();
    auto again = openStore(secondVersion(), path, &error);
    ASSERT_TRUE(again);
    auto reader = privateContext(again);
    on(reader, [&] {
        EXPECT_EQ(titles(reader->executeFetchRequest(NSFetchRequest("Item")), "note"), std::vector<std::string>{"a note"});
        EXPECT_EQ(reader->countForFetchRequest(NSFetchRequest("Tag")), 1u);
    });
}

// The library model with the store indexing Item's "title" (and, when asked, "size").
NSManagedObjectModelPtr indexedVersion(bool indexSize) {
    auto entities = libraryEntities();
    std::vector<NSAttributeDescription> item = entities[0].attributes();
    // Sets the flag both ways, so an attribute that was not asked for ends up without an index
    // whatever it had before.
    for (auto& a : item) a.indexed = a.name == "title" || (indexSize && a.name == "size");
    entities[0] = NSEntityDescription("Item", item, entities[0].relationships());
    return NSManagedObjectModel::modelWithEntities("1", std::move(entities));
}

// The names of the store file's indexes on a table, read outside the coordinator.
std::vector<std::string> storedIndexNames(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> names;
    {
        // The block ends the statement before the connection is closed: sqlite3_close refuses with
        // SQLITE_BUSY while a statement is not finalized. ORDER BY makes the result comparable
        // with a fixed list.
        SQLiteStatement select(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? ORDER BY name");
        select.bind(1, table);
        while (select.step() == SQLITE_ROW) names.push_back(select.columnText(0));
    }
    sqlite3_close(db);
    return names;
}

TEST(Migration, IndexesComeAndGoWithoutOptionsAndKeepTheData) {
    std::string path = freshStorePath("index-migration");
    {
        auto plain = openStore(libraryModel(), path);
        auto context = privateContext(plain);
        on(context, [&] {
            context->insertNewObjectForEntityForName("Item")->setValue("kept", "title");
            ASSERT_TRUE(context->save());
        });
    }
    EXPECT_TRUE(storedIndexNames(path, "Item").empty());
    // The first pass adds both indexes; the second has to drop the one on size and keep the one on
    // title.
    for (bool indexSize : {true, false}) {
        NSErrorPtr error;
        auto indexed = openStore(indexedVersion(indexSize), path, &error, {});
        ASSERT_TRUE(indexed) << error->localizedDescription();
        std::vector<std::string> expected{"Z_IDX_Item_title"};
        // Goes to the front, because the names come back sorted and size sorts before title.
        if (indexSize) expected.insert(expected.begin(), "Z_IDX_Item_size");
        EXPECT_EQ(storedIndexNames(path, "Item"), expected);
        auto context = privateContext(indexed);
        on(context, [&] {
            NSFetchRequest request("Item");
            request.setPredicate(NSPredicate::predicateWithFormat("title == %@", {Value("kept")}));
            EXPECT_EQ(titles(context->executeFetchRequest(request)), std::vector<std::string>{"kept"});
        });
    }
    // With the plain model again the last index goes as well, and the row has to stay.
    auto unindexed = openStore(libraryModel(), path, nullptr, {});
    ASSERT_TRUE(unindexed);
    EXPECT_TRUE(storedIndexNames(path, "Item").empty());
    auto reader = privateContext(unindexed);
    on(reader, [&] { EXPECT_EQ(titles(reader->executeFetchRequest(NSFetchRequest("Item"))), std::vector<std::string>{"kept"}); });
}

// Connections opened from now on may not grow the file past its size, as on a disk without room.
int keepToTheFilesSize(sqlite3* db, char**, const sqlite3_api_routines*) {
    // SQLite does not set this limit below the current number of pages, so 1 comes to mean the
    // present size. A result other than SQLITE_OK would make opening the connection fail.
    return sqlite3_exec(db, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
}

// A save the disk has no room for fails, rolled back, with the disk's lack of room under the store's error,
// as a failed file write reports it; what was stored before stays.
TEST(SaveFailure, ASaveWithoutRoomOnTheDiskSaysSoAndKeepsWhatWasStored) {
    const std::string path = freshStorePath("save-without-room");
    {
        auto coordinator = openStore(libraryModel(), path);
        ASSERT_TRUE(coordinator);
        auto context = privateContext(coordinator);
        on(context, [&] {
            context->insertNewObjectForEntityForName("Item")->setValue("kept", "title");
            ASSERT_TRUE(context->save());
        });
    }
    // Applies to the whole process: connections opened from here on get the limit. The item above
    // had to be stored before this call, while its file could still grow.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(keepToTheFilesSize));
    auto coordinator = openStore(libraryModel(), path);
    ASSERT_TRUE(coordinator);
    auto context = privateContext(coordinator);
    on(context, [&] {
        // 262144 bytes of title do not fit into the spare room of a small file, so the save needs
        // new pages and is refused them.
        context->insertNewObjectForEntityForName("Item")->setValue(std::string(256 * 1024, 'x'), "title");
        NSErrorPtr error;
        EXPECT_FALSE(context->save(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), MirovoCoreDataErrorDomain);
        EXPECT_EQ(error->code(), static_cast<long>(CoreDataErrorCode::Save));
        // The outer error only says that the save failed. The cause sits one level down, and a
        // caller that wants to tell a full disk from other failures has to look there.
        const auto cause = error->userInfo().find(NSUnderlyingErrorKey);
        ASSERT_NE(cause, error->userInfo().end()) << error->localizedDescription();
        const auto full = cause->second.asObjectOf<NSError>();
        ASSERT_TRUE(full);
        EXPECT_EQ(full->domain(), NSPOSIXErrorDomain);
        EXPECT_EQ(full->code(), ENOSPC);
    });
    // Taken back before the reader opens the store, and so that later tests get connections
    // without the limit. It has to be the same function pointer that was registered.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(keepToTheFilesSize));
    auto reader = privateContext(openStore(libraryModel(), path));
    on(reader, [&] { EXPECT_EQ(titles(reader->executeFetchRequest(NSFetchRequest("Item"))), std::vector<std::string>{"kept"}); });
}

}  // namespace
