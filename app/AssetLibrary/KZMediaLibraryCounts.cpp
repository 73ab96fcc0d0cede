#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"

namespace {
// Counts the two queries on the import queue and answers on the caller's queue. A failed first count
// answers 0, 0 and its error; otherwise both counts and the second count's error.
void countTwo(const NSManagedObjectContextPtr& context, const DispatchQueuePtr& importQueue, KZMediaQueryPtr first,
              KZMediaQueryPtr second, KZMediaLibrary::CountsCompletion completion) {
    const DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    importQueue->async([context, caller, first, second, completion = std::move(completion)] {
        NSErrorPtr firstError;
        const std::size_t firstCount = KZMediaLibrary::countFromQuery(*first, context, &firstError);
        if (firstError) {
            caller->async([completion, firstError] { completion(0, 0, firstError); });
            return;
        }
        NSErrorPtr secondError;
        const std::size_t secondCount = KZMediaLibrary::countFromQuery(*second, context, &secondError);
        caller->async([completion, firstCount, secondCount, secondError] { completion(firstCount, secondCount, secondError); });
    });
}
}  // namespace

std::size_t KZMediaLibrary::countFromQuery(const KZMediaQuery& query, const NSManagedObjectContextPtr& context,
                                           NSErrorPtr* error) {
    NSErrorPtr countError;
    const std::optional<std::size_t> count = KZMediaLibraryCDUtils_CountForFetchRequest(
        context, KZMediaLibraryCDUtils::fetchRequestFromQuery(query), &countError);
    if (error) *error = countError;
    return count.value_or(0);
}

void KZMediaLibrary::numberOfMediaItemsAndGroupsInDevice(const std::string& deviceId, CountsCompletion completion) {
    KZMediaQueryPtr ownItems = KZMediaQuery::queryForAllItemsFromDevice(deviceId, "");
    ownItems->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(Value(1), KZMediaItemPropertyShareState,
                                                                              KZMediaPredicateComparisonTypeBitsSet));
    countTwo(importQueueContext_, importQueue_, ownItems, KZMediaQuery::queryForAllGroupsFromDevice(deviceId),
             std::move(completion));
}

void KZMediaLibrary::numberOfMediaItemsSharedInDevice(const std::string& deviceId, CountsCompletion completion) {
    countTwo(importQueueContext_, importQueue_, KZMediaQuery::queryForAllItemsFromDeviceWithShareState(deviceId, 4, ""),
             KZMediaQuery::queryForAllItemsFromDeviceWithShareState(deviceId, 2, ""), std::move(completion));
}
