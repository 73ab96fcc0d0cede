/*
 * Exercises a layer's geometry, its choice of actions, its stored animations, its place in the
 * tree and its layout through the public methods. Small subclasses stand in for an action, a
 * delegate and a layer, and count or record the calls they get, so a test can tell who was asked
 * from what ended up in animationKeys. Where implicit animations would get in the way, a test
 * holds a CAActionsDisabledScope, under which the setters still change the values but run no
 * action.
 */
#include "platform/graphics/ca_layer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// std::get throws when the value holds another type, so a wrongly typed animation value fails the
// test here instead of comparing as garbage.
CGRect rectOf(const CAAnimationValue& value) { return std::get<CGRect>(value); }
CGPoint pointOf(const CAAnimationValue& value) { return std::get<CGPoint>(value); }

// Gives null for a null animation as well as for one of another class, so a test asserts the
// result before it reads through it when the animation may be missing.
CABasicAnimationPtr basic(const CAAnimationPtr& animation) {
    return std::dynamic_pointer_cast<CABasicAnimation>(animation);
}

// Replaces the default layout without calling it, so the count shows how often layoutIfNeeded
// found the layer marked.
class LayerWithLayoutCount : public CALayer {
public:
    void layoutSublayers() override { ++layouts; }
    int layouts = 0;
};

// Adds nothing to the layer it runs on, so a key appears either here or in animationKeys, which
// tells an explicit action from an implicit one.
class RecordingAction : public CAAction {
public:
    void runActionForKey(const std::string& key, CALayer&) override { keys.push_back(key); }
    std::vector<std::string> keys;
};

class ChoosingDelegate : public CALayerDelegate {
public:
    std::optional<CAActionPtr> actionForLayer(CALayer& layer, const std::string& key) override {
        // An empty function means "no opinion", and the layer goes on to its dictionary. A
        // function that returns an optional holding null means "no action", which ends the search.
        return choose ? choose(layer, key) : std::nullopt;
    }
    void layoutSublayersOfLayer(CALayer&) override { ++layouts; }
    std::function<std::optional<CAActionPtr>(CALayer&, const std::string&)> choose;
    int layouts = 0;
};

TEST(CALayerGeometry, FrameFollowsPositionAnchorPointAndBounds) {
    auto layer = std::make_shared<CALayer>();
    CAActionsDisabledScope quiet;
    layer->setFrame(CGRectMake(10, 20, 100, 50));
    // With the anchor point at its default (0.5, 0.5), the position is the frame's centre: 10 +
    // 0.5 * 100 = 60 and 20 + 0.5 * 50 = 45.
    EXPECT_EQ(layer->position(), (CGPoint{60, 45}));
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 100, 50));
    EXPECT_EQ(layer->frame(), CGRectMake(10, 20, 100, 50));

    // Moving the anchor point keeps the position, so the frame shifts: its corner now lies at (60,
    // 45), where its centre was.
    layer->setAnchorPoint({0, 0});
    EXPECT_EQ(layer->frame(), CGRectMake(60, 45, 100, 50));
    layer->setFrame(CGRectMake(0, 0, 30, 40));
    EXPECT_EQ(layer->position(), (CGPoint{0, 0}));

    layer->setBounds(CGRectMake(5, 5, 30, 40));  // the bounds' origin stays through frame changes
    layer->setFrame(CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(layer->bounds(), CGRectMake(5, 5, 3, 4));
}

TEST(CALayerActions, PropertyChangesRecordImplicitAnimationsFromTheOldValue) {
    auto layer = std::make_shared<CALayer>();
    layer->setPosition({10, 20});
    layer->setBounds(CGRectMake(0, 0, 40, 30));
    layer->setOpacity(0.5);
    layer->setPosition({70, 80});
    // The position was set twice but still comes first: an animation that replaces one under the
    // same key keeps its place in the order.
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"position", "bounds", "opacity"}));
    auto position = basic(layer->animationForKey("position"));
    ASSERT_TRUE(position);
    EXPECT_EQ(position->keyPath(), "position");
    EXPECT_EQ(pointOf(position->fromValue()), (CGPoint{10, 20}));  // replaced by the second change
    EXPECT_EQ(rectOf(basic(layer->animationForKey("bounds"))->fromValue()), CGRect{});
    EXPECT_EQ(std::get<double>(basic(layer->animationForKey("opacity"))->fromValue()), 1.0);
}

TEST(CALayerActions, NoActionForAnUnchangedValueOrWhileActionsAreDisabled) {
    auto layer = std::make_shared<CALayer>();
    // Both calls set the default values again, so no animation may come from them.
    layer->setPosition({0, 0});
    layer->setAnchorPoint({0.5, 0.5});
    {
        CAActionsDisabledScope quiet;
        layer->setPosition({5, 5});
        EXPECT_TRUE(CATransaction::disableActions());
    }
    // The scope put back the state it found on entry, and the value set inside it stays applied.
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(layer->position(), (CGPoint{5, 5}));
}

