/*
 * Merges the copies of one media item on several devices into a single item whose reads are
 * computed on demand. A read picks the full or the query-matched copy list, then a rule chosen by
 * property key, which picks one copy, sums, combines bits or gathers elements. Most rules see only
 * connected copies, so a result can change when a device connects or drops. Writes go the other
 * way and reach either all connected copies or one chosen copy. The member functions rely on the
 * main list being sorted by device priority once, at construction.
 */
#include "app/AssetLibrary/KZMediaItemVirtual.h"

#include <algorithm>
#include <set>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

using Items = KZMediaItemVirtual::Items;

// A copy without a device gets type 0, which adds no bits when types are ORed together.
unsigned deviceTypeOf(const KZMediaItem& item) {
    KZDevicePtr device = item.device();
    return device ? device->type() : 0;
}

// A copy without a device counts as not connected, so the connected-only rules pass over it.
bool isOnConnectedDevice(const KZMediaItem& item) {
    KZDevicePtr device = item.device();
    return device && device->state() == KZDeviceState_Connected;
}

// A copy with what one look-up of its device tells: its priority under a rule and whether it is connected.
struct RankedCopy {
    // A lower number ranks earlier.
    int priority;
    bool connected;
    // Points into the list that was ranked, so that list must stay alive and unchanged while the
    // ranking is in use.
    const KZMediaItemPtr* item;
};

// The copies stably sorted by `priority(item, deviceType)`, looking each copy's device up once.
template <class Priority>
std::vector<RankedCopy> rankedCopies(const Items& items, Priority priority) {
    std::vector<RankedCopy> ranked;
    ranked.reserve(items.size());
    for (const auto& item : items) {
        KZDevicePtr device = item->device();
        ranked.push_back({priority(*item, device ? device->type() : 0u),
                          device && device->state() == KZDeviceState_Connected, &item});
    }
    // Stability matters here: copies of equal priority keep their incoming order, so the same list
    // gives the same winner each time.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedCopy& a, const RankedCopy& b) { return a.priority < b.priority; });
    return ranked;
}

template <class Priority>
Items stableSortedBy(const Items& items, Priority priority) {
    Items sorted;
    sorted.reserve(items.size());
    for (const RankedCopy& copy : rankedCopies(items, priority)) sorted.push_back(*copy.item);
    return sorted;
}

// The first non-nil value under the key in the rule's priority order, over connected copies when asked.
template <class Priority>
Value firstNonNilValueByPriority(const std::string& key, const Items& items, bool onlyConnected, Priority priority) {
    // All copies are ranked first and filtered afterwards. A copy with a nil value does not end
    // the search: if the best copy has no title, the next one in rank supplies it.
    for (const RankedCopy& copy : rankedCopies(items, priority)) {
        if (onlyConnected && !copy.connected) continue;
        Value value = (*copy.item)->valueForProperty(key);
        if (!value.isNone()) return value;
    }
    return Value();
}

// Adapts the title rule to the (item, deviceType) form that the ranking calls for each copy.
int titlePriorityOf(const KZMediaItem& item, unsigned deviceType) {
    // Only a cloud copy's priority depends on its share state; other copies need not read it.
    return KZMediaItemVirtual::titlePriorityForDeviceType(deviceType, deviceType == KZDeviceType_Cloud ? item.shareState() : 0);
}

int assetFileSizePriorityOf(const KZMediaItem&, unsigned deviceType) {
    return KZMediaItemVirtual::assetFileSizePriorityForDeviceType(deviceType);
}

int devicePriorityOf(const KZMediaItem&, unsigned deviceType) {
    return KZMediaItemVirtual::priorityForDeviceType(deviceType);
}

// Keys whose merged value is read from the query-matched copies alone, so an augmentative copy
// does not supply them. The set is built on the first call and reused afterwards.
const std::set<std::string>& propertiesRestrictedToQueriedItems() {
    static const std::set<std::string> keys{
        KZMediaItemPropertyLibraryInsertionDate, KZMediaItemPropertyAssetFileSize,   KZMediaItemPropertyTitle,
        KZMediaItemPropertyReleaseDate,          KZMediaItemPropertyArtistArtwork, KZMediaItemPropertyArtistArtworkURL,
    };
    return keys;
}

