/*
 * Works out what an observer of a library change notification has to do: run its query again,
 * redraw some entries, or ignore the change. Answers are drawn from the user info, read through
 * subInfo and entry, together with the query, the entries on display and the masks of the listed
 * entities. In the overlap tests a missing summary or an unset filter counts as a possible match,
 * so doubt leads to a requery. Listed entities are compared by pointer, with virtual items
 * replaced by their copies. Calls that read entity masks belong inside the observer, while those
 * masks are set.
 */
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"

namespace {

using Strings = std::set<std::string>;
// Stands for a query without an integer filter on a property; it has to be ruled out before the
// number is used as a mask.
constexpr std::int64_t kNoIntegerFilter = 0x7FFFFFFF;

// A shared empty value with static lifetime, so subInfo and entry can return a reference even when
// nothing is found. Otherwise their references point into the notification, which has to outlive
// them.
const Value& noValue() {
    static const Value none;
    return none;
}

// One sub-dictionary of the notification; none when absent.
const Value& subInfo(const NSNotification& notification, const char* key) {
    auto found = notification.userInfo.find(key);
    return found == notification.userInfo.end() ? noValue() : found->second;
}

// One entry of a sub-dictionary; none when absent.
const Value& entry(const Value& info, const char* key) {
    const ValueDictionary* dictionary = info.asDictionary();
    if (!dictionary) return noValue();
    auto found = dictionary->find(key);
    return found == dictionary->end() ? noValue() : found->second;
}

// The strings of an array (or the one string) of a summary.
Strings stringsOf(const Value& value) {
    // The set drops duplicates, and elements that are not strings are skipped. An empty result
    // therefore also stands for a value that is missing or of another type, which the overlap
    // tests read as not known.
    Strings strings;
    if (value.isString()) strings.insert(*value.asString());
    if (const ValueArray* array = value.asArray()) {
        for (const Value& element : *array) {
            if (element.isString()) strings.insert(*element.asString());
        }
    }
    return strings;
}

Strings stringsOf(const std::optional<ValueArray>& values) { return values ? stringsOf(Value(*values)) : Strings{}; }

bool intersect(const Strings& a, const Strings& b) {
    for (const std::string& text : a) {
        if (b.count(text)) return true;
    }
    return false;
}

// The device ids an item query is limited to: the one of an equal-to predicate, the array of an in
// predicate; none for any other comparison.
Strings deviceFilterOf(const KZMediaQuery& query) {
    KZMediaPropertyPredicatePtr predicate = query.predicateWithProperty(KZMediaItemPropertyDeviceID);
    if (!predicate) return {};
    if (predicate->comparisonType() == KZMediaPredicateComparisonTypeEqualTo) {
        return predicate->value().isString() ? Strings{*predicate->value().asString()} : Strings{};
    }
    if (predicate->comparisonType() == KZMediaPredicateComparisonTypeIn && predicate->value().isArray()) {
        return stringsOf(predicate->value());
    }
    return {};
}

template <class Entity>
std::vector<std::shared_ptr<Entity>> entitiesOf(const Value& list) {
    std::vector<std::shared_ptr<Entity>> entities;
    if (const ValueArray* array = list.asArray()) {
        for (const Value& element : *array) {
            if (auto entity = element.asObjectOf<Entity>()) entities.push_back(std::move(entity));
        }
    }
    return entities;
}

template <class Entity>
std::unordered_set<const Entity*> identitiesOf(const std::vector<std::shared_ptr<Entity>>& entities) {
    std::unordered_set<const Entity*> identities;
    // Raw pointers are enough for comparing, but the set must not be used after the vector that
    // keeps the entities alive is gone. Two live entities of one stored item are two identities.
    for (const auto& entity : entities) identities.insert(entity.get());
    return identities;
}

template <class Entity>
bool shareAnEntity(const std::vector<std::shared_ptr<Entity>>& a, const std::vector<std::shared_ptr<Entity>>& b) {
    const auto identities = identitiesOf(b);
    for (const auto& entity : a) {
        if (identities.count(entity.get())) return true;
    }
    return false;
}

// A number outside 0 to 63 gives 0, which meets no mask, so a property without a usable number
// counts as unchanged; shifting by such a number would be undefined. Property number 3 gives 8.
std::uint64_t bitOf(int enumeration) {
    return enumeration >= 0 && enumeration < 64 ? std::uint64_t{1} << enumeration : 0;
}

// A changed-property mask of a sub-dictionary; 0 when absent.
std::uint64_t maskOf(const Value& mask) {
    return mask.isNumber() ? static_cast<std::uint64_t>(mask.integerValue()) : 0;
}

// The shown items and the items listed under the notification's sub-dictionary share a copy.
bool wasShownItemListed(const NSNotification& notification, const char* infoKey,
                        const std::vector<KZMediaItemPtr>& items) {
    if (items.empty()) return false;
    const Value& listed = entry(subInfo(notification, infoKey), KZMediaItemsKey);
    if (listed.count() == 0) return false;
    // Both sides are flattened, as either may hold virtual items. A shown virtual item over copies
    // X and Y therefore matches when the notification lists just Y.
    return shareAnEntity(KZMediaLibrary::nonVirtualMediaItemsFromVirtualizedMediaItems(entitiesOf<KZMediaItem>(listed)),
                         KZMediaLibrary::nonVirtualMediaItemsFromVirtualizedMediaItems(items));
}

bool wasShownGroupListed(const NSNotification& notification, const char* infoKey,
                         const std::vector<KZMediaItemGroupPtr>& groups) {
    if (groups.empty()) return false;
    const Value& listed = entry(subInfo(notification, infoKey), KZMediaItemGroupsKey);
    if (listed.count() == 0) return false;
    return shareAnEntity(groups, entitiesOf<KZMediaItemGroup>(listed));
}

}  // namespace

