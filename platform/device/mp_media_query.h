#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/mp_media_item.h"
#include "platform/foundation/value.h"

class MPMediaLibrary;

enum MPMediaPredicateComparison {
    MPMediaPredicateComparisonEqualTo = 0,
    MPMediaPredicateComparisonContains = 1,
};

// A test of one item property. Equal-to compares numbers by value (an item without the number
// counts as 0), strings exactly; on the media type it matches an item sharing any bit with the
// value, so 0xFF00 selects every video. Contains finds a string case-insensitively.
class MPMediaPropertyPredicate {
public:
    static std::shared_ptr<MPMediaPropertyPredicate> predicateWithValue(
        const Value& value, const std::string& property,
        MPMediaPredicateComparison comparison = MPMediaPredicateComparisonEqualTo);
    MPMediaPropertyPredicate(Value value, std::string property, MPMediaPredicateComparison comparison);

    const Value& value() const { return value_; }
    const std::string& property() const { return property_; }
    MPMediaPredicateComparison comparisonType() const { return comparison_; }
    bool evaluateWithItem(const MPMediaItem& item) const;

private:
    Value value_;
    std::string property_;
    MPMediaPredicateComparison comparison_;
};

using MPMediaPropertyPredicatePtr = std::shared_ptr<MPMediaPropertyPredicate>;

// The items of a music library that pass every filter predicate.
class MPMediaQuery {
public:
    // Every item of the default library.
    MPMediaQuery();
    explicit MPMediaQuery(std::shared_ptr<MPMediaLibrary> library);

    void addFilterPredicate(const MPMediaPropertyPredicatePtr& predicate);
    void removeFilterPredicate(const MPMediaPropertyPredicatePtr& predicate);
    const std::vector<MPMediaPropertyPredicatePtr>& filterPredicates() const { return predicates_; }

    // Reads the library on the calling thread (files unchanged since an earlier read are not probed
    // again); none when the library cannot be read.
    std::optional<std::vector<MPMediaItemPtr>> items() const;

private:
    std::shared_ptr<MPMediaLibrary> library_;
    std::vector<MPMediaPropertyPredicatePtr> predicates_;
};