// The copy with the latest (or earliest) date under the key; the earlier copy wins a tie.
KZMediaItemPtr itemWithExtremeDate(const std::string& key, const Items& items, bool onlyConnected, bool latest) {
    KZMediaItemPtr chosen;
    NSDate best;
    KZMediaItemVirtual::enumerateItems(items, onlyConnected, [&](const KZMediaItemPtr& item, std::size_t, bool&) {
        Value value = item->valueForProperty(key);
        const NSDate* date = value.asDate();
        // A copy whose value is missing or not a date is passed over; if this holds for all
        // copies, the result is null.
        if (!date) return;
        // The test on chosen comes first because best holds no real date until a copy is picked.
        // Both comparisons are strict, which settles ties: with dates 10, 20, 20 and latest asked,
        // the second copy stays chosen.
        if (!chosen || (latest ? best < *date : *date < best)) {
            chosen = item;
            best = *date;
        }
    });
    return chosen;
}

// Turns "no copy was chosen" into a nil value, so the callers need no null check of their own.
Value valueOf(const KZMediaItemPtr& item, const std::string& key) {
    return item ? item->valueForProperty(key) : Value();
}

// Every element the connected copies hold under the key, in copy order.
ValueArray aggregatedElements(const std::string& key, const Items& items, bool copy) {
    ValueArray elements;
    auto add = [&](const Value& element) {
        // Only elements that are media entities are duplicated; strings, numbers and other values
        // are added as they are even when copies are asked for.
        if (copy) {
            if (auto entity = element.asObjectOf<KZMediaEntity>()) {
                elements.emplace_back(entity->copy());
                return;
            }
        }
        elements.push_back(element);
    };
    KZMediaItemVirtual::enumerateItems(items, true, [&](const KZMediaItemPtr& item, std::size_t, bool&) {
        Value value = item->valueForProperty(key);
        if (value.isNone()) return;
        // Arrays are flattened by one level: copies holding [a, b] and c give a, b, c, while an
        // array nested inside an array stays one element.
        if (const ValueArray* array = value.asArray()) {
            for (const Value& element : *array) add(element);
        } else {
            add(value);
        }
    });
    return elements;
}

}  // namespace

// Sorting here is what lets the members pass items_ on as already sorted by priority. The matched
// list is built from the constructor argument instead, so it keeps the caller's order.
KZMediaItemVirtual::KZMediaItemVirtual(const std::vector<KZMediaItemPtr>& items,
                                       const std::vector<KZMediaItemPtr>& augmentativeItems)
    : items_(mediaItemsSortedByDevicePriority(items)), itemsFromQuery_(itemsFromItemsByRemovingItems(items, augmentativeItems)) {}

KZMediaItemVirtualPtr KZMediaItemVirtual::virtualMediaItemFromItems(const std::vector<KZMediaItemPtr>& items,
                                                                    const std::vector<KZMediaItemPtr>& augmentativeItems) {
    return std::make_shared<KZMediaItemVirtual>(items, augmentativeItems);
}

KZMediaEntityPtr KZMediaItemVirtual::copy() const {
    // The default constructor is private, which std::make_shared cannot reach, hence the plain
    // new. The lists are taken over as they stand, already sorted, and they point to the same
    // items, so a write through the duplicate reaches the same copies.
    std::shared_ptr<KZMediaItemVirtual> copy(new KZMediaItemVirtual());
    copy->items_ = items_;
    copy->itemsFromQuery_ = itemsFromQuery_;
    return copy;
}

Value KZMediaItemVirtual::valueForProperty(const std::string& key) const {
    bool restricted = isPropertyCalculatedOnlyOverQueriedItems(key);
    const Items& list = restricted ? itemsFromQuery_ : items_;
    // The first pass considers connected copies only. Sums and bit masks come back as a number
    // even without any copy, so for them this pass is final and 0 is a real answer.
    Value value = valueForPropertyFromItems(key, list, true, true);
    if (!value.isNone()) return value;
    if (key != KZMediaItemPropertyArtwork && key != KZMediaItemPropertyArtworkURL && !restricted) return Value();
    // Offline copies are consulted only when the whole list is offline. If one copy is connected
    // but has no artwork, the result stays nil even though an offline copy may have some.
    bool anyConnected = std::any_of(list.begin(), list.end(), [](const KZMediaItemPtr& item) { return isOnConnectedDevice(*item); });
    if (anyConnected) return Value();
    return valueForPropertyFromItems(key, list, true, false);
}

