/*
 * Checks the progress box's indicators, measuring, layout, fading and hiding, and a second bar
 * class whose images depend on the system version. An animated change shows at once in the view's
 * properties, while completions wait until the test drains the main run loop, so the state before
 * and after is asserted on either side of that call. Boxes are shared pointers where the tested
 * code or a comparison needs shared ownership, and plain locals elsewhere.
 */
#include "app/UI/View/KZProgressView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/UI/View/KZSpinnerView.h"
#include "app/UI/View/KZUIProgressView.h"
#include "platform/uikit/ui_activity_indicator_view.h"
#include "platform/uikit/ui_progress_view.h"
#include "tests/support/ui_test_environment.h"

namespace {

class ProgressViewTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"ui-progress-views"};
};

// Gives each byte the same shade, at 4 bytes a pixel. The width is widened to size_t first, so the
// product isn't computed in 32 bits.
UIImagePtr image(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    return std::make_shared<UIImage>(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, shade));
}

TEST_F(ProgressViewTest, StylesMakeTheirIndicatorsAndTheSpinnerShowsThePercentage) {
    // Shared because the indicator's superview is compared with this pointer after the style
    // changes.
    auto barBox = std::make_shared<KZProgressView>(KZProgressViewStyleBar);
    KZProgressView& bar = *barBox;
    KZProgressView wheel(KZProgressViewStyleActivityIndicator);
    KZProgressView spinner(CGRectMake(10, 10, 200, 200));
    EXPECT_EQ(spinner.frame(), CGRectZero);
    EXPECT_EQ(spinner.progressViewStyle(), KZProgressViewStyleSpinner);
    ASSERT_TRUE(std::dynamic_pointer_cast<UIProgressView>(bar.progressView()));
    auto activity = std::dynamic_pointer_cast<UIActivityIndicatorView>(wheel.progressView());
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
    auto spin = std::dynamic_pointer_cast<KZSpinnerView>(spinner.progressView());
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->showAnimationDuration(), 0);
    EXPECT_EQ(spin->hideAnimationDuration(), 0);
    EXPECT_EQ(spin->autoresizingMask(), UIViewAutoresizingNone);
    EXPECT_EQ(spinner.contentEdgeInsets(), UIEdgeInsetsMake(10, 10, 10, 10));
    EXPECT_EQ(spinner.messageEdgeInsets(), UIEdgeInsetsMake(10, 10, 10, 10));
    EXPECT_EQ(spinner.progressEdgeInsets(), UIEdgeInsetsZero);

    // Covers both ends of the range: 0 is outside it, 1 inside. The order matters too, as 0 and
    // -0.2 each follow a step that left text, which proves that the old percentage is cleared.
    const struct {
        float progress;
        const char* text;
    } steps[] = {{0.456f, "46%"}, {0, ""}, {1.5f, ""}, {1, "100%"}, {-0.2f, ""}};
    for (const auto& step : steps) {
        spinner.setProgress(step.progress, false);
        EXPECT_EQ(spin->textLabel(), step.text) << step.progress;
    }
    bar.setProgress(0.25f, true);
    EXPECT_EQ(std::static_pointer_cast<UIProgressView>(bar.progressView())->progress(), 0.25f);
    wheel.setProgress(0.5f, false);
    EXPECT_EQ(wheel.progressView(), activity);
    EXPECT_FALSE(wheel.isAnimating());

    // Spinning by style; a new style replaces the indicator.
    for (KZProgressView* view : {&wheel, &spinner, &bar}) {
        view->startAnimating();
        // The bar has nothing to spin, so it must report false even after startAnimating.
        EXPECT_EQ(view->isAnimating(), view != &bar);
        view->stopAnimating();
        EXPECT_FALSE(view->isAnimating());
    }
    // This pointer keeps the replaced indicator alive, so that its superview can still be asked
    // for after the box lets go of it.
    const UIViewPtr old = bar.progressView();
    bar.setProgressViewStyle(KZProgressViewStyleActivityIndicator);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(bar.progressView()->superview(), barBox);

    // The style from a layout, and back.
    KZProgressView decoded(NSCoder(ValueDictionary{{"progressViewStyle", Value(2)}}));
    EXPECT_EQ(decoded.progressViewStyle(), KZProgressViewStyleActivityIndicator);
    NSCoder written;
    decoded.encodeWithCoder(written);
    EXPECT_EQ(written.decodeIntegerForKey("progressViewStyle"), 2);
}

