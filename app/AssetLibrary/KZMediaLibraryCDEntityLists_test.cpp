#include <gtest/gtest.h>

#include <set>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"

using namespace store_objects_test;

namespace {

using Keys = std::set<std::string>;

Keys keysOf(const KZMediaLibraryCDUtils::ManagedObjectsByPersistentId& items) {
    Keys keys;
    for (const auto& [id, object] : items) {
        EXPECT_EQ(object->valueForKey("persistentId"), Value(id));
        keys.insert(id);
    }
    return keys;
}

// Items p1-p3 and one without persistent id on d1, q1 on d2; group G1 holds p1 and p2, G2 p3, q1 and
// the item without id.
class StoredEntityLists : public testing::Test {
protected:
    void SetUp() override {
        coordinator_ = openFreshMediaStore("stored-entity-lists");
        context_ = contextOnOwnQueue(coordinator_, "test.entity-lists");
        on(context_, [&] {
            auto item = [&](const char* device, Value persistentId) {
                auto object = context_->insertNewObjectForEntityForName("MediaItem");
                object->setValue(device, "deviceId");
                object->setValue(persistentId, "persistentId");
                return object;
            };
            auto p1 = item("d1", "p1"), p2 = item("d1", "p2"), p3 = item("d1", "p3"), unnamed = item("d1", Value());
            auto q1 = item("d2", "q1");
            auto group = [&](const char* id, std::vector<NSManagedObjectPtr> members) {
                auto g = context_->insertNewObjectForEntityForName("MediaGroup");
                g->setValue(id, "persistentId");
                for (const auto& member : members) {
                    auto entry = context_->insertNewObjectForEntityForName("MediaGroupEntry");
                    entry->setValue(Value(member), "item");
                    entry->setValue(Value(g), "group");
                }
                return g;
            };
            groups_ = {group("G1", {p1, p2}), group("G2", {p3, q1, unnamed})};
            ASSERT_TRUE(KZMediaLibraryCDUtils_Save(context_, nullptr));
        });
    }

    NSManagedObjectContextPtr storelessContext() const {
        return contextOnOwnQueue(NSPersistentStoreCoordinator::initWithManagedObjectModel(coordinator_->managedObjectModel()),
                                 "test.entity-lists.storeless");
    }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
    std::vector<NSManagedObjectPtr> groups_;
};

TEST_F(StoredEntityLists, ItemsOfADeviceByPersistentId) {
    auto reader = contextOnOwnQueue(coordinator_, "test.entity-lists.reader");
    on(reader, [&] {
        EXPECT_EQ(keysOf(KZMediaLibraryCDUtils::mediaItemsForDeviceId("d1", reader)), (Keys{"p1", "p2", "p3"}));
        EXPECT_EQ(keysOf(KZMediaLibraryCDUtils::mediaItemsForDeviceId("d2", reader)), (Keys{"q1"}));
        EXPECT_TRUE(KZMediaLibraryCDUtils::mediaItemsForDeviceId("d9", reader).empty());
        EXPECT_TRUE(KZMediaLibraryCDUtils::mediaItemsForDeviceId("", reader).empty());
    });
    auto storeless = storelessContext();
    on(storeless, [&] { EXPECT_TRUE(KZMediaLibraryCDUtils::mediaItemsForDeviceId("d1", storeless).empty()); });
}

TEST_F(StoredEntityLists, StoredGroupItemsThatNoReportedGroupHolds) {
    auto reported = KZMediaItemGroup::mediaItemGroupWithMediaItems(
        {KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, "p1"}}),
         KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, "q1"}})},
        {{KZMediaItemGroupPropertyPersistentID, "G1"}});
    on(context_, [&] {
        EXPECT_EQ(keysOf(KZMediaLibraryCDUtils::mediaItemsInFetchedGroups(groups_, {reported})), (Keys{"p2", "p3"}));
        EXPECT_EQ(keysOf(KZMediaLibraryCDUtils::mediaItemsInFetchedGroups(groups_, {})), (Keys{"p1", "p2", "p3", "q1"}));
        EXPECT_TRUE(KZMediaLibraryCDUtils::mediaItemsInFetchedGroups({}, {reported}).empty());
    });
}

