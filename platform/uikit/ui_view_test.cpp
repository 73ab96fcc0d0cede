#include "platform/uikit/ui_view.h"

#include <gtest/gtest.h>

namespace {

class MarkedLayer : public CALayer {};

class ViewWithMarkedLayer : public UIView {
public:
    using UIView::UIView;
    CALayerClass layerClass() const override { return &CALayerOfClass<MarkedLayer>; }
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

CABasicAnimationPtr basic(const CAAnimationPtr& animation) {
    return std::dynamic_pointer_cast<CABasicAnimation>(animation);
}

TEST(UIViewLayer, TheLayerIsOfTheViewsLayerClassAndMadeOnce) {
    auto plain = std::make_shared<UIView>();
    EXPECT_EQ(typeid(*plain->layer()), typeid(CALayer));
    auto marked = std::make_shared<ViewWithMarkedLayer>(CGRectMake(10, 20, 30, 40));
    EXPECT_NE(std::dynamic_pointer_cast<MarkedLayer>(marked->layer()), nullptr);
    EXPECT_EQ(marked->layer(), marked->layer());
    EXPECT_EQ(marked->layer()->frame(), CGRectMake(10, 20, 30, 40));
    EXPECT_TRUE(marked->layer()->animationKeys().empty());
}

TEST(UIViewLayer, FrameChangesDriveTheLayerWithoutAnimation) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    view->setFrame(CGRectMake(10, 10, 480, 320));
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
    child.reset();
    other->subviews()[0]->removeFromSuperview();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(other->layer()->sublayers().empty());
}

TEST(UIViewLayer, LayoutRunsOnceAfterABoundsChange) {
    auto view = std::make_shared<ViewWithMarkedLayer>(CGRectMake(0, 0, 10, 10));
    view->layoutIfNeeded();
    const int afterFirst = view->layouts;
    view->setFrame(CGRectMake(5, 5, 10, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, afterFirst);
    view->setBounds(CGRectMake(0, 0, 20, 20));
    view->layoutIfNeeded();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, afterFirst + 1);
}

}  // namespace
