#include "framework/site/alpha_mix_rows.h"

#include <gtest/gtest.h>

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

}  // namespace
