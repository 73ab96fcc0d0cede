#include "app/AssetLibrary/KZMediaLibraryCDVirtualItems.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"
#include "platform/coredata/stored_value.h"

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

// The sort type of the query's item sort key, whether it sorts descending, and the folded twin of
// a text key (empty for other keys).
struct SortRule {
    int type = KZMediaSortingTypeNone;
    bool descending = false;
    std::string twin;
};

SortRule sortRuleOf(const KZMediaQuery& query) {
    SortRule rule;
    const std::string& key = query.itemSortingKey();
    rule.type = KZMediaEntity::sortingTypeForProperty(key);
    if (rule.type == KZMediaSortingTypeNone) return rule;
    const int order = query.itemSortingOrder();
    rule.descending = order == KZMediaSortOrderDescending ||
                      (order == KZMediaSortOrderNatural &&
                       (rule.type == KZMediaSortingTypeNumber || rule.type == KZMediaSortingTypeDate));
    if (rule.type == KZMediaSortingTypeString) rule.twin = foldedTwinOfSortKey(key);
    return rule;
}

// An item's value for the sort key as the sort compares it: a text in place (in its row or in a
// value held elsewhere), else a value held elsewhere; none when it holds neither. A text's first 16
// bytes are also kept here, zero-padded and big-endian, so that most comparisons stay in the entries.
struct SortEntry {
    std::optional<std::string_view> text;
    const Value* value = nullptr;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;

    bool isNone() const { return !text && (!value || value->isNone()); }
    bool isOfType(int sortingType) const {
        switch (sortingType) {
        case KZMediaSortingTypeString: return text.has_value();
        case KZMediaSortingTypeNumber: return value && value->isNumber() && !std::isnan(value->doubleValue());
        case KZMediaSortingTypeDate: return value && value->isDate();
        default: return false;
        }
    }
    void setText(std::string_view view) {
        text = view;
        for (std::size_t index = 0; index < 16; ++index) {
            std::uint64_t& word = index < 8 ? head : tail;
            word = word << 8 | (index < view.size() ? static_cast<unsigned char>(view[index]) : 0u);
        }
    }
};

