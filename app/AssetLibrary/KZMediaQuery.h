#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "platform/foundation/ns_error.h"

enum KZMediaQueryType : int {
    KZMediaQueryTypeItem = 0,
    KZMediaQueryTypeCollection = 1,
    KZMediaQueryTypeShareParticipant = 2,
};

enum KZMediaQueryGroupingType : int {
    KZMediaQueryGroupingTypeTitle = 0,
    KZMediaQueryGroupingTypeAlbum = 1,
    KZMediaQueryGroupingTypeArtist = 2,
    KZMediaQueryGroupingTypeAlbumArtist = 3,
    KZMediaQueryGroupingTypeComposer = 4,
    KZMediaQueryGroupingTypeGenre = 5,
    KZMediaQueryGroupingTypeGroup = 6,
    KZMediaQueryGroupingTypePodcastTitle = 7,
};

class KZMediaQuery;
using KZMediaQueryPtr = std::shared_ptr<KZMediaQuery>;
using KZStringList = std::vector<std::string>;

// One read of the library: what kind of entities, which predicates they meet, how they are grouped and
// sorted, how many, and whether copies of one item on several devices are merged. The class also builds
// the standard questions, so the same question is always asked the same way. A sort key argument that
// is empty keeps the default key.
class KZMediaQuery : public NSObject {
public:
    KZMediaQuery() = default;
    explicit KZMediaQuery(KZMediaPropertyPredicates filterPredicates);

    // Adds the predicate object unless it is already there; removes exactly that object.
    void addFilterPredicate(const KZMediaPropertyPredicatePtr& predicate);
    void removeFilterPredicate(const KZMediaPropertyPredicatePtr& predicate);
    const KZMediaPropertyPredicates& filterPredicates() const { return filterPredicates_; }

    int queryType() const { return queryType_; }
    void setQueryType(int type) { queryType_ = type; }
    const std::string& itemSortingKey() const { return itemSortingKey_; }
    void setItemSortingKey(std::string key) { itemSortingKey_ = std::move(key); }
    int itemSortingOrder() const { return itemSortingOrder_; }
    void setItemSortingOrder(int order) { itemSortingOrder_ = order; }
    unsigned maxNumberOfResultItems() const { return maxNumberOfResultItems_; }
    void setMaxNumberOfResultItems(unsigned limit) { maxNumberOfResultItems_ = limit; }
    int groupingType() const { return groupingType_; }
    void setGroupingType(int type) { groupingType_ = type; }
    const std::string& collectionSortingKey() const { return collectionSortingKey_; }
    void setCollectionSortingKey(std::string key) { collectionSortingKey_ = std::move(key); }
    int collectionSortingOrder() const { return collectionSortingOrder_; }
    void setCollectionSortingOrder(int order) { collectionSortingOrder_ = order; }
    const std::string& shareParticipantSortingKey() const { return shareParticipantSortingKey_; }
    void setShareParticipantSortingKey(std::string key) { shareParticipantSortingKey_ = std::move(key); }
    int shareParticipantSortingOrder() const { return shareParticipantSortingOrder_; }
    void setShareParticipantSortingOrder(int order) { shareParticipantSortingOrder_ = order; }
    bool virtualizeItems() const { return virtualizeItems_; }
    void setVirtualizeItems(bool value) { virtualizeItems_ = value; }
    const std::optional<KZStringList>& includeTransferItemsToDevices() const { return includeTransferItemsToDevices_; }
    void setIncludeTransferItemsToDevices(std::optional<KZStringList> devices) {
        includeTransferItemsToDevices_ = std::move(devices);
    }

    // The first predicate added on the key, or null.
    KZMediaPropertyPredicatePtr predicateWithProperty(const std::string& key) const;
    // That predicate's number as an integer; 0x7FFFFFFF when there is none or it is not a number.
    std::int64_t integerPredicatePropertyValueForProperty(const std::string& key) const;
    std::optional<std::string> stringPredicatePropertyValueForProperty(const std::string& key) const;
    // The predicate's values: an array's distinct elements, or the one value; null without a predicate.
    std::optional<ValueArray> predicatePropertyValuesForProperty(const std::string& key) const;

