/*
 * Turns a predicate tree into the text of one SQL condition and the list of values bound to its
 * question marks. predicateToSQL starts a Translator at alias t0; the logical nodes are joined
 * first, comparisons form the leaves, and relationships in key paths become subqueries with
 * aliases of their own. Text and parameters grow side by side: a value has to be appended in the
 * order its question mark has in the finished text. A false return from a nested call is passed
 * straight up.
 */
#include "platform/coredata/predicate_sql.h"

#include <string>

#include "platform/coredata/sqlite_statement.h"

namespace {

class Translator {
public:
    Translator(const NSManagedObjectModel& model, std::vector<Value>* parameters, std::string* failure)
        : model_(model), parameters_(parameters), failure_(failure) {}

    // strict means that the condition must not come out as NULL. Without it a NULL merely leaves
    // the row out, the same as 0, so the shorter text will do. out is written only on success.
    bool predicate(const NSPredicate& p, const NSEntityDescription& entity, const std::string& alias, bool strict,
                   std::string* out) {
        switch (p.kind()) {
        case NSPredicate::Kind::True: *out = "1"; return true;
        case NSPredicate::Kind::False: *out = "0"; return true;
        case NSPredicate::Kind::Not: {
            std::string inner;
            // Everything below a NOT is strict, since NOT NULL is still NULL. For a row with a
            // NULL size, NOT (size < 5) would drop the row; with the inner part forced to 0 the
            // NOT gives 1 and the row matches.
            if (!predicate(*p.subpredicates()[0], entity, alias, true, &inner)) return false;
            *out = "(NOT " + inner + ")";
            return true;
        }
        case NSPredicate::Kind::And:
        case NSPredicate::Kind::Or: {
            // An empty AND holds and an empty OR does not. Joining no parts would give "()", which
            // is not valid SQL.
            if (p.subpredicates().empty()) {
                *out = p.kind() == NSPredicate::Kind::And ? "1" : "0";
                return true;
            }
            std::string joined;
            for (const auto& sub : p.subpredicates()) {
                std::string part;
                if (!predicate(*sub, entity, alias, strict, &part)) return false;
                if (!joined.empty()) joined += p.kind() == NSPredicate::Kind::And ? " AND " : " OR ";
                joined += part;
            }
            *out = "(" + joined + ")";
            return true;
        }
        case NSPredicate::Kind::Comparison:
            return comparison(p, entity, alias, strict, out);
        }
        return false;
    }

private:
    // A long list of integers (object keys, typically) is bound as one JSON array, so the statement
    // has one text and one parameter whatever the list's length; else the empty string.
    std::string integerListFromJSON(const Value::Array& list) {
        // 16 values still get a question mark each; 17 integers become one text parameter such as
        // [4,8,15,...]. The push comes after the loop, so a list found to hold a non-integer has
        // added nothing and the caller can bind its values one by one.
        constexpr std::size_t kLongList = 16;
        if (list.size() <= kLongList) return {};
        std::string json = "[";
        for (const Value& v : list) {
            const Value scalar = storeScalar(v);
            if (scalar.type() != Value::Type::Integer) return {};
            json += (json.size() > 1 ? "," : "") + std::to_string(scalar.integerValue());
        }
        parameters_->push_back(Value(json + "]"));
        return "SELECT value FROM json_each(?)";
    }

