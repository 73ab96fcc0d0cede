/*
 * Checks the conversions, equality and lookups of Value, then numeric string comparison and UUID
 * text. The tests keep no shared state, so they can run in any order. The table-driven ones hold
 * an input and its expected results in each row, and attach the input to the failure message so
 * that a failing row can be told from the others.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

namespace {

class Thing : public NSObject {};

TEST(Value, NoneNullAndPresence) {
    Value none;
    EXPECT_TRUE(none.isNone());
    EXPECT_FALSE(static_cast<bool>(none));
    Value null = Value::null();
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(static_cast<bool>(null));
    EXPECT_FALSE(none == null);
    // A null object pointer becomes none, not an object value that holds null.
    EXPECT_TRUE(Value(std::shared_ptr<Thing>()).isNone());
}

TEST(Value, ConversionsFollowNumberAndStringRules) {
    struct Case {
        Value value;
        bool b;
        std::int64_t i;
        double d;
    };
    // The three readings of a string are independent: "YES" is true by its first letter but 0 as a
    // number, and "-3.5" is -3 as an integer because that parse stops at the point.
    const Case cases[] = {
        {Value(true), true, 1, 1.0},
        {Value(0), false, 0, 0.0},
        {Value(-7), true, -7, -7.0},
        {Value(2.9), true, 2, 2.9},
        {Value("12abc"), true, 12, 12.0},
        {Value("abc"), false, 0, 0.0},
        {Value("YES"), true, 0, 0.0},
        {Value("true"), true, 0, 0.0},
        {Value("no"), false, 0, 0.0},
        {Value("  0042"), true, 42, 42.0},
        {Value("000"), false, 0, 0.0},
        {Value("-3.5"), true, -3, -3.5},
        {Value(NSData{1, 2}), false, 0, 0.0},
        {Value(), false, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.boolValue(), c.b);
        EXPECT_EQ(c.value.integerValue(), c.i);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.d);
    }
    EXPECT_EQ(Value(1.5).stringValue(), "1.5");
    EXPECT_EQ(Value(0.1).stringValue(), "0.1");
    EXPECT_EQ(Value(42).stringValue(), "42");
}

TEST(Value, EqualityIsDeepAndNumbersCompareByValue) {
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_FALSE(Value(1) == Value("1"));
    ValueDictionary a{{"k", Value(ValueArray{Value(1), Value("x")})}};
    // Differs from a only in holding 1.0 for 1, so equality must reach into the nested array.
    ValueDictionary b{{"k", Value(ValueArray{Value(1.0), Value("x")})}};
    EXPECT_EQ(Value(a), Value(b));
    b["k"] = Value(ValueArray{Value(1)});
    EXPECT_FALSE(Value(a) == Value(b));
    auto t1 = std::make_shared<Thing>(), t2 = std::make_shared<Thing>();
    EXPECT_EQ(Value(t1), Value(t1));
    EXPECT_FALSE(Value(t1) == Value(t2));
    EXPECT_EQ(Value(t1).asObjectOf<Thing>(), t1);
}

TEST(Value, LookupsAnswerNoneWhenMissing) {
    Value d(ValueDictionary{{"a", Value(1)}});
    EXPECT_EQ(d["a"].integerValue(), 1);
    EXPECT_TRUE(d["b"].isNone());
    EXPECT_TRUE(Value(3)["a"].isNone());
    Value a(ValueArray{Value("x")});
    EXPECT_EQ(a[std::size_t{0}].stringValue(), "x");
    EXPECT_TRUE(a[std::size_t{5}].isNone());
    EXPECT_EQ(a.count(), 1u);
}

}  // namespace

#include "platform/foundation/ns_string_compare.h"

namespace {

TEST(NSStringCompareNumeric, ComparesDigitRunsByNumber) {
    // Runs of digits compare as numbers, so "6.10" is above "6.9" and "07.1" equals "7.1"; a text
    // that is a prefix of the other, as "7" is of "7.0", comes first. The results must be exactly
    // -1, 0 or 1.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"5.1", "6.0", -1}, {"6.0", "6.0", 0},  {"6.1", "6.0", 1},   {"10.0", "6.0", 1},
        {"6.10", "6.9", 1}, {"7", "7.0", -1},   {"07.1", "7.1", 0}, {"7.1", "7.0.1", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringCompareNumeric(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

}  // namespace

#include "platform/foundation/ns_uuid.h"

namespace {

TEST(NSUUID, RandomVersionFourAndTextRoundTrip) {
    NSUUID a, b;
    EXPECT_FALSE(a == b);
    std::string text = a.UUIDString();
    ASSERT_EQ(text.size(), 36u);
    // With hyphens counted, index 14 is the version digit and index 19 the variant digit, which
    // must be 8, 9, A or B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(NSUUID::fromString(text), a);
    EXPECT_EQ(NSUUID::fromString("0123abcd-0000-4000-8000-00000000000f")->UUIDString(), "0123ABCD-0000-4000-8000-00000000000F");
    // In turn: empty, one digit short, a digit in place of the first hyphen at the right length,
    // and a letter that is not hexadecimal.
    for (const char* bad : {"", "0123abcd-0000-4000-8000-00000000000", "0123abcd00000-4000-8000-00000000000f",
                            "0123abcg-0000-4000-8000-00000000000f"}) {
        EXPECT_FALSE(NSUUID::fromString(bad)) << bad;
    }
}

}  // namespace
