/*
 * Checks that the shared pasteboard keeps the later of two texts and counts both, measuring from
 * the starting count because the object outlives the test.
 */
#include "platform/uikit/ui_pasteboard.h"

#include <gtest/gtest.h>

TEST(UIPasteboardTest, KeepsTheLastCopiedTextAndCountsChanges) {
    auto pasteboard = UIPasteboard::generalPasteboard();
    const long before = pasteboard->changeCount();
    pasteboard->setString("https://example.org/a");
    pasteboard->setString("https://example.org/b");
    EXPECT_EQ(pasteboard->string(), std::optional<std::string>("https://example.org/b"));
    EXPECT_EQ(pasteboard->changeCount(), before + 2);
    EXPECT_EQ(UIPasteboard::generalPasteboard(), pasteboard);
}