void KZMediaItemVirtual::setValue(const Value& value, const std::string& key) {
    setValueForPropertyToItems(value, key, items_, true);
}

bool KZMediaItemVirtual::isValueForProperty(const std::string& key, const Value& value) const {
    // The merged device id is that of one copy only, the first connected one with an asset URL, so
    // comparing against it would miss the other copies.
    if (key == KZMediaItemPropertyDeviceID) return isValueForPropertyEqualToInAnyOfItems(key, value, items_);
    return KZMediaItem::isValueForProperty(key, value);
}

bool KZMediaItemVirtual::matchesFilterPredicate(const KZMediaPropertyPredicate& predicate) const {
    if (predicate.property() != KZMediaItemPropertyDeviceID) return KZMediaItem::matchesFilterPredicate(predicate);
    std::vector<KZMediaEntityPtr> copies(items_.begin(), items_.end());
    // With copies on devices A and B, "equal to A" holds because one copy matches, and "not equal
    // to A" fails because the copy on A does not. Using the any-match for both would make both
    // hold at once.
    if (predicate.comparisonType() == KZMediaPredicateComparisonTypeNotEqualTo) {
        return allEntitiesMatchFilterPredicate(copies, predicate);
    }
    return anyEntitiesMatchFilterPredicate(copies, predicate);
}

std::optional<std::vector<KZDevicePtr>> KZMediaItemVirtual::devices() const {
    std::vector<KZDevicePtr> devices;
    for (const auto& item : items_) {
        // Copies without a device are left out, so positions here need not line up with items().
        // Two copies on one device list it twice. The result is an empty list, not an empty
        // optional, when there are no devices.
        if (KZDevicePtr device = item->device()) devices.push_back(std::move(device));
    }
    return devices;
}

unsigned KZMediaItemVirtual::deviceTypesContainingItem() const {
    unsigned types = 0;
    for (const auto& item : items_) {
        // Offline copies add nothing, so an item whose devices are all offline yields 0.
        if (isOnConnectedDevice(*item)) types |= deviceTypeOf(*item);
    }
    return types;
}

Items KZMediaItemVirtual::mediaItemsSortedByDevicePriority(const Items& items) {
    return stableSortedBy(items, devicePriorityOf);
}

Items KZMediaItemVirtual::mediaItemsSortedByTitlePriority(const Items& items) {
    return stableSortedBy(items, titlePriorityOf);
}

Items KZMediaItemVirtual::mediaItemsSortedByAssetFileSizePriority(const Items& items) {
    return stableSortedBy(items, assetFileSizePriorityOf);
}

// Lower numbers come first. This order decides which copy answers for properties without a rule of
// their own and which one takes single-copy writes. Unknown types, and type 0 of a copy without a
// device if no case matches it, share the last place.
int KZMediaItemVirtual::priorityForDeviceType(unsigned deviceType) {
    switch (deviceType) {
    case KZDeviceType_Local: return 0;
    case KZDeviceType_Cloud: return 1;
    case KZDeviceType_PC: return 2;
    case KZDeviceType_Ruzizo: return 3;
    case KZDeviceType_Mobile: return 4;
    case KZDeviceType_Facebook: return 5;
    case KZDeviceType_Web: return 6;
    default: return 7;
    }
}

int KZMediaItemVirtual::titlePriorityForDeviceType(unsigned deviceType, std::int64_t itemShareState) {
    switch (deviceType) {
    case KZDeviceType_Local: return 1;
    // A cloud copy leads unless its share state has bit 4 set and bit 1 clear. State 4 gives 5,
    // behind the local, PC, mobile and Ruzizo copies but ahead of Facebook; states 0 and 5 both
    // give 0.
    case KZDeviceType_Cloud: return (itemShareState & 4) != 0 && (itemShareState & 1) == 0 ? 5 : 0;
    case KZDeviceType_PC: return 2;
    case KZDeviceType_Ruzizo: return 4;
    case KZDeviceType_Mobile: return 3;
    case KZDeviceType_Facebook: return 6;
    default: return 7;
    }
}

