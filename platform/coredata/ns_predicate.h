#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

class NSManagedObject;

// An operand of a comparison: a constant, a key path ("name", "parentGroup.persistentId",
// "shareToEvents.@count") or the bitwise AND of two operands.
struct NSExpression {
    enum class Kind { Constant, KeyPath, BitwiseAnd };
    Kind kind = Kind::Constant;
    Value constant;
    std::vector<std::string> keyPath;
    std::shared_ptr<const NSExpression> left, right;

    std::string description() const;
};

using NSExpressionPtr = std::shared_ptr<const NSExpression>;

class NSPredicate;
using NSPredicatePtr = std::shared_ptr<const NSPredicate>;

// A predicate tree: comparisons joined by AND, OR and NOT. The same tree is evaluated in memory
// against objects and translated into SQL with bound values; both give the same answer for every
// stored value, missing values included:
// - == and != on plain key paths treat a missing value as a value of its own (missing == nil);
// - ordering, BEGINSWITH, CONTAINS and IN are false when either side is missing or of another kind
//   (texts order after numbers, by UTF-8 bytes);
// - a bitwise AND with a missing operand makes every comparison false;
// - ANY over a to-many key path is true when some member satisfies the comparison.
class NSPredicate {
public:
    enum class Kind { Comparison, And, Or, Not, True, False };
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, BeginsWith, In };

    // Parses the formats the store's callers use: %K (a key path from the arguments) and %@ (a value
    // from the arguments; %d and %f likewise), key paths, numbers, quoted texts, nil, YES/NO,
    // ==, =, !=, <>, <, <=, >, >=, CONTAINS, BEGINSWITH, IN with [c], [d] or [cd], &, ANY, AND, OR, NOT,
    // parentheses, TRUEPREDICATE and FALSEPREDICATE. Null (and the error) on a syntax error or when
    // the arguments run out.
    static NSPredicatePtr predicateWithFormat(const std::string& format, const ValueArray& arguments = {},
                                              NSErrorPtr* error = nullptr);
    static NSPredicatePtr andPredicateWithSubpredicates(std::vector<NSPredicatePtr> subpredicates);
    static NSPredicatePtr orPredicateWithSubpredicates(std::vector<NSPredicatePtr> subpredicates);
    static NSPredicatePtr notPredicateWithSubpredicate(NSPredicatePtr subpredicate);
    static NSPredicatePtr comparison(NSExpressionPtr left, Operator op, NSExpressionPtr right, unsigned options = 0,
                                     bool any = false);
    static NSPredicatePtr predicateWithValue(bool value);

    Kind kind() const { return kind_; }
    Operator comparisonOperator() const { return operator_; }
    // NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch
    unsigned options() const { return options_; }
    bool isAny() const { return any_; }
    const NSExpressionPtr& leftExpression() const { return left_; }
    const NSExpressionPtr& rightExpression() const { return right_; }
    const std::vector<NSPredicatePtr>& subpredicates() const { return subpredicates_; }

    // True when the object satisfies the predicate; false for a null or inaccessible object and for
    // key paths the object's entity lacks.
    bool evaluateWithObject(const std::shared_ptr<NSManagedObject>& object) const;

    std::string predicateFormat() const;

    NSPredicate(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
    Operator operator_ = Operator::Equal;
    unsigned options_ = 0;
    bool any_ = false;
    NSExpressionPtr left_, right_;
    std::vector<NSPredicatePtr> subpredicates_;
};

// Value comparison shared by the evaluators and the sorts, with the store's rules: missing values
// first, then numbers (booleans and dates as numbers) by value, then texts by UTF-8 bytes, then data.
int compareStoreValues(const Value& a, const Value& b);
// A value as the store holds it: booleans as integers, dates as seconds since 1970, URLs as their
// absolute strings, the explicit null as missing, stored objects as their primary key.
Value storeScalar(const Value& value);
