/*
 * Presents a stored managed object as a media item group. Property reads and writes are translated
 * from property keys to attribute names and go straight to the managed object, while items, child
 * groups and the representative are loaded on first use and cached here. Groups are created
 * through initWithMediaGroup, which also registers them in the notification pool; the destructor
 * takes them out again. The static functions apply the same translation to a bare managed object,
 * with no group around it.
 */
#include "app/AssetLibrary/KZMediaItemGroupCD.h"

#include <unordered_map>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"

namespace {

using AttributeMap = KZMediaStoreValueRules::AttributeMap;
using KZMediaStoreValueRules::lookUp;
using KZMediaStoreValueRules::relatedObjects;

// The single list of stored properties: reading, writing, properties() and the inverse lookup all
// depend on it, so a key missing here reads as none and its writes are dropped.
const AttributeMap& groupAttributeMap() {
    static const AttributeMap map = {
        {KZMediaItemGroupPropertyPersistentID, "persistentId"},
        {KZMediaItemGroupPropertyName, "name"},
        {KZMediaItemGroupPropertyDeviceID, "deviceId"},
        {KZMediaItemGroupPropertyEditable, "editable"},
        {KZMediaItemGroupPropertyLastModificationDate, "lastModificationDate"},
        {KZMediaItemGroupPropertyLibraryInsertionDate, "libraryInsertionDate"},
    };
    return map;
}

const AttributeMap& groupInverseMap() {
    static const AttributeMap map = KZMediaStoreValueRules::invertedMap(groupAttributeMap());
    return map;
}



// Names the second attribute that is handed to the store rules along with "name"; other attributes
// have none. The string is static because callers receive a pointer to it.
const std::string* groupNormalizedTwinOf(const std::string& attribute) {
    static const std::string normalizedName = "normalizedName";
    return attribute == "name" ? &normalizedName : nullptr;
}

}  // namespace

// The base class gets no items and no properties, since both come from the managed object. Only
// the sort settings are kept in the base, and they must be in place before the first load, which
// sorts by them.
KZMediaItemGroupCD::KZMediaItemGroupCD(Token, NSManagedObjectPtr managedObject, std::string itemSortKey,
                                       int itemSortOrder, std::string childGroupSortKey, int childGroupSortOrder)
    : KZMediaItemGroup(std::vector<KZMediaItemPtr>(), ValueDictionary()), managedObject_(std::move(managedObject)) {
    setItemSortKey(std::move(itemSortKey));
    setItemSortOrder(itemSortOrder);
    setChildGroupSortKey(std::move(childGroupSortKey));
    setChildGroupSortOrder(childGroupSortOrder);
}

KZMediaItemGroupCD::~KZMediaItemGroupCD() {
    // Removal needs the object id, so a group already disconnected from its managed object skips
    // it, as does one that was never given a pool.
    if (managedObject_ && pool_) pool_->removeEntity(this, managedObject_->objectID());
}

KZMediaItemGroupCDPtr KZMediaItemGroupCD::initWithMediaGroup(const NSManagedObjectPtr& mediaGroup,
                                                            const ValueDictionary& properties) {
    return initWithMediaGroup(mediaGroup, properties, KZMediaItemPropertyTitle, KZMediaSortOrderAscending,
                              KZMediaItemGroupPropertyName, KZMediaSortOrderAscending);
}

// The given properties are written into the managed object itself, not into a private copy, and
// without regard to the editable flag. This happens before the group joins the notification pool.
// Registration takes the shared pointer, so it has to come after construction and cannot be done
// in the constructor.
KZMediaItemGroupCDPtr KZMediaItemGroupCD::initWithMediaGroup(const NSManagedObjectPtr& mediaGroup,
                                                            const ValueDictionary& properties,
                                                            const std::string& itemSortKey, int itemSortOrder,
                                                            const std::string& childGroupSortKey,
                                                            int childGroupSortOrder) {
    auto group = std::make_shared<KZMediaItemGroupCD>(Token{}, mediaGroup, itemSortKey, itemSortOrder,
                                                      childGroupSortKey, childGroupSortOrder);
    for (const auto& [key, value] : properties) group->setValue(value, key);
    group->pool_ = KZMediaLibraryNotificationPool::addEntityToNotificationPool(group, mediaGroup);
    return group;
}

KZMediaItemGroupCDPtr KZMediaItemGroupCD::mediaItemGroupWithMediaGroup(const NSManagedObjectPtr& mediaGroup,
                                                                      const std::string& itemSortKey,
                                                                      int itemSortOrder,
                                                                      const std::string& childGroupSortKey,
                                                                      int childGroupSortOrder) {
    return initWithMediaGroup(mediaGroup, ValueDictionary(), itemSortKey, itemSortOrder, childGroupSortKey,
                              childGroupSortOrder);
}

Value KZMediaItemGroupCD::valueForProperty(const std::string& key) const {
    return valueForPropertyInManagedObject(key, managedObject_);
}

