#include "app/Device/KZMediaAPIHelper.h"

#include <gtest/gtest.h>

TEST(KZMediaAPIHelperTest, SourceIDOfAFileSizeAndName) {
    const struct {
        std::uint64_t size;
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {512, "clip.mp4", "dnl://512/clip.mp4"},
        {18446744073709551615ull, "my movie.MKV", "dnl://18446744073709551615/my movie.MKV"},
        {0, "clip.mp4", std::nullopt},
        {512, "", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(KZMediaAPIHelper::sourceIDForFileSize(test.size, test.name), test.expected);
}
