/*
 * Checks the text and image views that layouts configure: which font a style yields, when new text
 * shrinks it, and how cap insets reach an image. The fixture supplies the environment, whose
 * system version one test changes, and removes the layout that another registers.
 */
#include "app/UI/View/KZUILabel.h"

#include <gtest/gtest.h>

#include "app/UI/View/KZNibUtils.h"
#include "app/UI/View/KZUIImageView.h"
#include "app/UI/View/KZUITextView.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"
#include "tests/support/ui_test_environment.h"

namespace {

class TextWidgetsTest : public ::testing::Test {
protected:
    // The layout is registered under a global name, so it is removed here even when a test stops
    // early at a failed assertion.
    ~TextWidgetsTest() override { UINib::unregisterNib("TestStyledLabel"); }
    UITestEnvironment environment{"ui-text-widgets"};
};

TEST_F(TextWidgetsTest, BoldLabelFromALayoutAndBackToRegularAtTheSameSize) {
    UINib::registerNib("TestStyledLabel", [](const NSObjectPtr&, const ValueDictionary&) -> std::vector<NSObjectPtr> {
        auto label = std::make_shared<KZUILabel>(NSCoder());
        // Replaces the size from construction; setFontStyle then keeps these 15 points and changes
        // only the face.
        label->setFont(UIFont::systemFontOfSize(15));
        label->setFontStyle("bold");
        return {label};
    });
    auto label = std::dynamic_pointer_cast<KZUILabel>(KZNibUtils::topLevelViewFromNib("TestStyledLabel", nullptr));
    ASSERT_TRUE(label);
    EXPECT_EQ(*label->font(), UIFont("DINPro-Medium", 15));
    label->setFontStyle("");
    EXPECT_EQ(*label->font(), UIFont("DINPro", 15));
    // An unknown style counts as regular rather than as an error.
    label->setFontStyle("italic");
    EXPECT_EQ(*label->font(), UIFont("DINPro", 15));

    // Every construction takes the app's regular font at the platform's size; so does the text view,
    // whose later style is only kept.
    EXPECT_EQ(*KZUILabel().font(), UIFont("DINPro", 17));
    EXPECT_EQ(*KZUILabel(CGRectMake(0, 0, 10, 10)).font(), UIFont("DINPro", 17));
    KZUITextView text(NSCoder{});
    EXPECT_EQ(*text.font(), UIFont("DINPro", 12));
    text.setFontStyle("bold");
    EXPECT_EQ(text.fontStyle(), "bold");
    EXPECT_EQ(*text.font(), UIFont("DINPro", 12));
}

TEST_F(TextWidgetsTest, NewTextsShrinkTheFontOnlyBelowSeven) {
    // Pairs each system version with the point size expected after the text is set: shrunk to 14
    // on 6.1, untouched at 20 on 7.0.
    for (const auto& [version, size] : {std::pair{"6.1", 14.0}, std::pair{"7.0", 20.0}}) {
        SCOPED_TRACE(version);
        environment.setSystemVersion(version);
        KZUILabel label(CGRectMake(0, 0, 100, 30));
        label.setNumberOfLines(0);
        label.setAdjustsFontSizeToFitWidth(true);
        // The floor of 8 is not reached, since the search ends at 14, where 14 characters of 7
        // points take 98 of the 100 points available.
        label.setMinimumFontSize(8);
        // Set before the text, because it is setText that starts the shrinking from this size.
        label.setFont(UIFont::fontWithName("DINPro", 20));
        // Down to 15 points the text wraps to two lines, taller than 30 points; at 14 (7 points a
        // character) its 14 characters fit one line.
        label.setText("two words here");
        EXPECT_EQ(label.font()->pointSize(), size);
    }
}

TEST_F(TextWidgetsTest, LayerLooksAndResizableImageInsets) {
    KZUIImageView view;
    view.setBorderColor(UIColor::redColor());
    view.setBorderWidth(2);
    view.setCornerRadius(5);
    EXPECT_TRUE(UIColorsEqual(view.borderColor(), UIColor::redColor()));
    EXPECT_EQ(view.layer()->borderWidth(), 2);
    EXPECT_EQ(view.layer()->cornerRadius(), 5);

    // The image must be in place before the insets text arrives, as that setter converts only the
    // image shown at the time. Its 64 bytes are 4 by 4 pixels of four bytes.
    view.setImage(std::make_shared<UIImage>(4, 4, std::vector<std::uint8_t>(64, 255)));
    view.setResizableImageCapInsetsString("{1, 2, 3, 4}");
    EXPECT_EQ(view.resizableImageCapInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(view.resizableImageCapInsetsString(), "{1, 2, 3, 4}");
    ASSERT_TRUE(view.image()->isResizable());
    EXPECT_EQ(view.image()->capInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
    // Setting the insets themselves leaves the image.
    view.setResizableImageCapInsets(UIEdgeInsetsMake(0, 0, 0, 0));
    EXPECT_EQ(view.image()->capInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
}

}  // namespace