// compareSortingValues over entries: texts compare only with texts, other values as values.
int compareSortEntries(const SortEntry& a, const SortEntry& b, int sortingType) {
    const bool noneA = a.isNone(), noneB = b.isNone();
    if (noneA || noneB) return noneA == noneB ? 0 : (noneA ? -1 : 1);
    if (sortingType == KZMediaSortingTypeString) {
        if (!a.text || !b.text) return 0;
        if (a.head != b.head) return a.head < b.head ? -1 : 1;
        if (a.tail != b.tail) return a.tail < b.tail ? -1 : 1;
        const int c = a.text->compare(*b.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a.value && b.value ? KZMediaLibrary::compareSortingValues(*a.value, *b.value, sortingType) : 0;
}

// Sorts by the query's item sort key; each item's value is taken from `known` at its index when
// given there with a sort value (in place), else read (and folded) once. `made` lists, ascending,
// the indexes of the virtual items made by the merge.
void sortByQuery(Items& result, const KZMediaQuery& query, const std::vector<const KZMediaItemMergeKeys*>& known,
                 const std::vector<std::size_t>& made) {
    const SortRule rule = sortRuleOf(query);
    if (rule.type == KZMediaSortingTypeNone) return;
    const std::string& key = query.itemSortingKey();
    // Values read here; a deque keeps them in place while entries point into them.
    std::deque<Value> read;
    std::vector<SortEntry> entries(result.size());
    // Whether the entries are ordered by the comparison (no values of another kind, no NaN): only
    // then does a sorted order stay as it is under the sort.
    bool ordered = true;
    for (std::size_t index = 0; index < result.size(); ++index) {
        SortEntry& entry = entries[index];
        const KZMediaItemMergeKeys* keys = known[index];
        if (keys && keys->sortText) {
            entry.setText(*keys->sortText);
        } else if (keys && keys->sortValue) {
            entry.value = &*keys->sortValue;
        } else {
            const KZMediaItem& item = *result[index];
            Value value = item.valueForProperty(key);
            if (!rule.twin.empty() && value.isString()) value = foldedSortText(item, *value.asString(), rule.twin);
            entry.value = &read.emplace_back(std::move(value));
        }
        if (entry.value && entry.value->isString()) entry.setText(*entry.value->asString());
        if (!entry.isNone() && !entry.isOfType(rule.type)) ordered = false;
    }
    auto before = [&](std::size_t a, std::size_t b) {
        const int c = compareSortEntries(entries[a], entries[b], rule.type);
        return rule.descending ? c > 0 : c < 0;
    };
    std::vector<std::size_t> positions;
    if (ordered) {
        // The items the merge kept come in the store's order, sorted by the same key: then only the
        // virtual items are sorted and merged in. A stable sort orders equal values by position, and
        // so does a merge by value, then position.
        std::vector<std::size_t> kept, moved;
        kept.reserve(result.size());
        moved.reserve(made.size());
        for (std::size_t index = 0, nextMade = 0; index < result.size(); ++index) {
            if (nextMade < made.size() && made[nextMade] == index) {
                moved.push_back(index);
                ++nextMade;
            } else {
                kept.push_back(index);
            }
        }
        if (std::is_sorted(kept.begin(), kept.end(), before)) {
            std::stable_sort(moved.begin(), moved.end(), before);
            positions.resize(result.size());
            std::merge(kept.begin(), kept.end(), moved.begin(), moved.end(), positions.begin(),
                       [&](std::size_t a, std::size_t b) { return before(a, b) || (!before(b, a) && a < b); });
        }
    }
    if (positions.empty()) {
        positions.resize(result.size());
        std::iota(positions.begin(), positions.end(), 0);
        std::stable_sort(positions.begin(), positions.end(), before);
    }
    // The store's results come sorted by the same key; merging seldom moves one out of place.
    if (std::is_sorted(positions.begin(), positions.end())) return;
    Items sorted;
    sorted.reserve(result.size());
    for (std::size_t index : positions) sorted.push_back(std::move(result[index]));
    result = std::move(sorted);
}

const KZMediaItemMergeKeys* keysAt(const std::vector<const KZMediaItemMergeKeys*>& keys, std::size_t index) {
    return index < keys.size() ? keys[index] : nullptr;
}

// One attribute's column in the stored rows of an entity, read as the entity's objects read it.
struct RowColumn {
    std::optional<std::size_t> index;
    NSAttributeType type = NSAttributeType::String;

    static RowColumn of(const NSEntityDescription& entity, const std::string& attribute) {
        RowColumn column;
        column.index = entity.attributeIndex(attribute);
        if (column.index) column.type = entity.attributes()[*column.index].attributeType;
        return column;
    }
    Value value(const StoredRow& row) const {
        return index && *index < row.size() ? valueFromStored(row[*index], type) : Value();
    }
    // The text of a text attribute, in the row; none when it holds none.
    std::optional<std::string_view> text(const StoredRow& row) const {
        if (!index || *index >= row.size() || type != NSAttributeType::String) return std::nullopt;
        const StoredValueRef value = row[*index];
        if (const auto* text = std::get_if<std::string_view>(&value)) return *text;
        return std::nullopt;
    }
};

}  // namespace

std::vector<KZMediaItemPtr> KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
    const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemPtr>& augmentativeItems,
    const KZMediaQuery& query) {
    return virtualItemsWithCommonGlobalPersistentIdFromItems(items, augmentativeItems, query, {}, {});
}

