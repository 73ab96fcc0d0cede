#include "app/AssetLibrary/KZMediaLibraryCDVirtualItems.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"

namespace {

using Items = std::vector<KZMediaItemPtr>;

std::string globalPersistentIdOf(const KZMediaItem& item) {
    const Value id = item.valueForProperty(KZMediaItemPropertyGlobalPersistentID);
    return id.isString() ? *id.asString() : std::string();
}

// Titles, album titles and podcast titles sort by their folded text, as the store sorts them: the
// name of the attribute that keeps the folded text, empty for other keys.
std::string foldedTwinOfSortKey(const std::string& sortKey) {
    const std::optional<std::string> attribute = KZMediaItemCD::managedObjectAttributeForMediaItemProperty(sortKey);
    return attribute ? KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName(*attribute, "MediaItem") : std::string();
}

// The folded form of a text an item gave for the sort key: a stored item's folded twin as stored,
// else the text folded here.
Value foldedSortText(const KZMediaItem& item, const std::string& text, const std::string& twin) {
    if (const auto* stored = dynamic_cast<const KZMediaItemCD*>(&item)) {
        Value folded = KZMediaStoreValueRules::attributeValue(stored->managedObject(), twin);
        if (folded.isString()) return folded;
    }
    std::optional<std::string> folded = KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(text);
    return folded ? Value(std::move(*folded)) : Value(std::string());
}

// -1, 0 or 1 for two values of the sorting type; none sorts first, values of another kind are equal.
int compareSortValues(const Value& a, const Value& b, int sortingType) {
    if (a.isNone() || b.isNone()) return a.isNone() == b.isNone() ? 0 : (a.isNone() ? -1 : 1);
    switch (sortingType) {
    case KZMediaSortingTypeString:
        if (a.isString() && b.isString()) {
            const int c = a.asString()->compare(*b.asString());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return 0;
    case KZMediaSortingTypeNumber:
        if (a.isNumber() && b.isNumber()) {
            const double x = a.doubleValue(), y = b.doubleValue();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return 0;
    case KZMediaSortingTypeDate:
        if (a.isDate() && b.isDate()) return *a.asDate() < *b.asDate() ? -1 : (*b.asDate() < *a.asDate() ? 1 : 0);
        return 0;
    default:
        return 0;
    }
}

// Sorts by the query's item sort key; each item's value is read (and folded) once.
void sortByQuery(Items& result, const KZMediaQuery& query) {
    const std::string& key = query.itemSortingKey();
    const int type = KZMediaEntity::sortingTypeForProperty(key);
    if (type == KZMediaSortingTypeNone) return;
    const int order = query.itemSortingOrder();
    const bool descending = order == KZMediaSortOrderDescending ||
                            (order == KZMediaSortOrderNatural &&
                             (type == KZMediaSortingTypeNumber || type == KZMediaSortingTypeDate));
    const std::string twin = type == KZMediaSortingTypeString ? foldedTwinOfSortKey(key) : std::string();
    std::vector<Value> values;
    values.reserve(result.size());
    for (const KZMediaItemPtr& item : result) {
        Value value = item->valueForProperty(key);
        if (!twin.empty() && value.isString()) value = foldedSortText(*item, *value.asString(), twin);
        values.push_back(std::move(value));
    }
    std::vector<std::size_t> positions(result.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        const int c = compareSortValues(values[a], values[b], type);
        return descending ? c > 0 : c < 0;
    });
    Items sorted;
    sorted.reserve(result.size());
    for (std::size_t index : positions) sorted.push_back(result[index]);
    result = std::move(sorted);
}

}  // namespace

std::vector<KZMediaItemPtr> KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
    const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemPtr>& augmentativeItems,
    const KZMediaQuery& query) {
    // Output slots in order; each is a bucket: one item without id, or the items of one id.
    std::vector<Items> buckets;
    std::unordered_map<std::string, std::size_t> bucketOfId;
    std::vector<std::string> idOfBucket;
    for (const KZMediaItemPtr& item : items) {
        if (!item) continue;
        std::string id = globalPersistentIdOf(*item);
        if (id.empty()) {
            buckets.push_back({item});
            idOfBucket.emplace_back();
            continue;
        }
        auto [slot, isNew] = bucketOfId.try_emplace(id, buckets.size());
        if (isNew) {
            buckets.push_back({item});
            idOfBucket.push_back(std::move(id));
        } else {
            buckets[slot->second].push_back(item);
        }
    }
    std::unordered_map<std::string, Items> augmentativeOfId;
    for (const KZMediaItemPtr& item : augmentativeItems) {
        if (!item) continue;
        std::string id = globalPersistentIdOf(*item);
        if (!id.empty()) augmentativeOfId[std::move(id)].push_back(item);
    }

    Items result;
    result.reserve(buckets.size());
    bool madeVirtualItem = false;
    for (std::size_t slot = 0; slot < buckets.size(); ++slot) {
        Items& bucket = buckets[slot];
        if (bucket.size() == 1) {
            result.push_back(bucket.front());
            continue;
        }
        auto augmentative = augmentativeOfId.find(idOfBucket[slot]);
        result.push_back(KZMediaItemVirtual::virtualMediaItemFromItems(
            bucket, augmentative == augmentativeOfId.end() ? Items{} : augmentative->second));
        madeVirtualItem = true;
    }
    if (madeVirtualItem) sortByQuery(result, query);
    return result;
}
