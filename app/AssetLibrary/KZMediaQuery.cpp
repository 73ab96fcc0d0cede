/*
 * Builds and inspects descriptions of library searches; nothing here touches the store. A factory
 * starts from a base query for items, groups or participants, adds predicates for the arguments
 * that were given and sets the sort keys. Whoever receives the query can classify it with the
 * is... tests or read filter values back by property key. Empty strings and lists usually mean "no
 * restriction", but a few factories turn them into a comparison with null. Predicates are shared,
 * immutable objects, and a query tells them apart by identity.
 */
#include "app/AssetLibrary/KZMediaQuery.h"

#include <algorithm>
#include <array>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDevice.h"

namespace {

// In this table and the two after it, an entry's position is the number it describes, so entries
// can't be reordered or inserted on their own.
const std::array<const char*, 3> kQueryTypeNames{"Item", "Collection", "ShareParticipant"};
const std::array<const char*, 8> kGroupingNames{"Title", "Album", "Artist", "AlbumArtist",
                                                "Composer", "Genre", "Group", "PodcastTitle"};
// Position 0 is the natural order, 1 descending and 2 ascending.
const std::array<const char*, 3> kSortOrderNames{"Natural", "Descending", "Ascending"};

// Guards the tables against numbers outside them, since the types are plain ints. With the three
// sort orders, 2 gives "Ascending" while 3 and -1 give nothing, which description() prints as
// "(null)".
template <std::size_t N>
std::optional<std::string> queryNameAt(const std::array<const char*, N>& names, int value) {
    if (value < 0 || value >= static_cast<int>(N)) return std::nullopt;
    return std::string(names[static_cast<std::size_t>(value)]);
}

// Keeps order and duplicates; repeated values are weeded out later, in
// predicatePropertyValuesForProperty.
ValueArray toValues(const KZStringList& list) {
    ValueArray values;
    values.reserve(list.size());
    for (const auto& s : list) values.emplace_back(s);
    return values;
}

// Lets the single-value factories reuse the list versions: an empty string becomes an empty list
// and so adds no filter.
KZStringList listOf(const std::string& element) {
    return element.empty() ? KZStringList{} : KZStringList{element};
}

// No predicate for an empty list, EqualTo its element for one, In the list for more.
void addListFilter(KZMediaQuery& query, const std::string& key, const ValueArray& list) {
    // An empty list lifts the restriction; it doesn't mean "match nothing". Callers who mean the
    // latter have to handle it before building the query.
    if (list.empty()) return;
    if (list.size() == 1) {
        // The element goes in bare, not as a list of one. A list holding just null thus becomes
        // EqualTo null, the form isRootGroupsQuery looks for.
        query.addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(list[0], key));
    } else {
        query.addFilterPredicate(
            KZMediaPropertyPredicate::predicateWithValue(Value(list), key, KZMediaPredicateComparisonTypeIn));
    }
}

// Same rules for strings. A list with one empty string is not an empty list: it gives EqualTo "".
void addListFilter(KZMediaQuery& query, const std::string& key, const KZStringList& list) {
    addListFilter(query, key, toValues(list));
}

// Adds the filter whatever the value is, null and empty strings included. Callers that treat a
// value as optional test it first.
void addEqual(KZMediaQuery& query, const std::string& key, Value value) {
    query.addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(std::move(value), key));
}

// An empty sort key leaves the query's default in place instead of overwriting it with nothing.
KZMediaQueryPtr itemsQuery(const std::string& sortKey) {
    auto query = std::make_shared<KZMediaQuery>();
    if (!sortKey.empty()) query->setItemSortingKey(sortKey);
    return query;
}

// Both settings are needed: isGroupQuery rejects a collection query with another grouping, such as
// by album.
KZMediaQueryPtr groupsQuery() {
    auto query = std::make_shared<KZMediaQuery>();
    query->setQueryType(KZMediaQueryTypeCollection);
    query->setGroupingType(KZMediaQueryGroupingTypeGroup);
    return query;
}

// Some participant queries take their sort key as given, even an empty one; the others keep the default then.
enum class SortKeyUse { Always, WhenGiven };

