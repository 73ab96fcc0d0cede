/*
 * Checks how views work with their layers and with each other: how the layer is made, and how
 * geometry, animation, subview order, hit testing, autoresizing and recorded drawing behave. The
 * UIViewLayer tests use views with no test environment, while those built on ViewTest hold one for
 * their whole length and can turn the main run loop and the clock by hand. A test changes a view
 * or a tree of them, then reads the outcome from the view or from its layer, since the two have to
 * agree. Small view subclasses count layout passes and draw known content to make the view's own
 * calls visible.
 */
#include "platform/uikit/ui_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "platform/graphics/ca_shape_layer.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

class MarkedLayer : public CALayer {};

class ViewWithMarkedLayer : public UIView {
public:
    using UIView::UIView;
    // A virtual call made inside the UIView constructor would not reach this override, so the view
    // can get this class only if its layer is made after construction.
    CALayerClass layerClass() const override { return &CALayerOfClass<MarkedLayer>; }
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

// Gives null when the key had no animation or when the animation is of another class, so the
// result has to be checked before its values are read.
CABasicAnimationPtr basic(const CAAnimationPtr& animation) {
    return std::dynamic_pointer_cast<CABasicAnimation>(animation);
}

TEST(UIViewLayer, TheLayerIsOfTheViewsLayerClassAndMadeOnce) {
    auto plain = std::make_shared<UIView>();
    // typeid reports the real class of an object only through an expression of polymorphic class
    // type. The reference supplies one; the pointer itself would give the pointer's type.
    const CALayer& plainLayer = *plain->layer();
    EXPECT_EQ(typeid(plainLayer), typeid(CALayer));
    auto marked = std::make_shared<ViewWithMarkedLayer>(CGRectMake(10, 20, 30, 40));
    EXPECT_NE(std::dynamic_pointer_cast<MarkedLayer>(marked->layer()), nullptr);
    EXPECT_EQ(marked->layer(), marked->layer());
    EXPECT_EQ(marked->layer()->frame(), CGRectMake(10, 20, 30, 40));
    EXPECT_TRUE(marked->layer()->animationKeys().empty());
}

TEST(UIViewLayer, FrameChangesDriveTheLayerWithoutAnimation) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    view->setFrame(CGRectMake(10, 10, 480, 320));
    // The layer keeps its centre and size apart: 10 + 480 / 2 = 250 and 10 + 320 / 2 = 170.
    EXPECT_EQ(view->layer()->position(), (CGPoint{250, 170}));
    EXPECT_EQ(view->layer()->bounds(), CGRectMake(0, 0, 480, 320));
    EXPECT_EQ(view->frame(), CGRectMake(10, 10, 480, 320));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 480, 320));
    view->setHidden(true);
    EXPECT_TRUE(view->layer()->isHidden());
    EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(UIViewLayer, ChangesInsideAnAnimationBlockAnimateFromTheOldValues) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    UIView::animateWithDuration(0.3, [&] {
        // The inner block applies its 0.5 seconds to the opacity alone. When it ends, the outer
        // 0.3 has to be in force again for the frame change that follows. The keys come in the
        // order in which the properties changed, so opacity is first.
        UIView::animateWithDuration(0.5, [&] { view->layer()->setOpacity(0.5); });
        view->setFrame(CGRectMake(0, 0, 480, 320));
    });
    EXPECT_EQ(view->layer()->animationKeys(), (std::vector<std::string>{"opacity", "position", "bounds"}));
    auto position = basic(view->layer()->animationForKey("position"));
    auto bounds = basic(view->layer()->animationForKey("bounds"));
    ASSERT_TRUE(position && bounds);
    EXPECT_EQ(std::get<CGPoint>(position->fromValue()), (CGPoint{160, 240}));
    EXPECT_EQ(std::get<CGRect>(bounds->fromValue()), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(bounds->duration(), 0.3);
    EXPECT_EQ(basic(view->layer()->animationForKey("opacity"))->duration(), 0.5);

    view->layer()->removeAllAnimations();
    view->setFrame(CGRectMake(0, 0, 100, 100));
    EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(UIViewLayer, SubviewLayersAreSublayers) {
    auto parent = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    parent->addSubview(child);
    ASSERT_EQ(parent->layer()->sublayers().size(), 1u);
    EXPECT_EQ(parent->layer()->sublayers()[0], child->layer());

    auto other = std::make_shared<UIView>();
    other->addSubview(child);
    EXPECT_TRUE(parent->layer()->sublayers().empty());
    EXPECT_EQ(child->layer()->superlayer(), other->layer());

    // The superview may hold the only reference to a view that leaves it.
    std::weak_ptr<UIView> watched = child;
    // From here the tree alone keeps the child alive, and the weak pointer lets the test see its
    // end without delaying it.
    child.reset();
    other->subviews()[0]->removeFromSuperview();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(other->layer()->sublayers().empty());
}

TEST(UIViewLayer, LayoutRunsOnceAfterABoundsChange) {
    auto view = std::make_shared<ViewWithMarkedLayer>(CGRectMake(0, 0, 10, 10));
    view->layoutIfNeeded();
    const int afterFirst = view->layouts;
    // Only the origin moves. The size stays 10 x 10, so there is nothing to lay out again and the
    // count must not rise.
    view->setFrame(CGRectMake(5, 5, 10, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, afterFirst);
    // The new size asks for one pass. The second layoutIfNeeded finds that request already served,
    // hence + 1 and not + 2.
    view->setBounds(CGRectMake(0, 0, 20, 20));
    view->layoutIfNeeded();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, afterFirst + 1);
}

class ViewTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"uikit-views"};
};