    bool comparison(const NSPredicate& p, const NSEntityDescription& entity, const std::string& alias, bool strict,
                    std::string* out) {
        const NSExpression& left = *p.leftExpression();
        if (left.kind == NSExpression::Kind::KeyPath && left.keyPath.size() >= 1) {
            const NSRelationshipDescription* r = entity.relationshipNamed(left.keyPath[0]);
            bool count = left.keyPath.size() == 2 && left.keyPath[1] == "@count";
            // Asks whether at least one related row meets the rest of the comparison. With a
            // relationship entries whose inverse is item, entries.n < 5 becomes EXISTS (SELECT 1
            // FROM Entry t1 WHERE t1.item = t0.Z_PK AND (t1.n < ?)), names quoted. A count is left
            // to keyPath().
            if (r && r->toMany && !count) {
                if (left.keyPath.size() < 2) return fail("A to-many key needs a key after it: " + r->name);
                auto destination = model_.entityNamed(r->destinationEntityName);
                std::string member = "t" + std::to_string(++aliases_);
                NSExpression rest = left;
                rest.keyPath.erase(rest.keyPath.begin());
                auto inner = NSPredicate::comparison(std::make_shared<NSExpression>(rest), p.comparisonOperator(),
                                                     p.rightExpression(), p.options());
                std::string condition;
                // Not strict, even under a NOT: a NULL in the subquery's WHERE only skips that
                // related row, and EXISTS itself yields 0 or 1.
                if (!comparison(*inner, *destination, member, false, &condition)) return false;
                *out = "EXISTS (SELECT 1 FROM " + quoted(destination->name()) + " " + member + " WHERE " + member + "." +
                       quoted(r->inverseName) + " = " + alias + ".Z_PK AND " + condition + ")";
                return true;
            }
        }
        std::string l, r;
        bool computedLeft = false, computedRight = false;
        if (p.comparisonOperator() == NSPredicate::Operator::In) {
            const NSExpression& right = *p.rightExpression();
            const Value::Array* list = right.kind == NSExpression::Kind::Constant ? right.constant.asArray() : nullptr;
            if (!list || list->empty()) {
                *out = "0";
                return true;
            }
            // A key path through a to-one relationship selects the related keys once ("item IN (SELECT
            // Z_PK FROM the destination WHERE ...)", which an index on the relationship serves) rather
            // than reading the related row of every row. Where the two differ (NULL against false), a
            // row is left out either way.
            const NSRelationshipDescription* through =
                left.kind == NSExpression::Kind::KeyPath && left.keyPath.size() >= 2 ? entity.relationshipNamed(left.keyPath[0])
                                                                                     : nullptr;
            // Stays empty on the plain route, which tells the last step what form to write. For
            // item.title it ends as t0.item IN (SELECT t1.Z_PK FROM Item t1 WHERE, and the last
            // step closes the three open parentheses after the list.
            std::string related;
            if (through && !through->toMany) {
                auto destination = model_.entityNamed(through->destinationEntityName);
                const std::string target = "t" + std::to_string(++aliases_);
                const std::vector<std::string> rest(left.keyPath.begin() + 1, left.keyPath.end());
                if (!keyPath(rest, 0, *destination, target, &l)) return false;
                related = " FROM " + quoted(destination->name()) + " " + target + " WHERE ";
                related = alias + "." + quoted(through->name) + " IN (SELECT " + target + ".Z_PK" + related;
            } else if (!expression(left, entity, alias, &l, &computedLeft)) {
                return false;
            }
            // Bound after the left side, as the list's question marks come later in the text.
            std::string items = integerListFromJSON(*list);
            if (items.empty()) {
                for (const Value& v : *list) {
                    items += items.empty() ? "?" : ", ?";
                    parameters_->push_back(storeScalar(v));
                }
            }
            *out = related.empty() ? wrap("(" + l + " IN (" + items + "))", strict)
                                   : wrap("(" + related + l + " IN (" + items + ")))", strict);
            return true;
        }
        if (!expression(left, entity, alias, &l, &computedLeft) ||
            !expression(*p.rightExpression(), entity, alias, &r, &computedRight))
            return false;
        // Plain operands are compared with IS, which treats NULL as a value: a nil constant finds
        // the rows whose column is NULL. It yields 0 or 1 and needs no wrap. Bitwise results use =
        // and <>, so a NULL flags column meets neither flags & 1 = 0 nor flags & 1 <> 0.
        bool computed = computedLeft || computedRight;
        std::string options = std::to_string(p.options());
        switch (p.comparisonOperator()) {
        case NSPredicate::Operator::Equal:
            *out = computed ? wrap("(" + l + " = " + r + ")", strict) : "(" + l + " IS " + r + ")";
            return true;
        case NSPredicate::Operator::NotEqual:
            *out = computed ? wrap("(" + l + " <> " + r + ")", strict) : "(" + l + " IS NOT " + r + ")";
            return true;
        case NSPredicate::Operator::Less: *out = wrap("(" + l + " < " + r + ")", strict); return true;
        case NSPredicate::Operator::LessOrEqual: *out = wrap("(" + l + " <= " + r + ")", strict); return true;
        case NSPredicate::Operator::Greater: *out = wrap("(" + l + " > " + r + ")", strict); return true;
        case NSPredicate::Operator::GreaterOrEqual: *out = wrap("(" + l + " >= " + r + ")", strict); return true;
        // SQLite has no such function built in, so the connection that runs the text must have it
        // registered. The same goes for the one under BeginsWith.
        case NSPredicate::Operator::Contains:
            *out = wrap("mirovo_contains(" + l + ", " + r + ", " + options + ")", strict);
            return true;
        case NSPredicate::Operator::BeginsWith:
            *out = wrap("mirovo_beginswith(" + l + ", " + r + ", " + options + ")", strict);
            return true;
        case NSPredicate::Operator::In: break;
        }
        return false;
    }