// Tells whether the changes summed up in info could touch the query's result. An absent
// sub-dictionary means there was no such change, hence false; an empty one gives true, because a
// filter can rule a change out only against a summary that is present.
bool KZMediaLibrary::isOverlapBetweenMediaItemSetInfo(const Value& info, const KZMediaQuery& query) {
    if (!info.isDictionary()) return false;
    const std::optional<std::string> groupName =
        query.stringPredicatePropertyValueForProperty(KZMediaItemGroupPropertyName);
    if (groupName && !groupName->empty()) {
        const Strings names = stringsOf(entry(info, KZMediaItemGroupNamesKey));
        // Names are known on both sides and the query's group is not among them. For a query on
        // Rock, a summary of Jazz ends here, while Jazz and Rock goes on to the device check.
        if (!names.empty() && !names.count(*groupName)) return false;
    }
    bool overlap = true;
    const Strings devices = deviceFilterOf(query);
    // A virtualising query can show items merged from copies on several devices, so a change on a
    // device outside its filter can still alter an entry, and the device check is left out.
    if (!devices.empty() && !query.virtualizeItems()) {
        const Strings infoDevices = stringsOf(entry(info, KZMediaItemDeviceIDsKey));
        if (!infoDevices.empty()) overlap = intersect(devices, infoDevices);
    }
    const std::pair<const char*, const char*> masks[] = {
        {KZMediaItemPropertyMediaType, KZMediaItemMediaTypesKey},
        {KZMediaItemPropertyLocalFileLocation, KZMediaItemLocalFileLocationsKey},
        {KZMediaItemPropertyLocalFileOrigin, KZMediaItemLocalFileOriginsKey},
    };
    for (const auto& [property, summaryKey] : masks) {
        // Stops at the first mismatch; otherwise a later property that matches would turn the
        // answer back to true.
        if (!overlap) break;
        const std::int64_t filter = query.integerPredicatePropertyValueForProperty(property);
        const Value& summary = entry(info, summaryKey);
        // Both numbers are bit masks. Filter 0x1 against a summary of 0x100 shares no bit and
        // gives false; against 0x101 it gives true.
        if (filter != kNoIntegerFilter && summary.isNumber()) overlap = (filter & summary.integerValue()) != 0;
    }
    return overlap;
}