TEST_F(ViewTest, PointsAndRectsConvertThroughOffsetsBoundsAndTransforms) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto parent = std::make_shared<UIView>(CGRectMake(10, 20, 200, 200));
    auto child = std::make_shared<UIView>(CGRectMake(5, 5, 50, 50));
    window->addSubview(parent);
    parent->addSubview(child);
    // Each step up the tree adds a frame origin: 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26.
    EXPECT_EQ(child->convertPointToView({1, 1}, nullptr), (CGPoint{16, 26}));
    EXPECT_EQ(window->convertPointToView({16, 26}, child.get()), (CGPoint{1, 1}));
    EXPECT_EQ(child->convertRectToView(child->bounds(), parent.get()), CGRectMake(5, 5, 50, 50));
    // A scrolled parent (bounds origin moved) shifts its subviews.
    parent->setBounds(CGRectMake(0, 100, 200, 200));
    // The parent's bounds origin is taken off before its frame origin is added: 0 + 5 - 0 + 10 =
    // 15 and 0 + 5 - 100 + 20 = -75.
    EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (CGPoint{15, -75}));
    // A quarter turn about the centre.
    auto turned = std::make_shared<UIView>(CGRectMake(0, 0, 100, 50));
    window->addSubview(turned);
    // The matrix sends (x, y) to (-y, x), measured from the centre (50, 25), which stays in place.
    // The corner (0, 0) is (-50, -25) from the centre, turns to (25, -50) and lands at (75, -25).
    // The frame is the box around the turned view, so its width and height swap.
    turned->setTransform(CGAffineTransformMake(0, 1, -1, 0, 0, 0));
    EXPECT_EQ(turned->frame(), CGRectMake(25, -25, 50, 100));
    EXPECT_EQ(turned->convertPointToView({0, 0}, nullptr), (CGPoint{75, -25}));
    EXPECT_EQ(turned->convertPointFromView({75, -25}, nullptr), (CGPoint{0, 0}));
    // Views of two windows meet on the screen.
    auto other = std::make_shared<UIWindow>(CGRectMake(100, 100, 50, 50));
    // The child's corner is at (15, -75) on the screen, because its parent is still scrolled. Less
    // the other window's origin (100, 100) that gives (-85, -175).
    EXPECT_EQ(child->convertPointToView({0, 0}, other.get()), (CGPoint{-85, -175}));
}

TEST_F(ViewTest, HitTestingFindsTheFrontmostVisibleInteractiveView) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto back = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    auto front = std::make_shared<UIView>(CGRectMake(25, 25, 50, 50));
    root->addSubview(back);
    root->addSubview(front);
    // Both subviews contain (30, 30), and the one added last lies in front and wins. (10, 10) is
    // only in the back one, and (90, 90) is in neither, so the root answers for itself.
    EXPECT_EQ(root->hitTest({30, 30}, nullptr), front);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), back);
    EXPECT_EQ(root->hitTest({90, 90}, nullptr), root);
    EXPECT_EQ(root->hitTest({150, 10}, nullptr), nullptr);
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({30, 30}, nullptr), back);
    back->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({30, 30}, nullptr), root);
    root->setAlpha(0);
    EXPECT_EQ(root->hitTest({30, 30}, nullptr), nullptr);
}

TEST_F(ViewTest, SubviewOrderAndTreeQueries) {
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
    root->addSubview(a);
    root->addSubview(b);
    // The list runs from back to front. Putting c just behind a gives c, a, b; bringing c to the
    // front gives a, b, c; sending b to the back gives b, a, c.
    root->insertSubviewBelowSubview(c, a);
    EXPECT_EQ(root->subviews(), (std::vector<UIViewPtr>{c, a, b}));
    root->bringSubviewToFront(c);
    root->sendSubviewToBack(b);
    EXPECT_EQ(root->subviews(), (std::vector<UIViewPtr>{b, a, c}));
    EXPECT_EQ(root->layer()->sublayers(), (std::vector<CALayerPtr>{b->layer(), a->layer(), c->layer()}));
    c->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), c);
    EXPECT_TRUE(c->isDescendantOfView(root.get()));
    root->addSubview(root);  // a view cannot contain itself
    EXPECT_EQ(root->subviews().size(), 3u);
}