void KZMediaItemGroupCD::setValue(const Value& value, const std::string& key) {
    setValueForPropertyInManagedObject(value, key, managedObject_);
}

// Assembled anew on each call from the mapped keys, so changes to the managed object show up at
// once. Keys without a value are left out rather than stored as none.
ValueDictionary KZMediaItemGroupCD::properties() const {
    ValueDictionary all;
    for (const auto& [key, attribute] : groupAttributeMap()) {
        Value value = valueForProperty(key);
        if (!value.isNone()) all[key] = value;
    }
    return all;
}

// From here on property reads give none and property writes do nothing. Items and child groups
// that were already cached stay available.
void KZMediaItemGroupCD::disconnectManagedObject() { managedObject_.reset(); }

// Const because the readers call it, yet it fills the cache. The cache is marked as loaded only
// when the group has entries, so an empty group asks the store again on the next call and picks up
// entries added meanwhile. A representative that already exists is kept.
void KZMediaItemGroupCD::loadItems() const {
    if (itemsCached_) return;
    auto loaded = mediaItemsFromEntriesInMediaGroup(managedObject_, itemSortKey(), itemSortOrder());
    if (!loaded) return;
    items_ = std::move(*loaded);
    itemsCached_ = true;
    if (!representativeItem_ && !items_.empty()) {
        representativeItem_ = KZMediaItemCollection::representativeItemFromItems(items_);
    }
}

const std::vector<KZMediaItemPtr>& KZMediaItemGroupCD::items() const {
    loadItems();
    return items_;
}

// Loading first matters: changes made to an unloaded list would be overwritten by the next load.
// Edits made through this reference stay in the cache and are not written to the managed object.
std::vector<KZMediaItemPtr>& KZMediaItemGroupCD::mutableItems() {
    loadItems();
    return items_;
}

void KZMediaItemGroupCD::setCachedItems(std::vector<KZMediaItemPtr> items) {
    items_ = std::move(items);
    // Marking the list as loaded makes it stand in for the stored entries, even when it is empty,
    // until refetchItems is called.
    itemsCached_ = true;
    representativeItem_.reset();
}

// Unlike the base class, this builds a missing representative on demand, for instance after
// setCachedItems has dropped it.
KZMediaItemPtr KZMediaItemGroupCD::representativeItem() const {
    if (!representativeItem_) {
        const auto& all = items();
        // Checked a second time because items() may have loaded the list just now and built the
        // representative along the way.
        if (!representativeItem_ && !all.empty()) {
            representativeItem_ = KZMediaItemCollection::representativeItemFromItems(all);
        }
    }
    return representativeItem_;
}

// Creates a new group object on every call, so two results for the same parent are different
// pointers. The parent takes over this group's four sort settings.
KZMediaItemGroupPtr KZMediaItemGroupCD::parentGroup() const {
    auto parent = KZMediaStoreValueRules::attributeValue(managedObject_, "parentGroup").asObjectOf<NSManagedObject>();
    if (!parent) return nullptr;
    return mediaItemGroupWithMediaGroup(parent, itemSortKey(), itemSortOrder(), childGroupSortKey(),
                                        childGroupSortOrder());
}

// Null clears the stored link. A parent can be stored only if it is itself backed by a managed
// object; with any other kind the method returns early, leaving both the link and the modification
// date as they were.
void KZMediaItemGroupCD::setParentGroup(const KZMediaItemGroupPtr& parent) {
    if (!editable()) return;
    if (!parent) {
        KZMediaStoreValueRules::setAttributeValue(managedObject_, "parentGroup", Value());
    } else if (auto stored = std::dynamic_pointer_cast<KZMediaItemGroupCD>(parent); stored && stored->mediaGroup()) {
        KZMediaStoreValueRules::setAttributeValue(managedObject_, "parentGroup", Value(stored->mediaGroup()));
    } else {
        return;
    }
    updateLastModificationDate();
}

// Follows the same rule as the items: a group without stored children is not marked as loaded and
// is looked up again next time. The returned reference is to the cache, so changes to it do not
// reach the store.
std::vector<KZMediaItemGroupPtr>& KZMediaItemGroupCD::childGroups() {
    if (!childGroupsCached_) {
        auto loaded = childMediaGroupsFromMediaGroup(managedObject_, itemSortKey(), itemSortOrder(),
                                                     childGroupSortKey(), childGroupSortOrder());
        if (loaded) {
            childGroups_ = std::move(*loaded);
            childGroupsCached_ = true;
        }
    }
    return childGroups_;
}

// The list has to be cleared before loading, because loadItems leaves it untouched when the group
// has no entries and the old items would then remain. Dropping the representative lets the load
// build one from the new items. References to elements obtained earlier become invalid.
void KZMediaItemGroupCD::refetchItems() {
    items_.clear();
    itemsCached_ = false;
    representativeItem_.reset();
    loadItems();
}