TEST_F(ProgressViewTest, SizeAndLayoutWithAndWithoutAMessage) {
    KZProgressView box(KZProgressViewStyleActivityIndicator);
    box.setBorderWidth(2);
    // Four different insets, so that a mix-up of two sides would change the sums below.
    box.setProgressEdgeInsets(UIEdgeInsetsMake(1, 2, 3, 4));
    // The grey wheel is 20 points.
    EXPECT_EQ(box.sizeThatFits(CGSizeMake(300, 300)), CGSizeMake(2 * 2 + 20 + 26, 20 + 4 + 4 + 20));
    box.setFrame(CGRectMake(0, 0, 200, 150));
    box.layoutIfNeeded();
    const CGRect centred = box.progressView()->frame();
    // The content area is 176 by 126 at (12, 12), inside the border of 2 and insets of 10, so x is
    // 12 + 78 and y is 12 + 53. The progress insets don't shift an indicator that stands alone.
    EXPECT_EQ(centred, CGRectMake(90, 65, 20, 20));

    // "Loading" in the regular app font at 17 points, measured and rounded up, in a box 10 points wider
    // and higher on each side.
    box.setMessage("Loading");
    ASSERT_TRUE(box.messageView());
    EXPECT_FALSE(box.messageView()->isHidden());
    const UIFontPtr font = box.messageView()->font();
    const double messageWidth = std::ceil(font->widthOfText("Loading")) + 20;
    const double messageHeight = std::ceil(font->lineHeight()) + 20;
    // The message is wider than the indicator's 20 + 2 + 4 = 26 and so sets the width. The heights
    // add up: message, indicator with its insets (24), borders (4) and content insets (20).
    EXPECT_EQ(box.sizeThatFits(CGSizeMake(300, 300)), CGSizeMake(4 + 20 + messageWidth, messageHeight + 24 + 4 + 20));
    box.layoutIfNeeded();
    // Block: (20 + 3 + 10) + the message's height in the content area 12...138.
    const double block = 20 + 3 + 10 + messageHeight;
    EXPECT_EQ(box.progressView()->frame(), CGRectMake(90, 12 + (126 - block) / 2.0, 20, 20));
    EXPECT_EQ(box.messageView()->frame(),
              CGRectMake((200 - messageWidth) / 2, 12 + (126 - block) / 2.0 + 20 + 3 + 10, messageWidth, messageHeight));
    EXPECT_TRUE(UIColorsEqual(box.messageView()->backgroundColor(), UIColor::colorWithWhite(0, 0.5)));
    EXPECT_EQ(box.messageView()->layer()->cornerRadius(), 8);

    box.setMessage("");
    EXPECT_TRUE(box.messageView()->isHidden());
    EXPECT_EQ(box.message(), "");
    // An empty message asks for no layout by itself, so the test does; with the text gone, the
    // indicator must return to the centre.
    box.setNeedsLayout();
    box.layoutIfNeeded();
    EXPECT_EQ(box.progressView()->frame(), centred);

    box.setBorderRadius(6);
    EXPECT_TRUE(box.clipsToBounds());
    box.setBorderRadius(0);
    EXPECT_FALSE(box.clipsToBounds());
}

