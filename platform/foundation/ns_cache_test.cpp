/*
 * Checks which entries NSCache drops under a count limit, under a cost limit and with neither.
 * Storing and successful reads both move a key to the newest end, so the order of the calls,
 * including those inside expectations, decides the results.
 */
#include "platform/foundation/ns_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NSCacheTest, CountLimitEvictsTheOldestStored) {
    NSCache<std::string, int> cache;
    cache.setCountLimit(2);
    cache.setObjectForKey(std::make_shared<int>(1), "a");
    cache.setObjectForKey(std::make_shared<int>(2), "b");
    cache.setObjectForKey(std::make_shared<int>(3), "a");  // stored again: now the newest
    // The order is now "b", "a", so the third key pushes out "b".
    cache.setObjectForKey(std::make_shared<int>(4), "c");
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.objectForKey("b"), nullptr);
    EXPECT_EQ(*cache.objectForKey("a"), 3);
    EXPECT_EQ(*cache.objectForKey("c"), 4);
    // The reads above left "c" as the latest used, so shrinking to one entry drops "a".
    cache.setCountLimit(1);
    EXPECT_EQ(cache.objectForKey("a"), nullptr);
    cache.removeObjectForKey("c");
    EXPECT_EQ(cache.count(), 0u);
}

TEST(NSCacheTest, WithoutLimitKeepsEverything) {
    NSCache<int, int> cache;
    for (int i = 0; i < 100; ++i) cache.setObjectForKey(std::make_shared<int>(i), i);
    EXPECT_EQ(cache.count(), 100u);
    cache.removeAllObjects();
    EXPECT_EQ(cache.objectForKey(5), nullptr);
}

TEST(NSCacheTest, TotalCostLimitEvictsTheLeastRecentlyUsedUntilTheCostFits) {
    NSCache<std::string, int> cache;
    cache.setTotalCostLimit(100);
    cache.setObjectForKey(std::make_shared<int>(1), "a", 40);
    cache.setObjectForKey(std::make_shared<int>(2), "b", 40);
    ASSERT_NE(cache.objectForKey("a"), nullptr);  // "b" is now the one used longest ago
    // 40 + 40 + 30 = 110 exceeds 100; dropping "b" brings the total to 70.
    cache.setObjectForKey(std::make_shared<int>(3), "c", 30);
    EXPECT_EQ(cache.objectForKey("b"), nullptr);
    EXPECT_EQ(cache.totalCost(), 70u);
    cache.setObjectForKey(std::make_shared<int>(4), "a", 10);  // replacing an entry replaces its cost
    EXPECT_EQ(cache.totalCost(), 40u);
    // 101 is over the limit by itself, so it is refused without evicting the others.
    cache.setObjectForKey(std::make_shared<int>(5), "huge", 101);
    EXPECT_EQ(cache.objectForKey("huge"), nullptr);
    EXPECT_EQ(cache.totalCost(), 40u);
    cache.setObjectForKey(std::make_shared<int>(6), "d", 30);
    // "c", "a" and "d" cost 30 + 10 + 30 = 70; dropping "c", the oldest, leaves 40.
    cache.setTotalCostLimit(50);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.objectForKey("c"), nullptr);
    cache.setName("com.mirovo.imagecache");
    EXPECT_EQ(cache.name(), "com.mirovo.imagecache");
}

}  // namespace
