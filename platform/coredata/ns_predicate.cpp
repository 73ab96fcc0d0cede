/*
 * Turns a predicate format string and its arguments into a tree of NSPredicate and NSExpression
 * nodes, and writes such a tree back as text. predicateWithFormat creates a Parser, whose
 * constructor splits the whole format into tokens; parse() then walks them by recursive descent
 * from OR down through AND, NOT and comparison to single terms. The parse methods share one token
 * position and one argument position, both moving forward except where an opening parenthesis has
 * to be read a second way. A null result means failure and passes up through the callers until
 * predicateWithFormat sets the error. description() and predicateFormat() go the other way,
 * walking the finished tree recursively.
 */
#include "platform/coredata/ns_predicate.h"

#include <cctype>
#include <optional>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/string_folding.h"

namespace {

// Text holds what the token's kind needs: the word or number as written, quoted text without its
// quotes and escapes, or a whole modifier such as [cd] with its brackets. For Argument it is the
// conversion letter, which parseTerm does not consult, so %d and %@ both take the argument's value
// as it is.
struct Token {
    enum class Type { End, Word, Number, Text, Symbol, Argument, KeyArgument } type = Type::End;
    std::string text;
};

// Works byte by byte; the cast to unsigned char is needed because toupper is undefined for
// negative char values, which bytes above 127 can be.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Keeps empty parts: "a..b" gives "a", "" and "b", and an empty path gives one empty part, which
// is why keyPath() turns an empty path away first.
std::vector<std::string> splitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = path.find('.', start);
        // On the last part dot is npos, so the length is huge and substr cuts it at the end of the
        // path.
        parts.push_back(path.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Precedence from loosest to tightest is OR, AND, NOT, comparison, then &. The arguments are held
// by reference, so the caller's array must outlive the parser. One parser serves one format, since
// its positions are not reset.
class Parser {
public:
    Parser(const std::string& format, const ValueArray& arguments) : arguments_(arguments) { tokenize(format); }

    NSPredicatePtr parse(std::string* failure) {
        // After a tokenizing error tokens_ holds only the part before it, so it must not be
        // parsed: that part could be a complete predicate by itself.
        NSPredicatePtr result = tokenizeFailed_ ? nullptr : parseOr();
        // A valid predicate followed by more tokens, as in "a == 1 b", is rejected instead of
        // having its tail dropped.
        if (result && peek().type != Token::Type::End) result = nullptr;
        // Some failures, such as a missing closing parenthesis, leave no text of their own and get
        // the general message.
        if (!result) *failure = failure_.empty() ? "Cannot parse the predicate format" : failure_;
        return result;
    }

private:
    void tokenize(const std::string& s) {
        std::size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (std::isspace(c)) {
                ++i;
            } else if (c == '%') {
                // Length modifiers are skipped, so %ld, %lld and %qu read as %d, %d and %u. A
                // format ending in "%l" fails as dangling.
                std::size_t j = i + 1;
                while (j < s.size() && (s[j] == 'l' || s[j] == 'q')) ++j;
                if (j >= s.size()) return fail("Dangling % in format");
                char conversion = s[j];
                if (conversion == 'K') tokens_.push_back({Token::Type::KeyArgument, ""});
                else if (conversion == '@' || conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'f')
                    tokens_.push_back({Token::Type::Argument, std::string(1, conversion)});
                else return fail(std::string("Unknown conversion %") + conversion);
                i = j + 1;
            } else if (std::isalpha(c) || c == '_' || c == '@') {
                // Dots and @ belong to the word, so "items.@count" is one token that keyPath()
                // later splits into "items" and "@count".
                std::size_t j = i;
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.' || s[j] == '@')) ++j;
                tokens_.push_back({Token::Type::Word, s.substr(i, j - i)});
                // A minus sign counts only as the start of a number; followed by anything but a
                // digit it ends as an unexpected character.
                i = j;
            } else if (std::isdigit(c) || (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
                std::size_t j = i + 1;
                while (j < s.size() && (std::isxdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == 'x')) ++j;
                tokens_.push_back({Token::Type::Number, s.substr(i, j - i)});
                i = j;
            } else if (c == '"' || c == '\'') {
                std::string text;
                std::size_t j = i + 1;
                while (j < s.size() && s[j] != static_cast<char>(c)) {
                    // A backslash is dropped and the next character kept as it is, so \' does not
                    // end the text and \n gives the letter n.
                    if (s[j] == '\\' && j + 1 < s.size()) ++j;
                    text += s[j++];
                }
                if (j >= s.size()) return fail("Unterminated text in format");
                tokens_.push_back({Token::Type::Text, text});
                i = j + 1;
            } else if (c == '[') {
                auto close = s.find(']', i);
                if (close == std::string::npos) return fail("Unterminated [ in format");
                tokens_.push_back({Token::Type::Symbol, s.substr(i, close - i + 1)});
                i = close + 1;
            } else {
                // The first match wins, so two-character symbols must come before their
                // one-character beginnings; otherwise "<=" would be read as "<" and then "=".
                static const char* const symbols[] = {"==", "!=", "<>", "<=", ">=", "=<", "=>", "&&", "||",
                                                      "=", "<", ">", "(", ")", "&", "!", ","};
                bool found = false;
                for (const char* symbol : symbols) {
                    std::string sym(symbol);
                    if (s.compare(i, sym.size(), sym) == 0) {
                        tokens_.push_back({Token::Type::Symbol, sym});
                        i += sym.size();
                        found = true;
                        break;
                    }
                }
                if (!found) return fail(std::string("Unexpected character '") + s[i] + "' in format");
            }
        }
    }

    void fail(const std::string& text) {
        failure_ = text;
        tokenizeFailed_ = true;
    }

    // Past the last token this gives a static End token, so callers can look ahead without a
    // bounds check, even after parseTerm has stepped beyond the end. Returned references stay
    // valid while parsing because tokens_ no longer changes.
    const Token& peek(std::size_t ahead = 0) const {
        static const Token end;
        return position_ + ahead < tokens_.size() ? tokens_[position_ + ahead] : end;
    }
    // Keywords match in any letter case, but the word passed in must be upper case.
    bool isWord(const Token& t, const char* word) const { return t.type == Token::Type::Word && upper(t.text) == word; }
    bool isSymbol(const Token& t, const char* symbol) const { return t.type == Token::Type::Symbol && t.text == symbol; }

    // Joins operands of the same level into one flat node: "a == 1 OR b == 2 OR c == 3" gives one
    // Or with three parts. A single operand is returned without a wrapper. Since each operand
    // comes from parseAnd, "a == 1 AND b == 2 OR c == 3" groups as (a AND b) OR c.
    NSPredicatePtr parseOr() {
        auto left = parseAnd();
        std::vector<NSPredicatePtr> parts{left};
        while (left && (isWord(peek(), "OR") || isSymbol(peek(), "||"))) {
            ++position_;
            auto right = parseAnd();
            if (!right) return nullptr;
            parts.push_back(right);
        }
        if (!left) return nullptr;
        return parts.size() == 1 ? left : NSPredicate::orPredicateWithSubpredicates(parts);
    }

    NSPredicatePtr parseAnd() {
        auto left = parseNot();
        std::vector<NSPredicatePtr> parts{left};
        while (left && (isWord(peek(), "AND") || isSymbol(peek(), "&&"))) {
            ++position_;
            auto right = parseNot();
            if (!right) return nullptr;
            parts.push_back(right);
        }
        if (!left) return nullptr;
        return parts.size() == 1 ? left : NSPredicate::andPredicateWithSubpredicates(parts);
    }

    // NOT applies to the next operand only, so "NOT a == 1 AND b == 2" negates just the first
    // comparison. Calling itself lets NOT be repeated.
    NSPredicatePtr parseNot() {
        if (isWord(peek(), "NOT") || isSymbol(peek(), "!")) {
            ++position_;
            auto inner = parseNot();
            return inner ? NSPredicate::notPredicateWithSubpredicate(inner) : nullptr;
        }
        if (isWord(peek(), "TRUEPREDICATE")) return ++position_, NSPredicate::predicateWithValue(true);
        if (isWord(peek(), "FALSEPREDICATE")) return ++position_, NSPredicate::predicateWithValue(false);
        if (isSymbol(peek(), "(")) {
            // A parenthesis may open an expression, as in "(flags & 4) != 0", or a predicate, as
            // in "(a == 1 OR b == 2)". The comparison is tried first, and when it fails the same
            // tokens are read again as a predicate.
            std::size_t start = position_;
            std::size_t argumentStart = argument_;
            if (auto comparison = parseComparison()) return comparison;
            position_ = start;
            // The failed attempt may have used up arguments: in "(%K == %@)" it takes the one for
            // %K before it stops at ==. Without this reset the second reading would give %K the
            // value meant for %@.
            argument_ = argumentStart;
            // The message of the failed attempt must not be reported for an error found in the
            // second reading.
            failure_.clear();
            ++position_;
            auto inner = parseOr();
            if (!inner || !isSymbol(peek(), ")")) return nullptr;
            ++position_;
            return inner;
        }
        return parseComparison();
    }

    // Adds modifier flags to *options, which the caller must have set to zero. An unknown modifier
    // letter gives no operator, so it is reported as a missing comparison operator.
    std::optional<NSPredicate::Operator> parseOperator(unsigned* options) {
        const Token& t = peek();
        std::optional<NSPredicate::Operator> op;
        using Op = NSPredicate::Operator;
        if (isSymbol(t, "==") || isSymbol(t, "=")) op = Op::Equal;
        else if (isSymbol(t, "!=") || isSymbol(t, "<>")) op = Op::NotEqual;
        else if (isSymbol(t, "<")) op = Op::Less;
        else if (isSymbol(t, "<=") || isSymbol(t, "=<")) op = Op::LessOrEqual;
        else if (isSymbol(t, ">")) op = Op::Greater;
        else if (isSymbol(t, ">=") || isSymbol(t, "=>")) op = Op::GreaterOrEqual;
        else if (isWord(t, "CONTAINS")) op = Op::Contains;
        else if (isWord(t, "BEGINSWITH")) op = Op::BeginsWith;
        else if (isWord(t, "IN")) op = Op::In;
        if (!op) return std::nullopt;
        ++position_;
        const Token& modifier = peek();
        if (modifier.type == Token::Type::Symbol && modifier.text.front() == '[') {
            // Strips the brackets: "[cd]" has length 4, so the two characters from index 1 are
            // read. Only lower-case letters are accepted, and "[]" sets no option.
            for (char c : modifier.text.substr(1, modifier.text.size() - 2)) {
                if (c == 'c') *options |= NSCaseInsensitiveSearch;
                else if (c == 'd') *options |= NSDiacriticInsensitiveSearch;
                else return std::nullopt;
            }
            ++position_;
        }
        return op;
    }

    NSPredicatePtr parseComparison() {
        bool any = false;
        if (isWord(peek(), "ANY") || isWord(peek(), "SOME")) {
            any = true;
            ++position_;
        }
        auto left = parseExpression();
        if (!left) return nullptr;
        unsigned options = 0;
        auto op = parseOperator(&options);
        if (!op) {
            failure_ = "Expected a comparison operator";
            return nullptr;
        }
        // The right side is a single expression for IN too, so a collection is passed as one
        // argument or named by a key path.
        auto right = parseExpression();
        if (!right) return nullptr;
        return NSPredicate::comparison(left, *op, right, options, any);
    }

    // Groups from the left, so "a & b & c" becomes (a & b) & c. Because & is consumed before the
    // comparison operator is looked for, "flags & 4 != 0" means (flags & 4) != 0, unlike in C.
    NSExpressionPtr parseExpression() {
        auto left = parseTerm();
        while (left && isSymbol(peek(), "&")) {
            ++position_;
            auto right = parseTerm();
            if (!right) return nullptr;
            auto e = std::make_shared<NSExpression>();
            e->kind = NSExpression::Kind::BitwiseAnd;
            e->left = left;
            e->right = right;
            left = e;
        }
        return left;
    }

    // Does not set kind, so it relies on a new NSExpression being a constant.
    NSExpressionPtr constant(Value value) {
        auto e = std::make_shared<NSExpression>();
        e->constant = std::move(value);
        return e;
    }

    NSExpressionPtr keyPath(const std::string& path) {
        if (path.empty()) {
            failure_ = "Empty key path";
            return nullptr;
        }
        auto e = std::make_shared<NSExpression>();
        e->kind = NSExpression::Kind::KeyPath;
        e->keyPath = splitKeyPath(path);
        return e;
    }

    // Arguments are handed out in the order their placeholders are parsed, with %K and value
    // placeholders drawing on the same array. Too few is an error; surplus ones are ignored.
    const Value* nextArgument() {
        if (argument_ >= arguments_.size()) {
            failure_ = "Too few arguments for the predicate format";
            return nullptr;
        }
        return &arguments_[argument_++];
    }

    NSExpressionPtr parseTerm() {
        // The token is consumed before it is known to fit. That does no harm on failure, since
        // parsing then either stops or goes back to a saved position.
        const Token t = peek();
        ++position_;
        switch (t.type) {
        case Token::Type::Argument: {
            const Value* v = nextArgument();
            return v ? constant(*v) : nullptr;
        }
        case Token::Type::KeyArgument: {
            const Value* v = nextArgument();
            // The argument becomes a key path without the keyword check made for words, so %K can
            // name an attribute called "no" or "null", which written directly would be a constant.
            return v ? keyPath(v->stringValue()) : nullptr;
        }
        case Token::Type::Number: {
            const std::string& n = t.text;
            if (n.find('.') != std::string::npos) return constant(std::stod(n));
            try {
                // Base 0 takes the base from the prefix: "0x1F" is 31 and "010" is 8. A value too
                // large for long long throws and is reported as a bad number.
                return constant(Value(static_cast<long long>(std::stoll(n, nullptr, 0))));
            } catch (...) {
                failure_ = "Bad number " + n;
                return nullptr;
            }
        }
        case Token::Type::Text:
            return constant(t.text);
        case Token::Type::Word: {
            std::string word = upper(t.text);
            if (word == "NIL" || word == "NULL") return constant(Value::null());
            if (word == "YES" || word == "TRUE") return constant(true);
            if (word == "NO" || word == "FALSE") return constant(false);
            // Uses the text as written, not its upper-case copy, so key names keep their letter
            // case.
            return keyPath(t.text);
        }
        case Token::Type::Symbol:
            // Reached for a parenthesis inside an expression. In "(a == 1)" it fails on finding ==
            // where ")" is needed, which sends parseNot to its second reading.
            if (t.text == "(") {
                auto inner = parseExpression();
                if (!inner || !isSymbol(peek(), ")")) return nullptr;
                ++position_;
                return inner;
            }
            break;
        case Token::Type::End:
            break;
        }
        failure_ = "Unexpected token in predicate format";
        return nullptr;
    }

    const ValueArray& arguments_;
    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    std::size_t argument_ = 0;
    std::string failure_;
    bool tokenizeFailed_ = false;
};

// Gives one spelling per operator, so a predicate written with "=" or "<>" is printed with "==" or
// "!=".
const char* operatorText(NSPredicate::Operator op) {
    switch (op) {
    case NSPredicate::Operator::Equal: return "==";
    case NSPredicate::Operator::NotEqual: return "!=";
    case NSPredicate::Operator::Less: return "<";
    case NSPredicate::Operator::LessOrEqual: return "<=";
    case NSPredicate::Operator::Greater: return ">";
    case NSPredicate::Operator::GreaterOrEqual: return ">=";
    case NSPredicate::Operator::Contains: return "CONTAINS";
    case NSPredicate::Operator::BeginsWith: return "BEGINSWITH";
    case NSPredicate::Operator::In: return "IN";
    }
    return "";
}

}  // namespace

std::string NSExpression::description() const {
    switch (kind) {
    case Kind::Constant:
        return constant.isString() ? "\"" + *constant.asString() + "\"" : constant.isNull() ? "nil" : constant.description();
    case Kind::KeyPath: {
        std::string path;
        for (const auto& part : keyPath) path += (path.empty() ? "" : ".") + part;
        return path;
    }
    case Kind::BitwiseAnd:
        // The parentheses keep the grouping of nested nodes: a & b & c prints as ((a & b) & c), a
        // form parseTerm reads back.
        return "(" + left->description() + " & " + right->description() + ")";
    }
    return "";
}

// Returns null on failure, with the reason followed by the whole format as the error text; on
// success the error is left untouched.
NSPredicatePtr NSPredicate::predicateWithFormat(const std::string& format, const ValueArray& arguments,
                                                NSErrorPtr* error) {
    Parser parser(format, arguments);
    std::string failure;
    auto result = parser.parse(&failure);
    if (!result) setCoreDataError(error, CoreDataErrorCode::InvalidValue, failure + ": " + format);
    return result;
}

NSPredicatePtr NSPredicate::andPredicateWithSubpredicates(std::vector<NSPredicatePtr> subpredicates) {
    auto p = std::make_shared<NSPredicate>(Kind::And);
    p->subpredicates_ = std::move(subpredicates);
    return p;
}

NSPredicatePtr NSPredicate::orPredicateWithSubpredicates(std::vector<NSPredicatePtr> subpredicates) {
    auto p = std::make_shared<NSPredicate>(Kind::Or);
    p->subpredicates_ = std::move(subpredicates);
    return p;
}

// The subpredicate must not be null, since predicateFormat() calls it without a check. The same
// holds for the parts of And and Or and for both sides of a comparison; the parser checks each
// before building a node.
NSPredicatePtr NSPredicate::notPredicateWithSubpredicate(NSPredicatePtr subpredicate) {
    auto p = std::make_shared<NSPredicate>(Kind::Not);
    p->subpredicates_ = {std::move(subpredicate)};
    return p;
}

NSPredicatePtr NSPredicate::comparison(NSExpressionPtr left, Operator op, NSExpressionPtr right, unsigned options,
                                       bool any) {
    auto p = std::make_shared<NSPredicate>(Kind::Comparison);
    p->left_ = std::move(left);
    p->operator_ = op;
    p->right_ = std::move(right);
    p->options_ = options;
    p->any_ = any;
    return p;
}

NSPredicatePtr NSPredicate::predicateWithValue(bool value) {
    return std::make_shared<NSPredicate>(value ? Kind::True : Kind::False);
}

// Wraps each part of a compound in parentheses, so the grouping does not depend on precedence: (a
// == 1) AND ((b == 2) OR (c == 3)). An And or Or without parts gives an empty string.
std::string NSPredicate::predicateFormat() const {
    switch (kind_) {
    case Kind::True: return "TRUEPREDICATE";
    case Kind::False: return "FALSEPREDICATE";
    case Kind::Not: return "NOT (" + subpredicates_[0]->predicateFormat() + ")";
    case Kind::And:
    case Kind::Or: {
        std::string text;
        for (const auto& p : subpredicates_) {
            if (!text.empty()) text += kind_ == Kind::And ? " AND " : " OR ";
            text += "(" + p->predicateFormat() + ")";
        }
        return text;
    }
    case Kind::Comparison: {
        std::string modifier;
        // The modifier follows the operator directly, with c before d however it was written, as
        // in name CONTAINS[cd] "x".
        if (options_) {
            modifier = "[";
            if (options_ & NSCaseInsensitiveSearch) modifier += "c";
            if (options_ & NSDiacriticInsensitiveSearch) modifier += "d";
            modifier += "]";
        }
        return std::string(any_ ? "ANY " : "") + left_->description() + " " + operatorText(operator_) + modifier + " " +
               right_->description();
    }
    }
    return "";
}
