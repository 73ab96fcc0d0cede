/*
 * Checks the fixed record and the name built from it, then names for hand-made records that cover
 * other codes, unknown codes and both states of the FPU suffix.
 */
#include "framework/runtime/platform_version.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformVersionTest, ClientIdentifier)
{
    _QZVERSIONINFO info{};
    EXPECT_EQ(0x4000u, QZGetWinVer(&info));
    EXPECT_EQ(0x4000u, QZGetWinVer(nullptr));
    EXPECT_EQ(0x4000u, info.dwPlatformId);
    EXPECT_EQ(8u, info.dwMachineType);
    EXPECT_EQ(0u, info.bFPUPresent);
    EXPECT_STREQ("MacOSX_0.0_10.0.0.19915_rovo32_TQ01_EN_PPC_No-FPU",
                 QZGetVerEncodedName(&info, "rovo32", "10.0.0.19915", "EN", "TQ01"));
}

TEST(PlatformVersionTest, NamesOfOtherRecords)
{
    // Platform 3 and processor 7 match no label and fall to UNK, while -2 has to survive its
    // storage as an unsigned field.
    struct Case {
        _QZVERSIONINFO info;
        const char* name;
    } cases[] = {
        {{5, 1, 0, 64, 256, 1}, "Linux_5.1_v_p_d_l_ARM"},
        {{1, 2, 0, 3, static_cast<uint32_t>(-2), 0}, "UNK_1.2_v_p_d_l_SLOW_No-FPU"},
        {{0, 0, 0, 1024, 7, 1}, "Win98_0.0_v_p_d_l_UNK"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, QZGetVerEncodedName(&c.info, "p", "v", "l", "d"));
}

} // namespace
