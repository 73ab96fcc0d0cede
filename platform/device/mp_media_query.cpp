/*
 * Filters a library's items by predicates. items() fetches the list anew on each call and keeps,
 * in the library's order, what every predicate accepts; the type of a predicate's value decides
 * how it compares.
 */
#include "platform/device/mp_media_query.h"

#include <algorithm>
#include <cctype>

#include "platform/device/mp_media_library.h"

namespace {

std::string lowered(std::string text) {
    // Takes unsigned char because tolower is undefined for negative values, which bytes above 127
    // can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::shared_ptr<MPMediaPropertyPredicate> MPMediaPropertyPredicate::predicateWithValue(
    const Value& value, const std::string& property, MPMediaPredicateComparison comparison) {
    return std::make_shared<MPMediaPropertyPredicate>(value, property, comparison);
}

MPMediaPropertyPredicate::MPMediaPropertyPredicate(Value value, std::string property,
                                                   MPMediaPredicateComparison comparison)
    : value_(std::move(value)), property_(std::move(property)), comparison_(comparison) {}

bool MPMediaPropertyPredicate::evaluateWithItem(const MPMediaItem& item) const {
    const Value actual = item.valueForProperty(property_);
    if (value_.isString()) {
        const std::string* text = actual.asString();
        // An absent property matches no text, not even an empty one.
        if (!text) return false;
        if (comparison_ == MPMediaPredicateComparisonContains) {
            return lowered(*text).find(lowered(*value_.asString())) != std::string::npos;
        }
        return *text == *value_.asString();
    }
    if (value_.isNumber()) {
        if (!actual.isNone() && !actual.isNumber()) return false;
        // Types are bit sets, so one shared bit is enough; a wanted value of 0 matches nothing.
        if (property_ == MPMediaItemPropertyMediaType) return (actual.integerValue() & value_.integerValue()) != 0;
        return actual.integerValue() == value_.integerValue();
    }
    return actual == value_;
}

MPMediaQuery::MPMediaQuery() : library_(MPMediaLibrary::defaultMediaLibrary()) {}

MPMediaQuery::MPMediaQuery(std::shared_ptr<MPMediaLibrary> library) : library_(std::move(library)) {}

void MPMediaQuery::addFilterPredicate(const MPMediaPropertyPredicatePtr& predicate) {
    if (predicate) predicates_.push_back(predicate);
}

void MPMediaQuery::removeFilterPredicate(const MPMediaPropertyPredicatePtr& predicate) {
    // Compares pointers: an equal predicate built separately stays, while one added twice goes
    // entirely.
    predicates_.erase(std::remove(predicates_.begin(), predicates_.end(), predicate), predicates_.end());
}

std::optional<std::vector<MPMediaItemPtr>> MPMediaQuery::items() const {
    if (!library_) return std::nullopt;
    auto all = library_->allItems();
    // Passes on that the read failed, which an empty list would hide.
    if (!all) return std::nullopt;
    std::vector<MPMediaItemPtr> selected;
    for (const auto& item : *all) {
        // Without predicates all_of is true, so the whole library is selected.
        if (std::all_of(predicates_.begin(), predicates_.end(),
                        [&](const MPMediaPropertyPredicatePtr& predicate) { return predicate->evaluateWithItem(*item); })) {
            selected.push_back(item);
        }
    }
    return selected;
}
