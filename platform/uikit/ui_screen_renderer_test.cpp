/*
 * Checks drawn pixels and frame damage for views, labels, animations, windows and alerts. The
 * drawing tests build a small canvas, render it by itself and read pixels at places given in
 * points, so that one expectation can serve more than one scale. The frame tests show windows on
 * the main screen and keep a renderer while things change, looking at the rectangle it returns as
 * well as at its picture. There the first frame draws the whole screen, and the later ones are
 * judged by what they add to it.
 */
#include "platform/uikit/ui_screen_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/ca_layer_observer.h"
#include "platform/graphics/ca_shape_layer.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

using Rgba = std::array<int, 4>;

// Widened to int so that a failure message prints numbers; a std::uint8_t would be streamed as a
// character.
Rgba rendererRgba(const std::array<std::uint8_t, 4>& p) { return {p[0], p[1], p[2], p[3]}; }

// Colours compare within a small tolerance, for antialiasing and rounding.
::testing::AssertionResult rendererColorNear(const Rgba& actual, const Rgba& expected, int tolerance = 6) {
    // Alpha is compared like the colours. With the default tolerance an expected 128 accepts 122
    // to 134, and the first channel outside its range fails the whole pixel.
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure() << "pixel " << actual[0] << "," << actual[1] << "," << actual[2] << ","
                                                 << actual[3] << " is not " << expected[0] << "," << expected[1] << ","
                                                 << expected[2] << "," << expected[3];
    return ::testing::AssertionSuccess();
}

const Rgba kRendererWhite{255, 255, 255, 255};
const Rgba kRendererRed{255, 0, 0, 255};
const Rgba kRendererGreen{0, 255, 0, 255};
const Rgba kRendererBlue{0, 0, 255, 255};
const Rgba kRendererBlack{0, 0, 0, 255};

// The plain background makes a pixel's colour tell which view was drawn there.
UIViewPtr rendererBox(const CGRect& frame, const UIColorPtr& color) {
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(color);
    return view;
}

// A 9 x 9 picture: a red ring 3 pixels wide around a green middle.
UIImagePtr rendererRingImage() {
    // The vector starts as zeros, so the blue channel, never written below, stays 0.
    std::vector<std::uint8_t> rgba(9 * 9 * 4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Columns and rows 0 to 2 and 6 to 8 are the ring, 3 to 5 the middle, which fits cap
            // insets of 3 on every side.
            const bool ring = x < 3 || y < 3 || x >= 6 || y >= 6;
            std::uint8_t* p = rgba.data() + (y * 9 + x) * 4;
            p[0] = ring ? 255 : 0;
            p[1] = ring ? 0 : 255;
            p[3] = 255;
        }
    return std::make_shared<UIImage>(9, 9, std::move(rgba));
}

// One row of the table below: build adds to a white canvas of 100 x 100 points, and expected pairs
// places on that canvas, in points, with the colours due there.
struct RendererCase {
    std::string name;
    std::function<void(UIView& canvas)> build;
    std::vector<std::pair<CGPoint, Rgba>> expected;
};

