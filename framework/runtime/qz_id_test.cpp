#include "framework/runtime/qz_id.h"

#include <gtest/gtest.h>

namespace {

int g_objects[6000];

TEST(CQZIDTest, IdsAreGivenInOrderAndFreedIdsOnlyAfterTheWrap)
{
    CQZID table(3, 1);
    EXPECT_EQ(table.create(&g_objects[0]), 1u);
    EXPECT_EQ(table.create(&g_objects[1]), 2u);
    table.destroy(1);
    EXPECT_EQ(table.get(1), nullptr);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.create(&g_objects[2]), 3u);
    EXPECT_EQ(table.create(&g_objects[3]), 1u);
    EXPECT_EQ(table.capacity(), 3u);
    // 3 in use of 3 is above 70 %: the table grows by its step (1) before the search.
    EXPECT_EQ(table.create(&g_objects[4]), 4u);
    EXPECT_EQ(table.capacity(), 4u);
    EXPECT_EQ(table.get(1), &g_objects[3]);
    EXPECT_EQ(table.get(3), &g_objects[2]);
}

TEST(CQZIDTest, RegistryTableGrowsAtThe702ndIdByHalvingSteps)
{
    CQZID table(1000, 501);
    for (uint32_t i = 0; i < 701; ++i)
        ASSERT_EQ(table.create(&g_objects[i]), i + 1);
    EXPECT_EQ(table.capacity(), 1000u);
    EXPECT_EQ(table.create(&g_objects[701]), 702u);
    EXPECT_EQ(table.capacity(), 1501u);
    EXPECT_EQ(table.get(1), &g_objects[0]);
    EXPECT_EQ(table.get(702), &g_objects[701]);

    uint32_t capacities[] = {2251, 3376, 5064};
    uint32_t next = 702;
    for (uint32_t expected : capacities) {
        while (table.capacity() < expected) {
            ASSERT_EQ(table.create(&g_objects[next]), next + 1);
            ++next;
        }
        EXPECT_EQ(table.capacity(), expected);
    }
}

TEST(CQZIDTest, OutOfTableEmptyAndZeroIdsAreNotFound)
{
    CQZID table(10, 5);
    uint32_t id = table.create(&g_objects[0]);
    EXPECT_EQ(table.get(0), nullptr);
    EXPECT_EQ(table.get(11), nullptr);
    EXPECT_EQ(table.get(2), nullptr);
    table.destroy(99);
    table.destroy(0);
    table.destroy(id);
    table.destroy(id);
    EXPECT_EQ(table.count(), 0u);
}

}  // namespace
