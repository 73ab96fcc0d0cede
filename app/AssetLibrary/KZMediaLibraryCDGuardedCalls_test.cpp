#include <gtest/gtest.h>

#include <filesystem>

#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"
#include "platform/coredata/core_data_errors.h"

using namespace store_objects_test;

namespace {

NSManagedObjectContextPtr storelessContext() {
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(
        NSManagedObjectModel::modelWithContentsOfFile(NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd")));
    return contextOnOwnQueue(coordinator, "test.guarded.storeless");
}

NSFetchRequestPtr itemsWhere(const std::string& format, const ValueArray& arguments) {
    auto request = NSFetchRequest::fetchRequestWithEntityName("MediaItem");
    request->setPredicate(NSPredicate::predicateWithFormat(format, arguments));
    return request;
}

NSManagedObjectPtr insertItem(const NSManagedObjectContextPtr& context, const std::string& persistentId) {
    auto item = context->insertNewObjectForEntityForName("MediaItem");
    item->setValue(persistentId, "persistentId");
    return item;
}

TEST(GuardedStoreCalls, NullArgumentsGiveTheFixedResults) {
    auto context = storelessContext();
    const NSManagedObjectPtr noObject;
    const NSManagedObjectContextPtr noContext;
    NSErrorPtr error;
    EXPECT_FALSE(KZMediaLibraryCDUtils_IsValidManagedObject(noObject));
    EXPECT_FALSE(KZMediaLibraryCDUtils_ManagedObjectEntityDescription(noObject));
    EXPECT_TRUE(KZMediaLibraryCDUtils_PropertyGet(noObject, "title").isNone());
    KZMediaLibraryCDUtils_PropertySet(noObject, "title", "x");
    EXPECT_TRUE(KZMediaLibraryCDUtils_ManagedObjectSetWithSet({}).empty());
    EXPECT_FALSE(KZMediaLibraryCDUtils_ExecuteFetchRequest(noContext, itemsWhere("title == %@", {"x"}), &error));
    EXPECT_FALSE(KZMediaLibraryCDUtils_CountForFetchRequest(noContext, itemsWhere("title == %@", {"x"}), &error));
    EXPECT_FALSE(error) << "a null argument leaves the error untouched";
    KZMediaLibraryCDUtils_DeleteObject(noContext, noObject);
    EXPECT_TRUE(KZMediaLibraryCDUtils_UpdatedObjects(noContext).empty());
    EXPECT_FALSE(KZMediaLibraryCDUtils_Save(noContext, &error));
    KZMediaLibraryCDUtils_Reset(noContext);
    KZMediaLibraryCDUtils_MergeChangesFromContextDidSaveNotification(noContext, NSNotification{});
    on(context, [&] {
        EXPECT_FALSE(KZMediaLibraryCDUtils_ExecuteFetchRequest(context, nullptr, &error));
        EXPECT_FALSE(KZMediaLibraryCDUtils_ObjectWithID(context, nullptr));
        EXPECT_FALSE(KZMediaLibraryCDUtils_ExistingObjectWithID(context, nullptr, &error));
        KZMediaLibraryCDUtils_DeleteObject(context, noObject);
    });
}

TEST(GuardedStoreCalls, FailedFetchesAnswerNoneWithTheStoreError) {
    auto coordinator = openFreshMediaStore("guarded-fetch");
    auto context = contextOnOwnQueue(coordinator, "test.guarded.fetch");
    auto storeless = storelessContext();
    on(context, [&] {
        insertItem(context, "p1");
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(context, nullptr));

        NSErrorPtr error;
        EXPECT_FALSE(KZMediaLibraryCDUtils_ExecuteFetchRequest(context, itemsWhere("%K == %@", {"noSuchKey", "x"}), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), MirovoCoreDataErrorDomain);
        error.reset();
        EXPECT_FALSE(KZMediaLibraryCDUtils_CountForFetchRequest(context, itemsWhere("%K == %@", {"noSuchKey", "x"}), &error));
        EXPECT_TRUE(error);

        // A fetch that finds nothing is an empty result, not a failure.
        error.reset();
        auto none = KZMediaLibraryCDUtils_ExecuteFetchRequest(context, itemsWhere("persistentId == %@", {"p2"}), &error);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
        EXPECT_FALSE(error);
        auto one = KZMediaLibraryCDUtils_ExecuteFetchRequest(context, itemsWhere("persistentId == %@", {"p1"}), nullptr);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->size(), 1u);
        EXPECT_EQ(KZMediaLibraryCDUtils_CountForFetchRequest(context, itemsWhere("persistentId == %@", {"p1"}), nullptr), 1u);
    });
    on(storeless, [&] {
        NSErrorPtr error;
        EXPECT_FALSE(KZMediaLibraryCDUtils_ExecuteFetchRequest(storeless, itemsWhere("title == %@", {"x"}), &error));
        EXPECT_TRUE(error);
    });
}

TEST(GuardedStoreCalls, ValidityFollowsTheStoredRow) {
    auto coordinator = openFreshMediaStore("guarded-validity");
    auto writer = contextOnOwnQueue(coordinator, "test.guarded.writer");
    auto reader = contextOnOwnQueue(coordinator, "test.guarded.reader");
    NSManagedObjectIDPtr keptID, goneID, resetID;
    on(writer, [&] {
        keptID = insertItem(writer, "kept")->objectID();
        goneID = insertItem(writer, "gone")->objectID();
        resetID = insertItem(writer, "reset")->objectID();
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(writer, nullptr));
    });
    on(reader, [&] {
        auto kept = KZMediaLibraryCDUtils_ObjectWithID(reader, keptID);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->isFault());
        EXPECT_TRUE(KZMediaLibraryCDUtils_IsValidManagedObject(kept));
        EXPECT_FALSE(kept->isFault()) << "the validity check loads the object";
        EXPECT_EQ(KZMediaLibraryCDUtils_ManagedObjectEntityDescription(kept)->name(), "MediaItem");
        EXPECT_EQ(KZMediaLibraryCDUtils_PropertyGet(kept, "persistentId"), Value("kept"));
    });
    on(writer, [&] {
        KZMediaLibraryCDUtils_DeleteObject(writer, KZMediaLibraryCDUtils_ObjectWithID(writer, goneID));
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(writer, nullptr));
    });
    on(reader, [&] {
        // A fault of a row deleted elsewhere: the id resolves, the object is not valid.
        auto gone = KZMediaLibraryCDUtils_ObjectWithID(reader, goneID);
        ASSERT_TRUE(gone);
        EXPECT_FALSE(KZMediaLibraryCDUtils_IsValidManagedObject(gone));
        NSErrorPtr error;
        EXPECT_FALSE(KZMediaLibraryCDUtils_ExistingObjectWithID(reader, goneID, &error));
        EXPECT_TRUE(error);
        EXPECT_TRUE(KZMediaLibraryCDUtils_ExistingObjectWithID(reader, keptID, nullptr));

        auto resetAway = KZMediaLibraryCDUtils_ObjectWithID(reader, resetID);
        ASSERT_TRUE(KZMediaLibraryCDUtils_IsValidManagedObject(resetAway));
        KZMediaLibraryCDUtils_Reset(reader);
        EXPECT_FALSE(KZMediaLibraryCDUtils_IsValidManagedObject(resetAway));
        EXPECT_TRUE(KZMediaLibraryCDUtils_PropertyGet(resetAway, "persistentId").isNone());
    });
}

