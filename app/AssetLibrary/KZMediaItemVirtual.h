#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"

class KZMediaItemVirtual;
using KZMediaItemVirtualPtr = std::shared_ptr<KZMediaItemVirtual>;

// One item merged from its copies on several devices (copies sharing a global persistent id). It holds
// no values of its own: every read is computed from the copies by a rule per property, with fixed device
// priorities, and the few writable properties go through to chosen copies.
class KZMediaItemVirtual : public KZMediaItem {
public:
    // `items` sorted by device priority; the copies the query matched are the given copies minus the
    // augmentative ones (fetched only because a matched copy exists), in the given order.
    KZMediaItemVirtual(const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemPtr>& augmentativeItems);
    static KZMediaItemVirtualPtr virtualMediaItemFromItems(const std::vector<KZMediaItemPtr>& items,
                                                           const std::vector<KZMediaItemPtr>& augmentativeItems);

    // A virtual item over the same copies.
    KZMediaEntityPtr copy() const override;
    bool isVirtual() const override { return true; }
    const std::vector<KZMediaItemPtr>& items() const { return items_; }
    const std::vector<KZMediaItemPtr>& itemsFromQuery() const { return itemsFromQuery_; }

    // The merged value; artwork, artwork URL and the properties restricted to the matched copies still
    // read from offline copies when no copy is connected.
    Value valueForProperty(const std::string& key) const override;
    // Last played date and position on every connected copy; play count and last modification date on
    // one copy; anything else is ignored.
    void setValue(const Value& value, const std::string& key) override;
    // Device id: any copy's, whatever its device's state.
    bool isValueForProperty(const std::string& key, const Value& value) const override;
    // Device-id predicates: every copy must match "not equal", one copy suffices otherwise.
    bool matchesFilterPredicate(const KZMediaPropertyPredicate& predicate) const override;
    // The devices of the copies in order, whatever their state.
    std::optional<std::vector<KZDevicePtr>> devices() const override;
    unsigned deviceTypeMask() const override { return deviceTypesContainingItem(); }
    // The types of the devices of connected copies, ORed.
    unsigned deviceTypesContainingItem() const;
    KZMediaItemPtr localMediaItem() const { return localMediaItemFromItems(items_); }
    KZMediaItemPtr cloudMediaItem() const { return cloudMediaItemFromItems(items_); }

    using Items = std::vector<KZMediaItemPtr>;

    // Sorted copies; equal priorities keep their given order.
    static Items mediaItemsSortedByDevicePriority(const Items& items);
    static Items mediaItemsSortedByTitlePriority(const Items& items);
    static Items mediaItemsSortedByAssetFileSizePriority(const Items& items);
    static int priorityForDeviceType(unsigned deviceType);
    static int titlePriorityForDeviceType(unsigned deviceType, std::int64_t itemShareState);
    static int assetFileSizePriorityForDeviceType(unsigned deviceType);

    using ItemVisitor = std::function<void(const KZMediaItemPtr& item, std::size_t index, bool& stop)>;
    // Visits copies in order (skipping those not on a connected device when asked; the index still
    // counts them) until the visitor sets stop.
    static void enumerateItems(const Items& items, bool fromOnlyConnectedDevices, const ItemVisitor& visitor);
    static KZMediaItemPtr firstItemWithNonNilValueForProperty(const std::string& key, const Items& items,
                                                             bool fromOnlyConnectedDevices);
    // Among connected copies, the latest date; the earlier copy wins a tie. Non-dates are ignored.
    static KZMediaItemPtr itemWithLatestValueForProperty(const std::string& key, const Items& items);
    static KZMediaItemPtr itemWithEarliestValueForProperty(const std::string& key, const Items& items,
                                                          bool fromOnlyConnectedDevices);
    static Value valueForPropertyFromFirstItemWithNonNilValueForProperty(const std::string& key, const std::string& other,
                                                                         const Items& items, bool fromOnlyConnectedDevices);
    static Value valueForPropertyOfLatestItemWithProperty(const std::string& key, const std::string& dateKey,
                                                          const Items& items);
    static Value valueForPropertyOfEarliestItemWithProperty(const std::string& key, const std::string& dateKey,
                                                            const Items& items, bool fromOnlyConnectedDevices);
    // Over connected copies: the sum as a double, the bitwise OR as an integer; 0 without any.
    static Value valueForPropertyFromSumOfItems(const std::string& key, const Items& items);
    static Value valueForPropertyFromLogicalOrOfItems(const std::string& key, const Items& items);
    // Over connected copies: an array's elements or a single value, distinct (set) or all in copy order
    // (array); with copy set, entity elements are copied.
    static Value aggregateSetValueForProperty(const std::string& key, const Items& items, bool copy);
    static Value aggregateArrayValueForProperty(const std::string& key, const Items& items, bool copy);
    static Value valueForPropertyFromItems(const std::string& key, const Items& items, bool preSortedByPriority,
                                           bool fromOnlyConnectedDevices = true);
    static void setValueForPropertyToItems(const Value& value, const std::string& key, const Items& items,
                                           bool preSortedByPriority);
    static void setValueForPropertyForAllItems(const Value& value, const std::string& key, const Items& items);
    static void setValueForPropertyToFirstItemWithNonNilValueForProperty(const Value& value, const std::string& key,
                                                                         const std::string& other, const Items& items);
    // The first copy on a local (cloud) device, whatever its state.
    static KZMediaItemPtr localMediaItemFromItems(const Items& items);
    static KZMediaItemPtr cloudMediaItemFromItems(const Items& items);
    static Items itemsFromItemsByRemovingItems(const Items& items, const Items& removed);
    static bool isPropertyCalculatedOnlyOverQueriedItems(const std::string& key);
    static bool isValueForPropertyEqualToInAnyOfItems(const std::string& key, const Value& value, const Items& items);

protected:
    std::string className() const override { return "KZMediaItemVirtual"; }

private:
    KZMediaItemVirtual() = default;

    Items items_;
    Items itemsFromQuery_;
};
