// The motion-compensation vector kernels against their scalar twins: every luma phase at both
// block sizes on random, flat and checkerboard references (the checkerboard saturates the first
// pass), the chroma table with its (3, 3) entry, the direct blends in each case, and the plane
// prediction. Outputs outside the block stay untouched.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <vector>

#include "framework/codecs/video/neon/vector_kernels.h"
#include "framework/codecs/video/recon/b_reconstruction.h"
#include "framework/codecs/video/recon/interpolation.h"
#include "framework/codecs/video/recon/intra_prediction.h"

namespace vistrel {
namespace {

// Each vector kernel and its scalar twin read the same samples and write to two buffers prefilled
// alike, which are then compared whole, so a wrong sample and a stray write inside the buffer both
// fail. reference() builds the source areas for the interpolation and plane tests; the blend test
// draws its own two pictures. A few absolute checks stand beside the comparisons, because two
// kernels wrong in the same way would still agree.
constexpr uint32_t kReferencePitch = 64;

// A reference area of 48x48 samples; kernels point at (16, 16).
std::vector<uint8_t> reference(const std::function<int(int, int)>& f)
{
    std::vector<uint8_t> area(kReferencePitch * 48);
    for (int y = 0; y < 48; ++y) {
        // All 64 columns of the pitch are filled, row by row, so a generator behind f is consumed
        // in a fixed order.
        for (int x = 0; x < int(kReferencePitch); ++x) {
            area[size_t(y) * kReferencePitch + size_t(x)] = uint8_t(f(x, y));
        }
    }
    return area;
}

TEST(VistrelVectorMotionCompensationTest, LumaPhasesEqualTheirTwinsAtBothSizes)
{
    std::mt19937 random(160);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> areas = {
        {"random", reference([&](int, int) { return int(random() % 256); })},
        {"all 0", reference([](int, int) { return 0; })},
        {"all 255", reference([](int, int) { return 255; })},
        {"checkerboard", reference([](int x, int y) { return (x + y) % 2 ? 255 : 0; })},
    };
    for (const auto& [name, area] : areas) {
        const uint8_t* source = area.data() + 16 * kReferencePitch + 16;
        for (int phase = 0; phase < 16; ++phase) {
            // n = 4 gives the vector kernel's 16x16 block.
            for (uint32_t n : {8u, 16u, 4u}) {
                // The twin gets 16 spelled out where the vector kernel gets 4, so the comparison
                // does not rest on how the twin reads other values of n.
                const uint32_t size = n == 8 ? 8 : 16;
                // 256 bytes of block and 16 spare ones behind it. With n 8, the right half of each
                // row and the rows from 8 on must keep 0xCD too.
                std::array<uint8_t, 16 * 16 + 16> got, want;
                got.fill(0xCD);
                want.fill(0xCD);
                C_InterpolateTable4_NEON[phase](source, got.data(), kReferencePitch, n);
                gc_C_InterpolateTable4[phase](source, want.data(), kReferencePitch, size);
                EXPECT_EQ(got, want) << name << " phase " << phase << " n " << n;
                if (std::string(name) == "all 255" || std::string(name) == "all 0") {
                    EXPECT_EQ(got[0], area[0]) << "flat stays flat, phase " << phase;
                }
            }
        }
    }
}

TEST(VistrelVectorMotionCompensationTest, ChromaTableEqualsTheScalarTable)
{
    std::mt19937 random(161);
    const std::vector<uint8_t> area = reference([&](int, int) { return int(random() % 256); });
    const uint8_t* source = area.data() + 8 * kReferencePitch + 8;
    for (int phase = 0; phase < 16; ++phase) {
        std::array<uint8_t, 16 * 4> got, want;
        got.fill(0xCD);
        want.fill(0xCD);
        C_InterpolateChromaTable4_NEON[phase](source, got.data(), kReferencePitch);
        gc_C_InterpolateChromaTable4[phase](source, want.data(), kReferencePitch);
        EXPECT_EQ(got, want) << "phase " << phase;
    }
    // (3, 3) is the (2, 2) mean of four samples, rounded.
    std::array<uint8_t, 16 * 4> h33{}, h22{};
    // Called by name because slot 15 of the table holds the (2, 2) kernel, so the loop above does
    // not reach this function.
    C_MCCopyChroma4_H03V03_NEON(source, h33.data(), kReferencePitch);
    C_MCCopyChroma4_H02V02(source, h22.data(), kReferencePitch);
    EXPECT_EQ(h33, h22);
    // The rounding term is 1, not 2: samples 1, 1, 2 and 2 give (6 + 1) >> 2 = 1, where adding 2
    // would give 2.
    EXPECT_EQ(h33[0], (source[0] + source[1] + source[kReferencePitch] + source[kReferencePitch + 1] + 1) >> 2);
}

TEST(VistrelVectorMotionCompensationTest, DirectBlendsAndThePlanePredictionEqualTheirTwins)
{
    std::mt19937 random(162);
    std::vector<uint8_t> older(16 * 16), newer(16 * 16);
    for (size_t i = 0; i < older.size(); ++i) {
        older[i] = uint8_t(random());
        newer[i] = uint8_t(random());
    }
    struct Case {
        uint32_t copyOnly;
        // Passed as weight1 and weight0 in that order, so sF weighs newer and sB weighs older.
        int32_t sF, sB;
    };
    // The weights need not add up to 16384: with 100 and 16000, two samples of 255 blend to (16100
    // x 255 + 8192) >> 14 = 251. The copy case carries weights that must have no effect.
    const Case cases[] = {{0, 0, 0}, {0, 16384, 0}, {1, 5000, 7000}, {0, 5461, 10923}, {0, 8192, 8192}, {0, 100, 16000}};
    for (const Case& c : cases) {
        for (int size : {16, 8}) {
            // The destination pitch of 24 differs from the source pitch of 16, so a mix-up of the
            // two shows.
            std::vector<uint8_t> got(24 * 16, 0xCD), want(24 * 16, 0xCD);
            auto vector = size == 16 ? C_DirectB_InterpolMB_Lu_NEON : C_DirectB_InterpolMB_Cr_NEON;
            auto twin = size == 16 ? C_DirectB_InterpolMB_Lu : C_DirectB_InterpolMB_Cr;
            vector(got.data(), older.data(), newer.data(), 16, 24, c.copyOnly, c.sF, c.sB);
            twin(want.data(), older.data(), newer.data(), 16, 24, c.copyOnly, c.sF, c.sB);
            EXPECT_EQ(got, want) << c.copyOnly << " " << c.sF << " " << c.sB << " size " << size;
            if (c.sF == 16384 && c.sB == 0) {
                EXPECT_EQ(got[0], newer[0]) << "the newer picture exactly";
            }
            if (c.sF == 0 && c.sB == 0) {
                // The weighted formula would give 8192 >> 14 = 0 here, so equal weights must be
                // caught before it.
                EXPECT_EQ(got[0], (older[0] + newer[0] + 1) >> 1) << "the rounded mean, not zero";
            }
        }
    }
    for (int round = 0; round < 20; ++round) {
        const std::vector<uint8_t> area = reference([&](int, int) { return int(random() % 256); });
        std::array<uint8_t, 256> got{}, want{};
        // Starting at (16, 16) keeps the row above and the column to the left inside the area.
        C_PlanarPredict_NEON(area.data() + 16 * kReferencePitch + 16, kReferencePitch, got.data());
        C_PlanarPredict(area.data() + 16 * kReferencePitch + 16, kReferencePitch, want.data());
        EXPECT_EQ(got, want) << round;
    }
}

}  // namespace
}  // namespace vistrel
