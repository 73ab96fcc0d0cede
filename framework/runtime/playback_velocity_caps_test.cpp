/*
 * Exercises the range sets through their interface: adding and querying ranges, replacing a
 * caller's set, and intersecting. Reference counts are part of what is checked, so the results of
 * some Release calls matter and each set is released by the end of its test.
 */
#include "framework/runtime/playback_velocity_caps.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int32_t, int32_t>> RangesOf(IQZPlaybackVelocityCaps* caps)
{
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (uint32_t i = 0; i < caps->GetNumRanges(); ++i) {
        int32_t low = 0;
        int32_t high = 0;
        EXPECT_EQ(caps->GetRange(i, low, high), QZR_OK);
        ranges.emplace_back(low, high);
    }
    return ranges;
}

TEST(PlaybackVelocityCapsTest, OneTimesOnlyAndAddingRanges)
{
    IQZPlaybackVelocityCaps* caps = nullptr;
    ASSERT_EQ(CQZPlaybackVelocityCaps::Create1xOnlyCaps(caps), QZR_OK);
    EXPECT_TRUE(caps->IsCapable(100));
    EXPECT_FALSE(caps->IsCapable(101));
    // Refused because both ranges contain 100; the next addition ends at 99 and fits.
    EXPECT_EQ(caps->AddRange(100, 200), QZR_FAIL);
    EXPECT_EQ(caps->AddRange(50, 99), QZR_OK);
    EXPECT_EQ(caps->AddRange(300, 200), QZR_FAIL);
    EXPECT_EQ(caps->AddRange(101, 200), QZR_OK);
    EXPECT_EQ(caps->AddRange(201, 300), QZR_OK);
    // This is the fifth range, one more than the initial capacity of 4, so the arrays are
    // reallocated here and the earlier ranges must survive the copy.
    EXPECT_EQ(caps->AddRange(-300, -100), QZR_OK);
    EXPECT_EQ(caps->AddRange(400, 500), QZR_OK);
    EXPECT_EQ(caps->GetNumRanges(), 6u);
    EXPECT_TRUE(caps->IsCapable(500));
    EXPECT_TRUE(caps->IsCapable(-300));
    // 350 lies in the gap between 201..300 and 400..500.
    EXPECT_FALSE(caps->IsCapable(350));
    int32_t low = 0;
    int32_t high = 0;
    EXPECT_EQ(caps->GetRange(6, low, high), QZR_FAIL);
    EXPECT_EQ(caps->Release(), 0u);
}

TEST(PlaybackVelocityCapsTest, CreateReplacesTheCallersSet)
{
    IQZPlaybackVelocityCaps* caps = nullptr;
    ASSERT_EQ(CQZPlaybackVelocityCaps::CreateFullRangeCaps(caps), QZR_OK);
    IQZPlaybackVelocityCaps* kept = caps;
    // The extra reference keeps the first set alive after CreateCaps releases the caller's. The
    // new set therefore cannot reuse its address, and the later Release reaching 0 shows that the
    // caller's reference was dropped.
    kept->AddRef();
    ASSERT_EQ(CQZPlaybackVelocityCaps::CreateCaps(10, 20, caps), QZR_OK);
    EXPECT_NE(caps, kept);
    EXPECT_EQ(kept->Release(), 0u);
    IQZPlaybackVelocityCaps* before = caps;
    // Reversed bounds fail before the caller's pointer is released or changed.
    EXPECT_EQ(CQZPlaybackVelocityCaps::CreateCaps(20, 10, caps), QZR_FAIL);
    EXPECT_EQ(caps, before);
    caps->Release();
}

TEST(PlaybackVelocityCapsTest, IntersectionKeepsTheOverlaps)
{
    IQZPlaybackVelocityCaps* full = nullptr;
    IQZPlaybackVelocityCaps* other = nullptr;
    ASSERT_EQ(CQZPlaybackVelocityCaps::CreateFullRangeCaps(full), QZR_OK);
    ASSERT_EQ(CQZPlaybackVelocityCaps::Create1xOnlyCaps(other), QZR_OK);
    ASSERT_EQ(other->AddRange(200, 400), QZR_OK);
    EXPECT_EQ(full->CombineCapsLogicalAnd(other), QZR_OK);
    EXPECT_EQ(RangesOf(full), (std::vector<std::pair<int32_t, int32_t>>{{100, 100}, {200, 400}}));

    IQZPlaybackVelocityCaps* partial = nullptr;
    ASSERT_EQ(CQZPlaybackVelocityCaps::CreateCaps(300, 1000, partial), QZR_OK);
    EXPECT_EQ(full->CombineCapsLogicalAnd(partial), QZR_OK);
    // 100..100 does not meet 300..1000 and disappears; 200..400 is cut to 300..400.
    EXPECT_EQ(RangesOf(full), (std::vector<std::pair<int32_t, int32_t>>{{300, 400}}));
    // The intersected arrays have room for 2 * 1 = 2 ranges, so this one takes the second slot
    // without growing them.
    EXPECT_EQ(full->AddRange(500, 600), QZR_OK);

    EXPECT_EQ(full->CombineCapsLogicalAnd(nullptr), QZR_FAIL);
    auto* empty = new CQZPlaybackVelocityCaps;
    empty->AddRef();
    EXPECT_EQ(full->CombineCapsLogicalAnd(empty), QZR_FAIL);
    // The failed call against an empty set has also dropped the two ranges that were left.
    EXPECT_EQ(full->GetNumRanges(), 0u);

    void* unknown = nullptr;
    EXPECT_EQ(empty->QueryInterface(IID_IUnknown, &unknown), QZR_OK);
    // Gives back the reference obtained by the successful query; the last Release on this set
    // matches the AddRef after its creation.
    empty->Release();
    EXPECT_EQ(empty->QueryInterface(IID_IQZBuffer, &unknown), QZR_NOINTERFACE);
    EXPECT_EQ(empty->QueryInterface(IID_IQZPlaybackVelocityCaps, nullptr), QZR_NOINTERFACE);
    empty->Release();
    partial->Release();
    other->Release();
    full->Release();
}

} // namespace
