/*
 * Adds a not-equal condition on the group name, so the group bearing the cloud root's special name
 * drops out.
 */
#include "app/UI/ViewController/KZMediaQueryUIUtils.h"

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

void KZMediaQueryUIUtils::filterOutSpecialCloudRootGroup(KZMediaQuery& query) {
    query.addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(
        Value(std::string(KZMediaItemSpecialGroupNameCloudRoot)), KZMediaItemGroupPropertyName,
        KZMediaPredicateComparisonTypeNotEqualTo));
}