// Each case picks places that would have another colour if its feature were left out or misplaced,
// and every case is drawn at both scales.
TEST(UIScreenRendererDrawing, EachLookOfALayerIsDrawnWhereItBelongs) {
    const std::vector<RendererCase> cases = {
        {"background", [](UIView& c) { c.addSubview(rendererBox(CGRectMake(10, 10, 50, 50), UIColor::redColor())); },
         {{{35, 35}, kRendererRed}, {{70, 70}, kRendererWhite}}},
        {"border",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(10, 10, 50, 50), UIColor::whiteColor());
             // The border lies inside the box's edge: the box spans 10 to 60, so the border covers
             // 10 to 14 and 56 to 60, and the places 11.5 and 58.5 fall within it.
             box->layer()->setBorderWidth(4);
             box->layer()->setBorderColor(CGColorCreate(0, 0, 1, 1));
             c.addSubview(box);
         },
         {{{11.5, 35}, kRendererBlue}, {{58.5, 35}, kRendererBlue}, {{35, 35}, kRendererWhite}}},
        {"rounded corner",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(10, 10, 60, 60), UIColor::redColor());
             // The corner's circle is centred at (30, 30). The place (11, 11) is about 27 points
             // from it, beyond the radius of 20, so the canvas shows; (40, 11) lies on the
             // straight part of the edge and stays red.
             box->layer()->setCornerRadius(20);
             c.addSubview(box);
         },
         {{{11, 11}, kRendererWhite}, {{68, 68}, kRendererWhite}, {{40, 40}, kRendererRed}, {{40, 11}, kRendererRed}}},
        {"masks to bounds",
         [](UIView& c) {
             auto parent = rendererBox(CGRectMake(10, 10, 40, 40), UIColor::greenColor());
             parent->setClipsToBounds(true);
             // The child's frame is in the parent's coordinates, so on the canvas it spans 30 to
             // 90. The parent ends at 50: (45, 45) shows the child, while (60, 60) would be red
             // without the clipping.
             parent->addSubview(rendererBox(CGRectMake(20, 20, 60, 60), UIColor::redColor()));
             c.addSubview(parent);
         },
         {{{20, 20}, kRendererGreen}, {{45, 45}, kRendererRed}, {{60, 60}, kRendererWhite}}},
        {"alpha",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(10, 10, 50, 50), UIColor::redColor());
             // Half red over white keeps red at 255 and brings green and blue to about 128; the
             // canvas is opaque, so alpha stays 255.
             box->setAlpha(0.5);
             c.addSubview(box);
         },
         {{{35, 35}, {255, 128, 128, 255}}}},
        {"shadow",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(20, 20, 40, 40), UIColor::blueColor());
             box->layer()->setShadowOpacity(1);
             box->layer()->setShadowRadius(0);
             // The box spans 20 to 60 and its shadow 30 to 70 both ways. The place (65, 65) is in
             // the shadow alone, and (25, 65) is left of it. With a radius of 0 the edge is sharp.
             box->layer()->setShadowOffset({10, 10});
             c.addSubview(box);
         },
         {{{40, 40}, kRendererBlue}, {{65, 65}, kRendererBlack}, {{25, 65}, kRendererWhite}}},
        {"blurred shadow",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(20, 20, 40, 40), UIColor::blueColor());
             box->layer()->setShadowOpacity(1);
             box->layer()->setShadowRadius(4);
             // The shadow reaches down to 70. The place at 63 is far enough inside that edge to be
             // nearly black in spite of the blur, and the one at 85 is beyond the blur's reach.
             box->layer()->setShadowOffset({0, 10});
             c.addSubview(box);
         },
         {{{40, 63}, kRendererBlack}, {{40, 40}, kRendererBlue}, {{40, 85}, kRendererWhite}}},
        {"transform",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(10, 10, 20, 20), UIColor::redColor());
             // Moves the box from 10 to 30 across to 60 to 80. The second place checks that
             // nothing is left where the frame was set.
             box->setTransform(CGAffineTransformMakeTranslation(50, 0));
             c.addSubview(box);
         },
         {{{70, 20}, kRendererRed}, {{20, 20}, kRendererWhite}}},
        {"hidden",
         [](UIView& c) {
             auto box = rendererBox(CGRectMake(10, 10, 50, 50), UIColor::redColor());
             box->setHidden(true);
             c.addSubview(box);
         },
         {{{35, 35}, kRendererWhite}}},
        {"nine-part image",
         [](UIView& c) {
             auto view = std::make_shared<UIImageView>(CGRectMake(5, 5, 90, 30));
             // The ring has to stay 3 points wide while the middle stretches. Were the 9 pixels
             // simply scaled to 90 points, the ring would be 30 points wide on the left, and (10,
             // 20) would be red instead of green.
             view->setImage(rendererRingImage()->resizableImageWithCapInsets({3, 3, 3, 3}));
             c.addSubview(view);
         },
         {{{6, 6}, kRendererRed}, {{50, 6}, kRendererRed}, {{6, 20}, kRendererRed}, {{93, 33}, kRendererRed},
          {{10, 20}, kRendererGreen}, {{50, 20}, kRendererGreen}, {{90, 20}, kRendererGreen}}},
        {"shape layer",
         [](UIView& c) {
             // A bare layer, with no view of its own, put straight into the canvas's layer.
             auto shape = std::make_shared<CAShapeLayer>();
             auto path = CGPathCreateMutable();
             CGPathMoveToPoint(path, 10, 10);
             CGPathAddLineToPoint(path, 90, 10);
             CGPathAddLineToPoint(path, 10, 90);
             // The slanted side runs where x + y = 100, so (20, 20) is inside the triangle and
             // (80, 80) outside it.
             CGPathCloseSubpath(path);
             shape->setPath(path);
             shape->setFillColor(CGColorCreate(0, 1, 0, 1));
             c.layer()->addSublayer(shape);
         },
         {{{20, 20}, kRendererGreen}, {{80, 80}, kRendererWhite}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new canvas for each case, so that nothing of the case before is drawn with it.
        auto canvas = rendererBox(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        test.build(*canvas);
        for (double scale : {1.0, 2.0}) {
            const UIRenderedPicture picture = UISnapshotView(*canvas, scale, test.name + (scale == 1 ? "" : "@2x"));
            // Stops the test if the size is wrong: the places are turned into pixels by the scale,
            // and those outside the picture would read as transparent black.
            ASSERT_EQ(picture.width, static_cast<std::size_t>(100 * scale));
            for (const auto& [point, color] : test.expected)
                EXPECT_TRUE(rendererColorNear(rendererRgba(picture.pixelAtPoint(point.x, point.y)), color))
                    << "at " << point.x << "," << point.y << " scale " << scale;
        }
    }
}

// Whether any pixel in the rectangle (points) is darker than mid grey.
bool rendererHasInk(const UIRenderedPicture& picture, const CGRect& rect) {
    // Steps of half a point visit neighbouring pixels at scale 2. The red channel alone is enough
    // for dark letters on white. The rectangle must lie within the picture, because a place
    // outside reads as 0 and would count as ink.
    for (double y = rect.origin.y; y < CGRectGetMaxY(rect); y += 0.5)
        for (double x = rect.origin.x; x < CGRectGetMaxX(rect); x += 0.5)
            if (picture.pixelAtPoint(x, y)[0] < 128) return true;
    return false;
}

UILabelPtr rendererLabel(const CGRect& frame, const std::string& text) {
    auto label = std::make_shared<UILabel>(frame);
    // A white ground, so that the dark pixels found in the label come from its text.
    label->setBackgroundColor(UIColor::whiteColor());
    label->setFont(UIFont::systemFontOfSize(20));
    label->setText(text);
    return label;
}

// Two labels on one canvas: one with room to spare, and one with far more letters than its 120
// points can hold.
TEST(UIScreenRendererText, ALabelDrawsItsTextInsideItsFrameAndEndsTooLongTextWithAnEllipsis) {
    auto canvas = rendererBox(CGRectMake(0, 0, 200, 100), UIColor::whiteColor());
    auto fits = rendererLabel(CGRectMake(10, 10, 180, 30), "Wide");
    auto cut = rendererLabel(CGRectMake(10, 50, 120, 30), "WWWWWWWWWWWWWWWWWWWW");
    canvas->addSubview(fits);
    canvas->addSubview(cut);
    const UIRenderedPicture picture = UISnapshotView(*canvas, 2, "labels");
    // Measured with the label's own font, so the places below follow the font's real widths
    // instead of fixed numbers.
    const double wide = fits->font()->widthOfText("Wide");
    EXPECT_TRUE(rendererHasInk(picture, CGRectMake(10, 10, wide, 30)));
    // Starts 2 points after the text's measured end, leaving room for antialiased edges.
    EXPECT_FALSE(rendererHasInk(picture, CGRectMake(12 + wide, 10, 170 - wide, 30)));
    EXPECT_FALSE(rendererHasInk(picture, CGRectMake(0, 0, 200, 10)));
    // The cut label: letters reach the top of the line at its start; at its end only the ellipsis's
    // dots, low on the line, and nothing beyond the frame.
    const UIFontPtr& font = cut->font();
    const double top = 50 + (30 - font->lineHeight()) / 2;
    // The baseline lies an ascender below the line's top, and capitals are taken to rise 0.7 of
    // the font size above it, 14 points at size 20.
    const double capTop = top + font->ascender() - 0.7 * font->pointSize();
    EXPECT_TRUE(rendererHasInk(picture, CGRectMake(10, capTop, 20, 4)));
    const double dots = font->widthOfText("\u2026");
    // The label ends at 130, so the ellipsis fills the last stretch before it. The strip is a
    // point narrower at either side, to keep clear of the letter before it.
    EXPECT_FALSE(rendererHasInk(picture, CGRectMake(130 - dots + 1, capTop, dots - 2, 6)));
    // The full height of the line this time, so that the dots themselves are found; together with
    // the check above this tells an ellipsis from a letter cut in half.
    EXPECT_TRUE(rendererHasInk(picture, CGRectMake(130 - dots - 4, top, dots + 4, font->lineHeight())));
    EXPECT_FALSE(rendererHasInk(picture, CGRectMake(131, 50, 69, 30)));
    // The recorded drawing carries the label's whole text: the cut is a matter of drawing and does
    // not change the text.
    EXPECT_EQ(cut->lastDrawing()->operations().back().text, cut->text());
}

// A label that adjusts its font size draws a text too wide for it whole, in the largest size down to its
// minimum that holds it: its last letter reaches the top of the line where a cut text shows an ellipsis. A
// minimum of 0 or one too large to fit leaves the text truncated.
TEST(UIScreenRendererText, ALabelThatAdjustsItsFontSizeDrawsTheWholeTextInItsWidth) {
    // Too wide for 120 points at size 20, so each case below must either shrink or cut it.
    const std::string text = "WWWWWWWWWWWW";
    // The size drawn: 0 for the largest that holds the whole text.
    const struct {
        // With 8 the text can shrink until it fits. With 0 the size stays 20 and the text is cut.
        // With 18 it shrinks to 18, still does not fit, and is cut at that size.
        double minimum;
        double size;
    } cases[] = {{8, 0}, {0, 20}, {18, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        auto canvas = rendererBox(CGRectMake(0, 0, 200, 50), UIColor::whiteColor());
        auto label = rendererLabel(CGRectMake(10, 10, 120, 30), text);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(c.minimum);
        canvas->addSubview(label);
        const UIRenderedPicture picture = UISnapshotView(*canvas, 2, "shrinking-label-minimum-" + std::to_string(static_cast<int>(c.minimum)));
        const UIFontPtr font = label->fittedFont();
        const bool whole = c.size == 0;
        if (!whole) {
            EXPECT_EQ(font->pointSize(), c.size);
        }
        EXPECT_FALSE(rendererHasInk(picture, CGRectMake(131, 10, 69, 30)));
        // A cut text fills the label's 120 points, a shrunk one may end a little sooner; the
        // smaller of the two gives the right end of what is drawn.
        const double width = std::min(120.0, font->widthOfText(text));
        const double letter = font->widthOfText("W");
        const double capTop = 10 + (30 - font->lineHeight()) / 2 + font->ascender() - 0.7 * font->pointSize();
        // A strip 2 points high at the capitals' tops, starting at the middle of where the last
        // letter would be. A W puts ink there, while an ellipsis leaves it white, so ink has to be
        // found exactly when the whole text is drawn.
        EXPECT_EQ(rendererHasInk(picture, CGRectMake(10 + width - letter / 2, capTop, letter / 4, 2)), whole);
        if (whole) {
            EXPECT_LT(font->pointSize(), 20);
            EXPECT_LE(font->widthOfText(text), 120);
            // Half a point more would already be too wide, so the fitting may not stop earlier
            // than it must.
            EXPECT_GT(font->fontWithSize(font->pointSize() + 0.5)->widthOfText(text), 120) << "the largest size that fits";
        }
    }
    // A text that fits keeps the label's own font.
    auto fits = rendererLabel(CGRectMake(0, 0, 120, 30), "Wide");
    fits->setAdjustsFontSizeToFitWidth(true);
    fits->setMinimumFontSize(8);
    EXPECT_EQ(fits->fittedFont(), fits->font());
}

TEST(UIScreenRendererText, WrappedTextGrowsTheSizeThatFitsByWholeLines) {
    auto label = rendererLabel(CGRectMake(0, 0, 100, 100), "one");
    // 0 lets the text take as many lines as it needs.
    label->setNumberOfLines(0);
    const double lineHeight = label->font()->lineHeight();
    std::vector<double> heights;
    for (const char* text : {"one", "one two three", "one two three four five six"}) {
        label->setText(text);
        // The height offered is far more than three lines take, so only the width of 100 forces
        // the wrapping.
        const CGSize size = label->sizeThatFits(CGSize{100, 1000});
        EXPECT_LE(size.width, 100);
        heights.push_back(size.height);
    }
    EXPECT_EQ(heights[0], std::ceil(lineHeight));
    // The sum is rounded up, not each line: with a line height of 23.4 two lines give 47, where
    // rounding each first would give 48.
    EXPECT_EQ(heights[1], std::ceil(2 * lineHeight));
    EXPECT_EQ(heights[2], std::ceil(3 * lineHeight));
    // The label gets exactly the height it asked for, so the picture shows whether all three lines
    // fit into it.
    label->setFrame(CGRectMake(0, 0, 100, heights[2]));
    const UIRenderedPicture picture = UISnapshotView(*label, 2, "wrapped");
    // Each line is searched on its own, with 2 points left out above and below, so that letters
    // reaching over from a neighbouring line do not count for it.
    for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(rendererHasInk(picture, CGRectMake(0, line * lineHeight + 2, 100, lineHeight - 4))) << line;
}

TEST(UIScreenRendererDrawing, ARunningAnimationIsDrawnAtItsPresentationValue) {
    auto canvas = rendererBox(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
    auto box = rendererBox(CGRectMake(0, 0, 20, 20), UIColor::redColor());
    canvas->addSubview(box);
    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->setFromValue(CGPoint{10, 10});
    move->setToValue(CGPoint{90, 10});
    move->setDuration(100);
    // Begun 50 seconds ago out of 100, the move is halfway: 10 + 80 / 2 = 50. Being this slow, it
    // shifts the box by only 0.8 points a second, so the time taken to get to the drawing does not
    // matter.
    move->setBeginTime(CACurrentMediaTime() - 50);
    box->layer()->addAnimation(move, "position");
    const UIRenderedPicture picture = UIRenderView(*canvas, 1);
    EXPECT_TRUE(rendererColorNear(rendererRgba(picture.pixelAtPoint(50, 10)), kRendererRed));
    // The box's own frame still lies here; only its animated place may be drawn.
    EXPECT_TRUE(rendererColorNear(rendererRgba(picture.pixelAtPoint(10, 10)), kRendererWhite));
}

// Follows one renderer through a first frame, idle frames, a colour change, a text change, a
// removed view and a hidden window, checking the damage at each step.
TEST(UIScreenRendererFrames, WindowsAreCompositedByLevelAndOnlyChangesAreDrawnAgain) {
    UITestEnvironment environment{"uikit-screen-renderer"};
    // The status bar's clock would draw a frame when the minute turns.
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto back = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    back->setBackgroundColor(UIColor::whiteColor());
    auto label = rendererBox(CGRectMake(20, 100, 80, 30), UIColor::redColor());
    back->addSubview(label);
    back->makeKeyAndVisible();
    // Lies over the right part of the other window's top, from 200 to 320 across and 0 to 60 down,
    // so a place there shows which of the two is on top.
    auto front = std::make_shared<UIWindow>(CGRectMake(200, 0, 120, 60));
    front->setWindowLevel(UIWindowLevelAlert);
    front->setBackgroundColor(UIColor::blueColor());
    front->setHidden(false);

    UIScreenRenderer renderer(2);
    const CGRect first = renderer.renderFrame();
    // Nothing was drawn before, so the damage is the whole screen.
    EXPECT_EQ(first, UIScreen::mainScreen()->bounds());
    UIRenderedPicture picture = renderer.picture();
    UISnapshotWritePNG(picture, "first");
    EXPECT_TRUE(rendererColorNear(rendererRgba(picture.pixelAtPoint(250, 30)), kRendererBlue));
    EXPECT_TRUE(rendererColorNear(rendererRgba(picture.pixelAtPoint(50, 110)), kRendererRed));

    // The run loop is drained before each pass, so that work left waiting in it has its chance to
    // cause a redraw; none may come.
    for (int pass = 0; pass < 50; ++pass) {
        UITestEnvironment::drainMainRunLoop();
        EXPECT_TRUE(CGRectIsNull(renderer.renderFrame()));
    }
    EXPECT_EQ(renderer.framesDrawn(), 1u);

    label->setBackgroundColor(UIColor::greenColor());
    CGRect damage = renderer.renderFrame();
    EXPECT_TRUE(CGRectContainsRect(damage, label->frame()));
    // The box covers 80 x 30 = 2400 square points, so the damage has to stay under 4800. That
    // leaves room for some margin but rules out a redraw of the window.
    EXPECT_LT(damage.size.width * damage.size.height, 2 * label->frame().size.width * label->frame().size.height);
    picture = renderer.picture();
    EXPECT_TRUE(rendererColorNear(rendererRgba(picture.pixelAtPoint(50, 110)), kRendererGreen));

    // A label whose text changes: only its own area is drawn again.
    auto text = rendererLabel(CGRectMake(20, 300, 200, 30), "Before");
    back->addSubview(text);
    // Draws the added label first, so that the next damage comes from the change of text alone.
    renderer.renderFrame();
    text->setText("After the change");
    damage = renderer.renderFrame();
    EXPECT_TRUE(CGRectContainsRect(damage, text->frame()));
    EXPECT_LT(damage.size.width * damage.size.height, 2 * text->frame().size.width * text->frame().size.height);
    // Looks to the right of "After the", where the last word of the new text has to be.
    EXPECT_TRUE(rendererHasInk(renderer.picture(), CGRectMake(20 + text->font()->widthOfText("After the"), 300, 40, 30)));

    label->removeFromSuperview();
    // The view is no longer in the tree, yet the place it left must be drawn again, or its old
    // pixels would stay.
    EXPECT_TRUE(CGRectContainsRect(renderer.renderFrame(), label->frame()));
    EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(50, 110)), kRendererWhite));

    front->setHidden(true);
    // The window behind has not changed itself, but it has to be painted where the hidden one lay.
    EXPECT_FALSE(CGRectIsNull(renderer.renderFrame()));
    EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(250, 30)), kRendererWhite));
}

