// The six vector edge filters against the scalar edge filter with the matching permission and
// plane, over segments built to reach every path (strong, both-sided and one-sided weak) with
// the table values the drivers pass, and the segments no filter may touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel {
namespace {

constexpr uint32_t kEdgePitch = 16;

struct EdgeKernel {
    const char* name;
    DeblockEdgeKernel vector;
    bool vertical, edgeMode, chroma;
};

const EdgeKernel kKernels[] = {
    {"HW", S_EdgeFilter4HW_NEON, false, false, false},  {"HLS", S_EdgeFilter4HLS_NEON, false, true, false},
    {"HCS", S_EdgeFilter4HCS_NEON, false, true, true}, {"VW", S_EdgeFilter4VW_NEON, true, false, false},
    {"VLS", S_EdgeFilter4VLS_NEON, true, true, false}, {"VCS", S_EdgeFilter4VCS_NEON, true, true, true},
};

// A 16x16 area with the segment's q0 at (8, 8): a ramp or flat ground per side, a step at the
// edge, and noise.
std::array<uint8_t, kEdgePitch * 16> segmentArea(std::mt19937& random, bool vertical, int step, int noise, int slope)
{
    std::array<uint8_t, kEdgePitch * 16> area{};
    std::uniform_int_distribution<int> jitter(-noise, noise);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int across = vertical ? x : y;
            const int value = 120 + (across >= 8 ? step : 0) + slope * (across - 8) + jitter(random);
            area[size_t(y) * kEdgePitch + size_t(x)] = uint8_t(std::clamp(value, 0, 255));
        }
    }
    return area;
}

TEST(VistrelVectorEdgeFiltersTest, EachKernelEqualsTheScalarFilterOnEveryPath)
{
    std::mt19937 random(171);
    int changed = 0, total = 0;
    for (const EdgeKernel& k : kKernels) {
        for (int round = 0; round < 3000; ++round) {
            const int q = int(random() % 32);
            const int32_t alpha = alpha_tab[q], beta = beta_tab[q];
            const int32_t beta2 = (round % 2 ? 4 : 3) * beta;
            const int32_t clipQ = int32_t(random() % 10), clipP = int32_t(random() % 10);
            const uint32_t dither = uint32_t(random() % 16);
            const int step = int(random() % 41) - 20, noise = int(random() % 4), slope = int(random() % 3) - 1;
            auto area = segmentArea(random, k.vertical, step, noise, slope);
            auto twin = area;
            const auto original = area;
            uint8_t* pix = area.data() + 8 * kEdgePitch + 8;
            k.vector(pix, kEdgePitch, dither, clipQ, clipP, alpha, beta, beta2, k.chroma, k.edgeMode);
            (k.vertical ? C_EdgeFilter4V : C_EdgeFilter4H)(twin.data() + 8 * kEdgePitch + 8, kEdgePitch, dither, clipQ, clipP,
                                                          alpha, beta, beta2, k.chroma, k.edgeMode);
            ASSERT_EQ(area, twin) << k.name << " q " << q << " step " << step << " noise " << noise;
            changed += area != original ? 1 : 0;
            ++total;
        }
    }
    EXPECT_GT(changed, total / 2);
}

TEST(VistrelVectorEdgeFiltersTest, SegmentsNoFilterTouchesAndTheStrongClamp)
{
    std::mt19937 random(172);
    for (const EdgeKernel& k : kKernels) {
        // p0 = q0 on every line; neither side flat; quantisers below 8 (beta 0).
        auto same = segmentArea(random, k.vertical, 0, 0, 0);
        auto before = same;
        k.vector(same.data() + 8 * kEdgePitch + 8, kEdgePitch, 0, 3, 3, 128, 17, 51, k.chroma, k.edgeMode);
        EXPECT_EQ(same, before) << k.name << ": p0 = q0";
        auto rough = segmentArea(random, k.vertical, 10, 0, 0);
        for (size_t i = 0; i < rough.size(); i += 2) {
            rough[i] = uint8_t(rough[i] ^ 0x40);
        }
        before = rough;
        k.vector(rough.data() + 8 * kEdgePitch + 8, kEdgePitch, 0, 3, 3, 128, 3, 9, k.chroma, k.edgeMode);
        EXPECT_EQ(rough, before) << k.name << ": neither side flat";
        auto small = segmentArea(random, k.vertical, 4, 0, 0);
        before = small;
        k.vector(small.data() + 8 * kEdgePitch + 8, kEdgePitch, 0, 3, 3, alpha_tab[5], beta_tab[5], 0, k.chroma, k.edgeMode);
        EXPECT_EQ(small, before) << k.name << ": beta 0";
    }
    // A flat step the strong filter would take: the W kernels give the both-sided weak result,
    // and products of 127, 128 and 256 decide the strong clamp and whether a line is filtered.
    for (int difference : {1, 2, 4}) {
        for (int32_t alpha : {127, 64, 128}) {
            for (const EdgeKernel& k : kKernels) {
                auto area = segmentArea(random, k.vertical, difference, 0, 0);
                auto twin = area;
                k.vector(area.data() + 8 * kEdgePitch + 8, kEdgePitch, 5, 2, 4, alpha, 8, 24, k.chroma, k.edgeMode);
                (k.vertical ? C_EdgeFilter4V : C_EdgeFilter4H)(twin.data() + 8 * kEdgePitch + 8, kEdgePitch, 5, 2, 4, alpha, 8,
                                                              24, k.chroma, k.edgeMode);
                EXPECT_EQ(area, twin) << k.name << " product " << alpha * difference;
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