KZMediaQueryPtr participantsQuery(const std::string& participantSortKey, SortKeyUse use) {
    auto query = std::make_shared<KZMediaQuery>();
    query->setQueryType(KZMediaQueryTypeShareParticipant);
    // With an empty key, Always stores the empty string, whereas WhenGiven leaves the default
    // alone.
    if (use == SortKeyUse::Always || !participantSortKey.empty()) query->setShareParticipantSortingKey(participantSortKey);
    return query;
}

// Location and device are filtered together, so the result is tied to the local device whichever
// location is asked for.
KZMediaQueryPtr localItemsAtLocation(std::int64_t location, const std::string& sortKey) {
    auto query = itemsQuery(sortKey);
    addEqual(*query, KZMediaItemPropertyLocalFileLocation, Value(static_cast<long long>(location)));
    addEqual(*query, KZMediaItemPropertyDeviceID, Value(KZLocalDeviceIdentifier));
    return query;
}

}  // namespace

// Goes through addFilterPredicate so that null and repeated entries in the given list are dropped
// here too.
KZMediaQuery::KZMediaQuery(KZMediaPropertyPredicates filterPredicates) {
    for (const auto& predicate : filterPredicates) addFilterPredicate(predicate);
}

// Keeps the list free of null, which the lookups rely on when they dereference entries. Repeats
// are recognised by pointer: adding one object twice keeps one entry, but two predicates built
// separately with equal contents both stay.
void KZMediaQuery::addFilterPredicate(const KZMediaPropertyPredicatePtr& predicate) {
    if (!predicate) return;
    if (std::find(filterPredicates_.begin(), filterPredicates_.end(), predicate) == filterPredicates_.end()) {
        filterPredicates_.push_back(predicate);
    }
}

// Compares pointers as well, so pass the object that is in the query, for example one obtained
// from predicateWithProperty. An equal but separate predicate removes nothing, and neither does
// null.
void KZMediaQuery::removeFilterPredicate(const KZMediaPropertyPredicatePtr& predicate) {
    std::erase(filterPredicates_, predicate);
}

// Returns the first match in the order of adding. A second predicate on the same property stays in
// the query but can't be reached through this method or the value readers built on it.
KZMediaPropertyPredicatePtr KZMediaQuery::predicateWithProperty(const std::string& key) const {
    if (key.empty()) return nullptr;
    for (const auto& predicate : filterPredicates_) {
        if (predicate->property() == key) return predicate;
    }
    return nullptr;
}

// Returns 0x7FFFFFFF (2147483647) when the property has no filter or its value is not a number, as
// with the array of an In filter. The comparison type is not considered: BitsSet 2 and EqualTo 2
// both give 2.
std::int64_t KZMediaQuery::integerPredicatePropertyValueForProperty(const std::string& key) const {
    auto predicate = predicateWithProperty(key);
    if (!predicate || !predicate->value().isNumber()) return 0x7FFFFFFF;
    return predicate->value().integerValue();
}

// Empty when there is no filter or its value isn't a string; a filter on the empty string comes
// back as an empty string instead. An In filter over several names has an array value, so use
// predicatePropertyValuesForProperty for those.
std::optional<std::string> KZMediaQuery::stringPredicatePropertyValueForProperty(const std::string& key) const {
    auto predicate = predicateWithProperty(key);
    if (!predicate || !predicate->value().isString()) return std::nullopt;
    return *predicate->value().asString();
}

// Gives callers one shape for EqualTo and In filters. No filter gives no result at all, a single
// value gives a list of one, even if that value is null, and an array gives its distinct elements.
std::optional<ValueArray> KZMediaQuery::predicatePropertyValuesForProperty(const std::string& key) const {
    auto predicate = predicateWithProperty(key);
    if (!predicate) return std::nullopt;
    const Value& value = predicate->value();
    if (!value.isArray()) return ValueArray{value};
    // Keeps the first occurrence, so "a", "b", "a" becomes "a", "b". The linear search per element
    // suits the short lists of a filter.
    ValueArray distinct;
    for (const Value& element : *value.asArray()) {
        if (std::find(distinct.begin(), distinct.end(), element) == distinct.end()) distinct.push_back(element);
    }
    return distinct;
}