// Differs from the general order in that cloud goes before local, and the Ruzizo and Web types
// have no case here and fall to the last place.
int KZMediaItemVirtual::assetFileSizePriorityForDeviceType(unsigned deviceType) {
    switch (deviceType) {
    case KZDeviceType_Local: return 1;
    case KZDeviceType_Cloud: return 0;
    case KZDeviceType_PC: return 2;
    case KZDeviceType_Mobile: return 3;
    case KZDeviceType_Facebook: return 4;
    default: return 5;
    }
}

// The basis of most rules below. Each entry must be non-null when filtering is on, since its
// device is looked up before the visit.
void KZMediaItemVirtual::enumerateItems(const Items& items, bool fromOnlyConnectedDevices, const ItemVisitor& visitor) {
    bool stop = false;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (fromOnlyConnectedDevices && !isOnConnectedDevice(*items[index])) continue;
        // The index is the position in the full list: if the first of three copies is offline, the
        // visitor sees 1 and 2. One stop flag serves the whole run and is checked after each
        // visit.
        visitor(items[index], index, stop);
        if (stop) return;
    }
}

KZMediaItemPtr KZMediaItemVirtual::firstItemWithNonNilValueForProperty(const std::string& key, const Items& items,
                                                                      bool fromOnlyConnectedDevices) {
    KZMediaItemPtr found;
    enumerateItems(items, fromOnlyConnectedDevices, [&](const KZMediaItemPtr& item, std::size_t, bool& stop) {
        // Only nil is skipped; a value such as 0 or an empty string still makes its copy the
        // match. Null is returned when no copy qualifies.
        if (item->valueForProperty(key).isNone()) return;
        found = item;
        stop = true;
    });
    return found;
}

KZMediaItemPtr KZMediaItemVirtual::itemWithLatestValueForProperty(const std::string& key, const Items& items) {
    return itemWithExtremeDate(key, items, true, true);
}

KZMediaItemPtr KZMediaItemVirtual::itemWithEarliestValueForProperty(const std::string& key, const Items& items,
                                                                   bool fromOnlyConnectedDevices) {
    return itemWithExtremeDate(key, items, fromOnlyConnectedDevices, false);
}

Value KZMediaItemVirtual::valueForPropertyFromFirstItemWithNonNilValueForProperty(const std::string& key,
                                                                                  const std::string& other,
                                                                                  const Items& items,
                                                                                  bool fromOnlyConnectedDevices) {
    // One key selects the copy and another is read from it. The result can be nil even if a later
    // copy has a value, because the search does not resume once a copy is selected.
    return valueOf(firstItemWithNonNilValueForProperty(other, items, fromOnlyConnectedDevices), key);
}

Value KZMediaItemVirtual::valueForPropertyOfLatestItemWithProperty(const std::string& key, const std::string& dateKey,
                                                                   const Items& items) {
    // Keeps related values together: for the last played position, the copy played most recently
    // supplies it, even if another copy holds a larger position.
    return valueOf(itemWithLatestValueForProperty(dateKey, items), key);
}

Value KZMediaItemVirtual::valueForPropertyOfEarliestItemWithProperty(const std::string& key, const std::string& dateKey,
                                                                     const Items& items, bool fromOnlyConnectedDevices) {
    return valueOf(itemWithEarliestValueForProperty(dateKey, items, fromOnlyConnectedDevices), key);
}

Value KZMediaItemVirtual::valueForPropertyFromSumOfItems(const std::string& key, const Items& items) {
    double sum = 0;
    enumerateItems(items, true, [&](const KZMediaItemPtr& item, std::size_t, bool&) {
        Value value = item->valueForProperty(key);
        // Values that are not numbers count as nothing: 2, nil and 3 give 5.0.
        if (value.isNumber()) sum += value.doubleValue();
    });
    return Value(sum);
}

Value KZMediaItemVirtual::valueForPropertyFromLogicalOrOfItems(const std::string& key, const Items& items) {
    std::int64_t bits = 0;
    enumerateItems(items, true, [&](const KZMediaItemPtr& item, std::size_t, bool&) {
        Value value = item->valueForProperty(key);
        // Bits accumulate over the copies: 1 on one and 4 on another read as 5, so a bit is set if
        // any connected copy has it.
        if (value.isNumber()) bits |= value.integerValue();
    });
    return Value(bits);
}