std::vector<KZMediaItemPtr> KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
    const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemPtr>& augmentativeItems,
    const KZMediaQuery& query, const std::vector<const KZMediaItemMergeKeys*>& itemKeys,
    const std::vector<const KZMediaItemMergeKeys*>& augmentativeKeys) {
    // Ids read from items without keys; a deque keeps them in place while views point into them.
    std::deque<std::string> readIds;
    auto idOf = [&readIds](const KZMediaItem& item, const KZMediaItemMergeKeys* keys) -> std::string_view {
        if (keys) return keys->globalPersistentId;
        std::string id = globalPersistentIdOf(item);
        return id.empty() ? std::string_view() : std::string_view(readIds.emplace_back(std::move(id)));
    };
    // Output slots in order, each the first of its items (one item without id, or the items of one
    // id); `next` links an item to the next item of its id, none past the last.
    constexpr std::size_t none = SIZE_MAX;
    std::vector<std::size_t> firstOfSlot;
    std::vector<std::size_t> lastOfSlot;
    std::vector<std::string_view> idOfSlot;
    std::vector<std::size_t> next(items.size(), none);
    std::unordered_map<std::string_view, std::size_t> slotOfId;
    firstOfSlot.reserve(items.size());
    lastOfSlot.reserve(items.size());
    idOfSlot.reserve(items.size());
    slotOfId.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (!items[index]) continue;
        const std::string_view id = idOf(*items[index], keysAt(itemKeys, index));
        if (!id.empty()) {
            auto [slot, isNew] = slotOfId.try_emplace(id, firstOfSlot.size());
            if (!isNew) {
                next[lastOfSlot[slot->second]] = index;
                lastOfSlot[slot->second] = index;
                continue;
            }
        }
        firstOfSlot.push_back(index);
        lastOfSlot.push_back(index);
        idOfSlot.push_back(id);
    }
    std::unordered_map<std::string_view, Items> augmentativeOfId;
    for (std::size_t index = 0; index < augmentativeItems.size(); ++index) {
        if (!augmentativeItems[index]) continue;
        const std::string_view id = idOf(*augmentativeItems[index], keysAt(augmentativeKeys, index));
        if (!id.empty()) augmentativeOfId[id].push_back(augmentativeItems[index]);
    }

    Items result;
    // The keys read ahead of each result, where there are some.
    std::vector<const KZMediaItemMergeKeys*> knownKeys;
    result.reserve(firstOfSlot.size());
    knownKeys.reserve(firstOfSlot.size());
    std::vector<std::size_t> madeVirtualItems;
    const Items noAugmentativeItems;
    Items copies;
    for (std::size_t slot = 0; slot < firstOfSlot.size(); ++slot) {
        const std::size_t first = firstOfSlot[slot];
        if (next[first] == none) {
            result.push_back(items[first]);
            knownKeys.push_back(keysAt(itemKeys, first));
            continue;
        }
        copies.clear();
        for (std::size_t index = first; index != none; index = next[index]) copies.push_back(items[index]);
        auto augmentative = augmentativeOfId.find(idOfSlot[slot]);
        result.push_back(KZMediaItemVirtual::virtualMediaItemFromItems(
            copies, augmentative == augmentativeOfId.end() ? noAugmentativeItems : augmentative->second));
        knownKeys.push_back(nullptr);
        madeVirtualItems.push_back(result.size() - 1);
    }
    if (!madeVirtualItems.empty()) sortByQuery(result, query, knownKeys, madeVirtualItems);
    return result;
}

std::vector<KZMediaItemMergeKeys> KZMediaLibraryCDVirtualItems::mergeKeysFromCachedRows(const NSCachedRows& cached,
                                                                                      const KZMediaQuery& query) {
    std::vector<KZMediaItemMergeKeys> keys(cached.ids.size());
    if (cached.rows.size() != cached.ids.size()) return keys;
    const SortRule rule = sortRuleOf(query);
    const std::optional<std::string> sortAttribute =
        KZMediaItemCD::managedObjectAttributeForMediaItemProperty(query.itemSortingKey());
    // URL properties read as filtered URLs, not as their stored text.
    const bool sortFromRow = rule.type != KZMediaSortingTypeNone && sortAttribute &&
                             !KZMediaItemCD::isURLValuedProperty(query.itemSortingKey());
    // The columns, resolved for the entity of the rows last seen.
    const NSEntityDescription* entity = nullptr;
    RowColumn globalId, sort, twin;
    for (std::size_t index = 0; index < cached.ids.size(); ++index) {
        if (!cached.ids[index] || !cached.rows[index]) continue;
        if (cached.ids[index]->entity().get() != entity) {
            entity = cached.ids[index]->entity().get();
            const bool item = entity->name() == "MediaItem";
            globalId = item ? RowColumn::of(*entity, "globalPersistentId") : RowColumn();
            sort = item && sortFromRow ? RowColumn::of(*entity, *sortAttribute) : RowColumn();
            twin = item && !rule.twin.empty() ? RowColumn::of(*entity, rule.twin) : RowColumn();
        }
        if (!globalId.index) continue;
        const StoredRow& row = *cached.rows[index];
        if (const auto id = globalId.text(row)) keys[index].globalPersistentId = *id;
        if (!sort.index) continue;
        if (rule.twin.empty()) {
            keys[index].sortValue = sort.value(row);
        } else if (const auto text = sort.text(row)) {
            if (const auto folded = twin.text(row)) {
                keys[index].sortText = *folded;
            } else {
                std::optional<std::string> made = KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(std::string(*text));
                keys[index].sortValue = made ? Value(std::move(*made)) : Value(std::string());
            }
        } else {
            keys[index].sortValue = sort.value(row);
        }
    }
    return keys;
}