// Covers type, item and collection sorting, grouping, limit and filters. Participant sorting is
// not part of the text, so two queries that differ just there read the same and the text can't
// serve as a unique key.
std::string KZMediaQuery::description() const {
    auto name = [](const std::optional<std::string>& n) { return n.value_or("(null)"); };
    std::string filters = "(";
    for (std::size_t i = 0; i < filterPredicates_.size(); ++i) {
        if (i) filters += ", ";
        filters += filterPredicates_[i]->description();
    }
    filters += ")";
    return "KZMediaQuery queryType=" + name(descriptionForQueryType(queryType_)) + " itemSort=(" + itemSortingKey_ + "," +
           name(descriptionForSortOrder(itemSortingOrder_)) + ") collectionSort=(" + collectionSortingKey_ + "," +
           name(descriptionForSortOrder(collectionSortingOrder_)) + ") groupingType=" +
           name(descriptionForGroupingType(groupingType_)) + " maxItems=" + std::to_string(maxNumberOfResultItems_) +
           " filters=" + filters;
}

bool KZMediaQuery::isItemQuery(const KZMediaQuery& query) {
    return query.queryType() == KZMediaQueryTypeItem;
}

// Collections by album or artist share the query type but have another grouping, so testing the
// type alone is not enough.
bool KZMediaQuery::isGroupQuery(const KZMediaQuery& query) {
    return query.queryType() == KZMediaQueryTypeCollection && query.groupingType() == KZMediaQueryGroupingTypeGroup;
}

bool KZMediaQuery::isShareParticipantQuery(const KZMediaQuery& query) {
    return query.queryType() == KZMediaQueryTypeShareParticipant;
}

// The presence of a filter on name or persistent ID decides; its comparison and value are not
// looked at. An In filter over several IDs therefore passes as well.
bool KZMediaQuery::isSingleGroupQuery(const KZMediaQuery& query) {
    return isGroupQuery(query) && (query.predicateWithProperty(KZMediaItemGroupPropertyName) ||
                                   query.predicateWithProperty(KZMediaItemGroupPropertyPersistentID));
}

// The complement of isSingleGroupQuery among group queries. Filters on device or parent don't
// matter, so a root groups query passes this test too; where the difference counts, ask
// isRootGroupsQuery first.
bool KZMediaQuery::isAllGroupsQuery(const KZMediaQuery& query) {
    return isGroupQuery(query) && !query.predicateWithProperty(KZMediaItemGroupPropertyName) &&
           !query.predicateWithProperty(KZMediaItemGroupPropertyPersistentID);
}

// Needs the exact form that queryForRootGroupsFromDevices produces. An In list containing null
// next to other parents does not count.
bool KZMediaQuery::isRootGroupsQuery(const KZMediaQuery& query) {
    if (!isGroupQuery(query)) return false;
    auto predicate = query.predicateWithProperty(KZMediaItemGroupPropertyParentGroupIDs);
    return predicate && predicate->comparisonType() == KZMediaPredicateComparisonTypeEqualTo && predicate->value().isNull();
}

// A media type of -1 restricts nothing, so such a filter can be skipped. The value is read as a
// number just for the media type key, because the property is compared first.
bool KZMediaQuery::isPredicateNecessary(const KZMediaPropertyPredicate& predicate) {
    return !(predicate.property() == KZMediaItemPropertyMediaType && predicate.value().integerValue() == -1);
}

std::optional<std::string> KZMediaQuery::descriptionForQueryType(int type) {
    return queryNameAt(kQueryTypeNames, type);
}

std::optional<std::string> KZMediaQuery::descriptionForGroupingType(int type) {
    return queryNameAt(kGroupingNames, type);
}

std::optional<std::string> KZMediaQuery::descriptionForSortOrder(int order) {
    return queryNameAt(kSortOrderNames, order);
}

