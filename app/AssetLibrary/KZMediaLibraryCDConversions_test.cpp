#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"

using namespace store_objects_test;

namespace {

// One saved object of each listed entity, plus one saved and then deleted item.
class StoredObjectConversions : public testing::Test {
protected:
    void SetUp() override {
        coordinator_ = openFreshMediaStore("stored-object-conversions");
        context_ = contextOnOwnQueue(coordinator_, "test.conversions");
        on(context_, [&] {
            item_ = context_->insertNewObjectForEntityForName("MediaItem");
            item_->setValue("p1", "persistentId");
            group_ = context_->insertNewObjectForEntityForName("MediaGroup");
            group_->setValue("g1", "persistentId");
            group_->setValue(true, "editable");
            participant_ = context_->insertNewObjectForEntityForName("MediaShareParticipant");
            participant_->setValue("u1", "shareId");
            entry_ = context_->insertNewObjectForEntityForName("MediaGroupEntry");
            auto gone = context_->insertNewObjectForEntityForName("MediaItem");
            ASSERT_TRUE(KZMediaLibraryCDUtils_Save(context_, nullptr));
            goneID_ = gone->objectID();
        });
        auto deleter = contextOnOwnQueue(coordinator_, "test.conversions.deleter");
        on(deleter, [&] {
            deleter->deleteObject(deleter->objectWithID(goneID_));
            ASSERT_TRUE(deleter->save());
        });
    }

    std::vector<NSManagedObjectPtr> allObjects() const { return {item_, group_, participant_, entry_}; }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
    NSManagedObjectPtr item_, group_, participant_, entry_;
    NSManagedObjectIDPtr goneID_;
};

TEST_F(StoredObjectConversions, ObjectIdsComeFromDidSaveUserInfoInOrder) {
    std::vector<NSManagedObjectIDPtr> savedIDs;
    ValueDictionary userInfo;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        NSManagedObjectContextDidSaveNotification, Value(context_), nullptr,
        [&](const NSNotification& notification) { userInfo = notification.userInfo; });
    on(context_, [&] {
        for (const char* id : {"a", "b", "c"}) {
            auto item = context_->insertNewObjectForEntityForName("MediaItem");
            item->setValue(id, "persistentId");
        }
        item_->setValue("Changed", "title");
        ASSERT_TRUE(context_->save());
    });
    NSNotificationCenter::defaultCenter().removeObserver(token.get());

    std::vector<NSManagedObjectIDPtr> expectedInserted;
    for (const Value& id : *userInfo.at(NSInsertedObjectIDsKey).asArray()) {
        expectedInserted.push_back(id.asObjectOf<NSManagedObjectID>());
    }
    auto inserted = KZMediaLibraryCDUtils::managedObjectIdsForKey(NSInsertedObjectsKey, userInfo);
    ASSERT_EQ(inserted.size(), 3u);
    for (std::size_t i = 0; i < inserted.size(); ++i) EXPECT_TRUE(*inserted[i] == *expectedInserted[i]);
    auto updated = KZMediaLibraryCDUtils::managedObjectIdsForKey(NSUpdatedObjectsKey, userInfo);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_TRUE(*updated.front() == *item_->objectID());
    EXPECT_TRUE(KZMediaLibraryCDUtils::managedObjectIdsForKey(NSDeletedObjectsKey, userInfo).empty());
    EXPECT_TRUE(KZMediaLibraryCDUtils::managedObjectIdsForKey("", userInfo).empty());
    EXPECT_TRUE(KZMediaLibraryCDUtils::managedObjectIdsForKey("missing", userInfo).empty());
    EXPECT_TRUE(KZMediaLibraryCDUtils::managedObjectIdsForKey(NSInsertedObjectsKey, {}).empty());

    auto fromObjects = KZMediaLibraryCDUtils::objectIDsFromManagedObjects(allObjects());
    ASSERT_EQ(fromObjects.size(), 4u);
    EXPECT_TRUE(*fromObjects[2] == *participant_->objectID());
    EXPECT_TRUE(KZMediaLibraryCDUtils::objectIDsFromManagedObjectSet({}).empty());
}

