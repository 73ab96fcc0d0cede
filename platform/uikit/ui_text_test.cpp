/*
 * Checks how text breaks into lines, how it is measured, which font files the face names lead to,
 * and the arithmetic of insets and rectangles. The line cases take their width from a sample
 * string measured in the same font, so they name what should fit on a line instead of a number of
 * points.
 */
#include "platform/uikit/ui_text.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <filesystem>

#include "platform/graphics/cg_affine_transform.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_geometry.h"

namespace {

// At size 10 a glyph of 722 thousandths is 7.22 points wide, which is why the sum of the Helvetica
// widths below is divided by 100.
const UIFont& textTestFont() {
    static const UIFont font("Helvetica", 10);
    return font;
}

// The lines of the text within the width of `fitting` in the font (and half a point more).
std::vector<std::string> linesOf(const std::string& text, const std::string& fitting, std::size_t maxLines = 0,
                                 NSLineBreakMode mode = NSLineBreakByWordWrapping) {
    std::vector<std::string> lines;
    // The half point lets the sample itself fit despite rounding, yet is too little for a further
    // letter: even the narrow l takes 2.22 points at this size.
    const double width = textTestFont().widthOfText(fitting) + 0.5;
    for (const auto& line : UITextLayoutLines(text, textTestFont(), width, mode, maxLines))
        lines.push_back(text.substr(line.start, line.length));
    return lines;
}

// Zero for maxLines means no limit. The accented case is two characters in four bytes, so a break
// counted in bytes would fall in the wrong place.
TEST(UIText, LinesBreakBetweenWordsThenBetweenCharacters) {
    const struct {
        const char* name;
        const char* text;
        const char* fitting;
        std::size_t maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "one two", "one two", 0, {"one two"}},
        {"breaks at the space, which hangs", "one two", "one", 0, {"one ", "two"}},
        {"a long word breaks between characters", "abcdefgh", "abcd", 0, {"abcd", "efgh"}},
        {"line breaks are kept", "a\n\nb", "aaaaaaaa", 0, {"a", "", "b"}},
        {"the last allowed line takes the rest", "aa bb cc", "aa", 2, {"aa ", "bb cc"}},
        {"characters, not bytes", "\xC3\xA9\xC3\xA9 ab", "\xC3\xA9\xC3\xA9", 0, {"\xC3\xA9\xC3\xA9 ", "ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.text, c.fitting, c.maxLines), c.lines);
    }
    // The same text and width under both modes: word wrapping moves the whole of "bcd" down, while
    // character wrapping fills the first line up to the c.
    EXPECT_EQ(linesOf("a bcd", "a bc"), (std::vector<std::string>{"a ", "bcd"}));
    EXPECT_EQ(linesOf("a bcd", "a bc", 0, NSLineBreakByCharWrapping), (std::vector<std::string>{"a bc", "d"}));
}

TEST(UIText, SizesAreMeasuredInTheFaceThePlatformsNamesMapTo) {
    // The phone's Helvetica widths (as Arial's and Liberation Sans's), in thousandths of the size.
    EXPECT_NEAR(textTestFont().widthOfText("Helvetica"), (722 + 556 + 222 + 500 + 556 + 278 + 222 + 500 + 556) / 100.0, 0.05);
    const UIFont regular("DINPro", 16);
    const UIFont bold("DINPro-Medium", 16);
    // The two names lead to a regular and a bold face, so equal widths would mean that the weight
    // was lost.
    EXPECT_GT(bold.widthOfText("hello"), regular.widthOfText("hello"));
    EXPECT_GT(regular.lineHeight(), 1.1 * 16);
    EXPECT_LT(regular.lineHeight(), 1.2 * 16);
    EXPECT_GT(regular.ascender(), 0);
    EXPECT_LT(regular.descender(), 0);
    // The descender is negative, so subtracting it adds the depth below the baseline to the height
    // above it.
    EXPECT_DOUBLE_EQ(regular.lineHeight(), regular.ascender() - regular.descender());
    // Two lines within the width of "hello": the widest line and two line heights.
    const double hello = regular.widthOfText("hello"), world = regular.widthOfText("world");
    // The width holds the wider word and one point more, which is too little for both words, and
    // the height of 1000 leaves room for both lines.
    const CGSize two = UITextSizeWithFont("hello world", regular, CGSize{std::max(hello, world) + 1, 1000});
    // The space that hangs after "hello" is not part of the expected width.
    EXPECT_NEAR(two.width, std::max(hello, world), 0.01);
    EXPECT_DOUBLE_EQ(two.height, 2 * regular.lineHeight());
    // The height allows one line: the width is cut to the constraint.
    EXPECT_EQ(UITextSizeWithFont("hello world", regular, CGSize{50, regular.lineHeight() * 1.5}),
              (CGSize{50, regular.lineHeight()}));
    // Empty text measures zero in both directions, not one line height.
    EXPECT_EQ(UITextSizeWithFont("", regular, CGSize{50, 25}), CGSizeZero);
    // An empty name or a size of zero gives no font at all, unlike an unknown name, which the
    // UIFont constructor takes and maps to a substitute face.
    EXPECT_EQ(UIFont::fontWithName("", 12), nullptr);
    EXPECT_EQ(UIFont::fontWithName("DINPro", 0), nullptr);
}

// The file of the face Pango loads for the font, as the screens measure and draw it.
std::string faceFileOf(const UIFont& font) {
    // The default font map belongs to Pango and is not released here; the context and the loaded
    // face are the caller's, so both are unreferenced at the end.
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fontMap);
    PangoFont* face = pango_font_map_load_font(fontMap, context, UIFontPangoDescription(font));
    std::string file;
    FcChar8* path = nullptr;
    // Only a face backed by fontconfig has a pattern to ask. The path points into that pattern, so
    // the file name is copied out before the face is released. Without a match the result is empty
    // and the comparison fails.
    if (face && PANGO_IS_FC_FONT(face) &&
        FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(face)), FC_FILE, 0, &path) == FcResultMatch)
        file = std::filesystem::path(reinterpret_cast<const char*>(path)).filename().string();
    if (face) g_object_unref(face);
    g_object_unref(context);
    return file;
}

