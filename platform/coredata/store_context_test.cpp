/*
 * Drives managed object contexts against an SQLite store file and checks attribute kinds,
 * relationships, ids, resets and rows changed by another connection. SetUp gives each fixture test
 * a coordinator and one private context, and work on a context runs in a block passed to on(),
 * which hands back the block's result. A second context, a reopened store or a raw SQLite
 * connection then shows what reached the store, apart from what the first context still holds in
 * memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/coredata/test_models.h"

using namespace coredata_test;

namespace {

class StoreContextTest : public testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the path, to keep the tests' store files apart.
        path_ = freshStorePath(testing::UnitTest::GetInstance()->current_test_info()->name());
        model_ = libraryModel();
        coordinator_ = openStore(model_, path_);
        ASSERT_TRUE(coordinator_);
        context_ = privateContext(coordinator_);
    }

    std::string path_;
    NSManagedObjectModelPtr model_;
    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
};

TEST_F(StoreContextTest, EveryAttributeKindRoundTripsThroughAFreshStack) {
    // 2^40 + 7 is 1099511627783, too large for 32 bits: a truncation on the way would leave 7.
    const long long big = (1LL << 40) + 7;
    // The fraction .125 is an eighth, which a double holds exactly at this size, so the dates can
    // be compared with == below.
    const NSDate played = NSDate::dateWithTimeIntervalSince1970(1700000000.125);
    NSManagedObjectIDPtr id = on(context_, [&] {
        auto item = context_->insertNewObjectForEntityForName("Item");
        // Both kinds of quote would break SQL text they were spliced into, and % and _ are
        // wildcards of LIKE; the title must come back unchanged.
        EXPECT_TRUE(item->setValue("it's 100% \"quoted\"_", "title"));
        EXPECT_TRUE(item->setValue(big, "size"));
        EXPECT_TRUE(item->setValue(2.75, "rating"));
        EXPECT_TRUE(item->setValue(true, "favourite"));
        EXPECT_TRUE(item->setValue(played, "played"));
        // Nothing here sets this attribute, so its date must be there from the insertion on.
        EXPECT_TRUE(item->valueForKey("added").isDate());
        NSErrorPtr error;
        EXPECT_TRUE(context_->save(&error)) << error->localizedDescription();
        return item->objectID();
    });
    ASSERT_TRUE(id);

    // The fixture lets go of the old coordinator and context, so that the values below come from
    // the file through a new stack.
    coordinator_.reset();
    context_.reset();
    auto reopened = openStore(model_, path_);
    ASSERT_TRUE(reopened);
    auto context = privateContext(reopened);
    on(context, [&] {
        // Only the primary key is carried over; the id is built anew from the reopened
        // coordinator's own entity.
        auto again = reopened->objectIDFor(reopened->managedObjectModel()->entityNamed("Item"), id->primaryKey());
        NSErrorPtr error;
        auto item = context->existingObjectWithID(again, &error);
        ASSERT_TRUE(item) << error->localizedDescription();
        EXPECT_EQ(item->valueForKey("title").stringValue(), "it's 100% \"quoted\"_");
        EXPECT_EQ(item->valueForKey("size").integerValue(), big);
        EXPECT_EQ(item->valueForKey("size").type(), Value::Type::Integer);
        EXPECT_DOUBLE_EQ(item->valueForKey("rating").doubleValue(), 2.75);
        // A boolean is bound as 0 or 1, so the Bool type has to come from reading the column as
        // its attribute's kind.
        EXPECT_EQ(item->valueForKey("favourite").type(), Value::Type::Bool);
        EXPECT_TRUE(item->valueForKey("favourite").boolValue());
        EXPECT_EQ(*item->valueForKey("played").asDate(), played);
        // Never set, so the attribute comes back as none and not as a zero.
        EXPECT_TRUE(item->valueForKey("flags").isNone());
    });
}

TEST_F(StoreContextTest, ValuesAreConvertedToTheAttributeKindAndWrongKindsRefused) {
    on(context_, [&] {
        auto item = context_->insertNewObjectForEntityForName("Item");
        // The conversion belongs to setValue and not to the save: the value already reads as an
        // integer straight afterwards.
        EXPECT_TRUE(item->setValue(3.9, "size"));
        EXPECT_EQ(item->valueForKey("size").type(), Value::Type::Integer);
        EXPECT_TRUE(item->setValue(NSURL::URLWithString("http://h/a b"), "title"));
        EXPECT_TRUE(item->valueForKey("title").isString());
        NSErrorPtr error;
        // A text has no place in an integer attribute: the call returns false and fills the error.
        EXPECT_FALSE(item->setValue("text", "size", &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<long>(CoreDataErrorCode::InvalidValue));
        EXPECT_FALSE(item->setValue(1, "noSuchKey"));
        // Null is not a wrong kind. It clears the attribute, which then reads as none.
        EXPECT_TRUE(item->setValue(Value::null(), "size"));
        EXPECT_TRUE(item->valueForKey("size").isNone());
        // An unknown entity name gives an empty pointer, so callers have to check the result.
        EXPECT_FALSE(context_->insertNewObjectForEntityForName("Nothing"));
    });
}

TEST_F(StoreContextTest, RelationshipsKeepTheirInversesAndDeleteRulesApplyAtOnce) {
    on(context_, [&] {
        auto item = context_->insertNewObjectForEntityForName("Item");
        auto group = context_->insertNewObjectForEntityForName("Group");
        auto parent = context_->insertNewObjectForEntityForName("Group");
        auto entry = context_->insertNewObjectForEntityForName("Entry");
        // Each link is set from one side: the entry's item, the group's entries, the group's
        // parent. The checks that follow read the opposite sides before any save, so the inverses
        // must be kept in memory at once.
        ASSERT_TRUE(entry->setValue(Value(item), "item"));
        ASSERT_TRUE(group->addObjectToRelationship(entry, "entries"));
        ASSERT_TRUE(group->setValue(Value(parent), "parent"));
        EXPECT_EQ(item->valueForKey("entries").count(), 1u);
        EXPECT_EQ(entry->valueForKey("group").asObject(), group);
        EXPECT_EQ(parent->valueForKey("children").count(), 1u);
        EXPECT_EQ(item->valueForKeyPath("entries.@count").integerValue(), 1);
        ASSERT_TRUE(context_->save());
    });
    // A second context on the same coordinator reads the saved graph through objects of its own.
    auto other = privateContext(coordinator_, "other");
    on(other, [&] {
        NSFetchRequest groups("Group");
        // Two groups were saved and one of them has a parent, so the predicate must find exactly
        // one.
        groups.setPredicate(NSPredicate::predicateWithFormat("parent != nil"));
        auto found = other->executeFetchRequest(groups);
        ASSERT_EQ(found.size(), 1u);
        auto group = found[0];
        auto entries = group->valueForKey("entries");
        ASSERT_EQ(entries.count(), 1u);
        auto item = entries[0].asObjectOf<NSManagedObject>()->valueForKey("item").asObjectOf<NSManagedObject>();
        ASSERT_TRUE(item);
        auto parent = group->valueForKey("parent").asObjectOf<NSManagedObject>();
        ASSERT_TRUE(parent);

        // Deleting the item cascades to its entry, which leaves the group's entries.
        other->deleteObject(item);
        // Deleting the same object again adds nothing: the set still holds the item and its
        // cascaded entry, two in all.
        other->deleteObject(item);
        EXPECT_EQ(other->deletedObjects().size(), 2u);
        EXPECT_EQ(group->valueForKey("entries").count(), 0u);
        // Deleting the parent nullifies the child's pointer.
        other->deleteObject(parent);
        EXPECT_TRUE(group->valueForKey("parent").isNone());
        // The lost parent is a change to the child itself, so the child counts as updated without
        // a setValue of its own.
        EXPECT_TRUE(group->isUpdated());
        ASSERT_TRUE(other->save());
        // After the saved deletion the test still holds the object, which must answer with none or
        // false rather than fail.
        EXPECT_FALSE(item->isAccessible());
        EXPECT_TRUE(item->valueForKey("title").isNone());
        EXPECT_FALSE(item->willAccessValueForKey());
    });
    on(context_, [&] {
        // The first context took no part in the deletion, yet its counts must show it: the entry
        // and the item are gone, and of the two groups the former child is left.
        EXPECT_EQ(context_->countForFetchRequest(NSFetchRequest("Entry")), 0u);
        EXPECT_EQ(context_->countForFetchRequest(NSFetchRequest("Item")), 0u);
        EXPECT_EQ(context_->countForFetchRequest(NSFetchRequest("Group")), 1u);
    });
}

TEST_F(StoreContextTest, IdsArePermanentFromInsertionAndValidInEveryContext) {
    auto other = privateContext(coordinator_, "other");
    NSManagedObjectIDPtr id = on(context_, [&] {
        auto item = context_->insertNewObjectForEntityForName("Item");
        item->setValue("a", "title");
        // Taken before the save and compared after it: code may hand on an id as soon as the
        // object is inserted.
        auto before = item->objectID();
        EXPECT_FALSE(before->isTemporaryID());
        context_->save();
        EXPECT_TRUE(*before == *item->objectID());
        // A context keeps one object for an id, so the lookup returns the very object that was
        // inserted.
        EXPECT_EQ(context_->objectWithID(before), item);
        return before;
    });
    on(other, [&] {
        auto item = other->objectWithID(id);
        ASSERT_TRUE(item);
        // In this context the id starts as an object without loaded values; the read of the title
        // on the next line brings them in.
        EXPECT_TRUE(item->isFault());
        EXPECT_EQ(item->valueForKey("title").stringValue(), "a");
        EXPECT_EQ(other->objectWithID(id), item);
        auto parsed = coordinator_->managedObjectIDForURIRepresentation(id->URIRepresentation());
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(*parsed == *id);
        // Ids that are equal by content must also hash alike, or a lookup with a parsed id would
        // miss in a hashed container.
        EXPECT_EQ(NSManagedObjectIDHash()(parsed), NSManagedObjectIDHash()(id));
        // An id can be made for a row that does not exist. The failure comes when
        // existingObjectWithID looks for the row.
        auto missing = coordinator_->objectIDFor(id->entity(), 999);
        NSErrorPtr error;
        EXPECT_FALSE(other->existingObjectWithID(missing, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<long>(CoreDataErrorCode::ObjectInaccessible));
    });
}

TEST_F(StoreContextTest, ResetMakesTheContextsObjectsInaccessible) {
    on(context_, [&] {
        auto item = context_->insertNewObjectForEntityForName("Item");
        item->setValue("kept", "title");
        context_->save();
        // Inserted after the save, so the reset discards it for good and the later fetch finds one
        // row, not two.
        auto unsaved = context_->insertNewObjectForEntityForName("Item");
        context_->reset();
        EXPECT_FALSE(item->isAccessible());
        EXPECT_FALSE(item->managedObjectContext());
        EXPECT_FALSE(item->setValue("x", "title"));
        EXPECT_FALSE(unsaved->willAccessValueForKey());
        EXPECT_FALSE(context_->hasChanges());
        auto again = context_->executeFetchRequest(NSFetchRequest("Item"));
        ASSERT_EQ(again.size(), 1u);
        // The test still holds the old object, so the new one cannot have the same address by
        // chance.
        EXPECT_NE(again[0], item);
        EXPECT_EQ(again[0]->valueForKey("title").stringValue(), "kept");
    });
}

// Every use of a context or its objects away from the context's queue ends the process: reads of a loaded
// object, of a fault and of objects a saved deletion or a reset made inaccessible, the object's state, a
// write, a fetch, an insert and a save. Only the id and the entity, which never change, may be read anywhere.
TEST_F(StoreContextTest, ObjectsAndTheirContextUsedOffItsQueueEndTheProcess) {
#ifdef NDEBUG
    GTEST_SKIP() << "the queue check is an assertion";
#endif
    // The threadsafe style starts the test program anew for each death check and runs this test
    // again up to that point. A plain fork would carry over just the calling thread, which is
    // risky once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Declared outside the block so that the test's own thread holds them for the uses below.
    NSManagedObjectPtr loaded, fault, deleted, forgotten;
    on(context_, [&] {
        auto saved = context_->insertNewObjectForEntityForName("Item");
        saved->setValue("kept", "title");
        deleted = context_->insertNewObjectForEntityForName("Item");
        context_->save();
        // The row was saved just before, so this deletes a stored object, and the next save
        // completes the deletion.
        context_->deleteObject(deleted);
        context_->save();
        const auto id = saved->objectID();
        // This object is cut off by the reset that follows. The lookup after the reset then gives
        // a new object for the same id, whose values are not loaded.
        forgotten = context_->existingObjectWithID(id);
        context_->reset();
        fault = context_->objectWithID(id);
        loaded = context_->insertNewObjectForEntityForName("Item");
        loaded->setValue("new", "title");
    });
    // Runs off the queue on purpose: reading the id and the entity must not end the process.
    EXPECT_EQ(loaded->objectID()->entity(), loaded->entity());
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"a loaded object's read", [&] { loaded->valueForKey("title"); }},
        {"a read by index", [&] { loaded->valueForAttributeAtIndex(0); }},
        {"a fault's read", [&] { fault->valueForKey("title"); }},
        {"a read of a deleted object", [&] { deleted->valueForKey("title"); }},
        {"a read of a reset object", [&] { forgotten->valueForKey("title"); }},
        {"a load", [&] { fault->willAccessValueForKey(); }},
        {"the context", [&] { loaded->managedObjectContext(); }},
        {"the context of a deleted object", [&] { deleted->managedObjectContext(); }},
        {"is inserted", [&] { loaded->isInserted(); }},
        {"is deleted", [&] { deleted->isDeleted(); }},
        {"is updated", [&] { loaded->isUpdated(); }},
        {"is a fault", [&] { fault->isFault(); }},
        {"has changes", [&] { loaded->hasChanges(); }},
        {"is accessible", [&] { forgotten->isAccessible(); }},
        {"the changed keys", [&] { loaded->changedKeys(); }},
        {"the description", [&] { fault->description(); }},
        {"a write", [&] { loaded->setValue("moved", "title"); }},
        {"a fetch", [&] { context_->executeFetchRequest(NSFetchRequest("Item")); }},
        {"an insert", [&] { context_->insertNewObjectForEntityForName("Item"); }},
        {"a save", [&] { context_->save(); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        // The use runs in a child process, so the objects here stay as they are for the next
        // entry. The child must die with this text in its error output; another kind of crash does
        // not pass.
        EXPECT_DEATH(use(), "an object context used off its queue");
    }
}

TEST_F(StoreContextTest, AStoreNeedsAModelAndAFileItCanOpen) {
    NSErrorPtr error;
    auto none = NSPersistentStoreCoordinator::initWithManagedObjectModel(nullptr);
    // A coordinator can be made without a model; it is adding a store that fails.
    EXPECT_FALSE(none->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(path_ + "2"), {}, &error));
    ASSERT_TRUE(error);
    // Cleared so that the next check cannot pass on the error left by the first.
    error.reset();
    // SQLite can create a missing file but not the folders above it.
    EXPECT_FALSE(openStore(model_, testing::TempDir() + "/no/such/folder/x.sqlite", &error));
    EXPECT_TRUE(error);
    // This coordinator already has a store on the file, so adding it again is refused. The error
    // pointer may be null.
    EXPECT_FALSE(coordinator_->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(path_), {}, nullptr));
}

// Rows cached by an earlier fetch or save are replaced when another connection changed the file.
TEST_F(StoreContextTest, FetchesSeeEveryKindOfColumnChangedOutsideTheCoordinator) {
    // One row goes through all the cases in turn, so each update meets what the earlier ones left:
    // the title goes from before to after and then to NULL. Each new value differs from the one it
    // replaces, so a stale cached row fails the comparison.
    const struct {
        const char* column;
        const char* sql;
        const char* key;
        Value expected;
    } changes[] = {
        {"title", "'after'", "title", Value("after")},
        {"title", "NULL", "title", Value()},
        {"size", "(1 << 40) + 8", "size", Value((1LL << 40) + 8)},
        {"rating", "2.5", "rating", Value(2.5)},
        {"favourite", "0", "favourite", Value(false)},
        {"played", "1700000000.5", "played", Value(NSDate::dateWithTimeIntervalSince1970(1700000000.5))},
    };
    on(context_, [&] {
        auto item = context_->insertNewObjectForEntityForName("Item");
        item->setValue("before", "title");
        item->setValue(1LL << 40, "size");
        item->setValue(1.25, "rating");
        item->setValue(true, "favourite");
        item->setValue(NSDate::dateWithTimeIntervalSince1970(1600000000), "played");
        ASSERT_TRUE(context_->save());
    });
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.column);
        on(context_, [&] {
            // The fetch between the two resets loads the row as it is before the update. The
            // second reset drops the context's object, so that the later fetch cannot be answered
            // from it.
            context_->reset();
            ASSERT_EQ(context_->executeFetchRequest(NSFetchRequest("Item")).size(), 1u);
            context_->reset();
        });
        // Needs no WHERE, since the table holds a single row.
        ASSERT_TRUE(sqliteExecute(db, std::string("UPDATE Item SET ") + change.column + " = " + change.sql));
        on(context_, [&] {
            auto fetched = context_->executeFetchRequest(NSFetchRequest("Item"));
            ASSERT_EQ(fetched.size(), 1u);
            EXPECT_EQ(fetched[0]->valueForKey(change.key), change.expected);
            context_->reset();
        });
    }
    sqlite3_close(db);
}

}  // namespace
