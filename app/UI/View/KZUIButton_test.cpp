/*
 * Checks the buttons through their visible results: colours, fonts, frames and archived values.
 * Expected frames are computed from the font's own measurements rather than written as constants,
 * since the title's size depends on the font. Each test builds its own buttons inside the
 * fixture's environment, and one switches that environment to the tablet halfway through. The
 * layout tests set position, image and title first and call layoutIfNeeded before reading any
 * frame. The last test covers the button with a checkmark and subtitle.
 */
#include "app/UI/View/KZUIButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/UI/View/KZButtonWithCheckmark.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

class ButtonsTest : public ::testing::Test {
protected:
    // A member of the fixture, so it is set up before each test body and torn down after it.
    UITestEnvironment environment{"ui-buttons"};
};

// Makes a uniform image with four bytes per pixel; a 20 by 20 image needs 1600 bytes.
UIImagePtr buttonImage(std::uint32_t width, std::uint32_t height) {
    return std::make_shared<UIImage>(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 128));
}

TEST_F(ButtonsTest, BackgroundColoursByStateFallBackToTheNormalOne) {
    auto button = std::make_shared<KZUIButton>(CGRectMake(0, 0, 100, 40));
    button->setNormalBackgroundColor(UIColor::redColor());
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::redColor()));
    // Only the normal colour is stored so far, so the highlighted and disabled states must both
    // resolve to red.
    button->setHighlighted(true);
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::redColor()));
    button->setHighlighted(false);
    button->setEnabled(false);
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::redColor()));
    button->setEnabled(true);

    // A highlighted colour while touched, and back afterwards.
    button->setHighlightedBackgroundColor(UIColor::blueColor());
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->addSubview(button);
    window->makeKeyAndVisible();
    auto application = UIApplication::sharedApplication();
    // The button covers (0, 0) to (100, 40) in the window, so this point is its centre and the
    // touch lands on it.
    application->beginTouchAtPoint(CGPointMake(50, 20));
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::blueColor()));
    application->endTouch();
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::redColor()));

    // Selected and disabled take their own colours; a state without a colour keeps the background.
    button->setSelectedBackgroundColor(UIColor::greenColor());
    button->setDisabledBackgroundColor(UIColor::grayColor());
    button->setSelected(true);
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::greenColor()));
    // Selected outranks disabled in the choice of colour, so it has to be cleared before the grey
    // can show.
    button->setSelected(false);
    button->setEnabled(false);
    EXPECT_TRUE(UIColorsEqual(button->backgroundColor(), UIColor::grayColor()));
    KZUIButton plain;
    // This sets the view's background without touching the colours by state. The lookup therefore
    // finds nothing, even for the normal state, and highlighting leaves the yellow alone.
    plain.setBackgroundColor(UIColor::yellowColor());
    plain.setHighlighted(true);
    EXPECT_TRUE(UIColorsEqual(plain.backgroundColor(), UIColor::yellowColor()));
    EXPECT_EQ(plain.backgroundColorForState(UIControlStateHighlighted), nullptr);
}

