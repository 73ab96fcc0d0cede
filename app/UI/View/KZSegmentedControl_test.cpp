/*
 * Checks the segmented control, the button bar and the page control against exact frames, fonts,
 * colours and images. Taps go through the shared application into a key window, so hit testing and
 * the control's own touch handling run before the delegate's log is read. Layout is checked with
 * tables whose rows hold the inputs and the frames they must give. In the segmented and page
 * control tests later steps build on the state earlier ones left, so moving a step can change what
 * the following ones check.
 */
#include "app/UI/View/KZSegmentedControl.h"

#include <gtest/gtest.h>

#include "app/UI/View/KZButtonBarView.h"
#include "app/UI/View/KZPageControl.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

// GoogleTest constructs the fixture anew for each test, so an environment is set up before the
// body runs and goes away after it.
class BarsTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"ui-bars"};
};

// Keeps the reported indexes in order and with repeats, so a second tap on the same segment shows
// up as a second entry.
struct SelectionLog : KZSegmentedControlDelegate {
    void segmentedControlDidSelectSegmentAtIndex(KZSegmentedControl&, long index) override { indexes.push_back(index); }
    std::vector<long> indexes;
};

// Collects labels depth first: a label comes before the labels inside it, and the recursion also
// goes through views that are no labels, such as the segments' own views.
std::vector<UILabelPtr> labelsOf(const UIView& view) {
    std::vector<UILabelPtr> found;
    for (const auto& child : view.subviews()) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(child)) found.push_back(label);
        for (const auto& inner : labelsOf(*child)) found.push_back(inner);
    }
    return found;
}