Value KZMediaItemVirtual::aggregateSetValueForProperty(const std::string& key, const Items& items, bool copy) {
    ValueArray distinct;
    for (Value& element : aggregatedElements(key, items, copy)) {
        // A linear search needs only equality between values and keeps the order of first
        // appearance: a, b, a becomes a, b. The cost grows with the square of the element count.
        // When copying is on, the comparison is between the copied entities.
        if (std::find(distinct.begin(), distinct.end(), element) == distinct.end()) distinct.push_back(std::move(element));
    }
    return Value(std::move(distinct));
}

Value KZMediaItemVirtual::aggregateArrayValueForProperty(const std::string& key, const Items& items, bool copy) {
    return Value(aggregatedElements(key, items, copy));
}

// The central table of read rules; the first matching key wins. The presorted flag matters only to
// the last rule, as the others rank the copies themselves or do not depend on device priority. The
// connected-only flag does not affect the latest-date, sum, bit and aggregate rules, which read
// connected copies regardless.
Value KZMediaItemVirtual::valueForPropertyFromItems(const std::string& key, const Items& items, bool preSortedByPriority,
                                                    bool fromOnlyConnectedDevices) {
    const bool F = fromOnlyConnectedDevices;
    if (key == KZMediaItemPropertyTitle) return firstNonNilValueByPriority(key, items, F, titlePriorityOf);
    if (key == KZMediaItemPropertyAssetFileSize) return firstNonNilValueByPriority(key, items, F, assetFileSizePriorityOf);
    if (key == KZMediaItemPropertyLastModificationDate || key == KZMediaItemPropertyLastPlayedDate ||
        key == KZMediaItemPropertyLastSharedToDate || key == KZMediaItemPropertyLastSharedFromDate) {
        return valueForPropertyOfLatestItemWithProperty(key, key, items);
    }
    if (key == KZMediaItemPropertyLibraryInsertionDate) {
        Items candidates;
        if (auto cloud = cloudMediaItemFromItems(items)) candidates.push_back(cloud);
        if (auto local = localMediaItemFromItems(items)) candidates.push_back(local);
        // The earliest date is taken from the first cloud and first local copy when either exists;
        // other copies are used only when there is neither. The candidates are gathered whatever
        // their device's state, and the flag then filters them.
        return valueForPropertyOfEarliestItemWithProperty(key, key, candidates.empty() ? items : candidates, F);
    }
    if (key == KZMediaItemPropertyLastPlayedPosition) {
        // The date picks the copy and the position is read from it, which is why writes of either
        // property go to all connected copies.
        return valueForPropertyOfLatestItemWithProperty(key, KZMediaItemPropertyLastPlayedDate, items);
    }
    if (key == KZMediaItemPropertyPlayCount) return valueForPropertyFromSumOfItems(key, items);
    if (key == KZMediaItemPropertyShareState) return valueForPropertyFromLogicalOrOfItems(key, items);
    if (key == KZMediaItemPropertyGroupNames) return aggregateSetValueForProperty(key, items, false);
    if (key == KZMediaItemPropertyGroupIDs) return aggregateArrayValueForProperty(key, items, false);
    if (key == KZMediaItemPropertyLocalFileLocation || key == KZMediaItemPropertyFlags) {
        return valueForPropertyFromLogicalOrOfItems(key, items);
    }
    if (key == KZMediaItemPropertyShareFromEvents || key == KZMediaItemPropertyShareToEvents) {
        return firstNonNilValueByPriority(key, items, F, devicePriorityOf);
    }
    if (key == KZMediaItemPropertyArtistArtworkURL || key == KZMediaItemPropertyArtistArtwork) {
        // Takes the first copy in the given list that has the value, without ranking by device.
        return valueForPropertyFromFirstItemWithNonNilValueForProperty(key, key, items, F);
    }
    const Items& ordered = preSortedByPriority ? items : mediaItemsSortedByDevicePriority(items);
    // Requiring an asset URL makes the remaining properties come from one and the same copy, so
    // they describe it consistently. A copy without a URL is passed over even if it holds the
    // wanted value.
    return valueForPropertyFromFirstItemWithNonNilValueForProperty(key, KZMediaItemPropertyAssetURL, ordered, F);
}

