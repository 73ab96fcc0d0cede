/*
 * Drives the controls through the shared application's touch calls or their own setters and checks
 * state, events, frames and sizes. Tests that touch a control first show it in a window and keep
 * that window in a local; the button, page control and progress tests lay out a free-standing
 * control with layoutIfNeeded before reading its frames. Expected text sizes are computed from the
 * font itself, so they follow whatever metrics it reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_activity_indicator_view.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_page_control.h"
#include "platform/uikit/ui_progress_view.h"
#include "platform/uikit/ui_segmented_control.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

UIImagePtr imageOfSize(std::uint32_t width, std::uint32_t height) {
    // Four bytes per pixel, each 255, so a 20 by 20 image takes 1600 bytes; the tests rely on its
    // size and identity, not its content.
    return std::make_shared<UIImage>(width, height, std::vector<std::uint8_t>(width * height * 4, 255));
}

class ControlTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"uikit-controls"};
};

TEST_F(ControlTest, TouchesHighlightAndSendTheirEventsToLiveTargets) {
    auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 100, 40));
    auto window = UITestEnvironment::showInWindow(button);
    std::vector<std::string> events;
    auto target = std::make_shared<NSObject>();
    // Tied to a weak target, while the two addAction registrations below have none and so outlive
    // target.reset().
    button->addTarget(target, [&](UIControl&, UIEvent*) { events.push_back("inside"); }, UIControlEventTouchUpInside);
    button->addAction([&](UIControl&, UIEvent*) { events.push_back("outside"); }, UIControlEventTouchUpOutside);
    // Records the highlight as seen inside the action: "down lit" shows that it is set before
    // touch-down is sent.
    button->addAction([&](UIControl& c, UIEvent*) { events.push_back(c.isHighlighted() ? "down lit" : "down"); },
                      UIControlEventTouchDown);
    auto app = UIApplication::sharedApplication();

    EXPECT_EQ(app->beginTouchAtPoint({20, 20}), button);
    EXPECT_TRUE(button->isHighlighted());
    app->endTouch();
    EXPECT_FALSE(button->isHighlighted());
    app->beginTouchAtPoint({20, 20});
    // The button ends at x 110 and y 50; 70 points more reach 180 and 120, and this point lies
    // past both.
    app->moveTouchToPoint({300, 500});  // far away: no longer highlighted
    EXPECT_FALSE(button->isHighlighted());
    app->endTouch();
    EXPECT_EQ(events, (std::vector<std::string>{"down lit", "inside", "down lit", "outside"}));

    target.reset();  // the target's action goes with it
    events.clear();
    app->tapAtPoint({20, 20});
    // The tap still ends inside, but that entry's target has expired, so only the untargeted
    // touch-down action records.
    EXPECT_EQ(events, (std::vector<std::string>{"down lit"}));
    button->setEnabled(false);
    events.clear();
    app->tapAtPoint({20, 20});
    EXPECT_TRUE(events.empty());
    // Equality rather than a bit test: a leftover highlighted or selected bit would change the
    // value and fail.
    EXPECT_EQ(button->state(), UIControlStateDisabled);
}

TEST_F(ControlTest, ButtonContentPerStateFallsBackToNormal) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Play", UIControlStateNormal);
    button->setTitle("Playing", UIControlStateSelected);
    button->setTitleColor(UIColor::redColor(), UIControlStateHighlighted);
    EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "Play");
    button->setSelected(true);
    // The label follows the state at once, with no layout call in between.
    EXPECT_EQ(button->titleLabel()->text(), "Playing");
    button->setSelected(false);
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->text(), "Play");
    // Title and colour fall back separately: highlighted has a colour of its own but borrows the
    // normal title.
    EXPECT_TRUE(UIColorsEqual(button->titleLabel()->textColor(), UIColor::redColor()));
    button->setHighlighted(false);
    // No normal colour was set, so white here is the button's default.
    EXPECT_TRUE(UIColorsEqual(button->titleLabel()->textColor(), UIColor::whiteColor()));
}

TEST_F(ControlTest, ButtonLaysImageAndTitleOutSideBySide) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 40));
    button->setImage(imageOfSize(20, 20), UIControlStateNormal);
    button->setTitle("ab", UIControlStateNormal);
    button->setBackgroundImage(imageOfSize(4, 4), UIControlStateNormal);
    // The title's size in the button's 15-point font, rounded up.
    const UIFontPtr font = button->titleLabel()->font();
    const double w = std::ceil(font->widthOfText("ab")), h = std::ceil(font->lineHeight());
    button->layoutIfNeeded();
    // Image and title are centred as one block: with w = 16 the left edge is (100 - 20 - 16) / 2 =
    // 32 and the title starts at 52.
    const double left = (100 - 20 - w) / 2;
    EXPECT_EQ(button->imageView()->frame(), CGRectMake(left, 10, 20, 20));
    EXPECT_EQ(button->titleLabel()->frame(), CGRectMake(left + 20, (40 - h) / 2, w, h));
    EXPECT_EQ(button->subviews().front()->frame(), button->bounds());  // the background view, at the back
    // Widths add up and the taller part gives the height; the zero size passed in does not limit
    // the result.
    EXPECT_EQ(button->sizeThatFits(CGSizeZero), (CGSize{20 + w, std::max(20.0, h)}));

    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 5, 0, 0));
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), CGRectMake(10, 10, 20, 20));
    // The title starts at 10 + 20 + 5 = 35. Its own inset also takes 5 off its width, while the
    // image keeps to the content inset's 10.
    EXPECT_EQ(button->titleLabel()->frame(), CGRectMake(35, (40 - h) / 2, w - 5, h));
}

TEST_F(ControlTest, LabelsMeasureOneLineOrWrappedText) {
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::fontWithName("DINPro", 10));
    label->setText("hello world");
    const UIFontPtr& font = label->font();
    // One line: the whole text, rounded up to whole points.
    EXPECT_EQ(label->sizeThatFits(CGSize{30, 100}),
              (CGSize{std::ceil(font->widthOfText("hello world")), std::ceil(font->lineHeight())}));
    label->setNumberOfLines(0);
    const double widest = std::max(font->widthOfText("hello"), font->widthOfText("world"));
    ASSERT_LT(widest, 30);
    // The height is rounded after summing: two lines of 12.3 give ceil(24.6) = 25, not 2 * 13 =
    // 26.
    EXPECT_EQ(label->sizeThatFits(CGSize{30, 100}), (CGSize{std::ceil(widest), std::ceil(2 * font->lineHeight())}));
    label->setText("");
    EXPECT_EQ(label->sizeThatFits(CGSize{30, 100}), CGSizeZero);
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST_F(ControlTest, SegmentedControlSelectsTheTouchedSegment) {
    auto control = std::make_shared<UISegmentedControl>(std::vector<std::string>{"All", "Videos", "Music"});
    control->setFrame(CGRectMake(0, 100, 300, 30));
    control->setWidth(60, 1);
    auto window = UITestEnvironment::showInWindow(control);
    // Segments without a width of their own share what is left equally: (300 - 60) / 2 = 120.
    EXPECT_EQ(control->viewForSegmentAtIndex(0)->frame(), CGRectMake(0, 0, 120, 30));
    EXPECT_EQ(control->viewForSegmentAtIndex(1)->frame(), CGRectMake(120, 0, 60, 30));
    EXPECT_EQ(control->viewForSegmentAtIndex(2)->frame(), CGRectMake(180, 0, 120, 30));
    int changes = 0;
    control->addAction([&](UIControl&, UIEvent*) { ++changes; }, UIControlEventValueChanged);
    auto app = UIApplication::sharedApplication();
    // Segment 1 covers x 120 to 180 and, with the control at y 100, y 100 to 130.
    app->tapAtPoint({150, 110});
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    app->tapAtPoint({150, 110});
    EXPECT_EQ(changes, 1);  // the same segment again changes nothing
    // Set while segment 1 is already selected, so the checks below cover restyling after the
    // selection.
    control->setTitleTextAttributes({{UITextAttributeTextColor, Value(UIColor::redColor())}}, UIControlStateSelected);
    auto label = std::dynamic_pointer_cast<UILabel>(control->viewForSegmentAtIndex(1)->subviews().front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Videos");
    EXPECT_TRUE(UIColorsEqual(label->textColor(), UIColor::redColor()));
}

TEST_F(ControlTest, PageControlDotsAreImageViews) {
    auto control = std::make_shared<UIPageControl>(CGRectMake(0, 0, 100, 37));
    control->setNumberOfPages(3);
    control->setCurrentPage(5);
    // Page 5 is past the end of three pages and is held to the last index, 2.
    EXPECT_EQ(control->currentPage(), 2);
    control->layoutIfNeeded();
    ASSERT_EQ(control->subviews().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<UIImageView>(control->subviews()[0]));
    // Three dots 7 wide with gaps of 9 take 3 * 7 + 2 * 9 = 39; centred, that starts at (100 - 39)
    // / 2 = 30.5, and (37 - 7) / 2 = 15 down.
    EXPECT_EQ(control->subviews()[0]->frame(), CGRectMake(30.5, 15, 7, 7));
    EXPECT_EQ(control->subviews()[2]->alpha(), 1);
    EXPECT_EQ(control->subviews()[0]->alpha(), 0.5);
    control->setNumberOfPages(1);
    EXPECT_EQ(control->subviews().size(), 1u);
}

TEST_F(ControlTest, ProgressBarPutsItsOwnImagesFromSeven1) {
    const auto custom = imageOfSize(3, 9);
    for (const char* version : {"7.0", "7.1"}) {
        SCOPED_TRACE(version);
        // Set before the bar is built, so its construction and its layout both run under this
        // version.
        environment.setSystemVersion(version);
        auto bar = std::make_shared<UIProgressView>(CGRectMake(0, 0, 200, 2));
        ASSERT_EQ(bar->subviews().size(), 2u);
        auto track = std::dynamic_pointer_cast<UIImageView>(bar->subviews()[0]);
        auto fill = std::dynamic_pointer_cast<UIImageView>(bar->subviews()[1]);
        ASSERT_TRUE(track && fill);
        std::vector<UIImagePtr> seen;
        // Added after construction, so only images set from here on are counted.
        track->addImageObserver([&](const UIImagePtr& image) { seen.push_back(image); });
        bar->setTrackImage(custom);
        bar->setProgress(0.25f);
        bar->layoutIfNeeded();
        EXPECT_EQ(fill->frame(), CGRectMake(0, 0, 50, 2));
        // Comparing two booleans states both cases at once: on 7.0 the track keeps the custom
        // image, on 7.1 it must hold a different one.
        EXPECT_EQ(track->image() == custom, std::string(version) == "7.0");
        EXPECT_EQ(seen.size(), 1u);
    }
}

TEST_F(ControlTest, ActivityIndicatorHidesWhenStopped) {
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(indicator->frame().size, (CGSize{20, 20}));
    // Hidden from the start, as it is not animating and hiding when stopped is the default.
    EXPECT_TRUE(indicator->isHidden());
    indicator->startAnimating();
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    // Must come before stopAnimating, which would otherwise hide the view.
    indicator->setHidesWhenStopped(false);
    indicator->stopAnimating();
    EXPECT_FALSE(indicator->isHidden());
}

}  // namespace
