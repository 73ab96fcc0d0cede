#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

enum KZMediaPredicateComparisonType : int {
    KZMediaPredicateComparisonTypeEqualTo = 0,
    KZMediaPredicateComparisonTypeContains = 1,
    KZMediaPredicateComparisonTypeBitsSet = 2,
    KZMediaPredicateComparisonTypeBitsNotSet = 3,
    KZMediaPredicateComparisonTypeBeginsWith = 4,
    KZMediaPredicateComparisonTypeIn = 5,
    KZMediaPredicateComparisonTypeNotEqualTo = 6,
};

// One filter condition of a media query: a property key, a value and how they compare. Immutable;
// two predicates with the same contents are still different objects.
class KZMediaPropertyPredicate : public NSObject {
public:
    KZMediaPropertyPredicate(std::string property, Value value, int comparisonType)
        : property_(std::move(property)), value_(std::move(value)), comparisonType_(comparisonType) {}

    static std::shared_ptr<KZMediaPropertyPredicate> predicateWithValue(Value value, std::string property,
                                                                        int comparisonType = KZMediaPredicateComparisonTypeEqualTo) {
        return std::make_shared<KZMediaPropertyPredicate>(std::move(property), std::move(value), comparisonType);
    }

    const std::string& property() const { return property_; }
    const Value& value() const { return value_; }
    int comparisonType() const { return comparisonType_; }

    // KZMediaPropertyPredicate("key" Name "value"); the name reads "(null)" outside 0-6.
    std::string description() const override;

private:
    std::string property_;
    Value value_;
    int comparisonType_;
};

using KZMediaPropertyPredicatePtr = std::shared_ptr<KZMediaPropertyPredicate>;
using KZMediaPropertyPredicates = std::vector<KZMediaPropertyPredicatePtr>;
