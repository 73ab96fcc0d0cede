#include "app/AssetLibrary/KZMediaQuery.h"

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

bool KZMediaQuery::isPredicateNecessary(const KZMediaPropertyPredicate& predicate) {
    return !(predicate.property() == KZMediaItemPropertyMediaType && predicate.value().integerValue() == -1);
}