// The display draws a frame when a tree tells it of a change. A change no one sees (under a hidden view,
// outside the screen) draws nothing, and a later change must still tell.
TEST(UIScreenRendererFrames, AChangeAfterAFrameThatDrewNothingStillTellsTheDisplay) {
    UITestEnvironment environment{"uikit-screen-renderer-unseen"};
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    auto box = rendererBox(CGRectMake(20, 100, 80, 30), UIColor::redColor());
    auto cover = rendererBox(CGRectMake(20, 200, 80, 30), UIColor::redColor());
    cover->setHidden(true);
    auto underCover = rendererBox(CGRectMake(0, 0, 20, 20), UIColor::redColor());
    // The cover is hidden but this child is not, so a change here reaches the tree without being
    // visible.
    cover->addSubview(underCover);
    // At 2000 points across it is beyond the right edge of either size of main screen.
    auto outside = rendererBox(CGRectMake(2000, 100, 80, 30), UIColor::redColor());
    for (const auto& view : {box, cover, outside}) window->addSubview(view);
    window->makeKeyAndVisible();
    int told = 0;
    // Counts what the display would be told; it stands in for the display, which this test does
    // not run.
    CALayerSetTreeChangeObserver([&](CALayer&) { ++told; });
    UIScreenRenderer renderer(1);
    // The first frame draws everything, so that afterwards only the changes made below can cause
    // damage.
    renderer.renderFrame();

    const std::vector<std::pair<const char*, UIViewPtr>> unseen{{"under a hidden view", underCover}, {"outside the screen", outside}};
    bool green = false;
    for (const auto& [where, view] : unseen) {
        SCOPED_TRACE(where);
        view->setBackgroundColor(green ? UIColor::redColor() : UIColor::greenColor());
        EXPECT_TRUE(CGRectIsNull(renderer.renderFrame()));
        green = !green;
        // Taken after the frame that drew nothing, so that the count can only grow through the
        // change to the box that follows.
        const int before = told;
        // The box turns green in the first pass and red in the second, so it has something new to
        // show both times.
        box->setBackgroundColor(green ? UIColor::greenColor() : UIColor::redColor());
        EXPECT_GT(told, before);
        EXPECT_FALSE(CGRectIsNull(renderer.renderFrame()));
        EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(50, 110)), green ? kRendererGreen : kRendererRed));
    }
    // The observer refers to the local counter, so it is taken away before the counter goes.
    CALayerSetTreeChangeObserver(nullptr);
}