TEST_F(ViewTest, AutoresizingSharesASizeChangeAmongTheFlexibleParts) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto width = std::make_shared<UIView>(CGRectMake(10, 10, 80, 20));
    width->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto margins = std::make_shared<UIView>(CGRectMake(20, 20, 60, 60));
    margins->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin);
    auto fixed = std::make_shared<UIView>(CGRectMake(1, 2, 3, 4));
    for (const auto& v : {width, margins, fixed}) parent->addSubview(v);
    parent->setFrame(CGRectMake(0, 0, 200, 150));
    // The parent grew by 100 across and 50 down. A flexible width takes the whole 100, from 80 to
    // 180. Two flexible side margins share it, so the left one goes from 20 to 70, while the top
    // margin is the only flexible part downwards and takes all 50, also from 20 to 70.
    EXPECT_EQ(width->frame(), CGRectMake(10, 10, 180, 20));
    EXPECT_EQ(margins->frame(), CGRectMake(70, 70, 60, 60));
    EXPECT_EQ(fixed->frame(), CGRectMake(1, 2, 3, 4));
}

TEST_F(ViewTest, AnimationCompletionsRunOnALaterTurnAndKnowWhenTheyWereReplaced) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<std::pair<std::string, bool>> completions;
    UIView::animateWithDuration(
        0.25, [&] { view->setAlpha(0); }, [&](bool finished) { completions.emplace_back("first", finished); });
    EXPECT_EQ(view->alpha(), 0);  // the end value at once
    ASSERT_TRUE(basic(view->layer()->animationForKey("opacity")));
    EXPECT_EQ(view->layer()->animationForKey("opacity")->duration(), 0.25);
    // Opacity is animated again while the first animation still holds that key, so the first is
    // replaced and has to report false. The change of centre below goes under the position key and
    // disturbs neither.
    UIView::animateWithDuration(
        0.5, [&] { view->setAlpha(1); }, [&](bool finished) { completions.emplace_back("second", finished); });
    UIView::animateWithDuration(
        0.5, [&] { view->setCenter({1, 1}); }, [&](bool finished) { completions.emplace_back("other key", finished); });
    EXPECT_TRUE(completions.empty());
    // Completions wait for the main run loop instead of being called from animateWithDuration. One
    // drain delivers all three in order, without waiting for the durations to pass.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(completions, (std::vector<std::pair<std::string, bool>>{{"first", false}, {"second", true}, {"other key", true}}));
    // The screens go on at once; the animations play out on the layer, then leave it.
    EXPECT_EQ(view->layer()->animationKeys().size(), 2u);
    EXPECT_TRUE(view->layer()->hasRunningAnimations(CACurrentMediaTime()));
    // Both animations left on the layer last 0.5 seconds, so this step takes the clock to their
    // end.
    UITestEnvironment::advance(0.5);
    EXPECT_TRUE(view->layer()->animationKeys().empty());

    // Without animations the values change alone and the completion still comes later, finished.
    bool finished = false;
    UIView::performWithoutAnimation([&] {
        UIView::animateWithDuration(1, [&] { view->setAlpha(0.5); }, [&](bool f) { finished = f; });
    });
    EXPECT_TRUE(view->layer()->animationKeys().empty());
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(finished);
}

class DrawingView : public UIView {
public:
    using UIView::UIView;
    // The blend mode is changed between the two fills, so the recording must keep it with the
    // second operation only.
    void drawRect(const CGRect& rect) override {
        auto context = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(context, UIColor::redColor()->CGColor());
        CGContextFillRect(context, rect);
        CGContextSetBlendMode(context, CGBlendMode::Clear);
        CGContextFillRect(context, CGRectMake(1, 1, 2, 2));
    }
};

TEST_F(ViewTest, DrawingIsRecordedWhenTheViewIsMarked) {
    auto view = std::make_shared<DrawingView>(CGRectMake(0, 0, 10, 10));
    view->displayIfNeeded();
    EXPECT_EQ(view->lastDrawing(), nullptr);
    view->setNeedsDisplay();
    view->displayIfNeeded();
    ASSERT_TRUE(view->lastDrawing());
    const auto& ops = view->lastDrawing()->operations();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].rect, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(*ops[0].color, (CGColor{1, 0, 0, 1}));
    EXPECT_EQ(ops[1].blendMode, CGBlendMode::Clear);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST_F(ViewTest, ShapeLayersKeepTheirPathAndColours) {
    auto shape = std::make_shared<CAShapeLayer>();
    EXPECT_EQ(*shape->fillColor(), (CGColor{0, 0, 0, 1}));
    EXPECT_EQ(shape->strokeColor(), nullptr);
    auto path = CGPathCreateMutable();
    CGPathMoveToPoint(path, 0, 0);
    CGPathAddLineToPoint(path, 10, 0);
    CGPathAddLineToPoint(path, 10, 10);
    CGPathCloseSubpath(path);
    shape->setPath(path);
    ASSERT_EQ(shape->path()->subpaths().size(), 1u);
    EXPECT_TRUE(shape->path()->subpaths()[0].closed);
    // Closing the subpath sets its flag and adds no point, so the first point is not repeated at
    // the end.
    EXPECT_EQ(shape->path()->points(), (std::vector<CGPoint>{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(CGPathGetBoundingBox(path), CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(CGPathIsEmpty(CGPathCreateMutable()));
}

}  // namespace