TEST_F(StoredObjectConversions, ObjectsFromIdsKeepInvalidOnesOnlyWhenAsked) {
    auto otherStore = openFreshMediaStore("stored-object-conversions-other");
    NSManagedObjectIDPtr foreignID;
    auto otherContext = contextOnOwnQueue(otherStore, "test.conversions.other");
    on(otherContext, [&] { foreignID = otherContext->insertNewObjectForEntityForName("MediaItem")->objectID(); });

    auto reader = contextOnOwnQueue(coordinator_, "test.conversions.reader");
    on(reader, [&] {
        const std::vector<NSManagedObjectIDPtr> ids{item_->objectID(), goneID_, foreignID, nullptr, group_->objectID()};
        auto valid = KZMediaLibraryCDUtils::managedObjectsFromObjectIDs(ids, reader, false);
        ASSERT_EQ(valid.size(), 2u);
        EXPECT_TRUE(*valid[0]->objectID() == *item_->objectID());
        EXPECT_TRUE(*valid[1]->objectID() == *group_->objectID());
        auto all = KZMediaLibraryCDUtils::managedObjectsFromObjectIDs(ids, reader, true);
        ASSERT_EQ(all.size(), 3u) << "the foreign and null ids give no object either way";
        EXPECT_TRUE(*all[1]->objectID() == *goneID_);
        EXPECT_TRUE(KZMediaLibraryCDUtils::managedObjectsFromObjectIDs({}, reader, true).empty());

        auto items = KZMediaLibraryCDUtils::queryResultsFromManagedItemIds(ids, reader, false);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front()->persistentId(), Value("p1"));
        EXPECT_EQ(KZMediaLibraryCDUtils::queryResultsFromManagedItemIds(ids, reader, true).size(), 2u);
    });
}

TEST_F(StoredObjectConversions, QueryResultsFollowTheQueryKind) {
    auto collectionOf = [](int grouping) {
        auto query = std::make_shared<KZMediaQuery>();
        query->setQueryType(KZMediaQueryTypeCollection);
        query->setGroupingType(grouping);
        return query;
    };
    auto groupQuery = collectionOf(KZMediaQueryGroupingTypeGroup);
    groupQuery->setItemSortingKey(KZMediaItemPropertyArtist);
    groupQuery->setItemSortingOrder(KZMediaSortOrderDescending);
    groupQuery->setCollectionSortingKey(KZMediaItemGroupPropertyLastModificationDate);
    groupQuery->setCollectionSortingOrder(KZMediaSortOrderAscending);
    auto participantQuery = std::make_shared<KZMediaQuery>();
    participantQuery->setQueryType(KZMediaQueryTypeShareParticipant);

    on(context_, [&] {
        auto items = KZMediaLibraryCDUtils::queryResultsFromManagedObjects(allObjects(), KZMediaQuery(), context_, false);
        ASSERT_EQ(items.size(), 1u);
        auto item = std::dynamic_pointer_cast<KZMediaItemCD>(items.front());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->managedObject(), item_);

        auto groups = KZMediaLibraryCDUtils::queryResultsFromManagedObjects(allObjects(), *groupQuery, context_, false);
        ASSERT_EQ(groups.size(), 1u);
        auto group = std::dynamic_pointer_cast<KZMediaItemGroupCD>(groups.front());
        ASSERT_TRUE(group);
        EXPECT_EQ(group->mediaGroup(), group_);
        EXPECT_EQ(group->itemSortKey(), KZMediaItemPropertyArtist);
        EXPECT_EQ(group->itemSortOrder(), KZMediaSortOrderDescending);
        EXPECT_EQ(group->childGroupSortKey(), KZMediaItemGroupPropertyLastModificationDate);
        EXPECT_EQ(group->childGroupSortOrder(), KZMediaSortOrderAscending);

        auto participants =
            KZMediaLibraryCDUtils::queryResultsFromManagedObjects(allObjects(), *participantQuery, context_, false);
        ASSERT_EQ(participants.size(), 1u);
        EXPECT_TRUE(std::dynamic_pointer_cast<KZMediaShareParticipantCD>(participants.front()));

        EXPECT_TRUE(KZMediaLibraryCDUtils::queryResultsFromManagedObjects(
                        allObjects(), *collectionOf(KZMediaQueryGroupingTypeAlbum), context_, false)
                        .empty());

        auto byIds = KZMediaLibraryCDUtils::queryResultsFromManagedObjectIds(
            KZMediaLibraryCDUtils::objectIDsFromManagedObjects(allObjects()), *groupQuery, context_, false);
        ASSERT_EQ(byIds.size(), 1u);
        EXPECT_EQ(std::dynamic_pointer_cast<KZMediaItemGroupCD>(byIds.front())->mediaGroup(), group_);
    });
}

TEST_F(StoredObjectConversions, AStoreBackedGroupTakesItsParentThroughTheModelInterface) {
    on(context_, [&] {
        auto parentObject = context_->insertNewObjectForEntityForName("MediaGroup");
        auto groups = KZMediaLibraryCDUtils::queryResultsFromManagedGroups({group_, parentObject}, "", 0, "", 0, context_, true);
        ASSERT_EQ(groups.size(), 2u);
        KZMediaItemGroupPtr child = groups[0];
        child->setParentGroup(groups[1]);
        EXPECT_EQ(group_->valueForKey("parentGroup").asObjectOf<NSManagedObject>(), parentObject);
        child->setParentGroup(nullptr);
        EXPECT_TRUE(group_->valueForKey("parentGroup").isNone());
    });
}

}  // namespace