TEST(GuardedStoreCalls, WritesThroughPropertySetAndTheSetOfUpdatedObjects) {
    auto coordinator = openFreshMediaStore("guarded-writes");
    auto context = contextOnOwnQueue(coordinator, "test.guarded.writes");
    on(context, [&] {
        auto item = insertItem(context, "p1");
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(context, nullptr));
        EXPECT_TRUE(KZMediaLibraryCDUtils_UpdatedObjects(context).empty());

        KZMediaLibraryCDUtils_PropertySet(item, "title", "Song");
        KZMediaLibraryCDUtils_PropertySet(item, "noSuchKey", "ignored");
        KZMediaLibraryCDUtils_PropertySet(item, "playCount", ValueArray{1, 2});
        EXPECT_EQ(KZMediaLibraryCDUtils_PropertyGet(item, "title"), Value("Song"));
        EXPECT_TRUE(KZMediaLibraryCDUtils_PropertyGet(item, "playCount").isNone());
        auto updated = KZMediaLibraryCDUtils_UpdatedObjects(context);
        ASSERT_EQ(updated.size(), 1u);
        EXPECT_EQ(updated.front(), item);
        EXPECT_EQ(KZMediaLibraryCDUtils_ManagedObjectSetWithSet({item, updated.front(), item}).size(), 1u);

        KZMediaLibraryCDUtils_PropertySet(item, "title", Value::null());
        EXPECT_TRUE(KZMediaLibraryCDUtils_PropertyGet(item, "title").isNone());
    });
}