// A view sliding in from below the screen draws nothing in its first frame; its animation keeps the
// frames coming, so it is drawn as it comes in.
TEST(UIScreenRendererFrames, AViewSlidingInFromOutsideTheScreenIsDrawnAsItComesIn) {
    UITestEnvironment environment{"uikit-screen-renderer-sliding"};
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    UIScreenRenderer renderer(1);
    // Every frame below is given its time counted from here, so the test plays the slide without
    // waiting for it.
    const double start = CACurrentMediaTime();
    // Gets the whole-screen frame out of the way before the sheet is added.
    renderer.renderFrameAtTime(start);
    const double height = UIScreen::mainScreen()->bounds().size.height;
    // Its resting place is the screen's lowest 100 points, with the middle at height - 50, where
    // the slide ends.
    auto sheet = rendererBox(CGRectMake(0, height - 100, 320, 100), UIColor::redColor());
    auto slide = CABasicAnimation::animationWithKeyPath("position");
    // With its middle 100 points below the screen's edge, the sheet spans height + 50 to height +
    // 150 and is wholly out of sight at the start.
    slide->setFromValue(CGPoint{160, height + 100});
    slide->setToValue(CGPoint{160, height - 50});
    slide->setDuration(1);
    slide->setBeginTime(start);
    sheet->layer()->addAnimation(slide, "position");
    window->addSubview(sheet);
    int told = 0;
    // Set after the sheet is added, so what it counts is told during the frame and not by the
    // adding.
    CALayerSetTreeChangeObserver([&](CALayer&) { ++told; });
    EXPECT_TRUE(CGRectIsNull(renderer.renderFrameAtTime(start))) << "the sheet is below the screen";
    EXPECT_GT(told, 0) << "the running slide asks for the next frame";
    CALayerSetTreeChangeObserver(nullptr);
    // At 0.9 of the way the middle is at height + 100 - 135 = height - 35, so the sheet covers the
    // screen from height - 85 down, including the place read next.
    EXPECT_FALSE(CGRectIsNull(renderer.renderFrameAtTime(start + 0.9)));
    EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(160, height - 30)), kRendererRed));
}

