#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "platform/coredata/ns_managed_object.h"

class KZMediaItemGroupCD;
class KZMediaLibraryNotificationPool;
using KZMediaItemGroupCDPtr = std::shared_ptr<KZMediaItemGroupCD>;

// A group whose properties live in a stored MediaGroup object; its items, representative item and child
// groups are loaded from the store on first use and kept until refetched. In its context's
// notification pool while bound.
class KZMediaItemGroupCD : public KZMediaItemGroup {
    struct Token {};

public:
    KZMediaItemGroupCD(Token, NSManagedObjectPtr managedObject, std::string itemSortKey, int itemSortOrder,
                       std::string childGroupSortKey, int childGroupSortOrder);
    ~KZMediaItemGroupCD() override;

    // Items by title and child groups by name, both ascending.
    static KZMediaItemGroupCDPtr initWithMediaGroup(const NSManagedObjectPtr& mediaGroup,
                                                    const ValueDictionary& properties = {});
    static KZMediaItemGroupCDPtr initWithMediaGroup(const NSManagedObjectPtr& mediaGroup,
                                                    const ValueDictionary& properties, const std::string& itemSortKey,
                                                    int itemSortOrder, const std::string& childGroupSortKey,
                                                    int childGroupSortOrder);
    static KZMediaItemGroupCDPtr mediaItemGroupWithMediaGroup(const NSManagedObjectPtr& mediaGroup,
                                                              const std::string& itemSortKey, int itemSortOrder,
                                                              const std::string& childGroupSortKey,
                                                              int childGroupSortOrder);

    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;
    ValueDictionary properties() const override;
    void disconnectManagedObject() override;
    const NSManagedObjectPtr& mediaGroup() const { return managedObject_; }

    const std::vector<KZMediaItemPtr>& items() const override;
    std::vector<KZMediaItemPtr>& mutableItems() override;
    // Replaces the item cache (the stored entries stay) and drops the representative item.
    void setCachedItems(std::vector<KZMediaItemPtr> items) override;
    KZMediaItemPtr representativeItem() const override;
    // A new store-backed group for the stored parent, with this group's sort settings; null without one.
    KZMediaItemGroupPtr parentGroup() const override;
    // Only while editable: a store-backed group with a bound object becomes the parent, null clears it,
    // and the modification date is updated; a group of another class changes nothing.
    void setParentGroup(const KZMediaItemGroupPtr& parent) override;
    std::vector<KZMediaItemGroupPtr>& childGroups() override;
    void refetchItems();
    void refetchChildGroups();

    static std::optional<std::string> managedObjectAttributeForMediaItemGroupProperty(const std::string& key);
    static std::optional<std::string> mediaItemGroupPropertyForManagedObjectAttribute(const std::string& attribute);
    static bool isNonBackedMediaItemGroupProperty(const std::string& key);

    static Value valueForPropertyInManagedObject(const std::string& key, const NSManagedObjectPtr& object);
    static void setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                   const NSManagedObjectPtr& object);
    static void setPropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object);
    static bool updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                      const NSManagedObjectPtr& object);
    static bool updatePropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object);

    // One store-backed item per entry with an item, sorted; none when the group has no entries.
    static std::optional<std::vector<KZMediaItemPtr>> mediaItemsFromEntriesInMediaGroup(
        const NSManagedObjectPtr& mediaGroup, const std::string& sortKey, int sortOrder);
    // One store-backed group per child, sorted by the child-group settings; none without children.
    static std::optional<std::vector<KZMediaItemGroupPtr>> childMediaGroupsFromMediaGroup(
        const NSManagedObjectPtr& mediaGroup, const std::string& itemSortKey, int itemSortOrder,
        const std::string& childGroupSortKey, int childGroupSortOrder);

private:
    void loadItems() const;

    NSManagedObjectPtr managedObject_;
    // The notification pool the group was registered in, which its destructor leaves.
    std::shared_ptr<KZMediaLibraryNotificationPool> pool_;
    // Caches; a load that finds nothing leaves them uncached, so the next use loads again.
    mutable std::vector<KZMediaItemPtr> items_;
    mutable bool itemsCached_ = false;
    mutable KZMediaItemPtr representativeItem_;
    std::vector<KZMediaItemGroupPtr> childGroups_;
    bool childGroupsCached_ = false;
};
