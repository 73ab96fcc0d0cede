/*
 * Exercises the array helpers at their edges: an index one past the end, ranges that overrun,
 * empty arrays and ties. Expected results are small literals that can be checked by eye.
 */
#include "app/Categories/NSArray+KZ.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(NSArrayKZTest, SafeAccessAndRanges) {
    std::vector<int> five{1, 2, 3, 4, 5};
    EXPECT_EQ(objectAtIndexSafe(five, 4), 5);
    EXPECT_FALSE(objectAtIndexSafe(five, 5));
    EXPECT_EQ(subarrayWithRangeSafe(five, 3, 10), (std::vector<int>{4, 5}));
    EXPECT_TRUE(subarrayWithRangeSafe(five, 7, 1).empty());
    EXPECT_EQ(subarrayWithRangeSafe(five, 1, 2), (std::vector<int>{2, 3}));
    // Adding SIZE_MAX to the location would wrap around; three elements remain from index 2, so
    // the count becomes 3.
    EXPECT_EQ(subarrayWithRangeSafe(five, 2, SIZE_MAX), (std::vector<int>{3, 4, 5}));
}

TEST(NSArrayKZTest, FunctionalHelpers) {
    std::vector<int> values{1, 2, 3, 4};
    auto even = [](int v) { return v % 2 == 0; };
    EXPECT_EQ(filter(values, even), (std::vector<int>{2, 4}));
    EXPECT_EQ(firstMatching(values, even), 2);
    EXPECT_FALSE(firstMatching(values, [](int v) { return v > 9; }));
    // Starts at 10 and adds 1, 2, 3 and 4, giving 20; the empty list below hands back its initial
    // 7.
    EXPECT_EQ(reduce(values, [](int sum, int v) { return sum + v; }, 10), 20);
    EXPECT_EQ(reduce(std::vector<int>{}, [](int sum, int v) { return sum + v; }, 7), 7);
    std::vector<int> list{1};
    addObjectIfNotPresent(list, 1);
    addObjectIfNotPresent(list, 2);
    EXPECT_EQ(list, (std::vector<int>{1, 2}));
}

TEST(NSArrayKZTest, MaxAndMinKeepTheEarliestOfEquals) {
    using Item = std::pair<int, std::string>;
    auto byNumber = [](const Item& a, const Item& b) { return a.first < b.first ? -1 : a.first > b.first ? 1 : 0; };
    // Equal numbers carry different texts, so the text tells which of two tied items was picked.
    std::vector<Item> items{{2, "first two"}, {1, "first one"}, {2, "second two"}, {1, "second one"}};
    EXPECT_EQ(max(items, byNumber)->second, "first two");
    EXPECT_EQ(min(items, byNumber)->second, "first one");
    EXPECT_FALSE(max(std::vector<Item>{}, byNumber));
    EXPECT_FALSE(min(std::vector<Item>{}, byNumber));
}

}  // namespace