    std::string description() const override;

    static bool isItemQuery(const KZMediaQuery& query);
    static bool isGroupQuery(const KZMediaQuery& query);
    static bool isShareParticipantQuery(const KZMediaQuery& query);
    static bool isSingleGroupQuery(const KZMediaQuery& query);
    static bool isAllGroupsQuery(const KZMediaQuery& query);
    static bool isRootGroupsQuery(const KZMediaQuery& query);
    // False for a media-type predicate whose value's integer is -1 (any type), which filters nothing.
    static bool isPredicateNecessary(const KZMediaPropertyPredicate& predicate);

    static std::optional<std::string> descriptionForQueryType(int type);
    static std::optional<std::string> descriptionForGroupingType(int type);
    static std::optional<std::string> descriptionForSortOrder(int order);

    // A copy with the same predicates (shared), types, sorting and limit; virtualizeItems and the
    // transfer devices keep their defaults.
    static KZMediaQueryPtr queryWithQuery(const KZMediaQuery& query);

    // Standard item queries.
    static KZMediaQueryPtr queryForAutocompletionSearchString(const std::string& text, std::int64_t mediaType,
                                                              const std::string& sortKey, unsigned maxNumberOfResults);
    static KZMediaQueryPtr queryForItemsWithMediaType(std::int64_t mediaType, const std::string& deviceId,
                                                      std::int64_t location, const std::string& sortKey);
    static KZMediaQueryPtr queryForItemsWithMediaType(std::int64_t mediaType, const std::string& sortKey);
    static KZMediaQueryPtr queryForItemsWithMediaType(std::int64_t mediaType, const std::string& deviceId,
                                                      const std::string& sortKey);
    static KZMediaQueryPtr queryForItemsWithMediaTypeFromDevices(std::int64_t mediaType, const KZStringList& deviceIds,
                                                                 std::int64_t location, const std::string& sortKey);
    static KZMediaQueryPtr queryForAllItemsFromDevices(const KZStringList& deviceIds, const std::string& sortKey);
    static KZMediaQueryPtr queryForAllItemsFromDevice(const std::string& deviceId, const std::string& sortKey);
    static KZMediaQueryPtr queryForItemsWithPersistentIds(const KZStringList& persistentIds, const std::string& deviceId);
    static KZMediaQueryPtr queryForItemWithPersistentId(const std::string& persistentId, const std::string& deviceId);
    static KZMediaQueryPtr queryForItemsWithGlobalPersistentIds(const KZStringList& globalPersistentIds);
    static KZMediaQueryPtr queryForItemsWithGlobalPersistentId(const std::string& globalPersistentId);
    static KZMediaQueryPtr queryForItemsInGroupsWithNames(const KZStringList& names, const KZStringList& deviceIds,
                                                          const std::string& sortKey);
    static KZMediaQueryPtr queryForItemsInGroupsWithIDs(const KZStringList& groupIds, const KZStringList& deviceIds,
                                                        const std::string& sortKey, int sortingOrder);
    static KZMediaQueryPtr queryForAllItemsFromDeviceWithShareState(const std::optional<std::string>& deviceId,
                                                                    std::int64_t shareState, const std::string& sortKey);
    static KZMediaQueryPtr queryForItemsWithParticipantIDs(const KZStringList& participantIds,
                                                           const std::string& participantIdProperty,
                                                           const std::string& sortKey);
    static KZMediaQueryPtr queryForAllItemsSharedWithMeFromSenders(const KZStringList& participantIds,
                                                                   const std::string& sortKey);
    static KZMediaQueryPtr queryForAllItemsSharedByMeToRecipients(const KZStringList& participantIds,
                                                                  const std::string& sortKey);
    static KZMediaQueryPtr recordedVideosQuerySortedBy(const std::string& sortKey);
    static KZMediaQueryPtr allITunesImportedMediaItemsQuerySortedBy(const std::string& sortKey);
    static KZMediaQueryPtr allAppSandboxMediaItemsQuerySortedBy(const std::string& sortKey);
    static KZMediaQueryPtr allAppSandboxImportMediaItemsQuerySortedBy(const std::string& sortKey);