TEST(CALayerActions, TheActionsDictionaryAndTheDelegateChooseTheAction) {
    auto layer = std::make_shared<CALayer>();
    auto recorder = std::make_shared<RecordingAction>();
    auto delegate = std::make_shared<ChoosingDelegate>();
    layer->setActions({{"position", nullptr}, {"bounds", recorder}, {kCAOnOrderIn, recorder}});
    // The layer holds its delegate weakly, so the local shared pointer has to live as long as the
    // delegate is needed.
    layer->setDelegate(delegate);

    layer->setPosition({1, 1});                  // null action
    layer->setBounds(CGRectMake(0, 0, 2, 2));    // the dictionary's action
    layer->setTransform(CGAffineTransformMakeScale(2, 2));  // no entry: implicit
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"transform"}));
    EXPECT_EQ(recorder->keys, (std::vector<std::string>{"bounds"}));

    // The delegate's answer comes first: a null action silences even the dictionary's action.
    delegate->choose = [](CALayer&, const std::string&) { return std::optional<CAActionPtr>(nullptr); };
    layer->setBounds(CGRectMake(0, 0, 3, 3));
    layer->setOpacity(0.1);
    EXPECT_EQ(recorder->keys.size(), 1u);
    EXPECT_EQ(layer->animationKeys().size(), 1u);

    auto parent = std::make_shared<CALayer>();
    // Empties the function, so the delegate has no opinion again. With the earlier answer still in
    // place, the order event would be silenced and the recorder would miss it.
    delegate->choose = nullptr;
    parent->addSublayer(layer);
    EXPECT_EQ(recorder->keys, (std::vector<std::string>{"bounds", kCAOnOrderIn}));
}

TEST(CALayerActions, OrderEventsHaveNoDefaultAction) {
    auto parent = std::make_shared<CALayer>();
    auto child = std::make_shared<CALayer>();
    parent->addSublayer(child);
    child->removeFromSuperlayer();
    EXPECT_TRUE(child->animationKeys().empty());
    EXPECT_TRUE(parent->animationKeys().empty());
}

TEST(CALayerAnimations, AddingStoresACopyByKey) {
    auto layer = std::make_shared<CALayer>();
    auto animation = CABasicAnimation::animationWithKeyPath("position");
    animation->setFromValue(CGPoint{1, 2});
    animation->setDuration(0.25);
    layer->addAnimation(animation, "move");
    // Changes the caller's object after it was added; the stored animation must still start from
    // (1, 2).
    animation->setFromValue(CGPoint{9, 9});

    auto stored = basic(layer->animationForKey("move"));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored, animation);
    EXPECT_EQ(pointOf(stored->fromValue()), (CGPoint{1, 2}));
    EXPECT_EQ(stored->duration(), 0.25);

    layer->addAnimation(animation, "move");
    // An animation under the empty key shows up neither among the keys nor in a lookup, and a null
    // animation is ignored.
    layer->addAnimation(animation, "");
    layer->addAnimation(nullptr, "other");
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"move"}));
    EXPECT_EQ(pointOf(basic(layer->animationForKey("move"))->fromValue()), (CGPoint{9, 9}));
    EXPECT_FALSE(layer->animationForKey(""));

    layer->removeAnimationForKey("move");
    EXPECT_FALSE(layer->animationForKey("move"));
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST(CALayerTree, AddingMovesALayerBetweenSuperlayers) {
    auto first = std::make_shared<CALayer>();
    auto second = std::make_shared<CALayer>();
    auto child = std::make_shared<CALayer>();
    first->addSublayer(child);
    // A layer added to itself is refused; otherwise the list of sublayers would not be empty
    // below.
    first->addSublayer(first);
    second->addSublayer(child);
    EXPECT_TRUE(first->sublayers().empty());
    ASSERT_EQ(second->sublayers().size(), 1u);
    EXPECT_EQ(child->superlayer(), second);

    child->removeFromSuperlayer();
    EXPECT_TRUE(second->sublayers().empty());
    EXPECT_FALSE(child->superlayer());
    // Removing a layer that has no superlayer does nothing.
    child->removeFromSuperlayer();
}

TEST(CALayerLayout, BoundsAndSublayerChangesMarkTheLayerForOneLayout) {
    auto layer = std::make_shared<LayerWithLayoutCount>();
    auto sublayer = std::make_shared<LayerWithLayoutCount>();
    CAActionsDisabledScope quiet;

    layer->setPosition({3, 3});
    EXPECT_FALSE(layer->needsLayout());
    layer->setBounds(CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(layer->needsLayout());
    layer->layoutIfNeeded();
    // The first call cleared the mark, so this one lays out nothing and the count stays at 1.
    layer->layoutIfNeeded();
    EXPECT_EQ(layer->layouts, 1);

    layer->addSublayer(sublayer);
    // Adding the sublayer marked the superlayer, and this marks the sublayer itself; one call on
    // the superlayer then lays out both.
    sublayer->setNeedsLayout();
    layer->layoutIfNeeded();
    EXPECT_EQ(layer->layouts, 2);
    EXPECT_EQ(sublayer->layouts, 1);
    EXPECT_FALSE(sublayer->needsLayout());

    sublayer->removeFromSuperlayer();
    EXPECT_TRUE(layer->needsLayout());
}

TEST(CALayerLayout, TheDefaultLayoutAsksTheDelegate) {
    auto layer = std::make_shared<CALayer>();
    auto delegate = std::make_shared<ChoosingDelegate>();
    layer->setDelegate(delegate);
    layer->setNeedsLayout();
    layer->layoutIfNeeded();
    EXPECT_EQ(delegate->layouts, 1);
}

}  // namespace