TEST(GuardedStoreCalls, SavesOfOneObjectFromTwoContextsMergeByAttribute) {
    auto coordinator = openFreshMediaStore("guarded-merge");
    auto first = contextOnOwnQueue(coordinator, "test.guarded.first");
    auto second = contextOnOwnQueue(coordinator, "test.guarded.second");
    NSManagedObjectIDPtr id;
    on(first, [&] {
        auto item = insertItem(first, "p1");
        item->setValue("Old", "title");
        item->setValue(1, "playCount");
        id = item->objectID();
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(first, nullptr));
    });
    NSManagedObjectPtr inSecond;
    on(second, [&] {
        inSecond = KZMediaLibraryCDUtils_ExistingObjectWithID(second, id, nullptr);
        ASSERT_TRUE(inSecond);
    });
    on(first, [&] {
        KZMediaLibraryCDUtils_PropertySet(KZMediaLibraryCDUtils_ObjectWithID(first, id), "title", "New");
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(first, nullptr));
    });
    on(second, [&] {
        // The second context still holds the old title; its save writes only the play count.
        KZMediaLibraryCDUtils_PropertySet(inSecond, "playCount", 7);
        NSErrorPtr error;
        EXPECT_TRUE(KZMediaLibraryCDUtils_Save(second, &error));
        EXPECT_FALSE(error);
    });
    auto reader = contextOnOwnQueue(coordinator, "test.guarded.merged");
    on(reader, [&] {
        auto merged = KZMediaLibraryCDUtils_ExistingObjectWithID(reader, id, nullptr);
        ASSERT_TRUE(merged);
        EXPECT_EQ(KZMediaLibraryCDUtils_PropertyGet(merged, "title"), Value("New"));
        EXPECT_EQ(KZMediaLibraryCDUtils_PropertyGet(merged, "playCount"), Value(7));
    });
}

TEST(GuardedStoreCalls, ASaveThatStillFailsIsLoggedAndAnswersFalse) {
    // Two stacks over one file reserve the same first key: the later insert collides in the store.
    auto coordinator = openFreshMediaStore("guarded-failing-save");
    auto other = NSPersistentStoreCoordinator::initWithManagedObjectModel(coordinator->managedObjectModel());
    ValueDictionary options{{NSMigratePersistentStoresAutomaticallyOption, true},
                            {NSInferMappingModelAutomaticallyOption, true}};
    ASSERT_TRUE(other->addPersistentStoreWithType(NSSQLiteStoreType, "", coordinator->persistentStores().front()->URL(),
                                                  options, nullptr));
    auto first = contextOnOwnQueue(coordinator, "test.guarded.stack1");
    auto second = contextOnOwnQueue(other, "test.guarded.stack2");
    NSManagedObjectPtr pending;
    on(second, [&] { pending = insertItem(second, "from-second"); });
    on(first, [&] {
        insertItem(first, "from-first");
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(first, nullptr));
    });
    on(second, [&] {
        NSErrorPtr error;
        testing::internal::CaptureStderr();
        const bool saved = KZMediaLibraryCDUtils_Save(second, &error);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<long>(CoreDataErrorCode::Save));
        EXPECT_NE(log.find("The media library could not save its changes: " + error->localizedDescription()),
                  std::string::npos)
            << log;
        EXPECT_TRUE(pending->isInserted()) << "the failed save keeps the change pending";
    });
}

}  // namespace
