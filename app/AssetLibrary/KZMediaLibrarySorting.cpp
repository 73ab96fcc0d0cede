/*
 * Turns a sort key and order into comparison functions for entities or bare values.
 * entityOrderingForQuery picks the key and order from the query, entityOrdering reads both
 * property values, and valueOrdering settles type and direction before compareSortingValues does
 * the three-way comparison. An unsortable key yields an empty function, so callers must test the
 * result before calling it.
 */
#include "app/AssetLibrary/KZMediaLibrary.h"

#include "app/AssetLibrary/KZMediaQuery.h"

KZMediaLibrary::EntityOrdering KZMediaLibrary::entityOrdering(const std::string& sortKey, int sortOrder) {
    ValueOrdering less = valueOrdering(sortKey, sortOrder);
    if (!less) return {};
    return [sortKey, less = std::move(less)](const KZMediaEntity& a, const KZMediaEntity& b) {
        return less(a.valueForProperty(sortKey), b.valueForProperty(sortKey));
    };
}

KZMediaLibrary::ValueOrdering KZMediaLibrary::valueOrdering(const std::string& sortKey, int sortOrder) {
    if (!KZMediaEntity::canSortByProperty(sortKey)) return {};
    int type = KZMediaEntity::sortingTypeForProperty(sortKey);
    // Natural is resolved to a concrete order first; after that, whatever is not descending sorts
    // ascending.
    if (sortOrder == KZMediaSortOrderNatural) sortOrder = KZMediaEntity::naturalSortingOrderForType(type);
    bool descending = sortOrder == KZMediaSortOrderDescending;
    return [type, descending](const Value& va, const Value& vb) {
        int result = compareSortingValues(va, vb, type);
        // Strict tests leave equal values unordered in both directions, which the standard sorts
        // require.
        return descending ? result > 0 : result < 0;
    };
}

KZMediaLibrary::EntityOrdering KZMediaLibrary::entityOrderingForQuery(const KZMediaQuery& query) {
    if (query.queryType() != KZMediaQueryTypeItem) {
        return entityOrdering(query.collectionSortingKey(), query.collectionSortingOrder());
    }
    return entityOrdering(query.itemSortingKey(), query.itemSortingOrder());
}

int KZMediaLibrary::compareSortingValues(const Value& a, const Value& b, int sortingType) {
    // A missing value ranks below a present one, so it comes first ascending and last descending.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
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