// The copy gets its own filter list but shares the predicate objects, which can't change; adding
// or removing filters on the copy leaves the source alone. Settings are copied one by one, so a
// new one needs a line here or the copy falls back to its default.
KZMediaQueryPtr KZMediaQuery::queryWithQuery(const KZMediaQuery& query) {
    auto copy = std::make_shared<KZMediaQuery>(query.filterPredicates());
    copy->queryType_ = query.queryType_;
    copy->itemSortingKey_ = query.itemSortingKey_;
    copy->itemSortingOrder_ = query.itemSortingOrder_;
    copy->maxNumberOfResultItems_ = query.maxNumberOfResultItems_;
    copy->collectionSortingKey_ = query.collectionSortingKey_;
    copy->collectionSortingOrder_ = query.collectionSortingOrder_;
    copy->groupingType_ = query.groupingType_;
    copy->shareParticipantSortingKey_ = query.shareParticipantSortingKey_;
    copy->shareParticipantSortingOrder_ = query.shareParticipantSortingOrder_;
    return copy;
}

// Empty text adds no title filter, which leaves a query for items of the media type up to the
// given limit.
KZMediaQueryPtr KZMediaQuery::queryForAutocompletionSearchString(const std::string& text, std::int64_t mediaType,
                                                                 const std::string& sortKey, unsigned maxNumberOfResults) {
    auto query = itemsQuery(sortKey);
    if (mediaType != KZMediaTypeAny) addEqual(*query, KZMediaItemPropertyMediaType, Value(static_cast<long long>(mediaType)));
    if (!text.empty()) {
        // Characters, not bytes, decide between a prefix and a substring search.
        std::size_t characters = 0;
        // In UTF-8 the continuation bytes have the form 10xxxxxx, and masking with 0xC0 leaves
        // 0x80 for them. "é" is 0xC3 0xA9: the first byte counts, the second doesn't, which makes
        // one character.
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        // "ab" searches for titles beginning with it, "abc" for titles containing it. "éa" takes
        // three bytes but has two characters, so it is still a prefix search.
        int comparison = characters < 3 ? KZMediaPredicateComparisonTypeBeginsWith : KZMediaPredicateComparisonTypeContains;
        query->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(Value(text), KZMediaItemPropertyTitle, comparison));
    }
    query->setMaxNumberOfResultItems(maxNumberOfResults);
    return query;
}

// The other overloads end up here. Zero means "not given" for media type and location, an empty
// string for the device. KZMediaTypeAny gets no special treatment here, unlike in the
// autocompletion query.
KZMediaQueryPtr KZMediaQuery::queryForItemsWithMediaType(std::int64_t mediaType, const std::string& deviceId,
                                                         std::int64_t location, const std::string& sortKey) {
    auto query = itemsQuery(sortKey);
    if (mediaType != 0) addEqual(*query, KZMediaItemPropertyMediaType, Value(static_cast<long long>(mediaType)));
    if (!deviceId.empty()) addEqual(*query, KZMediaItemPropertyDeviceID, Value(deviceId));
    if (location != 0) addEqual(*query, KZMediaItemPropertyLocalFileLocation, Value(static_cast<long long>(location)));
    return query;
}

// With one string argument that string is the sort key; with two, as in the next overload, the
// device ID comes first. Dropping an argument silently changes the meaning of the other.
KZMediaQueryPtr KZMediaQuery::queryForItemsWithMediaType(std::int64_t mediaType, const std::string& sortKey) {
    return queryForItemsWithMediaType(mediaType, "", 0, sortKey);
}

KZMediaQueryPtr KZMediaQuery::queryForItemsWithMediaType(std::int64_t mediaType, const std::string& deviceId,
                                                         const std::string& sortKey) {
    return queryForItemsWithMediaType(mediaType, deviceId, 0, sortKey);
}