// An alert answered and at once followed by a smaller one: the first leaves nothing on the screen, even
// where the new alert's memory is the old one's.
TEST(UIScreenRendererFrames, AnAlertFollowedByASmallerOneLeavesNoTrace) {
    UITestEnvironment environment{"uikit-screen-renderer"};
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    UIScreenRenderer renderer(2);
    // White under an open alert: 255 * 0.6 = 153 in each colour.
    const auto dimmedWhite = [&](CGPoint at) { return rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(at.x, at.y)), {153, 153, 153, 255}); };

    auto tall = std::make_shared<UIAlertView>("No Wi-Fi", "Transfers over the cellular network may cost money. Upload anyway?",
                                              std::weak_ptr<UIAlertViewDelegate>(), "Cancel", std::vector<std::string>{"Upload"});
    tall->show();
    renderer.renderFrame();
    const CGRect tallFrame = tall->frame();
    // Near the foot of the tall alert, 4 points above its lower edge, where the small one should
    // not reach.
    const CGPoint belowTheSmallOne{CGRectGetMidX(tallFrame), CGRectGetMaxY(tallFrame) - 4};
    ASSERT_FALSE(dimmedWhite(belowTheSmallOne)) << "the tall alert's foot is drawn";
    tall->tapButtonAtIndex(1);
    // Gives up the test's own hold on the first alert before the second is made, which lets its
    // memory be used again. No frame is drawn in between, so the renderer goes from one alert
    // straight to the other.
    tall.reset();
    auto small = std::make_shared<UIAlertView>("No Connection", "", std::weak_ptr<UIAlertViewDelegate>(), "OK",
                                               std::vector<std::string>{});
    small->show();
    ASSERT_LT(small->frame().size.height, tallFrame.size.height);
    // If the small alert covered this place, the check after the next frame would say nothing
    // about leftovers.
    ASSERT_FALSE(CGRectContainsPoint(small->frame(), belowTheSmallOne));
    renderer.renderFrame();
    UISnapshotWritePNG(renderer.picture(), "alert-replaced");
    EXPECT_TRUE(dimmedWhite(belowTheSmallOne)) << "nothing of the tall alert below the small one";
    small->tapButtonAtIndex(0);
    renderer.renderFrame();
    // With no alert open the dimming has to go as well, so the place is plain white and no longer
    // 153.
    EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(belowTheSmallOne.x, belowTheSmallOne.y)), kRendererWhite));
    window->setHidden(true);
}

