/*
 * Checks the clock's whole life through two invented entry addresses, 8 and 16, which work because
 * the clock stores and compares the pointers without reading through them. Removing 16 frees the
 * clock, so the last checks use the map alone.
 */
#include "framework/engine/shared_wall_clock.h"

#include <gtest/gtest.h>

namespace {

SourceInfo* Entry(uintptr_t n)
{
    return reinterpret_cast<SourceInfo*>(n);
}

TEST(SharedWallClockTest, LeavesThePlayersMapWithItsLastUser)
{
    CQZMapStringToOb clocks;
    auto* pClock = new SharedWallClock("studio", 1234, &clocks);
    void* pFound = nullptr;
    ASSERT_TRUE(clocks.Lookup("studio", pFound));
    EXPECT_EQ(pFound, pClock);
    pClock->AddUser(Entry(8));
    pClock->AddUser(Entry(16));
    pClock->AddUser(Entry(8));
    EXPECT_EQ(pClock->users.GetCount(), 2);
    pClock->RemoveUser(Entry(8));
    EXPECT_TRUE(clocks.Lookup("studio", pFound));
    EXPECT_EQ(pClock->startTime, 1234u);
    pClock->RemoveUser(Entry(16));
    EXPECT_FALSE(clocks.Lookup("studio", pFound));
    EXPECT_TRUE(clocks.IsEmpty());
}

} // namespace