TEST_F(ButtonsTest, FontsInsetsAndTheLayoutKeys) {
    KZUIButton button(CGRectMake(0, 0, 100, 40));
    EXPECT_EQ(*button.titleLabel()->font(), UIFont("DINPro", 15));
    button.setFontStyle("bold");
    EXPECT_EQ(*button.titleLabel()->font(), UIFont("DINPro-Medium", 15));
    // The device is not a tablet yet, so the size is stored and the font stays at 15 points.
    button.setIPadFontSize(20);
    EXPECT_EQ(*button.titleLabel()->font(), UIFont("DINPro-Medium", 15));
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    // Changing the device kind does not restyle an existing button; the setter has to run again
    // for the size to reach the font.
    button.setIPadFontSize(20);
    EXPECT_EQ(*button.titleLabel()->font(), UIFont("DINPro-Medium", 20));

    // The text lists top, left, bottom, right. From 100 by 40 this leaves x 4, y 2, width 100 - 4
    // - 8 = 88 and height 40 - 2 - 6 = 32.
    button.setBackgroundEdgeInsetsString("{2, 4, 6, 8}");
    EXPECT_EQ(button.backgroundRectForBounds(button.bounds()), CGRectMake(4, 2, 88, 32));
    button.setBackgroundImage(buttonImage(30, 10), UIControlStateNormal);
    button.setBackgroundImage(buttonImage(30, 10), UIControlStateDisabled);
    button.setResizableBackgroundImageCapInsetsString("{0, 13, 0, 13}");
    for (UIControlState state : {UIControlStateNormal, UIControlStateDisabled}) {
        ASSERT_TRUE(button.backgroundImageForState(state)->isResizable());
        EXPECT_EQ(button.backgroundImageForState(state)->capInsets(), UIEdgeInsetsMake(0, 13, 0, 13));
    }

    // The archive holds just the two keys the button reads itself. A size of 9.5 is exact in a
    // float, so the comparisons need no tolerance after the round trip.
    KZUIButton decoded(NSCoder(ValueDictionary{{"adjustsFontSizeToFitWidth", Value(true)}, {"minimumFontSize", Value(9.5)}}));
    EXPECT_TRUE(decoded.titleLabel()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(decoded.minimumFontSize(), 9.5);
    NSCoder written;
    decoded.encodeWithCoder(written);
    EXPECT_TRUE(written.decodeBoolForKey("adjustsFontSizeToFitWidth"));
    EXPECT_EQ(written.decodeFloatForKey("minimumFontSize"), 9.5f);
}

TEST_F(ButtonsTest, ImageAboveTheTitleCentredAndTheTitleCutToTheContent) {
    // The title's measured size at 15 points, rounded up to whole points.
    KZUIButton button(CGRectMake(0, 0, 100, 80));
    button.setTitleLabelPosition(KZUIButtonTitleLabelPositionBelowImage);
    button.setImage(buttonImage(20, 20), UIControlStateNormal);
    button.setTitle("Play", UIControlStateNormal);
    const UIFontPtr font = button.titleLabel()->font();
    const double w = std::ceil(font->widthOfText("Play")), h = std::ceil(font->lineHeight());
    button.layoutIfNeeded();
    // The 20-point image and the title form one block centred in the height of 80; across, the
    // image starts at (100 - 20) / 2 = 40.
    const double top = (80 - (20 + h)) / 2;
    EXPECT_EQ(button.imageView()->frame(), CGRectMake(40, top, 20, 20));
    EXPECT_EQ(button.titleLabel()->frame(), CGRectIntegral(CGRectMake((100 - w) / 2, top + 20, w, h)));
    // The fitting size is the wider of the two views by the sum of their heights, with no insets
    // set yet.
    EXPECT_EQ(button.sizeThatFits(CGSizeZero), CGSizeMake(std::max(20.0, w), 20 + h));

    // A title far wider than the content, which is 80 wide inside the insets.
    button.setContentEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
    button.setTitle("A title far too long to fit in", UIControlStateNormal);
    button.layoutIfNeeded();
    // The width is capped at 100 - 10 - 10 = 80. A title that fills the content has no slack to
    // centre in, so it starts at the left inset of 10.
    EXPECT_EQ(button.titleLabel()->frame().size.width, 80);
    EXPECT_EQ(button.titleLabel()->frame().origin.x, 10);
}

TEST_F(ButtonsTest, TitleBeforeTheImageShrinksATitleTooWide) {
    KZUIButton button(CGRectMake(0, 0, 100, 40));
    button.setTitleLabelPosition(KZUIButtonTitleLabelPositionBeforeImage);
    button.setImage(buttonImage(20, 10), UIControlStateNormal);
    button.setTitle("Go", UIControlStateNormal);
    const UIFontPtr font = button.titleLabel()->font();
    const double w = std::ceil(font->widthOfText("Go")), h = std::ceil(font->lineHeight());
    button.layoutIfNeeded();
    // Title and image side by side, centred.
    const double left = (100 - (w + 20)) / 2;
    EXPECT_EQ(button.titleLabel()->frame(), CGRectIntegral(CGRectMake(left, (40 - h) / 2, w, h)));
    // The image begins where the title's unrounded width ends, and its 10 points of height are
    // centred in 40, giving 15.
    EXPECT_EQ(button.imageView()->frame(), CGRectMake(left + w, 15, 20, 10));
    EXPECT_EQ(button.sizeThatFits(CGSizeZero), CGSizeMake(w + 20, h));

    button.setTitle("Twelve chars", UIControlStateNormal);  // with the image wider than the button
    // Guards the premise: if the font ever made this text narrow enough to fit, the shrinking
    // checks below would prove nothing.
    ASSERT_GT(font->widthOfText("Twelve chars") + 20, 100);
    button.layoutIfNeeded();
    // The title gets what the image leaves, 100 - 20 = 80, so the pair fills the button from 0 and
    // the image starts at 80.
    EXPECT_EQ(button.titleLabel()->frame(), CGRectIntegral(CGRectMake(0, (40 - h) / 2, 80, h)));
    EXPECT_EQ(button.imageView()->frame(), CGRectMake(80, 15, 20, 10));

    // Other positions put both at their insets from the top-left corner.
    button.setTitleLabelPosition(7);
    button.setTitleEdgeInsets(UIEdgeInsetsMake(3, 4, 0, 0));
    button.layoutIfNeeded();
    EXPECT_EQ(button.titleLabel()->frame().origin, CGPointMake(4, 3));
    EXPECT_EQ(button.imageView()->frame().origin, CGPointMake(0, 0));
}

TEST_F(ButtonsTest, CheckmarkAtFortyFromTheRightAndSubtitleUnderTheTitle) {
    KZButtonWithCheckmark button(CGRectMake(0, 0, 300, 44));
    // Checking before an image name is given must not create a checkmark view.
    button.check();
    EXPECT_EQ(button.checkmarkImageView(), nullptr);
    button.uncheck();

    button.setCheckmarkImageName("expand_n");
    ASSERT_TRUE(button.checkmarkImageView());
    // Naming the image creates the view hidden, because the button was unchecked just before.
    EXPECT_TRUE(button.checkmarkImageView()->isHidden());
    button.check();
    EXPECT_TRUE(button.isSelected());
    EXPECT_FALSE(button.checkmarkImageView()->isHidden());
    // 260 is 300 - 40, and 12 centres 20 points in a height of 44.
    EXPECT_EQ(button.checkmarkImageView()->frame(), CGRectMake(260, 12, 20, 20));
    // The last subview is drawn on top, so the mark is not covered by the button's other views.
    EXPECT_EQ(button.subviews().back(), button.checkmarkImageView());
    button.uncheck();
    EXPECT_FALSE(button.isSelected());
    EXPECT_TRUE(button.checkmarkImageView()->isHidden());

    // An empty text must neither create the label nor move the title.
    button.updateSubtitleLabelWithText("");
    EXPECT_EQ(button.subtitleLabel(), nullptr);
    EXPECT_EQ(button.titleEdgeInsets(), UIEdgeInsetsZero);
    button.setTitle("Standard", UIControlStateNormal);
    button.layoutIfNeeded();
    // Read before the subtitle exists, since the subtitle is expected to line up with the title's
    // left edge at this moment.
    const double titleX = button.titleLabel()->frame().origin.x;
    button.setSubtitleKey("SH_CANCEL");
    ASSERT_TRUE(button.subtitleLabel());
    EXPECT_EQ(button.subtitleLabel()->text(), "Cancel");
    EXPECT_EQ(*button.subtitleLabel()->font(), UIFont("DINPro", 12));
    // The subtitle's line height at 12 points, rounded up.
    const double subtitleHeight = std::ceil(UIFont("DINPro", 12).lineHeight());
    // The label ends 3 points above the bottom edge of 44 and reaches from the title's left edge
    // to the right edge at 300.
    EXPECT_EQ(button.subtitleLabel()->frame(), CGRectMake(titleX, 44 - subtitleHeight - 3, 300 - titleX, subtitleHeight));
    EXPECT_TRUE(UIColorsEqual(button.subtitleLabel()->textColor(), UIColor::colorWithRGBA(119.0 / 255, 119.0 / 255, 119.0 / 255, 1)));
    // The negative top inset, as large as the subtitle is high, makes room by shifting the title
    // upwards.
    EXPECT_EQ(button.titleEdgeInsets(), UIEdgeInsetsMake(-subtitleHeight, 0, 0, 0));
    // Later texts reuse the label.
    const KZUILabelPtr subtitle = button.subtitleLabel();
    button.setSubtitleKey("SH_OK");
    EXPECT_EQ(button.subtitleLabel(), subtitle);
    EXPECT_EQ(subtitle->text(), "OK");
}

}  // namespace