// A small change drawn under an open alert redraws only its own place: the status bar beside it stays dimmed
// as the alert left it, upright and turned alike (its clock and battery once came back undimmed in a box).
TEST(UIScreenRendererFrames, ASmallChangeUnderAnAlertLeavesTheStatusBarDimmed) {
    UITestEnvironment environment{"uikit-screen-renderer"};
    auto app = UIApplication::sharedApplication();
    app->setStatusBarHidden(false);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    // Far from the status bar both upright and turned, so that its damage does not touch the bar.
    auto box = rendererBox(CGRectMake(140, 400, 40, 40), UIColor::redColor());
    window->addSubview(box);
    window->makeKeyAndVisible();
    auto alert = std::make_shared<UIAlertView>("No Connection", "", std::weak_ptr<UIAlertViewDelegate>(), "OK", std::vector<std::string>{});
    for (const UIInterfaceOrientation orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeRight}) {
        SCOPED_TRACE(orientation);
        app->setStatusBarOrientation(orientation);
        // A new renderer for each orientation draws its first frame whole, which gives the
        // correctly dimmed bar to compare with.
        UIScreenRenderer renderer(2);
        alert->show();
        renderer.renderFrame();
        const CGRect bar = app->statusBarFrame();
        // The middle of the strip is where the clock is centred, whichever way the bar is turned.
        const CGPoint inBar{CGRectGetMidX(bar), CGRectGetMidY(bar)};
        const auto dimmed = rendererRgba(renderer.picture().pixelAtPoint(inBar.x, inBar.y));
        box->setBackgroundColor(box->backgroundColor() == UIColor::redColor() ? UIColor::blueColor() : UIColor::redColor());
        // Makes sure the second frame did draw; without it the unchanged bar below would prove
        // nothing.
        ASSERT_FALSE(CGRectIsNull(renderer.renderFrame()));
        UISnapshotWritePNG(renderer.picture(), "status-bar-under-alert");
        EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(inBar.x, inBar.y)), dimmed))
            << "the status bar as dimmed as before";
        // Closes the alert so that the next pass can show it afresh.
        alert->tapButtonAtIndex(0);
    }
    // Leaves the application upright again after the turned pass.
    app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    window->setHidden(true);
}