TEST(UIText, PhoneFaceNamesChooseTheSameFilesOnEveryMachine) {
    // Whatever the machine's fontconfig rules say (another package's Helvetica substitute, for instance),
    // the program's own configuration chooses these files.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Helvetica", "LiberationSans-Regular.ttf"},     {"Helvetica-Bold", "LiberationSans-Bold.ttf"},
        {"Helvetica-Oblique", "LiberationSans-Italic.ttf"}, {"Arial", "LiberationSans-Regular.ttf"},
        {"DINPro", "LiberationSans-Regular.ttf"},        {"DINPro-Medium", "LiberationSans-Bold.ttf"},
        {"TrebuchetMS", "LiberationSans-Regular.ttf"},   {"HiraMinProN-W6", "LiberationSans-Regular.ttf"},
        {"Times", "LiberationSerif-Regular.ttf"},        {"Courier", "LiberationMono-Regular.ttf"},
        {"NoSuchFace", "LiberationSans-Regular.ttf"},
    };
    // Only the file name is compared, since the directory of the fonts differs between machines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faceFileOf(UIFont(c.name, 12)), c.file);
    }
}

TEST(UIGeometry, EdgeInsetsTextForm) {
    // The numbers stand in the order top, left, bottom, right. Text without all four gives zero
    // insets, not a partly filled value.
    EXPECT_EQ(UIEdgeInsetsFromString("{10, 20, 0, -4.5}"), UIEdgeInsetsMake(10, 20, 0, -4.5));
    EXPECT_EQ(UIEdgeInsetsFromString("{1, 2, 3}"), UIEdgeInsetsZero);
    EXPECT_EQ(UIEdgeInsetsFromString("nonsense"), UIEdgeInsetsZero);
    EXPECT_EQ(NSStringFromUIEdgeInsets(UIEdgeInsetsMake(10, 20, 0, 0.5)), "{10, 20, 0, 0.5}");
    // The left and top insets move the origin to (2, 1); the width becomes 100 - 2 - 4 = 94 and
    // the height 50 - 1 - 3 = 46.
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4)), CGRectMake(2, 1, 94, 46));
}

TEST(UIGeometry, RectangleArithmetic) {
    const CGRect a = CGRectMake(0, 0, 100, 100);
    // The overlap runs from 50 to 100 across and from 60 to 100 down, hence 50 by 40.
    EXPECT_EQ(CGRectIntersection(a, CGRectMake(50, 60, 100, 100)), CGRectMake(50, 60, 50, 40));
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(100, 0, 10, 10))));  // touching only
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(200, 0, 10, 10))));
    EXPECT_FALSE(CGRectIntersectsRect(a, CGRectMake(100, 0, 10, 10)));
    // A negative size extends back from the origin: 10 with a width of -5 covers 5 to 10.
    EXPECT_EQ(CGRectStandardize(CGRectMake(10, 10, -5, -5)), CGRectMake(5, 5, 5, 5));
    // The edges at 0.5 and 10.5 move outwards to 0 and 11, so the result covers the whole
    // rectangle.
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 0.5, 10, 10)), CGRectMake(0, 0, 11, 11));
    // The left and top edges belong to a rectangle, the right and bottom ones do not, so a point
    // on the border between two neighbours lies in just one.
    EXPECT_TRUE(CGRectContainsPoint(a, {0, 0}));
    EXPECT_FALSE(CGRectContainsPoint(a, {100, 50}));
    // This matrix takes (x, y) to (-y, x): the corner (20, 10) lands on (-10, 20), so width and
    // height change places and the box lies left of the origin.
    EXPECT_EQ(CGRectApplyAffineTransform(CGRectMake(0, 0, 20, 10), CGAffineTransformMake(0, 1, -1, 0, 0, 0)),
              CGRectMake(-10, 0, 10, 20));
}

}  // namespace
