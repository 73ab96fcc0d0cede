#include "platform/uikit/ui_text.h"

#include <gtest/gtest.h>

#include "platform/graphics/cg_affine_transform.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_geometry.h"

namespace {

std::vector<std::string> linesOf(const std::string& text, double width, std::size_t maxLines = 0,
                                 NSLineBreakMode mode = NSLineBreakByWordWrapping) {
    const UIFont font("Helvetica", 10);  // 5 points a character
    std::vector<std::string> lines;
    for (const auto& line : UITextLayoutLines(text, font, width, mode, maxLines))
        lines.push_back(text.substr(line.start, line.length));
    return lines;
}

TEST(UIText, LinesBreakBetweenWordsThenBetweenCharacters) {
    const struct {
        const char* name;
        const char* text;
        double width;
        std::size_t maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "one two", 35, 0, {"one two"}},
        {"breaks at the space, which hangs", "one two", 30, 0, {"one ", "two"}},
        {"a long word breaks between characters", "abcdefgh", 20, 0, {"abcd", "efgh"}},
        {"line breaks are kept", "a\n\nb", 100, 0, {"a", "", "b"}},
        {"the last allowed line takes the rest", "aa bb cc", 10, 2, {"aa ", "bb cc"}},
        {"characters count, not bytes", "\xC3\xA9\xC3\xA9 ab", 10, 0, {"\xC3\xA9\xC3\xA9 ", "ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.text, c.width, c.maxLines), c.lines);
    }
    EXPECT_EQ(linesOf("a bcd", 15), (std::vector<std::string>{"a ", "bcd"}));
    EXPECT_EQ(linesOf("a bcd", 15, 0, NSLineBreakByCharWrapping), (std::vector<std::string>{"a b", "cd"}));
}

TEST(UIText, SizesFollowTheFontsMetrics) {
    const UIFont regular("DINPro", 16);
    const UIFont bold("DINPro-Medium", 16);
    EXPECT_EQ(regular.advance(), 8);
    EXPECT_EQ(bold.advance(), 9);
    EXPECT_EQ(regular.lineHeight(), 20);
    // Two lines of "hello" within 50 points: the widest line and two line heights.
    EXPECT_EQ(UITextSizeWithFont("hello world", regular, CGSize{50, 1000}), (CGSize{40, 40}));
    // The height allows one line: the width is cut to the constraint.
    EXPECT_EQ(UITextSizeWithFont("hello world", regular, CGSize{50, 25}), (CGSize{50, 20}));
    EXPECT_EQ(UITextSizeWithFont("", regular, CGSize{50, 25}), CGSizeZero);
    EXPECT_EQ(UIFont::fontWithName("", 12), nullptr);
    EXPECT_EQ(UIFont::fontWithName("DINPro", 0), nullptr);
}

TEST(UIGeometry, EdgeInsetsTextForm) {
    EXPECT_EQ(UIEdgeInsetsFromString("{10, 20, 0, -4.5}"), UIEdgeInsetsMake(10, 20, 0, -4.5));
    EXPECT_EQ(UIEdgeInsetsFromString("{1, 2, 3}"), UIEdgeInsetsZero);
    EXPECT_EQ(UIEdgeInsetsFromString("nonsense"), UIEdgeInsetsZero);
    EXPECT_EQ(NSStringFromUIEdgeInsets(UIEdgeInsetsMake(10, 20, 0, 0.5)), "{10, 20, 0, 0.5}");
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4)), CGRectMake(2, 1, 94, 46));
}

TEST(UIGeometry, RectangleArithmetic) {
    const CGRect a = CGRectMake(0, 0, 100, 100);
    EXPECT_EQ(CGRectIntersection(a, CGRectMake(50, 60, 100, 100)), CGRectMake(50, 60, 50, 40));
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(100, 0, 10, 10))));  // touching only
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(200, 0, 10, 10))));
    EXPECT_FALSE(CGRectIntersectsRect(a, CGRectMake(100, 0, 10, 10)));
    EXPECT_EQ(CGRectStandardize(CGRectMake(10, 10, -5, -5)), CGRectMake(5, 5, 5, 5));
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 0.5, 10, 10)), CGRectMake(0, 0, 11, 11));
    EXPECT_TRUE(CGRectContainsPoint(a, {0, 0}));
    EXPECT_FALSE(CGRectContainsPoint(a, {100, 50}));
    EXPECT_EQ(CGRectApplyAffineTransform(CGRectMake(0, 0, 20, 10), CGAffineTransformMake(0, 1, -1, 0, 0, 0)),
              CGRectMake(-10, 0, 10, 20));
}

}  // namespace