// An alert shown while another is open covers it: one alert shows at a time, the older one again once the
// newer is answered.
TEST(UIScreenRendererFrames, OfTwoAlertsOpenOnlyTheNewerShowsUntilItIsAnswered) {
    UITestEnvironment environment{"uikit-screen-renderer"};
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    UIScreenRenderer renderer(2);
    auto older = std::make_shared<UIAlertView>("No Wi-Fi", "Transfers over the cellular network may cost money. Upload anyway?",
                                               std::weak_ptr<UIAlertViewDelegate>(), "Cancel", std::vector<std::string>{"Upload"});
    auto newer = std::make_shared<UIAlertView>("No Connection", "", std::weak_ptr<UIAlertViewDelegate>(), "OK",
                                               std::vector<std::string>{});
    older->show();
    newer->show();
    // Taken from the older alert's frame, near its foot. The check after it makes sure that the
    // newer one does not cover this place, so its colour depends on the older alert alone.
    const CGPoint olderFoot{CGRectGetMidX(older->frame()), CGRectGetMaxY(older->frame()) - 4};
    ASSERT_FALSE(CGRectContainsPoint(newer->frame(), olderFoot));
    renderer.renderFrame();
    UISnapshotWritePNG(renderer.picture(), "two-alerts-open");
    // 153 is the dimmed white of the window: the older alert is not drawn at all, not even beneath
    // the dimming.
    EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(olderFoot.x, olderFoot.y)), {153, 153, 153, 255}))
        << "the older alert waits under the newer";
    newer->tapButtonAtIndex(0);
    renderer.renderFrame();
    // Panels are painted after the dimming, so the older alert comes back in its own colours and
    // not in darkened ones.
    EXPECT_TRUE(rendererColorNear(rendererRgba(renderer.picture().pixelAtPoint(olderFoot.x, olderFoot.y)), {204, 204, 204, 255}))
        << "the older alert's divider shows again";
    older->tapButtonAtIndex(0);
    window->setHidden(true);
}

}  // namespace