TEST_F(BarsTest, SegmentsTellTheDelegateOfEveryTouchAndKnowTheirFrames) {
    auto control = std::make_shared<KZSegmentedControl>(std::vector<std::string>{"All", "Movies", "Shows"});
    control->setFrame(CGRectMake(0, 0, 300, 30));
    auto log = std::make_shared<SelectionLog>();
    // The control holds its delegate weakly, so the local pointer is what keeps the log alive
    // while the taps arrive.
    control->setDelegate(log);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->addSubview(control);
    window->makeKeyAndVisible();
    auto application = UIApplication::sharedApplication();
    // Three automatic segments share 300 points, 100 each, so x = 150 falls in segment 1 and x =
    // 250 in segment 2. The repeated tap leaves the selection as it was and must still be
    // reported.
    application->tapAtPoint(CGPointMake(150, 15));
    application->tapAtPoint(CGPointMake(150, 15));
    application->tapAtPoint(CGPointMake(250, 15));
    EXPECT_EQ(log->indexes, (std::vector<long>{1, 1, 2}));

    // A row has one more frame than widths: the last frame is for index 3, one past the last
    // segment.
    struct Frames {
        std::vector<double> widths;
        std::vector<CGRect> frames;
    };
    // An automatic width is (300 - fixed widths) / automatic segments: with 60 fixed it is 240 / 2
    // = 120, with 60 and 90 fixed it is 150 / 1 = 150. Index 3 starts where the segments end and
    // is as wide as an automatic one. With no automatic segment that width is 0, and the row ends
    // at 100 + 50 + 90 = 240.
    const Frames cases[] = {
        {{0, 0, 0}, {CGRectMake(0, 0, 100, 30), CGRectMake(100, 0, 100, 30), CGRectMake(200, 0, 100, 30), CGRectMake(300, 0, 100, 30)}},
        {{60, 0, 0}, {CGRectMake(0, 0, 60, 30), CGRectMake(60, 0, 120, 30), CGRectMake(180, 0, 120, 30), CGRectMake(300, 0, 120, 30)}},
        {{60, 0, 90}, {CGRectMake(0, 0, 60, 30), CGRectMake(60, 0, 150, 30), CGRectMake(210, 0, 90, 30), CGRectMake(300, 0, 150, 30)}},
        {{100, 50, 90}, {CGRectMake(0, 0, 100, 30), CGRectMake(100, 0, 50, 30), CGRectMake(150, 0, 90, 30), CGRectMake(240, 0, 0, 30)}},
    };
    for (const Frames& c : cases) {
        // The control is shared by the rows, so each row sets all three widths, zeros included, to
        // replace those of the row before.
        for (std::size_t i = 0; i < c.widths.size(); ++i) control->setWidth(c.widths[i], i);
        for (std::size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(control->frameForSegmentIndex(i), c.frames[i]) << i;
    }
}

TEST_F(BarsTest, FontColoursImagesAndLabelFixUps) {
    KZSegmentedControl control(std::vector<std::string>{"One", "Two"});
    EXPECT_EQ(control.normalFontSize(), 10);
    EXPECT_EQ(*control.titleTextAttribute(UITextAttributeFont, UIControlStateNormal).asObjectOf<UIFont>(), UIFont("DINPro", 10));
    // Style and size are set apart but make one font: the size set second must keep the style set
    // first, and the style name picks another face of the family.
    control.setNormalFontStyle("bold");
    control.setNormalFontSize(13);
    EXPECT_EQ(*control.titleTextAttribute(UITextAttributeFont, UIControlStateNormal).asObjectOf<UIFont>(),
              UIFont("DINPro-Medium", 13));
    control.setSelectedTextColor(UIColor::redColor());
    control.setNormalTextShadowColor(UIColor::blackColor());
    EXPECT_TRUE(UIColorsEqual(control.selectedTextColor(), UIColor::redColor()));
    EXPECT_TRUE(UIColorsEqual(control.normalTextShadowColor(), UIColor::blackColor()));
    // The selected state's colour and the normal state's shadow are separate attributes, so
    // neither may appear as the normal text colour.
    EXPECT_EQ(control.normalTextColor(), nullptr);
    // Setting one attribute keeps the state's others.
    EXPECT_FALSE(control.titleTextAttribute(UITextAttributeFont, UIControlStateNormal).isNone());

    control.setNormalDividerImageColor(UIColor::whiteColor());
    auto divider = control.dividerImageForLeftSegmentState(UIControlStateNormal, UIControlStateNormal, UIBarMetricsDefault);
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->size(), CGSizeMake(1, 1));
    // One pixel of opaque white, as four RGBA bytes.
    EXPECT_EQ(divider->rgbaPixels(), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    control.setSelectedBackgroundImageName("expand_n");
    EXPECT_TRUE(control.backgroundImageForState(UIControlStateSelected, UIBarMetricsDefault));

    // New titles make the labels truncate in the middle with the control's shrinking settings; below
    // 7.0 they are also kept within their segments.
    environment.setSystemVersion("6.1");
    control.setFrame(CGRectMake(0, 0, 100, 30));
    // The segments need their 50-point widths (100 / 2) before the title changes, because the
    // labels are then fitted to their superviews.
    control.layoutIfNeeded();
    control.setAdjustsFontSizeToFitWidth(true);
    control.setMinimumFontSize(8);
    // Only segment 0 gets a title, yet the loop checks the labels of both, since the fix-up walks
    // the whole tree.
    control.setTitle("A much longer title", 0);
    for (const auto& label : labelsOf(control)) {
        EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingMiddle);
        EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
        EXPECT_EQ(label->minimumFontSize(), 8);
        EXPECT_LE(label->frame().size.width, 50);
        // The centre is in the coordinates of the label's own 50-point segment, so it is 25 for
        // the second label too.
        EXPECT_EQ(label->center().x, 25);
    }
    // Mode 4 leaves them.
    control.setLineBreakMode(NSLineBreakByTruncatingTail);
    // Clipping differs from the middle truncation set earlier, so finding it again after the title
    // change proves that the labels were left alone.
    for (const auto& label : labelsOf(control)) label->setLineBreakMode(NSLineBreakByClipping);
    control.setTitle("Other", 1);
    for (const auto& label : labelsOf(control)) EXPECT_EQ(label->lineBreakMode(), NSLineBreakByClipping);
}