TEST_F(StoredEntityLists, DeletingTheObjectsOfAQuery) {
    on(context_, [&] {
        NSErrorPtr error;
        EXPECT_EQ(KZMediaLibraryCDUtils::deleteManagedObjectsObtainedByQuery(
                      *KZMediaQuery::queryForAllItemsFromDevice("d1", ""), context_, &error),
                  4u);
        EXPECT_FALSE(error);
        ASSERT_TRUE(KZMediaLibraryCDUtils_Save(context_, nullptr));
    });
    auto reader = contextOnOwnQueue(coordinator_, "test.entity-lists.after-delete");
    on(reader, [&] {
        auto items = KZMediaLibraryCDUtils_ExecuteFetchRequest(
            reader, NSFetchRequest::fetchRequestWithEntityName("MediaItem"), nullptr);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(items->front()->valueForKey("persistentId"), Value("q1"));
        EXPECT_EQ(KZMediaLibraryCDUtils_CountForFetchRequest(
                      reader, NSFetchRequest::fetchRequestWithEntityName("MediaGroupEntry"), nullptr),
                  1u)
            << "the deleted items' entries go with them";
    });
    auto storeless = storelessContext();
    on(storeless, [&] {
        NSErrorPtr error;
        EXPECT_EQ(KZMediaLibraryCDUtils::deleteManagedObjectsObtainedByQuery(
                      *KZMediaQuery::queryForAllItemsFromDevice("d2", ""), storeless, &error),
                  0u);
        EXPECT_TRUE(error);
    });
}

TEST_F(StoredEntityLists, PrefetchLoadsItemsOnly) {
    std::vector<NSManagedObjectIDPtr> ids;
    on(context_, [&] {
        for (const auto& object : context_->registeredObjects()) ids.push_back(object->objectID());
    });
    auto reader = contextOnOwnQueue(coordinator_, "test.entity-lists.prefetch");
    on(reader, [&] {
        auto objects = KZMediaLibraryCDUtils::managedObjectsFromObjectIDs(ids, reader, true);
        ASSERT_EQ(objects.size(), ids.size());
        KZMediaLibraryCDUtils::prefetchDataForManagedObjects(objects);
        for (const auto& object : objects) {
            EXPECT_EQ(object->isFault(), object->entity()->name() != "MediaItem") << object->description();
        }
    });
}

TEST(EntityValueLists, PresentValuesInOrder) {
    const std::vector<KZMediaEntityPtr> entities{
        KZMediaItem::mediaItemWithProperties({}),
        KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyArtist, "Ann"}}),
        KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyArtist, Value::null()}}),
        KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyArtist, "Ben"}}),
    };
    EXPECT_EQ(KZMediaLibraryCDUtils::propertiesWithName(KZMediaItemPropertyArtist, entities), (ValueArray{"Ann", "Ben"}));
    EXPECT_EQ(KZMediaLibraryCDUtils::firstNonNilValueForProperty(KZMediaItemPropertyArtist, entities), Value("Ann"));
    EXPECT_TRUE(KZMediaLibraryCDUtils::firstNonNilValueForProperty(KZMediaItemPropertyGenre, entities).isNone());

    const std::vector<KZMediaItemPtr> items{KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPlayCount, 2}}),
                                            KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPlayCount, 5}})};
    auto fifth = KZMediaPropertyPredicate::predicateWithValue(Value(5), KZMediaItemPropertyPlayCount);
    auto matching = KZMediaLibraryCDUtils::mediaEntitiesFromArray(items, {fifth});
    ASSERT_EQ(matching.size(), 1u);
    EXPECT_EQ(matching.front(), items[1]);
}

}  // namespace
