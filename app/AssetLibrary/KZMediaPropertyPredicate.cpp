/*
 * Turns a predicate into one line of text, which KZMediaQuery::description strings together as its
 * filter list.
 */
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"

#include <array>

namespace {
// Indexed by comparison type, so the order must follow the enum from 0 to 6.
const std::array<const char*, 7> kComparisonNames{"EqualTo", "Contains", "BitsSet", "BitsNotSet",
                                                  "BeginsWith", "In", "NotEqualTo"};
}

std::string KZMediaPropertyPredicate::description() const {
    const char* name = comparisonType_ >= 0 && comparisonType_ < static_cast<int>(kComparisonNames.size())
                           ? kComparisonNames[static_cast<std::size_t>(comparisonType_)]
                           : "(null)";
    // A title filter for "abc" reads KZMediaPropertyPredicate("title" Contains "abc").
    bool scalar = !value_.isArray() && !value_.isDictionary() && !value_.isObject() && !value_.isNull();
    std::string valueText = scalar ? value_.stringValue() : value_.description();
    return "KZMediaPropertyPredicate(\"" + property_ + "\" " + name + " \"" + valueText + "\")";
}
