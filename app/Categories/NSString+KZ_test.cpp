#include "app/Categories/NSString+KZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/Categories/test_environment.h"

namespace {

TEST(NSStringKZTest, DurationTexts) {
    ScopedEnvironment environment;
    environment.setLocale("en_US");
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {3725, "1:02:05"}, {59.9, "0:59"}, {-90, "-1:30"}, {0, "0:00"}, {3599.99, "59:59"},
        {3600, "1:00:00"}, {360000, "100:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringFromTimeInterval(c.seconds), c.expected) << c.seconds;
}

TEST(NSStringKZTest, DurationUsesTheLocaleSymbols) {
    ScopedEnvironment environment;
    environment.setLocale("fi_FI");
    EXPECT_EQ(stringFromTimeInterval(-3725), "\u22121.02.05");
}

TEST(NSStringKZTest, PercentRoundsUp) {
    ScopedEnvironment environment;
    environment.setLocale("en_US");
    EXPECT_EQ(stringFromPercent(0.421f), "43%");
    EXPECT_EQ(stringFromPercent(1.0f), "100%");
    EXPECT_EQ(stringFromPercent(0.0f), "0%");
}

TEST(NSStringKZTest, CodesMasksAndVariables) {
    EXPECT_EQ(stringFromBitMask(5), "00000101");
    EXPECT_EQ(stringFromBitMask(0x80), "10000000");
    EXPECT_EQ(stringFromFourCharCode(0x61766331), "avc1");
    ValueDictionary variables{{"$$WIDTH$$", "640"}, {"$$HEIGHT$$", 480}, {"", "never"}};
    EXPECT_EQ(stringByReplacingVariables(variables, "w=$$WIDTH$$ h=$$HEIGHT$$ w=$$WIDTH$$"), "w=640 h=480 w=640");
    EXPECT_EQ(stringByReplacingVariables({{"a", "aa"}}, "aXa"), "aaXaa");
}

TEST(NSStringKZTest, FormatsFillTheirConversionsInOrder) {
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        const char* filled;
    };
    const Case cases[] = {
        {"%@ & %d more", {Value("ann"), Value(3)}, "ann & 3 more"},
        {"%d recipients", {Value(12)}, "12 recipients"},
        {"%lu of %ld, %u%%", {Value(1), Value(2), Value(50)}, "1 of 2, 50%"},
        {"%2$@ before %1$@", {Value("one"), Value("two")}, "two before one"},
        {"%@ and %@", {Value("only")}, "only and "},
        {"%x stays, %@", {Value("then")}, "%x stays, then"},
        {"ends in %", {}, "ends in %"},
    };
    for (const auto& c : cases) EXPECT_EQ(KZStringWithFormat(c.format, c.arguments), c.filled) << c.format;
}

TEST(NSStringKZTest, MD5OfText) {
    // RFC 1321's test suite.
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) EXPECT_EQ(md5Hash(std::string(c.text)), c.digest) << c.text;
}

TEST(NSStringKZTest, CapitalizedFirstChar) {
    EXPECT_EQ(capitalizedFirstChar(""), "");
    EXPECT_EQ(capitalizedFirstChar("hello world"), "Hello world");
    EXPECT_EQ(capitalizedFirstChar("\u00e9t\u00e9"), "\u00c9t\u00e9");
    EXPECT_EQ(capitalizedFirstChar("1abc"), "1abc");
}

TEST(NSStringKZTest, EmailAddresses) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"me@example.com", true},
        {"me@example.c", false},
        {"me@example.co", true},
        {"a@b.cd", true},
        {"@b.cd", false},
        {"a@.cd", false},
        {"a@b.", false},
        {"a@b.c1", false},
        {"a.b@c.d.ef", true},
        {"no-at.example.com", false},
        {"a@@b.cd", true},
        {"a\n@b.cd", false},
        {"a@b.cd\n", false},
        {"j\u00f6rg@b\u00fccher.de", true},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidEmail(c.text), c.valid) << c.text;
    EXPECT_TRUE(isValidEmail(std::string(100000, 'a') + "@b.cd"));
    EXPECT_FALSE(isValidEmail(std::string(100000, 'a') + "@b.c"));
    EXPECT_FALSE(isValidEmail(std::string(100000, '@')));
}

TEST(NSStringKZTest, QuotesAndAppends) {
    EXPECT_EQ(stringbyStrippingQuotes("\"x\""), "x");
    EXPECT_EQ(stringbyStrippingQuotes("\"x"), "x");
    EXPECT_EQ(stringbyStrippingQuotes("x\""), "x");
    EXPECT_EQ(stringbyStrippingQuotes("\""), "");
    EXPECT_EQ(stringbyStrippingQuotes("\"\"\""), "\"");
    std::string text = "a";
    appendTab(text);
    appendTabs(text, 3);
    appendNewline(text);
    EXPECT_EQ(text, "a\t\t\t\t\n");
}

TEST(NSStringKZTest, URLEncodings) {
    const std::string all = "aZ09-_.~ !*'();:@&=+$,/?%#[]\u00e9";
    EXPECT_EQ(URLEncodedString(all),
              "aZ09-_.~%20%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%C3%A9");
    EXPECT_EQ(URLPathEncodedString(all),
              "aZ09-_.~%20%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C/%3F%25%23%5B%5D%C3%A9");
    EXPECT_EQ(stringByReplacingPercentEscapes("a+b%20c%C3%A9"), "a+b c\u00e9");
    EXPECT_FALSE(stringByReplacingPercentEscapes("%zz"));
    EXPECT_FALSE(stringByReplacingPercentEscapes("%FF"));
}

TEST(NSStringKZTest, NameValuePairs) {
    EXPECT_TRUE(nameValuesSeparatedBy("", "&").empty());
    EXPECT_TRUE(nameValuesSeparatedBy("a=1", "").empty());
    ValueDictionary pairs = nameValuesSeparatedBy(" a = 1 &&flag &b=\"x\"&a=2&c=d=e; x=\" y \"", "&");
    EXPECT_EQ(pairs, (ValueDictionary{{"a", "2"}, {"flag ", ""}, {"b", "x"}, {"c", "d=e; x=\" y "}}));
    EXPECT_EQ(nameValuesSeparatedBy("k1=v1; k2=v2", "; "), (ValueDictionary{{"k1", "v1"}, {"k2", "v2"}}));
}

}  // namespace
