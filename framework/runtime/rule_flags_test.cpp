/*
 * Runs the flag reader over tables whose count agrees with, exceeds or falls short of the bytes
 * that follow, and over input too short to hold a count.
 */
#include "framework/runtime/rule_flags.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(RuleFlagsTest, OnlyTheEntriesTheBufferHolds)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // No value means the read must return false; an empty vector means it succeeds with no
        // flags.
        std::optional<std::vector<uint16_t>> flags;
    } cases[] = {
        {"three entries", {0, 3, 0, 2, 0, 0, 1, 2}, std::vector<uint16_t>{2, 0, 0x102}},
        {"count past 255", {1, 0, 0xAB, 0xCD}, std::vector<uint16_t>{0xABCD}},
        {"count beyond the buffer", {0, 5, 0, 2, 0, 0}, std::vector<uint16_t>{2, 0}},
        {"half an entry", {0, 5, 0, 2, 0}, std::vector<uint16_t>{2}},
        {"more entries than counted", {0, 1, 0, 2, 0, 2}, std::vector<uint16_t>{2}},
        {"count 0", {0, 0, 0, 2}, std::vector<uint16_t>{}},
        {"count only", {0, 2}, std::vector<uint16_t>{}},
        {"half a count", {0}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The leftover 7 shows that earlier contents are cleared, on failure as well.
        std::vector<uint16_t> flags = {7};
        const bool table = QZReadRuleFlags(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), flags);
        EXPECT_EQ(table, c.flags.has_value());
        EXPECT_EQ(flags, c.flags.value_or(std::vector<uint16_t>{}));
    }
}

TEST(RuleFlagsTest, NoBytesIsNoTable)
{
    std::vector<uint16_t> flags = {7};
    // A size of 8 would be enough, so only the null pointer can cause the refusal.
    EXPECT_FALSE(QZReadRuleFlags(nullptr, 8, flags));
    EXPECT_TRUE(flags.empty());
}

}  // namespace
