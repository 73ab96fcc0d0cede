#include "framework/runtime/ptr_array.h"

#include <gtest/gtest.h>

#include "framework/runtime/container_test_support.h"

namespace {

TEST(CQZPtrArrayTest, SteppedGrowth)
{
    CQZPtrArray appended;
    for (uintptr_t i = 1; i <= 17; ++i)
        appended.Add(FakePointer(i));
    EXPECT_EQ(32, appended.GetCapacity());
    EXPECT_EQ(17, appended.GetSize());
    EXPECT_EQ(FakePointer(17), appended[16]);
    for (uintptr_t i = 18; i <= 49; ++i)
        appended.Add(FakePointer(i));
    EXPECT_EQ(64, appended.GetCapacity());

    CQZPtrArray jumped;
    jumped.SetAtGrow(100, FakePointer(1));
    EXPECT_EQ(128, jumped.GetCapacity());
    EXPECT_EQ(101, jumped.GetSize());
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(nullptr, jumped[i]);
    EXPECT_EQ(FakePointer(1), jumped.GetAt(100));
    jumped.SetAtGrow(128, FakePointer(2));
    EXPECT_EQ(256, jumped.GetCapacity());
    EXPECT_EQ(129, jumped.GetSize());
    EXPECT_EQ(FakePointer(1), jumped[100]);
    // Writing below the size leaves the size.
    jumped.SetAtGrow(5, FakePointer(3));
    EXPECT_EQ(129, jumped.GetSize());
}

TEST(CQZPtrArrayTest, FixedGrowBy)
{
    CQZPtrArray array;
    array.SetSize(0, 10);
    array.SetAtGrow(25, FakePointer(1));
    EXPECT_EQ(30, array.GetCapacity());
    array.SetAtGrow(30, FakePointer(2));
    EXPECT_EQ(40, array.GetCapacity());
}

TEST(CQZPtrArrayTest, SetSize)
{
    CQZPtrArray array;
    for (uintptr_t i = 1; i <= 5; ++i)
        array.Add(FakePointer(i));
    array.SetSize(2, -1);
    EXPECT_EQ(2, array.GetSize());
    EXPECT_EQ(16, array.GetCapacity());
    for (int32_t i = 2; i < 16; ++i)
        EXPECT_EQ(nullptr, array[i]);
    array.SetSize(20);
    EXPECT_EQ(20, array.GetCapacity());
    EXPECT_EQ(FakePointer(2), array[1]);
    EXPECT_EQ(nullptr, array[19]);
    // A grow-by of 0 selects the stepped growth.
    array.SetSize(20, 0);
    array.SetAtGrow(20, FakePointer(9));
    EXPECT_EQ(36, array.GetCapacity());

    array.RemoveAll();
    EXPECT_EQ(0, array.GetSize());
    EXPECT_EQ(0, array.GetCapacity());
    EXPECT_TRUE(array.IsEmpty());
}

} // namespace
