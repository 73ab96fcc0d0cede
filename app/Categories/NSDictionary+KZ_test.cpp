#include "app/Categories/NSDictionary+KZ.h"

#include <gtest/gtest.h>

namespace {

TEST(NSDictionaryKZTest, QueryStringOfStringEntries) {
    ValueDictionary parameters{{"b key", "x&y=z"}, {"a", "1"}, {"n", 5}, {"e", "\u00e9"}};
    EXPECT_EQ(urlQueryString(parameters), "a=1&b%20key=x%26y%3Dz&e=%C3%A9");
    std::string body = "a=1&b%20key=x%26y%3Dz&e=%C3%A9";
    EXPECT_EQ(postBody(parameters), NSData(body.begin(), body.end()));
    EXPECT_EQ(urlQueryString({}), "");
}

TEST(NSDictionaryKZTest, NullSafeAccess) {
    ValueDictionary dictionary{{"null", Value::null()}, {"one", 1}};
    EXPECT_TRUE(nonNullObjectForKey(dictionary, "null").isNone());
    EXPECT_TRUE(nonNullObjectForKey(dictionary, "missing").isNone());
    EXPECT_EQ(nonNullObjectForKey(dictionary, "one"), Value(1));
    setObjectIfNotNil(dictionary, Value(), "none");
    setObjectIfNotNil(dictionary, Value::null(), "explicit");
    setObjectSafe(dictionary, 2, std::nullopt);
    setObjectSafe(dictionary, Value(), std::string("skipped"));
    setObjectSafe(dictionary, 3, std::string("three"));
    EXPECT_EQ(dictionary, (ValueDictionary{{"null", Value::null()}, {"one", 1}, {"explicit", Value::null()}, {"three", 3}}));
}

}  // namespace