void KZMediaItemVirtual::setValueForPropertyToItems(const Value& value, const std::string& key, const Items& items,
                                                    bool preSortedByPriority) {
    if (key == KZMediaItemPropertyLastPlayedDate || key == KZMediaItemPropertyLastPlayedPosition) {
        setValueForPropertyForAllItems(value, key, items);
        return;
    }
    // From here on only the play count and the last modification date are written; a write to
    // another key ends without effect.
    if (key != KZMediaItemPropertyPlayCount && key != KZMediaItemPropertyLastModificationDate) return;
    const Items& ordered = preSortedByPriority ? items : mediaItemsSortedByDevicePriority(items);
    // Picks a copy the same way the general read rule does, among connected copies. Without one,
    // the write is dropped.
    KZMediaItemPtr target = firstItemWithNonNilValueForProperty(KZMediaItemPropertyAssetURL, ordered, true);
    if (!target) return;
    if (key == KZMediaItemPropertyPlayCount && value.isNumber()) {
        // The count reads as the sum over connected copies, so the chosen copy takes what the others lack.
        std::int64_t others = 0;
        enumerateItems(ordered, true, [&](const KZMediaItemPtr& item, std::size_t, bool&) {
            // Identity of the pointer, not equality of content, tells the target from the rest.
            // Only connected copies are counted, matching what the sum reads.
            if (item != target) others += item->valueForProperty(key).integerValue();
        });
        // If the target holds 3 and another copy 4, writing 10 stores 6, and the sum reads 10.
        // Writing 2 would need -2, so 0 is stored and the sum reads 4: the merged count cannot go
        // below what the other copies hold.
        target->setValue(Value(std::max<std::int64_t>(0, value.integerValue() - others)), key);
        return;
    }
    // Reached by modification dates and by play counts that are not numbers. A date written here
    // reads back as the merged one only while no other connected copy has a later date.
    target->setValue(value, key);
}

void KZMediaItemVirtual::setValueForPropertyForAllItems(const Value& value, const std::string& key, const Items& items) {
    // Offline copies are skipped and keep their old value.
    enumerateItems(items, true, [&](const KZMediaItemPtr& item, std::size_t, bool&) { item->setValue(value, key); });
}

void KZMediaItemVirtual::setValueForPropertyToFirstItemWithNonNilValueForProperty(const Value& value, const std::string& key,
                                                                                  const std::string& other,
                                                                                  const Items& items) {
    if (auto item = firstItemWithNonNilValueForProperty(other, items, true)) item->setValue(value, key);
}

KZMediaItemPtr KZMediaItemVirtual::localMediaItemFromItems(const Items& items) {
    for (const auto& item : items) {
        if (deviceTypeOf(*item) == KZDeviceType_Local) return item;
    }
    return nullptr;
}

KZMediaItemPtr KZMediaItemVirtual::cloudMediaItemFromItems(const Items& items) {
    for (const auto& item : items) {
        if (deviceTypeOf(*item) == KZDeviceType_Cloud) return item;
    }
    return nullptr;
}

Items KZMediaItemVirtual::itemsFromItemsByRemovingItems(const Items& items, const Items& removed) {
    Items kept;
    for (const auto& item : items) {
        // Entries are matched by pointer, so a separate object describing the same media is kept.
        // Entries to remove that are not in the list have no effect.
        if (std::find(removed.begin(), removed.end(), item) == removed.end()) kept.push_back(item);
    }
    return kept;
}

bool KZMediaItemVirtual::isPropertyCalculatedOnlyOverQueriedItems(const std::string& key) {
    return !key.empty() && propertiesRestrictedToQueriedItems().count(key) != 0;
}

bool KZMediaItemVirtual::isValueForPropertyEqualToInAnyOfItems(const std::string& key, const Value& value, const Items& items) {
    // Each copy applies its own comparison, connected or not; an empty list gives false.
    return std::any_of(items.begin(), items.end(), [&](const KZMediaItemPtr& item) { return item->isValueForProperty(key, value); });
}
