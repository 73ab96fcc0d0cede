/*
 * Checks that the video view's container layer keeps its content layer filling it, both at rest
 * and during animations. The fixture builds a 320 by 480 view and a plain layer as content; each
 * test that needs content hands the layer to the view itself. Changes are then made through the
 * view or directly on the container, and the results are read from the content layer's frame, its
 * animations and the container's sublayers. layoutIfNeeded() comes before the frame checks because
 * the content's frame is set during layout.
 */
#include "app/MediaPlayer/KZVideoView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Notes the keys it is run for, in order, so a test can count how often a layer was put into or
// taken out of the tree.
class RecordingAction : public CAAction {
public:
    void runActionForKey(const std::string& key, CALayer&) override { keys.push_back(key); }
    std::vector<std::string> keys;
};

// Gives null for an animation of another kind, so callers that use the result directly rely on a
// basic animation being there.
CABasicAnimationPtr basic(const CAAnimationPtr& animation) {
    return std::dynamic_pointer_cast<CABasicAnimation>(animation);
}

class KZVideoViewTest : public testing::Test {
protected:
    KZVideoViewPtr view_ = std::make_shared<KZVideoView>(CGRectMake(0, 0, 320, 480));
    CALayerPtr content_ = std::make_shared<CALayer>();
    // The static cast holds because KZVideoView names KZVideoContainerLayer as its layer class;
    // the first test confirms it with a dynamic cast.
    KZVideoContainerLayer& container() { return static_cast<KZVideoContainerLayer&>(*view_->layer()); }
};

TEST_F(KZVideoViewTest, TheViewIsBackedByAContainerLayerWithoutImplicitAnimations) {
    ASSERT_NE(std::dynamic_pointer_cast<KZVideoContainerLayer>(view_->layer()), nullptr);
    for (const char* key : {"onOrderIn", "onOrderOut", "bounds", "position", "transform", "anchorPoint"}) {
        // A null entry is not the same as a missing one. Null ends the search for an action, while
        // a missing key would let it go on to the default animation.
        auto found = container().actions().find(key);
        ASSERT_NE(found, container().actions().end()) << key;
        EXPECT_EQ(found->second, nullptr) << key;
    }
    // Alone, outside any view, the container still changes at once.
    auto bare = std::make_shared<KZVideoContainerLayer>();
    // Outside a view no delegate holds back implicit animations, so only the container's own null
    // entries can keep this change and the insertion below from animating.
    bare->setFrame(CGRectMake(0, 0, 10, 10));
    std::make_shared<CALayer>()->addSublayer(bare);
    EXPECT_TRUE(bare->animationKeys().empty());
}

TEST_F(KZVideoViewTest, SettingTheContentLayer) {
    auto ordering = std::make_shared<RecordingAction>();
    content_->setActions({{"onOrderIn", ordering}, {"onOrderOut", ordering}});

    view_->setContentLayer(content_);
    // Setting the same layer again has to do nothing. Removing and adding it once more would
    // record further ordering keys, and the list below allows just one.
    view_->setContentLayer(content_);
    EXPECT_EQ(view_->contentLayer(), content_);
    EXPECT_EQ(container().sublayers(), (std::vector<CALayerPtr>{content_}));
    EXPECT_EQ(ordering->keys, (std::vector<std::string>{"onOrderIn"}));

    auto replacement = std::make_shared<CALayer>();
    view_->setContentLayer(replacement);
    EXPECT_FALSE(content_->superlayer());
    EXPECT_EQ(container().sublayers(), (std::vector<CALayerPtr>{replacement}));

    view_->setContentLayer(nullptr);
    EXPECT_FALSE(view_->contentLayer());
    EXPECT_TRUE(container().sublayers().empty());
    EXPECT_FALSE(replacement->superlayer());
}

TEST_F(KZVideoViewTest, TheContentLayerFillsTheContainer) {
    view_->setContentLayer(content_);
    view_->layoutIfNeeded();
    EXPECT_EQ(content_->frame(), CGRectMake(0, 0, 320, 480));
    // The origin counts as well as the size: sublayer frames lie in the container's bounds space,
    // so bounds that begin at 10, 20 are filled only by a frame that begins there too.
    container().setBounds(CGRectMake(10, 20, 300, 200));
    view_->layoutIfNeeded();
    EXPECT_EQ(content_->frame(), CGRectMake(10, 20, 300, 200));
}

