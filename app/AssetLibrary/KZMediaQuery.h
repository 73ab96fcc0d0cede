#pragma once

#include "app/AssetLibrary/KZMediaPropertyPredicate.h"

// A question to the library: the kind of entities, their predicates, grouping, order and limit.
class KZMediaQuery : public NSObject {
public:
    // False for a media-type predicate of value -1 (any type), which filters nothing.
    static bool isPredicateNecessary(const KZMediaPropertyPredicate& predicate);
};