void KZMediaItemGroupCD::refetchChildGroups() {
    childGroups_.clear();
    childGroupsCached_ = false;
    // Called only for its effect of filling the cache just emptied.
    childGroups();
}

std::optional<std::string> KZMediaItemGroupCD::managedObjectAttributeForMediaItemGroupProperty(const std::string& key) {
    return lookUp(groupAttributeMap(), key);
}

std::optional<std::string> KZMediaItemGroupCD::mediaItemGroupPropertyForManagedObjectAttribute(
    const std::string& attribute) {
    return lookUp(groupInverseMap(), attribute);
}

// This key has no attribute in the map; the write functions test for it first and leave the
// managed object alone.
bool KZMediaItemGroupCD::isNonBackedMediaItemGroupProperty(const std::string& key) {
    return !key.empty() && key == KZMediaItemGroupPropertyParentGroupIDs;
}

Value KZMediaItemGroupCD::valueForPropertyInManagedObject(const std::string& key, const NSManagedObjectPtr& object) {
    auto attribute = managedObjectAttributeForMediaItemGroupProperty(key);
    if (!object || !attribute) return Value();
    return KZMediaStoreValueRules::attributeValue(object, *attribute);
}

// A null object or an unmapped key is ignored without a report. The update variant below does the
// same but returns false.
void KZMediaItemGroupCD::setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                            const NSManagedObjectPtr& object) {
    if (!object || isNonBackedMediaItemGroupProperty(key)) return;
    if (auto attribute = managedObjectAttributeForMediaItemGroupProperty(key)) {
        KZMediaStoreValueRules::writeStoredValue(object, *attribute, value, groupNormalizedTwinOf(*attribute));
    }
}

void KZMediaItemGroupCD::setPropertiesInManagedObject(const ValueDictionary& properties,
                                                      const NSManagedObjectPtr& object) {
    if (!object) return;
    for (const auto& [key, value] : properties) setValueForPropertyInManagedObject(value, key, object);
}

bool KZMediaItemGroupCD::updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                               const NSManagedObjectPtr& object) {
    if (!object || isNonBackedMediaItemGroupProperty(key)) return false;
    auto attribute = managedObjectAttributeForMediaItemGroupProperty(key);
    if (!attribute) return false;
    return KZMediaStoreValueRules::updateStoredValue(object, *attribute, value, groupNormalizedTwinOf(*attribute));
}

bool KZMediaItemGroupCD::updatePropertiesInManagedObject(const ValueDictionary& properties,
                                                         const NSManagedObjectPtr& object) {
    if (!object) return false;
    bool written = false;
    // The |= form calls the update for every property even after one has returned true; a
    // short-circuiting || would stop writing at that point. Results of false, true, false give
    // true.
    for (const auto& [key, value] : properties) written |= updateValueForPropertyInManagedObject(value, key, object);
    return written;
}

// Each entry is an object that points to an item, so an item referred to by two entries appears
// twice in the list, and an entry without an item is skipped. No entries at all gives an empty
// optional, whereas entries that lead to no items give an empty list, which loadItems then caches
// as a valid result.
std::optional<std::vector<KZMediaItemPtr>> KZMediaItemGroupCD::mediaItemsFromEntriesInMediaGroup(
    const NSManagedObjectPtr& mediaGroup, const std::string& sortKey, int sortOrder) {
    auto entries = relatedObjects(mediaGroup, "entries");
    if (entries.empty()) return std::nullopt;
    std::vector<KZMediaItemPtr> items;
    for (const auto& entry : entries) {
        if (auto item = KZMediaStoreValueRules::attributeValue(entry, "item").asObjectOf<NSManagedObject>()) {
            items.push_back(KZMediaItemCD::initWithManagedObject(item));
        }
    }
    return KZMediaLibrary::sortedEntityArrayFromEntities(items, sortKey, sortOrder);
}

// Each child receives the same sort settings for its own items and children, so a tree opened from
// one group is ordered alike at every level. As with the entries, no children gives an empty
// optional and not an empty list.
std::optional<std::vector<KZMediaItemGroupPtr>> KZMediaItemGroupCD::childMediaGroupsFromMediaGroup(
    const NSManagedObjectPtr& mediaGroup, const std::string& itemSortKey, int itemSortOrder,
    const std::string& childGroupSortKey, int childGroupSortOrder) {
    auto children = relatedObjects(mediaGroup, "childGroups");
    if (children.empty()) return std::nullopt;
    std::vector<KZMediaItemGroupPtr> groups;
    for (const auto& child : children) {
        groups.push_back(mediaItemGroupWithMediaGroup(child, itemSortKey, itemSortOrder, childGroupSortKey,
                                                      childGroupSortOrder));
    }
    return KZMediaLibrary::sortedEntityArrayFromEntities(groups, childGroupSortKey, childGroupSortOrder);
}