    static std::string wrap(const std::string& condition, bool strict) {
        return strict ? "COALESCE(" + condition + ", 0)" : condition;
    }

    // computed is only ever set to true, so the caller has to start it at false.
    bool expression(const NSExpression& e, const NSEntityDescription& entity, const std::string& alias,
                    std::string* out, bool* computed) {
        switch (e.kind) {
        case NSExpression::Kind::Constant:
            if (e.constant.isArray() || e.constant.isDictionary()) return fail("A collection outside IN");
            parameters_->push_back(storeScalar(e.constant));
            *out = "?";
            return true;
        case NSExpression::Kind::BitwiseAnd: {
            std::string l, r;
            bool ignored;
            if (!expression(*e.left, entity, alias, &l, &ignored) || !expression(*e.right, entity, alias, &r, &ignored))
                return false;
            *out = "(" + l + " & " + r + ")";
            *computed = true;
            return true;
        }
        case NSExpression::Kind::KeyPath:
            return keyPath(e.keyPath, 0, entity, alias, out);
        }
        return false;
    }

    // Writes the value that path, from index i on, has for the row called alias. An attribute has
    // to end the path.
    bool keyPath(const std::vector<std::string>& path, std::size_t i, const NSEntityDescription& entity,
                 const std::string& alias, std::string* out) {
        const std::string& key = path[i];
        bool last = i + 1 == path.size();
        if (entity.attributeNamed(key)) {
            if (!last) return fail("A key after the attribute " + key);
            *out = alias + "." + quoted(key);
            return true;
        }
        const NSRelationshipDescription* r = entity.relationshipNamed(key);
        if (!r) return fail("No key " + key + " in " + entity.name());
        auto destination = model_.entityNamed(r->destinationEntityName);
        if (r->toMany) {
            // Inside a path a to-many key can only be counted, so @count must be the next key and
            // the last.
            if (i + 2 != path.size() || path[i + 1] != "@count") return fail("A to-many key inside a key path: " + key);
            std::string member = "t" + std::to_string(++aliases_);
            *out = "(SELECT COUNT(*) FROM " + quoted(destination->name()) + " " + member + " WHERE " + member + "." +
                   quoted(r->inverseName) + " = " + alias + ".Z_PK)";
            return true;
        }
        // The relationship's own column holds the Z_PK of the related row.
        if (last) {
            *out = alias + "." + quoted(key);
            return true;
        }
        // Reads the related row through a scalar subquery: item.title gives (SELECT t1.title FROM
        // Item t1 WHERE t1.Z_PK = t0.item). If the relationship is NULL, no row matches and the
        // value is NULL.
        std::string target = "t" + std::to_string(++aliases_);
        std::string inner;
        if (!keyPath(path, i + 1, *destination, target, &inner)) return false;
        *out = "(SELECT " + inner + " FROM " + quoted(destination->name()) + " " + target + " WHERE " + target +
               ".Z_PK = " + alias + "." + quoted(key) + ")";
        return true;
    }

    bool fail(const std::string& text) {
        *failure_ = text;
        return false;
    }

    // The model and both output pointers belong to the caller and must outlive the translator.
    const NSManagedObjectModel& model_;
    std::vector<Value>* parameters_;
    std::string* failure_;
    // The last alias number handed out. One counter serves the whole statement, so no two
    // subqueries share an alias, and t0 is not handed out again.
    int aliases_ = 0;
};

}  // namespace

bool predicateToSQL(const NSPredicate& predicate, const NSEntityDescription& entity, const NSManagedObjectModel& model,
                    std::string* sql, std::vector<Value>* parameters, std::string* failure) {
    // parameters is appended to, not cleared, and may hold some values after a failure; sql is
    // then left as it was.
    Translator translator(model, parameters, failure);
    return translator.predicate(predicate, entity, "t0", false, sql);
}
