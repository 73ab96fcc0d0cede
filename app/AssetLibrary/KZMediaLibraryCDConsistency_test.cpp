#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

using Items = std::vector<KZMediaItemPtr>;
using Groups = std::vector<KZMediaItemGroupPtr>;

KZMediaItemPtr consistencyItem(Value device, Value persistentId, Value groupIds = Value()) {
    ValueDictionary properties;
    if (device) properties[KZMediaItemPropertyDeviceID] = device;
    if (persistentId) properties[KZMediaItemPropertyPersistentID] = persistentId;
    if (groupIds) properties[KZMediaItemPropertyGroupIDs] = groupIds;
    return KZMediaItem::mediaItemWithProperties(properties);
}

KZMediaItemGroupPtr consistencyGroup(Value device, Value persistentId, Value parentIds = Value()) {
    ValueDictionary properties;
    if (device) properties[KZMediaItemGroupPropertyDeviceID] = device;
    if (persistentId) properties[KZMediaItemGroupPropertyPersistentID] = persistentId;
    if (parentIds) properties[KZMediaItemGroupPropertyParentGroupIDs] = parentIds;
    return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, properties);
}

TEST(ReconciliationConsistency, FullReportOfOneDevice) {
    struct Case {
        const char* name;
        Items items;
        Groups groups;
        bool consistent;
    };
    const Case cases[] = {
        {"empty report", {}, {}, true},
        {"items in groups, a child group",
         {consistencyItem("d1", "i1", ValueArray{"g1", "g2"}), consistencyItem("d1", "i2")},
         {consistencyGroup("d1", "g1"), consistencyGroup("d1", "g2", ValueArray{"g1"})},
         true},
        {"a single group id instead of a list", {consistencyItem("d1", "i1", "g1")}, {consistencyGroup("d1", "g1")}, true},
        {"an item of another device", {consistencyItem("d1", "i1"), consistencyItem("d2", "i2")}, {}, false},
        {"an item without device", {consistencyItem(Value(), "i1")}, {}, false},
        {"a group of another device", {}, {consistencyGroup("d1", "g1"), consistencyGroup("d2", "g2")}, false},
        {"an item naming a missing group",
         {consistencyItem("d1", "i1", ValueArray{"g1", "g9"})},
         {consistencyGroup("d1", "g1")},
         false},
        {"a group naming a missing parent", {}, {consistencyGroup("d1", "g1", ValueArray{"g0"})}, false},
        {"an item with an empty persistent id", {consistencyItem("d1", "")}, {}, false},
        {"an item without persistent id", {consistencyItem("d1", Value())}, {}, false},
        {"a group without persistent id", {}, {consistencyGroup("d1", Value())}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KZMediaLibraryCDUtils::isReconciliationDataConsistentForDevice("d1", c.items, c.groups), c.consistent)
            << c.name;
    }
}

TEST(ReconciliationConsistency, ChangeReport) {
    struct Case {
        const char* name;
        Items deletedItems, activeItems;
        Groups deletedGroups, activeGroups;
        bool consistent;
    };
    const Case cases[] = {
        {"empty report", {}, {}, {}, {}, true},
        {"items and groups each on one device",
         {consistencyItem("d1", "i1")},
         {consistencyItem("d1", "i2"), consistencyItem("d1", "i3")},
         {consistencyGroup("d2", "g1")},
         {consistencyGroup("d2", "g2")},
         true},
        {"only active items", {}, {consistencyItem("d1", "i2"), consistencyItem("d1", "i3")}, {}, {}, true},
        {"a deleted item without persistent id", {consistencyItem("d1", "")}, {}, {}, {}, false},
        {"an active item without device", {}, {consistencyItem(Value(), "i1")}, {}, {}, false},
        {"an active group without device", {}, {}, {}, {consistencyGroup(Value(), "g1")}, false},
        {"a deleted group without persistent id", {}, {}, {consistencyGroup("d2", Value())}, {}, false},
        {"active items differing from the deleted ones",
         {consistencyItem("d1", "i1")},
         {consistencyItem("d2", "i2")},
         {},
         {},
         false},
        {"active items on two devices", {}, {consistencyItem("d1", "i1"), consistencyItem("d2", "i2")}, {}, {}, false},
        {"groups on two devices", {}, {}, {consistencyGroup("d1", "g1")}, {consistencyGroup("d2", "g2")}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KZMediaLibraryCDUtils::isReconciliationChangeDataConsistentForDeletedItems(
                      c.deletedItems, c.activeItems, c.deletedGroups, c.activeGroups),
                  c.consistent)
            << c.name;
    }
}

TEST(ReconciliationConsistency, PropertyChecksOverEntities) {
    const std::vector<KZMediaEntityPtr> counted{consistencyItem("d1", "i1"), consistencyItem("d1", "i2")};
    counted[0]->setValue(Value(3), KZMediaItemPropertyPlayCount);
    counted[1]->setValue(Value(3.0), KZMediaItemPropertyPlayCount);
    EXPECT_TRUE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(counted, KZMediaItemPropertyPlayCount, Value(3)));
    EXPECT_FALSE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(counted, KZMediaItemPropertyPlayCount, Value(4)));
    EXPECT_FALSE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(counted, "", Value(3)));
    EXPECT_TRUE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo({}, KZMediaItemPropertyPlayCount, Value(3)));
    // No value asks for every value to be missing.
    EXPECT_TRUE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(counted, KZMediaItemPropertyTitle, Value()));
    EXPECT_TRUE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(counted, KZMediaItemPropertyTitle, Value::null()));
    EXPECT_FALSE(KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(counted, KZMediaItemPropertyPlayCount, Value()));

    EXPECT_TRUE(KZMediaLibraryCDUtils::allEntitiesHavePropertiesSet(counted, {KZMediaItemPropertyDeviceID,
                                                                              KZMediaItemPropertyPlayCount}));
    counted[1]->setValue(Value(""), KZMediaItemPropertyDeviceID);
    EXPECT_FALSE(KZMediaLibraryCDUtils::allEntitiesHavePropertiesSet(counted, {KZMediaItemPropertyDeviceID}));
    EXPECT_FALSE(KZMediaLibraryCDUtils::allEntitiesHavePropertiesSet(counted, {KZMediaItemPropertyTitle}));
    EXPECT_TRUE(KZMediaLibraryCDUtils::allEntitiesHavePropertiesSet({}, {KZMediaItemPropertyTitle}));
}

}  // namespace