TEST_F(ProgressViewTest, FadesTakeTheirShareOfTheFadeDuration) {
    KZProgressView box(KZProgressViewStyleActivityIndicator);
    box.setFadeDuration(0.25);
    box.setAlpha(0.5);
    int completions = 0;
    box.fadeToAlpha(1, [&] { ++completions; });
    // The view's alpha holds the target at once; the gradual change exists only as the layer's
    // animation, whose duration is half of 0.25 because only half the range is covered.
    EXPECT_EQ(box.alpha(), 1);
    auto fade = std::dynamic_pointer_cast<CABasicAnimation>(box.layer()->animationForKey("opacity"));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 0.125);
    environment.drainMainRunLoop();
    EXPECT_EQ(completions, 1);

    // At the target already, the completion still runs, on the next turn.
    box.fadeToAlpha(1, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    environment.drainMainRunLoop();
    EXPECT_EQ(completions, 2);
}

TEST_F(ProgressViewTest, HidingAndShowingFollowTheIndicator) {
    // Must be owned by a shared_ptr, since hiding with a fade calls shared_from_this.
    auto box = std::make_shared<KZProgressView>(KZProgressViewStyleActivityIndicator);
    // The box is already visible here: without animation there is no check for a change of state,
    // so the wheel starts all the same.
    box->setHidden(false, false);
    EXPECT_TRUE(box->isAnimating());
    box->setHidden(true, true);
    // Even with the default fade duration of 0, the hidden flag waits for the fade's completion.
    EXPECT_FALSE(box->isHidden());
    environment.drainMainRunLoop();
    EXPECT_TRUE(box->isHidden());
    EXPECT_FALSE(box->isAnimating());
    EXPECT_EQ(box->alpha(), 0);

    box->setHidden(false, true);
    EXPECT_FALSE(box->isHidden());
    EXPECT_TRUE(box->isAnimating());
    EXPECT_EQ(box->alpha(), 1);

    // A box already at alpha 0 still hides and stops when hidden with a fade.
    box->setAlpha(0);
    // With no distance to fade, this takes fadeToAlpha's deferred path, which must still stop the
    // wheel and hide the box.
    box->setHidden(true, true);
    environment.drainMainRunLoop();
    EXPECT_TRUE(box->isHidden());
    EXPECT_FALSE(box->isAnimating());
}

TEST_F(ProgressViewTest, CorrectedBarKeepsItsTrackImageFromSevenOneOn) {
    for (const char* version : {"7.0", "7.1"}) {
        SCOPED_TRACE(version);
        environment.setSystemVersion(version);
        KZUIProgressView bar(CGRectMake(0, 0, 100, 2));
        const UIImagePtr track = image(4, 9, 10);
        const UIImagePtr progress = image(4, 5, 20);
        bar.setTrackImage(track);
        bar.setProgressImage(progress);
        bar.setProgress(0.5f);
        bar.layoutIfNeeded();
        // Relies on the order of the bar's subviews: the track first, the progress second.
        auto trackView = std::dynamic_pointer_cast<UIImageView>(bar.subviews()[0]);
        auto progressView = std::dynamic_pointer_cast<UIImageView>(bar.subviews()[1]);
        EXPECT_EQ(trackView->image(), track);
        EXPECT_EQ(progressView->image(), progress);
        const bool corrected = std::string(version) == "7.1";
        EXPECT_EQ(bar.trackImageView() == trackView, corrected);
        // When corrected, each image view takes its image's height, 9 or 5; otherwise both keep
        // the bar's 2 points. The progress view is 50 wide either way, half of 100.
        EXPECT_EQ(trackView->frame(), corrected ? CGRectMake(0, 0, 100, 9) : CGRectMake(0, 0, 100, 2));
        EXPECT_EQ(progressView->frame(), corrected ? CGRectMake(0, 0, 50, 5) : CGRectMake(0, 0, 50, 2));
        // Both versions ask for the track image's height, although the 7.0 layout above stays at 2
        // points.
        EXPECT_EQ(bar.sizeThatFits(CGSizeMake(100, 100)).height, 9);

        // The platform's own bar loses its images from 7.1 on.
        UIProgressView plain(CGRectMake(0, 0, 100, 2));
        plain.setTrackImage(track);
        plain.layoutIfNeeded();
        EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(plain.subviews()[0])->image() == track, !corrected);
    }
}

}  // namespace
