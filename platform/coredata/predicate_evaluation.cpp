/*
 * Decides whether one object in memory satisfies a predicate tree, and defines the value order
 * used for it. evaluateWithObject checks the object once, then evaluatePredicate walks the tree;
 * at a comparison both sides become Operands holding store scalars, which are settled through
 * compareStoreValues. Missing and unknown travel separately: a missing value can equal nil, while
 * an unknown one makes its comparison false, so a NOT around it turns true.
 */
#include <cstring>
#include <utility>

#include "platform/coredata/ns_managed_object.h"
#include "platform/coredata/ns_predicate.h"
#include "platform/coredata/string_folding.h"

// Both sides of a comparison pass through here, so true matches a stored 1 and a date matches its
// seconds. A list comes back as it is, its elements unconverted.
Value storeScalar(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null: return Value();
    case Value::Type::Bool: return Value(value.boolValue() ? 1 : 0);
    case Value::Type::Date: return Value(value.asDate()->timeIntervalSince1970());
    case Value::Type::URL: return Value(value.stringValue());
    case Value::Type::Object:
        if (auto object = value.asObjectOf<NSManagedObject>()) {
            return Value(static_cast<long long>(object->objectID()->primaryKey()));
        }
        // An object of another class has no primary key to compare, so it counts as missing.
        return Value();
    default: return value;
    }
}