KZMediaQueryPtr KZMediaQuery::queryForItemsWithMediaTypeFromDevices(std::int64_t mediaType, const KZStringList& deviceIds,
                                                                    std::int64_t location, const std::string& sortKey) {
    // A single device takes the plain EqualTo route, and an empty list passes "" and so gets no
    // device filter. A list holding one empty string ends up unfiltered as well, unlike with
    // addListFilter.
    auto query = queryForItemsWithMediaType(mediaType, deviceIds.size() == 1 ? deviceIds[0] : "", location, sortKey);
    if (deviceIds.size() >= 2) {
        query->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(
            Value(toValues(deviceIds)), KZMediaItemPropertyDeviceID, KZMediaPredicateComparisonTypeIn));
    }
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForAllItemsFromDevices(const KZStringList& deviceIds, const std::string& sortKey) {
    auto query = itemsQuery(sortKey);
    addListFilter(*query, KZMediaItemPropertyDeviceID, deviceIds);
    return query;
}

// An empty device ID asks for items of whatever device, not for items without one.
KZMediaQueryPtr KZMediaQuery::queryForAllItemsFromDevice(const std::string& deviceId, const std::string& sortKey) {
    return queryForAllItemsFromDevices(listOf(deviceId), sortKey);
}

// With no IDs the persistent ID filter falls away, and the query covers all items of the device
// or, without a device ID, of the whole library. Check for an empty list first if it should find
// nothing.
KZMediaQueryPtr KZMediaQuery::queryForItemsWithPersistentIds(const KZStringList& persistentIds, const std::string& deviceId) {
    auto query = itemsQuery("");
    addListFilter(*query, KZMediaItemPropertyPersistentID, persistentIds);
    if (!deviceId.empty()) addEqual(*query, KZMediaItemPropertyDeviceID, Value(deviceId));
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForItemWithPersistentId(const std::string& persistentId, const std::string& deviceId) {
    return queryForItemsWithPersistentIds(listOf(persistentId), deviceId);
}

// Sorting is fixed to ascending persistent ID, so results don't follow the order of the IDs passed
// in. Callers that need that order have to match items up themselves.
KZMediaQueryPtr KZMediaQuery::queryForItemsWithGlobalPersistentIds(const KZStringList& globalPersistentIds) {
    auto query = itemsQuery(KZMediaItemPropertyPersistentID);
    query->setItemSortingOrder(KZMediaSortOrderAscending);
    addListFilter(*query, KZMediaItemPropertyGlobalPersistentID, globalPersistentIds);
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForItemsWithGlobalPersistentId(const std::string& globalPersistentId) {
    return queryForItemsWithGlobalPersistentIds(listOf(globalPersistentId));
}

// Names and devices are independent filters, and leaving one list empty drops just that one. Two
// names and one device give an In and an EqualTo filter.
KZMediaQueryPtr KZMediaQuery::queryForItemsInGroupsWithNames(const KZStringList& names, const KZStringList& deviceIds,
                                                             const std::string& sortKey) {
    auto query = itemsQuery(sortKey);
    addListFilter(*query, KZMediaItemPropertyGroupNames, names);
    addListFilter(*query, KZMediaItemPropertyDeviceID, deviceIds);
    return query;
}

// Looks up by group ID where the previous factory uses names. The sorting order is set even when
// the sort key is empty, and it then applies to the default key.
KZMediaQueryPtr KZMediaQuery::queryForItemsInGroupsWithIDs(const KZStringList& groupIds, const KZStringList& deviceIds,
                                                           const std::string& sortKey, int sortingOrder) {
    auto query = itemsQuery(sortKey);
    addListFilter(*query, KZMediaItemPropertyGroupIDs, groupIds);
    addListFilter(*query, KZMediaItemPropertyDeviceID, deviceIds);
    query->setItemSortingOrder(sortingOrder);
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForAllItemsFromDeviceWithShareState(const std::optional<std::string>& deviceId,
                                                                       std::int64_t shareState, const std::string& sortKey) {
    auto query = itemsQuery(sortKey);
    // A missing device ID becomes a comparison with null instead of being dropped, and an empty
    // string is compared as it is. Both differ from the other item factories.
    addEqual(*query, KZMediaItemPropertyDeviceID, deviceId ? Value(*deviceId) : Value::null());
    // The state is a set of bits, so BitsSet lets an item match that carries further bits: asking
    // for 2 also fits an item with state 6.
    query->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(
        Value(static_cast<long long>(shareState)), KZMediaItemPropertyShareState, KZMediaPredicateComparisonTypeBitsSet));
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForItemsWithParticipantIDs(const KZStringList& participantIds,
                                                              const std::string& participantIdProperty,
                                                              const std::string& sortKey) {
    auto query = itemsQuery(sortKey);
    // An empty list is a question of its own here: it asks for items whose participant property is
    // null. Passing it to addListFilter would drop the filter and return items regardless of
    // sharing.
    if (participantIds.empty()) {
        addEqual(*query, participantIdProperty, Value::null());
    } else {
        addListFilter(*query, participantIdProperty, participantIds);
    }
    return query;
}

// Senders are found through the "shared from" IDs and recipients, in the next factory, through the
// "shared to" IDs. Both inherit the null comparison for an empty list.
KZMediaQueryPtr KZMediaQuery::queryForAllItemsSharedWithMeFromSenders(const KZStringList& participantIds,
                                                                      const std::string& sortKey) {
    return queryForItemsWithParticipantIDs(participantIds, KZMediaItemPropertySharedFromIDs, sortKey);
}

KZMediaQueryPtr KZMediaQuery::queryForAllItemsSharedByMeToRecipients(const KZStringList& participantIds,
                                                                     const std::string& sortKey) {
    return queryForItemsWithParticipantIDs(participantIds, KZMediaItemPropertySharedToIDs, sortKey);
}

// Needs media type, local device and camera roll together; the type alone would not tie the result
// to a place on this device.
KZMediaQueryPtr KZMediaQuery::recordedVideosQuerySortedBy(const std::string& sortKey) {
    return queryForItemsWithMediaType(KZMediaTypeRecordedVideo, KZLocalDeviceIdentifier,
                                      KZMediaLocalFileLocationCameraRoll, sortKey);
}

KZMediaQueryPtr KZMediaQuery::allITunesImportedMediaItemsQuerySortedBy(const std::string& sortKey) {
    return localItemsAtLocation(KZMediaLocalFileLocationITunes, sortKey);
}

// The "any" location is passed on as an ordinary value with EqualTo, so this factory does not
// spread it over several sandbox locations.
KZMediaQueryPtr KZMediaQuery::allAppSandboxMediaItemsQuerySortedBy(const std::string& sortKey) {
    return localItemsAtLocation(KZMediaLocalFileLocationAppSandboxAny, sortKey);
}

KZMediaQueryPtr KZMediaQuery::allAppSandboxImportMediaItemsQuerySortedBy(const std::string& sortKey) {
    return localItemsAtLocation(KZMediaLocalFileLocationAppSandboxImports, sortKey);
}

KZMediaQueryPtr KZMediaQuery::queryForGroupWithName(const std::string& name, const std::string& deviceId,
                                                    const std::string& itemSortKey) {
    auto query = groupsQuery();
    // Added even for an empty name, so the result counts as a single-group query in every case.
    addEqual(*query, KZMediaItemGroupPropertyName, Value(name));
    if (!deviceId.empty()) addEqual(*query, KZMediaItemGroupPropertyDeviceID, Value(deviceId));
    // Item sorting is set on a group query too, apart from the collection sorting by name below.
    if (!itemSortKey.empty()) query->setItemSortingKey(itemSortKey);
    query->setCollectionSortingKey(KZMediaItemGroupPropertyName);
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForGroupWithNameFromDevices(const std::string& name, const KZStringList& deviceIds,
                                                               const std::string& itemSortKey) {
    // One device goes through as a plain ID and none as "", so the single-device factory settles
    // both; two or more get an In filter on top.
    auto query = queryForGroupWithName(name, deviceIds.size() == 1 ? deviceIds[0] : "", itemSortKey);
    if (deviceIds.size() >= 2) {
        query->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(
            Value(toValues(deviceIds)), KZMediaItemGroupPropertyDeviceID, KZMediaPredicateComparisonTypeIn));
    }
    return query;
}

// With neither devices nor a sort key this is a bare groups query with default collection sorting.
KZMediaQueryPtr KZMediaQuery::queryForAllGroupsFromDevices(const KZStringList& deviceIds,
                                                           const std::string& collectionSortKey) {
    auto query = groupsQuery();
    addListFilter(*query, KZMediaItemGroupPropertyDeviceID, deviceIds);
    if (!collectionSortKey.empty()) query->setCollectionSortingKey(collectionSortKey);
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForAllGroupsFromDevice(const std::string& deviceId, const std::string& collectionSortKey) {
    return queryForAllGroupsFromDevices(listOf(deviceId), collectionSortKey);
}

// Sorts by name. Passing an empty sort key to the two-argument version is not the same, as that
// keeps the query's default key.
KZMediaQueryPtr KZMediaQuery::queryForAllGroupsFromDevice(const std::string& deviceId) {
    return queryForAllGroupsFromDevice(deviceId, KZMediaItemGroupPropertyName);
}

// Without persistent IDs the filter disappears, and the query then classifies as one for all
// groups.
KZMediaQueryPtr KZMediaQuery::queryForGroupsWithPersistentIds(const KZStringList& persistentIds,
                                                              const KZStringList& deviceIds,
                                                              const std::string& collectionSortKey) {
    auto query = groupsQuery();
    addListFilter(*query, KZMediaItemGroupPropertyPersistentID, persistentIds);
    addListFilter(*query, KZMediaItemGroupPropertyDeviceID, deviceIds);
    if (!collectionSortKey.empty()) query->setCollectionSortingKey(collectionSortKey);
    return query;
}

// Takes values instead of strings so that null can be passed as a parent. An empty list means
// parents don't matter, which is different from asking for groups without one.
KZMediaQueryPtr KZMediaQuery::queryForGroupsWithParentGroupIDs(const ValueArray& parentIds, const KZStringList& deviceIds,
                                                               const std::string& collectionSortKey) {
    auto query = groupsQuery();
    addListFilter(*query, KZMediaItemGroupPropertyParentGroupIDs, parentIds);
    addListFilter(*query, KZMediaItemGroupPropertyDeviceID, deviceIds);
    if (!collectionSortKey.empty()) query->setCollectionSortingKey(collectionSortKey);
    return query;
}

KZMediaQueryPtr KZMediaQuery::queryForRootGroupsFromDevices(const KZStringList& deviceIds,
                                                            const std::string& collectionSortKey) {
    // A list of one null, not an empty list: addListFilter turns it into EqualTo null, and
    // isRootGroupsQuery recognises the result.
    return queryForGroupsWithParentGroupIDs(ValueArray{Value::null()}, deviceIds, collectionSortKey);
}

KZMediaQueryPtr KZMediaQuery::queryForCollectionsWithMediaType(std::int64_t mediaType, int groupingType) {
    auto query = std::make_shared<KZMediaQuery>();
    query->setQueryType(KZMediaQueryTypeCollection);
    query->setGroupingType(groupingType);
    // The media type is filtered on whatever its value, 0 and KZMediaTypeAny included; the longer
    // overload leaves those two out.
    addEqual(*query, KZMediaItemPropertyMediaType, Value(static_cast<long long>(mediaType)));
    // Collections are sorted by the title that matches the grouping. A grouping without such a
    // property keeps the default key.
    if (auto title = KZMediaItem::titlePropertyForGroupingType(groupingType)) query->setCollectionSortingKey(*title);
    return query;
}

// Sort keys are taken from the caller and not derived from the grouping. Empty keys keep the
// defaults, but both sort orders are overwritten in each case.
KZMediaQueryPtr KZMediaQuery::queryForCollectionsWithMediaType(std::int64_t mediaType, const KZStringList& deviceIds,
                                                               int groupingType, const std::string& collectionSortKey,
                                                               int collectionSortOrder, const std::string& itemSortKey,
                                                               int itemSortOrder) {
    auto query = std::make_shared<KZMediaQuery>();
    query->setQueryType(KZMediaQueryTypeCollection);
    query->setGroupingType(groupingType);
    if (mediaType != 0 && mediaType != KZMediaTypeAny) {
        addEqual(*query, KZMediaItemPropertyMediaType, Value(static_cast<long long>(mediaType)));
    }
    addListFilter(*query, KZMediaItemPropertyDeviceID, deviceIds);
    if (!collectionSortKey.empty()) query->setCollectionSortingKey(collectionSortKey);
    if (!itemSortKey.empty()) query->setItemSortingKey(itemSortKey);
    query->setCollectionSortingOrder(collectionSortOrder);
    query->setItemSortingOrder(itemSortOrder);
    return query;
}

// Limits participants to those owned by the cloud account or by this device. With an account the
// filter is In over the GUID and the local identifier; without one a single owner remains and it
// becomes EqualTo.
KZMediaPropertyPredicatePtr KZMediaQuery::predicateForCurrentDeviceOwnerIDs() {
    ValueArray owners;
    if (auto guid = KZCloudDevice::cloudGUID()) owners.emplace_back(*guid);
    // Added with or without an account, so the list has at least one entry and owners[0] below is
    // valid.
    owners.emplace_back(KZLocalDeviceIdentifier);
    if (owners.size() == 1) {
        return KZMediaPropertyPredicate::predicateWithValue(owners[0], KZMediaShareParticipantPropertyOwnerID);
    }
    return KZMediaPropertyPredicate::predicateWithValue(Value(owners), KZMediaShareParticipantPropertyOwnerID,
                                                        KZMediaPredicateComparisonTypeIn);
}

// Covers the current owners; for other owners use the next factory. An empty sort key replaces the
// default in both.
KZMediaQueryPtr KZMediaQuery::queryForAllShareParticipantsSortedBy(const std::string& participantSortKey) {
    auto query = participantsQuery(participantSortKey, SortKeyUse::Always);
    query->addFilterPredicate(predicateForCurrentDeviceOwnerIDs());
    return query;
}

// Doesn't add the current owners by itself: an empty list leaves the owner unfiltered.
KZMediaQueryPtr KZMediaQuery::queryForAllShareParticipantsWithOwnerIDs(const KZStringList& ownerIds,
                                                                       const std::string& participantSortKey) {
    auto query = participantsQuery(participantSortKey, SortKeyUse::Always);
    addListFilter(*query, KZMediaShareParticipantPropertyOwnerID, ownerIds);
    return query;
}

// The owner filter stays even when no IDs are given, so an empty list yields the participants of
// the current owners.
KZMediaQueryPtr KZMediaQuery::queryForShareParticipantsWithIDs(const KZStringList& participantIds,
                                                               const std::string& participantSortKey) {
    auto query = participantsQuery(participantSortKey, SortKeyUse::WhenGiven);
    addListFilter(*query, KZMediaShareParticipantPropertyID, participantIds);
    query->addFilterPredicate(predicateForCurrentDeviceOwnerIDs());
    return query;
}

// Finds participants for whom the property has a value, by comparing it as NotEqualTo null. The
// key must be a participant property.
KZMediaQueryPtr KZMediaQuery::queryForParticipantsWithNonNilProperty(const std::string& key,
                                                                     const std::string& participantSortKey) {
    auto query = participantsQuery(participantSortKey, SortKeyUse::WhenGiven);
    query->addFilterPredicate(
        KZMediaPropertyPredicate::predicateWithValue(Value::null(), key, KZMediaPredicateComparisonTypeNotEqualTo));
    query->addFilterPredicate(predicateForCurrentDeviceOwnerIDs());
    return query;
}

// A participant counts as a sender once the date of the last share from them is set.
KZMediaQueryPtr KZMediaQuery::queryForAllShareSendersSortedBy(const std::string& participantSortKey) {
    return queryForParticipantsWithNonNilProperty(KZMediaShareParticipantPropertyLastSharedFromDate, participantSortKey);
}

// Recipients are told by the date of the last share to them, so a participant with both dates fits
// this query as well as the one for senders.
KZMediaQueryPtr KZMediaQuery::queryForAllShareRecipientsSortedBy(const std::string& participantSortKey) {
    return queryForParticipantsWithNonNilProperty(KZMediaShareParticipantPropertyLastSharedToDate, participantSortKey);
}