// Names are checked before devices, and both have to fit where both sides are known. The device
// ids of groups are read under a key of their own, separate from that of the items.
bool KZMediaLibrary::isOverlapBetweenMediaItemGroupSetInfo(const Value& info, const KZMediaQuery& query) {
    if (!info.isDictionary()) return false;
    const Strings names = stringsOf(query.predicatePropertyValuesForProperty(KZMediaItemGroupPropertyName));
    const Strings infoNames = stringsOf(entry(info, KZMediaItemGroupNamesKey));
    if (!names.empty() && !infoNames.empty() && !intersect(names, infoNames)) return false;
    const Strings devices = stringsOf(query.predicatePropertyValuesForProperty(KZMediaItemGroupPropertyDeviceID));
    const Strings infoDevices = stringsOf(entry(info, KZMediaItemGroupsDeviceIDsKey));
    if (!devices.empty() && !infoDevices.empty()) return intersect(devices, infoDevices);
    return true;
}

bool KZMediaLibrary::wasApplicableMediaItemInsertedByNotification(const NSNotification& notification,
                                                                  const KZMediaQuery& query) {
    return isOverlapBetweenMediaItemSetInfo(subInfo(notification, KZMediaItemsInsertedInfoKey), query);
}

bool KZMediaLibrary::wasApplicableMediaItemRefreshedByNotification(const NSNotification& notification,
                                                                   const KZMediaQuery& query) {
    return isOverlapBetweenMediaItemSetInfo(subInfo(notification, KZMediaItemsRefreshedInfoKey), query);
}

bool KZMediaLibrary::wasApplicableMediaItemGroupInsertedByNotification(const NSNotification& notification,
                                                                       const KZMediaQuery& query) {
    return isOverlapBetweenMediaItemGroupSetInfo(subInfo(notification, KZMediaItemGroupsInsertedInfoKey), query);
}

bool KZMediaLibrary::wasApplicableMediaItemGroupUpdatedByNotification(const NSNotification& notification,
                                                                      const KZMediaQuery& query) {
    return isOverlapBetweenMediaItemGroupSetInfo(subInfo(notification, KZMediaItemGroupsUpdatedInfoKey), query);
}

bool KZMediaLibrary::wasMediaItemDeletedByNotification(const NSNotification& notification,
                                                       const std::vector<KZMediaItemPtr>& items) {
    return wasShownItemListed(notification, KZMediaItemsDeletedInfoKey, items);
}

bool KZMediaLibrary::wasMediaItemRefreshedByNotification(const NSNotification& notification,
                                                         const std::vector<KZMediaItemPtr>& items) {
    return wasShownItemListed(notification, KZMediaItemsRefreshedInfoKey, items);
}

bool KZMediaLibrary::wasMediaItemGroupDeletedByNotification(const NSNotification& notification,
                                                            const std::vector<KZMediaItemGroupPtr>& groups) {
    return wasShownGroupListed(notification, KZMediaItemGroupsDeletedInfoKey, groups);
}

bool KZMediaLibrary::wasMediaItemGroupRefreshedByNotification(const NSNotification& notification,
                                                              const std::vector<KZMediaItemGroupPtr>& groups) {
    return wasShownGroupListed(notification, KZMediaItemGroupsRefreshedInfoKey, groups);
}

bool KZMediaLibrary::hasMediaItemUpdatedByNotification(const NSNotification& notification, const std::string& property,
                                                       const Value& value) {
    const std::uint64_t bit =
        bitOf(KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName(property));
    const Value& updated = subInfo(notification, KZMediaItemsUpdatedInfoKey);
    // The combined mask covers the updated items together, so a missing bit answers the question
    // without walking the list. A set bit does not say which item changed, hence the test of the
    // item's own mask in the loop.
    if ((maskOf(entry(updated, KZMediaItemPropertiesChangedKey)) & bit) == 0) return false;
    for (const KZMediaItemPtr& item : entitiesOf<KZMediaItem>(entry(updated, KZMediaItemsKey))) {
        if ((item->changedProperties() & bit) != 0 && item->isValueForProperty(property, value)) return true;
    }
    return false;
}

// Asks whether the property the items are sorted by is among the changed ones. It looks at neither
// devices nor shown items, so a title change on device B also counts for a query on device A
// sorted by title.
bool KZMediaLibrary::doesMediaItemUpdatedByNotification(const NSNotification& notification, const KZMediaQuery& query) {
    return (maskOf(entry(subInfo(notification, KZMediaItemsUpdatedInfoKey), KZMediaItemPropertiesChangedKey)) &
            bitOf(KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName(
                query.itemSortingKey()))) != 0;
}