namespace {

// Whether storeScalar gives the value as it is.
bool isOwnScalar(const Value& value) {
    // These are the types storeScalar converts; one converted there but not listed here would
    // reach the comparison raw.
    switch (value.type()) {
    case Value::Type::Null:
    case Value::Type::Bool:
    case Value::Type::Date:
    case Value::Type::URL:
    case Value::Type::Object: return false;
    default: return true;
    }
}

// storeScalar of a value the caller gives up: kept, not copied, when it is its own scalar.
Value scalarOf(Value value) {
    return isOwnScalar(value) ? std::move(value) : storeScalar(value);
}

// Kinds are ordered before values are: the number 10 sorts before the text "10". Rank 4 takes the
// remaining kinds, which compareStoreValues treats as equal to one another.
int rank(const Value& v) {
    if (v.isNone()) return 0;
    if (v.isNumber()) return 1;
    if (v.isString()) return 2;
    if (v.isData()) return 3;
    return 4;
}

// An operand's value; unknown when a computation met a missing value (SQL's NULL result).
struct Operand {
    Value value;
    bool unknown = false;
    // Set by a bitwise AND. With it both == and != against nil are false, so (flags & 4) != nil
    // fails even when flags is 4.
    bool computed = false;
};

Operand evaluate(const NSExpression& e, const NSManagedObjectPtr& object);

// Follows the path from key i, one to-one relationship per call. A null object gives a plain
// missing value: for a group without a parent, parent.name != "Rock" holds. A key the entity
// lacks, or a step past an attribute, gives unknown.
Operand keyPathValue(const std::vector<std::string>& path, std::size_t i, const NSManagedObjectPtr& object) {
    if (!object) return {Value(), false, false};
    const auto& entity = *object->entity();
    const std::string& key = path[i];
    bool last = i + 1 == path.size();
    if (entity.attributeNamed(key)) {
        if (!last) return {Value(), true, false};
        return {scalarOf(object->valueForKey(key)), false, false};
    }
    const NSRelationshipDescription* r = entity.relationshipNamed(key);
    if (!r) return {Value(), true, false};
    if (r->toMany) {
        // A to-many relationship has a single value only as a count, with @count as the last key.
        // Paths such as entries.group.name are taken apart in evaluatePredicate instead.
        if (i + 2 != path.size() || path[i + 1] != "@count") return {Value(), true, false};
        return {Value(object->valueForKey(key).count()), false, false};
    }
    Value target = object->valueForKey(key);
    if (last) return {scalarOf(std::move(target)), false, false};
    return keyPathValue(path, i + 1, target.asObjectOf<NSManagedObject>());
}

Operand evaluate(const NSExpression& e, const NSManagedObjectPtr& object) {
    switch (e.kind) {
    case NSExpression::Kind::Constant:
        if (const auto* list = e.constant.asArray()) {
            Value::Array scalars;
            for (const Value& v : *list) scalars.push_back(storeScalar(v));
            return {scalars, false, false};
        }
        return {storeScalar(e.constant), false, false};
    case NSExpression::Kind::KeyPath:
        return keyPathValue(e.keyPath, 0, object);
    case NSExpression::Kind::BitwiseAnd: {
        Operand l = evaluate(*e.left, object), r = evaluate(*e.right, object);
        // A missing operand must not pass as 0, or (flags & 256) == 0 would hold for an object
        // without flags.
        if (l.unknown || r.unknown || l.value.isNone() || r.value.isNone()) return {Value(), true, true};
        return {Value(static_cast<long long>(l.value.integerValue() & r.value.integerValue())), false, true};
    }
    }
    return {Value(), true, false};
}

bool compare(NSPredicate::Operator op, unsigned options, const Operand& l, const Operand& r) {
    if (l.unknown || r.unknown) return false;
    using Op = NSPredicate::Operator;
    if (op == Op::In) {
        const Value::Array* list = r.value.asArray();
        if (!list || l.value.isNone()) return false;
        for (const Value& v : *list) {
            if (!v.isNone() && compareStoreValues(l.value, v) == 0) return true;
        }
        return false;
    }
    if (r.value.isArray() || l.value.isArray()) return false;
    bool computed = l.computed || r.computed;
    bool missing = l.value.isNone() || r.value.isNone();
    switch (op) {
    case Op::Equal:
        if (missing) return !computed && l.value.isNone() && r.value.isNone();
        return compareStoreValues(l.value, r.value) == 0;
    case Op::NotEqual:
        // Holds when exactly one side is missing: nil != 5 is true, nil != nil is false.
        if (missing) return !computed && !(l.value.isNone() && r.value.isNone());
        return compareStoreValues(l.value, r.value) != 0;
    case Op::Less: return !missing && compareStoreValues(l.value, r.value) < 0;
    case Op::LessOrEqual: return !missing && compareStoreValues(l.value, r.value) <= 0;
    case Op::Greater: return !missing && compareStoreValues(l.value, r.value) > 0;
    case Op::GreaterOrEqual: return !missing && compareStoreValues(l.value, r.value) >= 0;
    case Op::Contains:
        return l.value.isString() && r.value.isString() && foldedContains(*l.value.asString(), *r.value.asString(), options);
    case Op::BeginsWith:
        return l.value.isString() && r.value.isString() &&
               foldedBeginsWith(*l.value.asString(), *r.value.asString(), options);
    case Op::In: break;
    }
    return false;
}

// The object must not be null, since a comparison on a key path dereferences it. An And without
// subpredicates is true, an Or without any is false.
bool evaluatePredicate(const NSPredicate& p, const NSManagedObjectPtr& object) {
    switch (p.kind()) {
    case NSPredicate::Kind::True: return true;
    case NSPredicate::Kind::False: return false;
    case NSPredicate::Kind::Not: return !evaluatePredicate(*p.subpredicates()[0], object);
    case NSPredicate::Kind::And:
        for (const auto& sub : p.subpredicates()) {
            if (!evaluatePredicate(*sub, object)) return false;
        }
        return true;
    case NSPredicate::Kind::Or:
        for (const auto& sub : p.subpredicates()) {
            if (evaluatePredicate(*sub, object)) return true;
        }
        return false;
    case NSPredicate::Kind::Comparison: {
        const NSExpression& left = *p.leftExpression();
        if (left.kind == NSExpression::Kind::KeyPath) {
            const NSRelationshipDescription* r = object->entity()->relationshipNamed(left.keyPath[0]);
            bool count = left.keyPath.size() == 2 && left.keyPath[1] == "@count";
            if (r && r->toMany && !count) {
                if (left.keyPath.size() < 2) return false;
                // For entries.group.name the rest is group.name, tested on one entry after another
                // until one matches; an empty relationship gives false. The inner comparison is
                // built once for the members and keeps the options, so [cd] still folds. A rest
                // that itself starts with a to-many key is taken apart again by the recursion.
                NSExpression rest = left;
                rest.keyPath.erase(rest.keyPath.begin());
                auto inner = NSPredicate::comparison(std::make_shared<NSExpression>(rest), p.comparisonOperator(),
                                                     p.rightExpression(), p.options());
                Value members = object->valueForKey(r->name);
                for (const Value& m : *members.asArray()) {
                    if (evaluatePredicate(*inner, m.asObjectOf<NSManagedObject>())) return true;
                }
                return false;
            }
        }
        const NSExpression& right = *p.rightExpression();
        if (p.comparisonOperator() == NSPredicate::Operator::In && right.kind == NSExpression::Kind::Constant &&
            right.constant.isArray()) {
            // A constant list is compared in place, not made again as scalars for each object.
            const Operand l = evaluate(left, object);
            if (l.unknown || l.value.isNone()) return false;
            for (const Value& element : *right.constant.asArray()) {
                if (isOwnScalar(element)) {
                    if (!element.isNone() && compareStoreValues(l.value, element) == 0) return true;
                } else if (const Value scalar = storeScalar(element); !scalar.isNone() && compareStoreValues(l.value, scalar) == 0) {
                    return true;
                }
            }
            return false;
        }
        return compare(p.comparisonOperator(), p.options(), evaluate(left, object), evaluate(right, object));
    }
    }
    return false;
}

}  // namespace

int compareStoreValues(const Value& a, const Value& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        // Integers are compared as integers because a double cannot tell 9007199254740993 from
        // 9007199254740992.
        if (a.type() != Value::Type::Double && b.type() != Value::Type::Double) {
            auto x = a.integerValue(), y = b.integerValue();
            return x < y ? -1 : x > y ? 1 : 0;
        } else {
            double x = a.doubleValue(), y = b.doubleValue();
            return x < y ? -1 : x > y ? 1 : 0;
        }
    case 2: {
        // std::string compares characters as unsigned bytes, so "é", which starts with C3, comes
        // after "z".
        int c = a.asString()->compare(*b.asString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case 3: {
        const NSData &x = *a.asData(), &y = *b.asData();
        std::size_t n = std::min(x.size(), y.size());
        // With no common bytes memcmp is skipped, as data() may then be null; the lengths decide,
        // and a prefix comes before the longer data.
        int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
        if (c == 0) c = x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default: return 0;
    }
}

bool NSPredicate::evaluateWithObject(const std::shared_ptr<NSManagedObject>& object) const {
    // These checks come first because evaluatePredicate uses the object without looking at it
    // again.
    if (!object || !object->isAccessible() || !object->willAccessValueForKey()) return false;
    return evaluatePredicate(*this, object);
}
