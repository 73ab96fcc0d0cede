#include "framework/site/alpha_mix_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The rule channel by channel, independent of the two-lane arithmetic.
uint32_t AlphaMixRule(uint32_t below, uint32_t own)
{
    const int t = static_cast<int>(own >> 24);
    const int v = 255 - t + (255 - t > 128 ? 1 : 0);
    uint32_t out = own & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int s = static_cast<int>((below >> shift) & 0xFF);
        const int d = static_cast<int>((own >> shift) & 0xFF);
        out |= static_cast<uint32_t>((s * (256 - v) + d * v) >> 8) << shift;
    }
    return out;
}

// Every transparency with every channel value on both sides, in rows of an odd length so the
// tail past the last whole step is mixed too; the top byte of the picture beneath varies and
// must not matter.
std::vector<uint32_t> RowsOfEveryCase(std::vector<uint32_t>& below)
{
    std::vector<uint32_t> own;
    for (uint32_t t = 0; t < 256; ++t) {
        for (uint32_t c = 0; c < 256; ++c) {
            own.push_back(t << 24 | c << 16 | (255 - c) << 8 | (c * 7 & 0xFF));
            below.push_back((c * 13 & 0xFF) << 24 | (255 - c) << 16 | c << 8 | (c * 31 & 0xFF));
        }
    }
    own.resize(own.size() - 3);
    below.resize(own.size());
    return own;
}

TEST(AlphaMixRows, EveryVectorStepTheProcessorHasGivesTheRuleBitForBit)
{
    std::vector<uint32_t> below;
    const std::vector<uint32_t> own = RowsOfEveryCase(below);
    int tried = 0;
    for (const AlphaMixKernel* k = AlphaMixKernels(); k->name; ++k) {
        if (!k->available)
            continue;
        ++tried;
        std::vector<uint32_t> mixed = own;
        const int done = k->mix(below.data(), mixed.data(), static_cast<int>(mixed.size()));
        EXPECT_GT(done, static_cast<int>(mixed.size()) - 64) << k->name;
        for (int i = 0; i < done; ++i)
            ASSERT_EQ(mixed[i], AlphaMixRule(below[i], own[i])) << k->name << " pixel " << i;
        for (size_t i = done; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], own[i]) << k->name << " wrote past its steps at " << i;
    }
#if defined(__SSE2__)
    EXPECT_GT(tried, 0);
#endif
    std::vector<uint32_t> mixed = own;
    AlphaMixRow(below.data(), mixed.data(), static_cast<int>(mixed.size()));
    for (size_t i = 0; i < mixed.size(); ++i)
        ASSERT_EQ(mixed[i], AlphaMixRule(below[i], own[i])) << "row pixel " << i;
}

// The vector steps carry borrows and products from one channel into the next and take them off
// again, so every pair of own and beneath values meets every transparency in each channel: red
// gets (d, s), green (s, d) and blue (d + s, 2d + s), each pair once a row, and the transparency
// changes from pixel to pixel, so that each pixel must take its own weight.
TEST(AlphaMixRows, EveryPairOfChannelValuesUnderEveryTransparencyGivesTheRule)
{
    std::vector<uint32_t> own(256 * 256);
    std::vector<uint32_t> below(own.size());
    std::vector<uint32_t> expected(own.size());
    std::vector<uint32_t> mixed(own.size());
    // The first pixel where the mix differs from the rule, or -1.
    const auto firstWrong = [&](int done) {
        if (std::memcmp(mixed.data(), expected.data(), static_cast<size_t>(done) * 4) == 0)
            return -1;
        return static_cast<int>(std::mismatch(mixed.begin(), mixed.begin() + done, expected.begin()).first -
                                mixed.begin());
    };
    for (uint32_t t = 0; t < 256; ++t) {
        for (uint32_t d = 0; d < 256; ++d) {
            for (uint32_t s = 0; s < 256; ++s) {
                const size_t i = d * 256 + s;
                const uint32_t ti = (t + static_cast<uint32_t>(i)) & 0xFF;
                own[i] = ti << 24 | d << 16 | s << 8 | ((d + s) & 0xFF);
                below[i] = (255 - ti) << 24 | s << 16 | d << 8 | ((2 * d + s) & 0xFF);
                expected[i] = AlphaMixRule(below[i], own[i]);
            }
        }
        for (const AlphaMixKernel* k = AlphaMixKernels(); k->name; ++k) {
            if (!k->available)
                continue;
            mixed = own;
            const int done = k->mix(below.data(), mixed.data(), static_cast<int>(mixed.size()));
            ASSERT_EQ(firstWrong(done), -1) << k->name << " row " << t;
        }
        mixed = own;
        AlphaMixRow(below.data(), mixed.data(), static_cast<int>(mixed.size()));
        ASSERT_EQ(firstWrong(static_cast<int>(mixed.size())), -1) << "row " << t;
    }
}

}  // namespace
