/*
 * Checks the decisions an observer takes from a library change notification, without a library or
 * a save. The tests write the user info by hand and also set the changed-property masks on the
 * entities, since the code under test reads both. One table puts notifications and queries to
 * ask(), which maps a Question to the matching KZMediaLibrary call; another checks which items
 * come back for redrawing, and in what order. The fixture's shown items and groups stand for what
 * the observer displays. Entities are matched by pointer, so the very objects that are shown have
 * to be listed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"

namespace {

using Items = std::vector<KZMediaItemPtr>;
using Groups = std::vector<KZMediaItemGroupPtr>;

// Works for property numbers 0 to 63, as nothing here checks the range before the shift. Asking
// the enumeration keeps the tests independent of the actual numbers.
std::uint64_t itemBit(const char* key) {
    return std::uint64_t{1} << KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName(key);
}
// Separate from itemBit because groups have their own enumeration; the same bit can mean another
// property there.
std::uint64_t groupBit(const char* key) {
    return std::uint64_t{1} << KZMediaLibraryPropertyEnumerations::mediaItemGroupPropertyEnumerationForPropertyName(
               key);
}

ValueArray changeStrings(std::initializer_list<const char*> texts) {
    ValueArray array;
    for (const char* text : texts) array.emplace_back(text);
    return array;
}

template <class Entity>
ValueArray entities(const std::vector<std::shared_ptr<Entity>>& list) {
    ValueArray array;
    for (const auto& entity : list) array.emplace_back(entity);
    return array;
}

// Masks are carried in the user info as signed numbers; the code under test casts them back to
// unsigned.
Value mask(std::uint64_t bits) { return Value(static_cast<long long>(bits)); }

// The notification's object stays empty: the calls tested here read the user info and not the
// sender.
NSNotification notificationWith(ValueDictionary userInfo) {
    return NSNotification{KZMediaLibraryDidChangeNotification, Value(), std::move(userInfo)};
}

// Changes the query it is given and returns the same pointer, so it needs a query of its own;
// virtualFromB is built anew for this reason, or fromB would ignore devices as well.
KZMediaQueryPtr withVirtualItems(KZMediaQueryPtr query) {
    query->setVirtualizeItems(true);
    return query;
}

KZMediaQueryPtr withGroupName(KZMediaQueryPtr query, const char* name) {
    query->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(name, KZMediaItemGroupPropertyName));
    return query;
}

// What an observer asks of one notification.
enum class Question {
    RequeryItems,  // sort and play-count reset not considered
    RequeryItemsConsideringSort,
    RequeryItemsConsideringPlayCountReset,
    RequeryGroups,
    AffectsDeviceA,
    AffectsDeviceB,
    AffectsNoDevice,  // the empty device id
    InitialImport,
};

class KZMediaLibraryChangeTestsTest : public testing::Test {
protected:
    static KZMediaItemPtr item(const std::string& persistentId, const std::string& deviceId,
                               ValueDictionary values = {}) {
        // Written after the caller's values, so the arguments win over entries with the same keys.
        values[KZMediaItemPropertyPersistentID] = persistentId;
        // An empty device id leaves the property out, which is how the item in
        // deletedWithoutDevice is made.
        if (!deviceId.empty()) values[KZMediaItemPropertyDeviceID] = deviceId;
        return KZMediaItem::mediaItemWithProperties(values);
    }
    // The group has no items; its name and device are enough, because the code under test matches
    // groups by pointer, mask and summaries.
    static KZMediaItemGroupPtr group(const std::string& name, const std::string& deviceId) {
        return std::make_shared<KZMediaItemGroup>(
            Items{},
            ValueDictionary{{KZMediaItemGroupPropertyName, name}, {KZMediaItemGroupPropertyDeviceID, deviceId}});
    }

    // Takes the fixture's shown items or groups as the display, so a case has to supply just a
    // notification and a query. Questions about devices and tags ignore the query.
    bool ask(Question question, const NSNotification& notification, const KZMediaQuery& query) const {
        switch (question) {
        case Question::RequeryItems:
            return KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(notification, query,
                                                                                      shownItems_, false, false);
        case Question::RequeryItemsConsideringSort:
            return KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(notification, query,
                                                                                      shownItems_, true, false);
        case Question::RequeryItemsConsideringPlayCountReset:
            return KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(notification, query,
                                                                                      shownItems_, false, true);
        case Question::RequeryGroups:
            return KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(notification, query,
                                                                                      shownGroups_);
        case Question::AffectsDeviceA:
            return KZMediaLibrary::mediaLibraryChangedNotification(notification, "A");
        case Question::AffectsDeviceB:
            return KZMediaLibrary::mediaLibraryChangedNotification(notification, "B");
        case Question::AffectsNoDevice:
            return KZMediaLibrary::mediaLibraryChangedNotification(notification, "");
        case Question::InitialImport:
            return KZMediaLibrary::initialImportOperationTagValueFromMediaLibraryChangedNotification(notification);
        }
        return false;
    }

    // Shown: a plain item of device A and a virtual item over copies on A and B.
    KZMediaItemPtr shownOnA_ = item("shownOnA", "A", {{KZMediaItemPropertyPlayCount, 0}});
    KZMediaItemPtr copyOnA_ = item("copyOnA", "A", {{KZMediaItemPropertyTitle, "Title"}});
    KZMediaItemPtr copyOnB_ = item("copyOnB", "B", {{KZMediaItemPropertyTitle, "Title"}});
    // Needs both copies to exist, so it is declared after them; members are initialised in the
    // order of declaration. The same holds for shownItems_ and shownGroups_ further down.
    KZMediaItemPtr merged_ = KZMediaItemVirtual::virtualMediaItemFromItems({copyOnA_, copyOnB_}, {});
    KZMediaItemPtr notShown_ = item("notShown", "A", {{KZMediaItemPropertyPlayCount, 3}});
    Items shownItems_{shownOnA_, merged_};
    KZMediaItemGroupPtr shownGroup_ = group("Rock", "A");
    KZMediaItemGroupPtr otherGroup_ = group("Jazz", "A");
    Groups shownGroups_{shownGroup_};
};

// One sub-dictionary under its key, as the user info of a notification.
ValueDictionary under(const char* key, ValueDictionary info) { return {{key, Value(std::move(info))}}; }
// Gives no summaries, so the code under test has just the listed entities to go by.
ValueDictionary listingItems(const Items& items) { return {{KZMediaItemsKey, entities(items)}}; }
ValueDictionary listingGroups(const Groups& groups) { return {{KZMediaItemGroupsKey, entities(groups)}}; }

TEST_F(KZMediaLibraryChangeTestsTest, ObserversDecideFromTheUserInfoAlone) {
    // The masks are set once and hold for the entire table, so the rows must not change them. In
    // the play-count rows the listed item's own mask is needed besides the one in the user info.
    shownOnA_->setChangedProperties(itemBit(KZMediaItemPropertyPlayCount));
    notShown_->setChangedProperties(itemBit(KZMediaItemPropertyPlayCount));
    copyOnB_->setChangedProperties(itemBit(KZMediaItemPropertyTitle));
    shownGroup_->setChangedProperties(groupBit(KZMediaItemGroupPropertyName));

    const auto fromA = KZMediaQuery::queryForAllItemsFromDevice("A", KZMediaItemPropertyTitle);
    const auto fromB = KZMediaQuery::queryForAllItemsFromDevice("B", KZMediaItemPropertyTitle);
    const auto virtualFromB = withVirtualItems(KZMediaQuery::queryForAllItemsFromDevice("B", KZMediaItemPropertyTitle));
    // Filters on media type 0x1. videosOfA carries 0x100, and 0x1 & 0x100 is 0, so that insertion
    // cannot concern this query.
    const auto music = KZMediaQuery::queryForItemsWithMediaType(0x1, KZMediaItemPropertyTitle);
    const auto byPlayCount = KZMediaQuery::queryForAllItemsFromDevice("A", KZMediaItemPropertyPlayCount);
    const auto rockItems = withGroupName(KZMediaQuery::queryForAllItemsFromDevice("", ""), "Rock");
    const auto rockGroups = KZMediaQuery::queryForGroupWithName("Rock", "A", "");
    const auto groupsOfB = KZMediaQuery::queryForAllGroupsFromDevice("B");

    const ValueDictionary videosOfA{{KZMediaItemMediaTypesKey, 0x100}, {KZMediaItemDeviceIDsKey, changeStrings({"A"})}};
    // Has no media types, so the type filter of music has nothing to compare with and the
    // insertion counts as in scope.
    const ValueDictionary onlyDeviceA{{KZMediaItemDeviceIDsKey, changeStrings({"A"})}};
    // The update is on device B, yet it forces a requery for fromA when sorting is considered:
    // that check looks at the sort key's bit in the mask, not at the device.
    const ValueDictionary titleUpdateOnB{{KZMediaItemDeviceIDsKey, changeStrings({"B"})},
                                         {KZMediaItemsKey, entities(Items{copyOnB_})},
                                         {KZMediaItemPropertiesChangedKey, mask(itemBit(KZMediaItemPropertyTitle))}};
    // The summary mask says that a play count changed; whether it was a reset is read from the
    // item. shownOnA_ has 0 and answers true, notShown_ has 3 and answers false.
    auto playCountUpdateOf = [](const KZMediaItemPtr& item) {
        return ValueDictionary{{KZMediaItemDeviceIDsKey, changeStrings({"A"})},
                               {KZMediaItemsKey, entities(Items{item})},
                               {KZMediaItemPropertiesChangedKey, mask(itemBit(KZMediaItemPropertyPlayCount))}};
    };
    // Names device A and lists one item. Against fromB the devices do not meet, so the answer
    // rests on whether that item is shown: shownOnA_ gives true, notShown_ gives false.
    auto refreshOnAOf = [](const KZMediaItemPtr& item) {
        return ValueDictionary{{KZMediaItemDeviceIDsKey, changeStrings({"A"})}, {KZMediaItemsKey, entities(Items{item})}};
    };
    // Uses the device key of groups, not that of items; with the wrong key the device check would
    // find no summary and let the inserted group pass for groupsOfB.
    auto groupsOfA = [](const char* name) {
        return ValueDictionary{{KZMediaItemGroupsDeviceIDsKey, changeStrings({"A"})}, {KZMediaItemGroupNamesKey, changeStrings({name})}};
    };
    // An item without a device counts for device B as it would for another, but not for the empty
    // device id, which is turned away first.
    const ValueDictionary deletedWithoutDevice = under(KZMediaItemsDeletedInfoKey, listingItems({item("gone", "")}));
    const ValueDictionary deletedOnA = under(KZMediaItemsDeletedInfoKey, listingItems({notShown_}));
    const char* inserted = KZMediaItemsInsertedInfoKey;
    const char* updated = KZMediaItemsUpdatedInfoKey;
    const char* refreshed = KZMediaItemsRefreshedInfoKey;
    const char* deleted = KZMediaItemsDeletedInfoKey;

    struct Case {
        const char* name;
        ValueDictionary userInfo;
        KZMediaQueryPtr query;
        Question question;
        bool expected;
    };
    // Some rows take more than one step. copyOnB_ is not in the shown list itself, but merged_
    // opens into copyOnA_ and copyOnB_, so deleting it deletes something shown. Jazz alone misses
    // the filter Rock, while Jazz with Rock meets it. An item update without either flag answers
    // false whatever its mask. In the row with two sub-dictionaries the item update names B and
    // the group update names A, and the group part alone makes the answer for A true.
    const Case cases[] = {
        // Insertions: device, media type and group-name summaries against the query's filters.
        {"insertion in scope", under(inserted, videosOfA), fromA, Question::RequeryItems, true},
        {"insertion on another device", under(inserted, videosOfA), fromB, Question::RequeryItems, false},
        {"virtualising query ignores devices", under(inserted, videosOfA), virtualFromB, Question::RequeryItems, true},
        {"videos inserted, music shown", under(inserted, videosOfA), music, Question::RequeryItems, false},
        {"no media types summarised", under(inserted, onlyDeviceA), music, Question::RequeryItems, true},
        {"insertion outside the group", under(inserted, {{KZMediaItemGroupNamesKey, changeStrings({"Jazz"})}}), rockItems,
         Question::RequeryItems, false},
        {"insertion into the group", under(inserted, {{KZMediaItemGroupNamesKey, changeStrings({"Jazz", "Rock"})}}), rockItems,
         Question::RequeryItems, true},
        {"no insertion at all", {}, fromA, Question::RequeryItems, false},

        // Updates only redraw, unless the sort property changed and sorting is considered.
        {"update without sort", under(updated, titleUpdateOnB), fromA, Question::RequeryItems, false},
        {"update of the sort key", under(updated, titleUpdateOnB), fromA, Question::RequeryItemsConsideringSort, true},
        {"update of another key", under(updated, titleUpdateOnB), byPlayCount, Question::RequeryItemsConsideringSort,
         false},

        // Deletions and refreshes of shown items, virtual items through their copies.
        {"shown copy deleted", under(deleted, listingItems({copyOnB_})), fromA, Question::RequeryItems, true},
        {"unshown item deleted", under(deleted, listingItems({notShown_})), fromA, Question::RequeryItems, false},
        {"refresh without sort", under(refreshed, refreshOnAOf(shownOnA_)), fromA, Question::RequeryItems, false},
        {"shown item refreshed elsewhere", under(refreshed, refreshOnAOf(shownOnA_)), fromB,
         Question::RequeryItemsConsideringSort, true},
        {"unshown item refreshed elsewhere", under(refreshed, refreshOnAOf(notShown_)), fromB,
         Question::RequeryItemsConsideringSort, false},
        {"applicable refresh", under(refreshed, videosOfA), fromA, Question::RequeryItemsConsideringSort, true},

        // Play counts reset to 0.
        {"play count reset", under(updated, playCountUpdateOf(shownOnA_)), fromA,
         Question::RequeryItemsConsideringPlayCountReset, true},
        {"play count reset not considered", under(updated, playCountUpdateOf(shownOnA_)), fromA, Question::RequeryItems,
         false},
        {"play count set to 3", under(updated, playCountUpdateOf(notShown_)), fromA,
         Question::RequeryItemsConsideringPlayCountReset, false},

        // Group observers.
        {"group inserted by name", under(KZMediaItemGroupsInsertedInfoKey, groupsOfA("Rock")), rockGroups,
         Question::RequeryGroups, true},
        {"other group inserted", under(KZMediaItemGroupsInsertedInfoKey, groupsOfA("Jazz")), rockGroups,
         Question::RequeryGroups, false},
        {"group inserted on another device", under(KZMediaItemGroupsInsertedInfoKey, groupsOfA("Rock")), groupsOfB,
         Question::RequeryGroups, false},
        {"shown group deleted", under(KZMediaItemGroupsDeletedInfoKey, listingGroups({shownGroup_})), groupsOfB,
         Question::RequeryGroups, true},
        {"other group deleted", under(KZMediaItemGroupsDeletedInfoKey, listingGroups({otherGroup_})), groupsOfB,
         Question::RequeryGroups, false},
        {"group sort key changed",
         under(KZMediaItemGroupsUpdatedInfoKey,
               {{KZMediaItemGroupPropertiesChangedKey, mask(groupBit(KZMediaItemGroupPropertyName))}}),
         groupsOfB, Question::RequeryGroups, true},
        {"applicable group updated", under(KZMediaItemGroupsUpdatedInfoKey, groupsOfA("Rock")), rockGroups,
         Question::RequeryGroups, true},
        {"shown group refreshed", under(KZMediaItemGroupsRefreshedInfoKey, listingGroups({shownGroup_})), groupsOfB,
         Question::RequeryGroups, true},

        // Devices touched.
        {"updated items of A", under(updated, playCountUpdateOf(shownOnA_)), fromA, Question::AffectsDeviceA, true},
        {"updated items of A, device B", under(updated, playCountUpdateOf(shownOnA_)), fromA, Question::AffectsDeviceB,
         false},
        {"inserted items of A", under(inserted, videosOfA), fromA, Question::AffectsDeviceA, true},
        {"refreshed items of A", under(refreshed, videosOfA), fromA, Question::AffectsDeviceA, true},
        {"deleted item without device", deletedWithoutDevice, fromA, Question::AffectsDeviceB, true},
        {"deleted item of A, device B", deletedOnA, fromA, Question::AffectsDeviceB, false},
        {"deleted item of A", deletedOnA, fromA, Question::AffectsDeviceA, true},
        {"updated groups of A whatever the items",
         {{KZMediaItemGroupsUpdatedInfoKey, groupsOfA("Rock")}, {updated, titleUpdateOnB}}, fromA,
         Question::AffectsDeviceA, true},
        {"inserted groups of A", under(KZMediaItemGroupsInsertedInfoKey, groupsOfA("Rock")), fromA,
         Question::AffectsDeviceA, true},
        {"empty device id", deletedWithoutDevice, fromA, Question::AffectsNoDevice, false},

        // Operation tags.
        {"initial import", under(KZMediaOperationTagsKey, {{KZMediaOperationTagsInitialImportKey, true}}), fromA,
         Question::InitialImport, true},
        {"later import", under(KZMediaOperationTagsKey, {{KZMediaOperationTagsInitialImportKey, false}}), fromA,
         Question::InitialImport, false},
        {"no tags", under(inserted, videosOfA), fromA, Question::InitialImport, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.question, notificationWith(c.userInfo), *c.query), c.expected);
    }
}

TEST_F(KZMediaLibraryChangeTestsTest, ItemsAndGroupsToRedraw) {
    // copyOnB_ changed its title and shownOnA_ its play count. No mask is set on notShown_, which
    // shows that refreshed items come back without one.
    copyOnB_->setChangedProperties(itemBit(KZMediaItemPropertyTitle));
    shownOnA_->setChangedProperties(itemBit(KZMediaItemPropertyPlayCount));
    shownGroup_->setChangedProperties(groupBit(KZMediaItemGroupPropertyName));
    const auto fromA = KZMediaQuery::queryForAllItemsFromDevice("A", KZMediaItemPropertyTitle);
    const auto fromB = KZMediaQuery::queryForAllItemsFromDevice("B", KZMediaItemPropertyTitle);
    // The summary mask joins the bits of both items, title and play count, so it cannot tell which
    // item changed what; the items' own masks decide. The refresh names device B alone and the
    // group update device A alone, so the query's device selects which part applies.
    const ValueDictionary updates{
        {KZMediaItemsUpdatedInfoKey,
         ValueDictionary{{KZMediaItemDeviceIDsKey, changeStrings({"A", "B"})},
                         {KZMediaItemsKey, entities(Items{copyOnB_, shownOnA_})},
                         {KZMediaItemPropertiesChangedKey,
                          mask(itemBit(KZMediaItemPropertyTitle) | itemBit(KZMediaItemPropertyPlayCount))}}},
        {KZMediaItemsRefreshedInfoKey,
         ValueDictionary{{KZMediaItemDeviceIDsKey, changeStrings({"B"})}, {KZMediaItemsKey, entities(Items{notShown_})}}},
        {KZMediaItemGroupsUpdatedInfoKey,
         ValueDictionary{{KZMediaItemGroupsDeviceIDsKey, changeStrings({"A"})},
                         {KZMediaItemGroupsKey, entities(Groups{shownGroup_, otherGroup_})},
                         {KZMediaItemGroupPropertiesChangedKey, mask(groupBit(KZMediaItemGroupPropertyName))}}},
    };
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        std::uint64_t displaying;
        Items shown;
        Items expected;
    };
    // For fromA the refresh on B is out of scope, while the update on A and B is in scope. With
    // the title displayed, shownOnA_ has just the play-count bit and drops out, and merged_ stays
    // through copyOnB_. Adding the play count brings shownOnA_ back, in the order shown. For fromB
    // the refresh applies too, so notShown_ comes first. With nothing shown the result is empty
    // before the notification is read.
    const Case cases[] = {
        // A copy on device B changed its title: the virtual item over it is redrawn.
        {"title shown", fromA, itemBit(KZMediaItemPropertyTitle), shownItems_, {merged_}},
        {"title and play count shown",
         fromA,
         itemBit(KZMediaItemPropertyTitle) | itemBit(KZMediaItemPropertyPlayCount),
         shownItems_,
         {shownOnA_, merged_}},
        {"neither shown", fromA, itemBit(KZMediaItemPropertyArtist), shownItems_, {}},
        // The refresh of device B concerns a query of B: refreshed items come first, shown or not.
        {"refresh in scope", fromB, itemBit(KZMediaItemPropertyTitle), shownItems_, {notShown_, merged_}},
        {"nothing shown", fromA, itemBit(KZMediaItemPropertyTitle), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KZMediaLibrary::mediaItemsWhosePropertiesChangedInNotification(notificationWith(updates), c.shown,
                                                                                 *c.query, c.displaying),
                  c.expected);
    }
    const auto groups = KZMediaQuery::queryForAllGroupsFromDevice("A");
    // Both groups are shown and listed by the update, but no mask was set on otherGroup_, so
    // shownGroup_ alone comes back.
    EXPECT_EQ(
        KZMediaLibrary::mediaItemGroupsWhosePropertiesChangedInNotification(
            notificationWith(updates), {shownGroup_, otherGroup_}, *groups, groupBit(KZMediaItemGroupPropertyName)),
        Groups{shownGroup_});
    // Same notification and mask, with a query on device B: the update names device A, the two
    // sets do not meet, and nothing is returned although shownGroup_ changed.
    EXPECT_TRUE(KZMediaLibrary::mediaItemGroupsWhosePropertiesChangedInNotification(
                    notificationWith(updates), {shownGroup_}, *KZMediaQuery::queryForAllGroupsFromDevice("B"),
                    groupBit(KZMediaItemGroupPropertyName))
                    .empty());
}

TEST_F(KZMediaLibraryChangeTestsTest, VirtualItemsFlattenIntoTheirCopies) {
    // The virtual item is replaced where it stood, by its copies in the order it was made from:
    // three items in, four out.
    EXPECT_EQ(KZMediaLibrary::nonVirtualMediaItemsFromVirtualizedMediaItems({notShown_, merged_, shownOnA_}),
              (Items{notShown_, copyOnA_, copyOnB_, shownOnA_}));
}

}  // namespace