// Group properties have their own enumeration, so the bit has to come from there and be tested
// against the group mask.
bool KZMediaLibrary::doesMediaItemGroupUpdatedByNotification(const NSNotification& notification,
                                                             const KZMediaQuery& query) {
    return (maskOf(
                entry(subInfo(notification, KZMediaItemGroupsUpdatedInfoKey), KZMediaItemGroupPropertiesChangedKey)) &
            bitOf(KZMediaLibraryPropertyEnumerations::mediaItemGroupPropertyEnumerationForPropertyName(
                query.collectionSortingKey()))) != 0;
}

// Insertions in scope and deletions of shown items call for a requery whatever the flags say.
// Updates and refreshes do so by way of the flags alone; without them,
// mediaItemsWhosePropertiesChangedInNotification gives the entries to redraw.
bool KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(const NSNotification& notification,
                                                                        const KZMediaQuery& query,
                                                                        const std::vector<KZMediaItemPtr>& mediaItems,
                                                                        bool considerSort,
                                                                        bool considerPlayCountReset) {
    if (wasApplicableMediaItemInsertedByNotification(notification, query)) return true;
    if (wasMediaItemDeletedByNotification(notification, mediaItems)) return true;
    if (considerSort && (doesMediaItemUpdatedByNotification(notification, query) ||
                         wasApplicableMediaItemRefreshedByNotification(notification, query) ||
                         wasMediaItemRefreshedByNotification(notification, mediaItems))) {
        return true;
    }
    return considerPlayCountReset &&
           hasMediaItemUpdatedByNotification(notification, KZMediaItemPropertyPlayCount, Value(0));
}

// There are no flags for groups: an update within the query's scope is enough, and a change of the
// sort key counts even outside it.
bool KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(
    const NSNotification& notification, const KZMediaQuery& query,
    const std::vector<KZMediaItemGroupPtr>& mediaItemGroups) {
    return wasApplicableMediaItemGroupInsertedByNotification(notification, query) ||
           wasMediaItemGroupDeletedByNotification(notification, mediaItemGroups) ||
           doesMediaItemGroupUpdatedByNotification(notification, query) ||
           wasApplicableMediaItemGroupUpdatedByNotification(notification, query) ||
           wasMediaItemGroupRefreshedByNotification(notification, mediaItemGroups);
}

std::vector<KZMediaItemPtr> KZMediaLibrary::mediaItemsWhosePropertiesChangedInNotification(
    const NSNotification& notification, const std::vector<KZMediaItemPtr>& mediaItems, const KZMediaQuery& query,
    std::uint64_t displayingProperties) {
    std::vector<KZMediaItemPtr> changed;
    if (mediaItems.empty()) return changed;
    const Value& refreshed = subInfo(notification, KZMediaItemsRefreshedInfoKey);
    if (isOverlapBetweenMediaItemSetInfo(refreshed, query)) {
        // Refreshed items are added without a look at their masks or at what is shown, and they
        // come before the updated ones. The pointers can be moved out because the list is a
        // temporary of this loop.
        for (KZMediaItemPtr& item : entitiesOf<KZMediaItem>(entry(refreshed, KZMediaItemsKey)))
            changed.push_back(std::move(item));
    }
    const Value& updated = subInfo(notification, KZMediaItemsUpdatedInfoKey);
    const std::vector<KZMediaItemPtr> updatedItems = entitiesOf<KZMediaItem>(entry(updated, KZMediaItemsKey));
    if (updatedItems.empty() || !isOverlapBetweenMediaItemSetInfo(updated, query)) return changed;
    const auto updatedIdentities = identitiesOf(updatedItems);
    auto changedAndUpdated = [&](const KZMediaItemPtr& item) {
        // The item's own mask has to meet the displayed properties, and the notification has to
        // list the item; a mask alone does not tie the change to this notification.
        return item && (item->changedProperties() & displayingProperties) != 0 && updatedIdentities.count(item.get());
    };
    for (const KZMediaItemPtr& item : mediaItems) {
        if (!item) continue;
        if (auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item); virtualItem && item->isVirtual()) {
            // For a virtual item the copies are tested. The virtual item is what the observer
            // shows, so it is returned in place of the copy, and the break keeps two changed
            // copies from adding it twice.
            for (const KZMediaItemPtr& copy : virtualItem->items()) {
                if (changedAndUpdated(copy)) {
                    changed.push_back(item);
                    break;
                }
            }
        } else if (changedAndUpdated(item)) {
            changed.push_back(item);
        }
    }
    return changed;
}