TEST_F(BarsTest, ButtonBarSpacesCentresAndShrinks) {
    struct Case {
        double button;
        std::optional<double> spacing;
        std::optional<double> minimum;
        std::vector<CGRect> frames;
    };
    // Three 80-point buttons with gaps of 20 take 280 of 300 points, so the row starts at (300 -
    // 280) / 2 = 10. With gaps of 40 they would take 320; the buttons keep their width and the
    // gaps drop to 20. Three 120-point buttons are too wide even without gaps, so they shrink by
    // 26.67 to 93.33, rounded out to 94, and step by 94 + 10 = 104.
    const Case cases[] = {
        {80, 20, std::nullopt, {CGRectMake(10, 0, 80, 30), CGRectMake(110, 0, 80, 30), CGRectMake(210, 0, 80, 30)}},
        {80, 40, std::nullopt, {CGRectMake(0, 0, 80, 30), CGRectMake(100, 0, 80, 30), CGRectMake(200, 0, 80, 30)}},
        // Each loses (360 - 300 + 2 * 10) / 3, rounded out to whole points as the row goes.
        {120, 20, 10, {CGRectIntegral(CGRectMake(0, 0, 120 - 80.0 / 3, 30)),
                       CGRectIntegral(CGRectMake(104, 0, 120 - 80.0 / 3, 30)),
                       CGRectIntegral(CGRectMake(208, 0, 120 - 80.0 / 3, 30))}},
        {100, std::nullopt, std::nullopt, {CGRectMake(0, 0, 100, 30), CGRectMake(100, 0, 100, 30), CGRectMake(200, 0, 100, 30)}},
    };
    for (const Case& c : cases) {
        KZButtonBarView bar(CGRectMake(0, 0, 300, 44));
        bar.setButtonSpacing(c.spacing);
        bar.setMinimumButtonSpacing(c.minimum);
        std::vector<UIViewPtr> buttons;
        for (int i = 0; i < 3; ++i) {
            buttons.push_back(std::make_shared<UIView>(CGRectMake(0, 0, c.button, 30)));
            bar.addSubview(buttons.back());
        }
        auto hidden = std::make_shared<UIView>(CGRectMake(0, 0, 50, 30));
        hidden->setHidden(true);
        // The hidden view sits between two buttons, where counting it would add a gap or its 50
        // points to the row. It must also keep its own frame.
        bar.insertSubviewAtIndex(hidden, 1);
        bar.layoutSubviews();
        for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->frame(), c.frames[i]) << c.button << " " << i;
        EXPECT_EQ(hidden->frame(), CGRectMake(0, 0, 50, 30));
    }

    // Buttons grow to the size they fit.
    KZButtonBarView bar(CGRectMake(0, 0, 300, 44));
    // The button starts at 10 x 10, far too small for its title, so the expected frame can come
    // only from its fitting size. Alone in the bar, it is centred by (300 - width) / 2.
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 10, 10));
    button->setTitle("Wide", UIControlStateNormal);
    bar.addSubview(button);
    bar.layoutSubviews();
    const CGSize fits = button->sizeThatFits(CGSizeZero);
    EXPECT_EQ(button->frame(), CGRectIntegral(CGRectMake((300 - fits.width) / 2, 0, fits.width, fits.height)));
    EXPECT_GE(fits.width, button->titleLabel()->font()->widthOfText("Wide"));
}

TEST_F(BarsTest, PageControlDotsAreTheAppsImages) {
    KZPageControl control(CGRectMake(0, 0, 200, 37));
    control.setNumberOfPages(3);
    control.setCurrentPage(1);
    ASSERT_TRUE(control.activeImage() && control.inactiveImage());
    const auto dots = control.subviews();
    ASSERT_EQ(dots.size(), 3u);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        auto dot = std::dynamic_pointer_cast<UIImageView>(dots[i]);
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->image(), i == 1 ? control.activeImage() : control.inactiveImage()) << i;
    }
    // Subviews that are no image views keep what they are, but count for the positions.
    auto plain = std::make_shared<UIView>();
    // The plain view takes position 0 and moves the dots to 1 to 3. Page 2 then lights the view at
    // position 2, which is the second dot and not the third.
    control.insertSubviewAtIndex(plain, 0);
    control.setCurrentPage(2);
    for (std::size_t i = 1; i < 4; ++i) {
        auto dot = std::dynamic_pointer_cast<UIImageView>(control.subviews()[i]);
        EXPECT_EQ(dot->image(), i == 2 ? control.activeImage() : control.inactiveImage()) << i;
    }
}

}  // namespace