    // Standard group and collection queries.
    static KZMediaQueryPtr queryForGroupWithName(const std::string& name, const std::string& deviceId,
                                                 const std::string& itemSortKey);
    static KZMediaQueryPtr queryForGroupWithNameFromDevices(const std::string& name, const KZStringList& deviceIds,
                                                            const std::string& itemSortKey);
    static KZMediaQueryPtr queryForAllGroupsFromDevices(const KZStringList& deviceIds, const std::string& collectionSortKey);
    static KZMediaQueryPtr queryForAllGroupsFromDevice(const std::string& deviceId, const std::string& collectionSortKey);
    static KZMediaQueryPtr queryForAllGroupsFromDevice(const std::string& deviceId);
    static KZMediaQueryPtr queryForGroupsWithPersistentIds(const KZStringList& persistentIds, const KZStringList& deviceIds,
                                                           const std::string& collectionSortKey);
    static KZMediaQueryPtr queryForGroupsWithParentGroupIDs(const ValueArray& parentIds, const KZStringList& deviceIds,
                                                            const std::string& collectionSortKey);
    static KZMediaQueryPtr queryForRootGroupsFromDevices(const KZStringList& deviceIds, const std::string& collectionSortKey);
    static KZMediaQueryPtr queryForCollectionsWithMediaType(std::int64_t mediaType, int groupingType);
    static KZMediaQueryPtr queryForCollectionsWithMediaType(std::int64_t mediaType, const KZStringList& deviceIds,
                                                            int groupingType, const std::string& collectionSortKey,
                                                            int collectionSortOrder, const std::string& itemSortKey,
                                                            int itemSortOrder);

    // Standard participant queries. The owner predicate asks for participants of the signed-in cloud
    // user and of this phone.
    static KZMediaPropertyPredicatePtr predicateForCurrentDeviceOwnerIDs();
    static KZMediaQueryPtr queryForAllShareParticipantsSortedBy(const std::string& participantSortKey);
    static KZMediaQueryPtr queryForAllShareParticipantsWithOwnerIDs(const KZStringList& ownerIds,
                                                                    const std::string& participantSortKey);
    static KZMediaQueryPtr queryForShareParticipantsWithIDs(const KZStringList& participantIds,
                                                            const std::string& participantSortKey);
    static KZMediaQueryPtr queryForParticipantsWithNonNilProperty(const std::string& key,
                                                                  const std::string& participantSortKey);
    static KZMediaQueryPtr queryForAllShareSendersSortedBy(const std::string& participantSortKey);
    static KZMediaQueryPtr queryForAllShareRecipientsSortedBy(const std::string& participantSortKey);

    // The contacts the share dialog proposes: e-mail and cloud-user participants who are not blocked and
    // not one of the service's own senders (the setting "recentContactsExcludedSenders"), those the user
    // shared to (latest first) before those who only shared to the user (latest first). The completion
    // runs once, with no list and the error when the query fails.
    using RecentContactsCompletion =
        std::function<void(const std::optional<std::vector<std::shared_ptr<class KZMediaShareParticipant>>>& contacts,
                           const NSErrorPtr& error)>;
    static void getRecentContactsWithCompletion(RecentContactsCompletion completion);

private:
    int queryType_ = KZMediaQueryTypeItem;
    KZMediaPropertyPredicates filterPredicates_;
    std::string itemSortingKey_ = "title";
    int itemSortingOrder_ = KZMediaSortOrderNatural;
    unsigned maxNumberOfResultItems_ = 0;
    int groupingType_ = KZMediaQueryGroupingTypeTitle;
    std::string collectionSortingKey_ = "title";
    int collectionSortingOrder_ = KZMediaSortOrderNatural;
    std::string shareParticipantSortingKey_ = "KZParticipantID";
    int shareParticipantSortingOrder_ = KZMediaSortOrderNatural;
    bool virtualizeItems_ = false;
    std::optional<KZStringList> includeTransferItemsToDevices_;
};