TEST_F(KZVideoViewTest, AFrameChangeMovesTheContentAtOnce) {
    view_->setContentLayer(content_);
    view_->layoutIfNeeded();
    view_->setFrame(CGRectMake(0, 0, 480, 320));
    view_->layoutIfNeeded();
    EXPECT_EQ(content_->frame(), CGRectMake(0, 0, 480, 320));
    // The layout pass sets the frame with actions disabled, and outside an animation block the
    // container receives no bounds animation that it could hand on.
    EXPECT_TRUE(content_->animationKeys().empty());
    EXPECT_TRUE(container().animationKeys().empty());
}

TEST_F(KZVideoViewTest, ABoundsAnimationOfTheViewAnimatesTheContentBoundsAndPosition) {
    view_->setContentLayer(content_);
    view_->layoutIfNeeded();
    // Changing the frame inside the block animates the container's bounds, which is what reaches
    // the content. The layout afterwards only puts the final frame in place.
    UIView::animateWithDuration(0.4, [&] { view_->setFrame(CGRectMake(0, 0, 480, 320)); });
    view_->layoutIfNeeded();

    EXPECT_EQ(content_->frame(), CGRectMake(0, 0, 480, 320));
    auto position = basic(content_->animationForKey("position"));
    auto bounds = basic(content_->animationForKey("bounds"));
    ASSERT_TRUE(position && bounds);
    EXPECT_EQ(position->keyPath(), "position");
    // Half of the old 320 by 480 size, so the content starts out centred in the old bounds.
    EXPECT_EQ(std::get<CGPoint>(position->fromValue()), (CGPoint{160, 240}));
    EXPECT_EQ(position->duration(), 0.4);
    EXPECT_EQ(bounds->keyPath(), "bounds");
    EXPECT_EQ(std::get<CGRect>(bounds->fromValue()), CGRectMake(0, 0, 320, 480));
    // Just the two copies; the layout pass must not add an implicit animation of its own.
    EXPECT_EQ(content_->animationKeys().size(), 2u);

    // The container keeps its own, untouched.
    EXPECT_EQ(basic(container().animationForKey("bounds"))->keyPath(), "bounds");
    // This is the view's own position animation. Its start equals the content's only because the
    // old frame began at 0, 0, which puts the view's centre at half its size.
    EXPECT_EQ(std::get<CGPoint>(basic(container().animationForKey("position"))->fromValue()), (CGPoint{160, 240}));
}

TEST_F(KZVideoViewTest, ABoundsAnimationWithoutFromValueStartsTheContentAtTheOrigin) {
    view_->setContentLayer(content_);
    auto animation = CABasicAnimation::animationWithKeyPath("bounds");
    container().addAnimation(animation, "bounds");
    // With no rectangle to halve, the start falls back to the zero point, while the copy under
    // "bounds" keeps its empty from-value.
    EXPECT_EQ(std::get<CGPoint>(basic(content_->animationForKey("position"))->fromValue()), (CGPoint{0, 0}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(basic(content_->animationForKey("bounds"))->fromValue()));

    // Other keys stay with the container.
    container().addAnimation(CABasicAnimation::animationWithKeyPath("opacity"), "opacity");
    EXPECT_FALSE(content_->animationForKey("opacity"));
    EXPECT_TRUE(container().animationForKey("opacity"));
}

TEST_F(KZVideoViewTest, RemovingTheBoundsAnimationRemovesTheContentAnimations) {
    view_->setContentLayer(content_);
    UIView::animateWithDuration(0.4, [&] { view_->setFrame(CGRectMake(0, 0, 480, 320)); });

    // The content's "position" animation was derived from the bounds animation and ends with that
    // one. Removing the container's own "position" must therefore leave it running.
    container().removeAnimationForKey("position");
    EXPECT_FALSE(container().animationForKey("position"));
    EXPECT_TRUE(content_->animationForKey("position"));

    container().removeAnimationForKey("bounds");
    EXPECT_FALSE(container().animationForKey("bounds"));
    EXPECT_TRUE(content_->animationKeys().empty());
}

}  // namespace
