#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaLibraryCDAttributeNames.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"

std::optional<NSSortDescriptor> KZMediaLibraryCDUtils::sortDescriptorForEntity(const std::string& entityName,
                                                                             const std::string& sortKey, int sortOrder) {
    if (!KZMediaEntity::canSortByProperty(sortKey)) return std::nullopt;
    const std::string attribute = storeAttributeForProperty(entityName, sortKey);
    std::string sortAttribute = normalizedAtttributeNameForAttributeName(sortKey, entityName);
    if (sortAttribute.empty()) sortAttribute = attribute;
    if (sortAttribute.empty()) return std::nullopt;
    if (sortOrder == 0) sortOrder = KZMediaEntity::naturalSortingOrderForType(KZMediaEntity::sortingTypeForProperty(sortKey));
    return NSSortDescriptor::sortDescriptorWithKey(sortAttribute, sortOrder == 2);
}

NSFetchRequestPtr KZMediaLibraryCDUtils::fetchRequestFromQuery(const KZMediaQuery& query) {
    const std::string entityName = KZMediaQuery::isGroupQuery(query)              ? "MediaGroup"
                                   : KZMediaQuery::isShareParticipantQuery(query) ? "MediaShareParticipant"
                                                                                  : "MediaItem";
    auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);

    std::vector<NSPredicatePtr> predicates;
    for (const auto& filter : query.filterPredicates()) {
        if (!filter) continue;
        if (NSPredicatePtr translated = predicateForKZPredicate(*filter, entityName)) predicates.push_back(std::move(translated));
    }
    if (predicates.size() == 1) {
        request->setPredicate(predicates.front());
    } else if (predicates.size() > 1) {
        request->setPredicate(NSPredicate::andPredicateWithSubpredicates(std::move(predicates)));
    }

    std::optional<NSSortDescriptor> sort;
    if (entityName == "MediaGroup") {
        sort = sortDescriptorForEntity(entityName, query.collectionSortingKey(), query.collectionSortingOrder());
    } else if (entityName == "MediaShareParticipant") {
        sort = sortDescriptorForEntity(entityName, query.shareParticipantSortingKey(), query.shareParticipantSortingOrder());
    } else {
        sort = sortDescriptorForEntity(entityName, query.itemSortingKey(), query.itemSortingOrder());
    }
    if (sort) request->setSortDescriptors({*sort});

    if (query.queryType() == 0) request->setFetchLimit(query.maxNumberOfResultItems());
    return request;
}