// Works like the item version, but without the refresh part and without virtual entries. Groups
// come back in the order shown.
std::vector<KZMediaItemGroupPtr> KZMediaLibrary::mediaItemGroupsWhosePropertiesChangedInNotification(
    const NSNotification& notification, const std::vector<KZMediaItemGroupPtr>& mediaItemGroups,
    const KZMediaQuery& query, std::uint64_t displayingProperties) {
    std::vector<KZMediaItemGroupPtr> changed;
    if (mediaItemGroups.empty()) return changed;
    const Value& updated = subInfo(notification, KZMediaItemGroupsUpdatedInfoKey);
    const std::vector<KZMediaItemGroupPtr> updatedGroups =
        entitiesOf<KZMediaItemGroup>(entry(updated, KZMediaItemGroupsKey));
    if (updatedGroups.empty() || !isOverlapBetweenMediaItemGroupSetInfo(updated, query)) return changed;
    const auto updatedIdentities = identitiesOf(updatedGroups);
    for (const KZMediaItemGroupPtr& group : mediaItemGroups) {
        if (group && (group->changedProperties() & displayingProperties) != 0 && updatedIdentities.count(group.get())) {
            changed.push_back(group);
        }
    }
    return changed;
}

bool KZMediaLibrary::mediaLibraryChangedNotification(const NSNotification& notification, const std::string& deviceId) {
    // Checked first, since a deleted item without a device would otherwise answer true for an
    // empty id as well.
    if (deviceId.empty()) return false;
    for (const char* key : {KZMediaItemsUpdatedInfoKey, KZMediaItemsInsertedInfoKey, KZMediaItemsRefreshedInfoKey}) {
        if (stringsOf(entry(subInfo(notification, key), KZMediaItemDeviceIDsKey)).count(deviceId)) return true;
    }
    for (const KZMediaItemPtr& item :
         entitiesOf<KZMediaItem>(entry(subInfo(notification, KZMediaItemsDeletedInfoKey), KZMediaItemsKey))) {
        const std::optional<std::string> itemDevice = item->deviceId();
        // Deletions are judged by the listed items rather than by a device summary. An item that
        // does not tell its device could have been on any, so it counts for whichever device is
        // asked about.
        if (!itemDevice || itemDevice->empty() || *itemDevice == deviceId) return true;
    }
    for (const char* key : {KZMediaItemGroupsUpdatedInfoKey, KZMediaItemGroupsInsertedInfoKey}) {
        if (stringsOf(entry(subInfo(notification, key), KZMediaItemGroupsDeviceIDsKey)).count(deviceId)) return true;
    }
    return false;
}

bool KZMediaLibrary::initialImportOperationTagValueFromOperationTags(const Value& operationTags) {
    return KZMediaLibraryPropertyEnumerations::initialImportOperationTagValueFromOperationTags(operationTags);
}

bool KZMediaLibrary::initialImportOperationTagValueFromMediaLibraryChangedNotification(
    const NSNotification& notification) {
    return initialImportOperationTagValueFromOperationTags(subInfo(notification, KZMediaOperationTagsKey));
}

// Replaces virtual items by their copies in place, so the order is kept: X, V over Y and Z, W
// becomes X, Y, Z, W. One level is opened, and a null pointer fails the cast and is kept as null.
std::vector<KZMediaItemPtr> KZMediaLibrary::nonVirtualMediaItemsFromVirtualizedMediaItems(
    const std::vector<KZMediaItemPtr>& items) {
    std::vector<KZMediaItemPtr> flattened;
    flattened.reserve(items.size());
    for (const KZMediaItemPtr& item : items) {
        auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item);
        if (virtualItem && item->isVirtual()) {
            // begin and end come from two calls, so items() has to yield the same container both
            // times.
            flattened.insert(flattened.end(), virtualItem->items().begin(), virtualItem->items().end());
        } else {
            flattened.push_back(item);
        }
    }
    return flattened;
}
