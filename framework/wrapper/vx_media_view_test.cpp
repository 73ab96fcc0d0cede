// The media view's layout of its first sub-view by the sizing model of preference 49, over a
// stand-in handler with an ideal size and a background colour.
#include "framework/wrapper/vx_media_view.h"

#include <gtest/gtest.h>

#include "framework/wrapper/vx_preference_storage.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

class SizedHandler : public NSObject, public VXMediaHandlerProtocol {
public:
    bool canOpen(const VXMetaURL&) const override { return false; }
    std::shared_ptr<NSObject> openWith(const VXMetaURLPtr&, const std::shared_ptr<NSObject>&) override { return nullptr; }
    std::shared_ptr<NSObject> reopen() override { return nullptr; }
    VXMetaURLPtr currentlyOpen() const override { return nullptr; }
    std::shared_ptr<NSObject> openSender() const override { return nullptr; }
    void stopOpening() override {}
    void closeOpened() override {}
    CGSize idealSize() const override { return ideal; }
    std::optional<Value> backgroundColor() const override { return colour; }

    // 640 by 360 is 16:9, so the 320 wide view of the fixture shows it 180 high, at half scale.
    CGSize ideal{640, 360};
    std::optional<Value> colour;
};

// Adds the video attributes interface but refuses every attribute and setting. A true answer from
// canShowVideoControls() therefore comes from the interface being there, not from a supported
// attribute.
class AttributedHandler : public SizedHandler, public VXVideoAttributesProtocol {
public:
    bool hasVideoAttribute(float*, int) const override { return false; }
    bool setVideoAttribute(float, int) override { return false; }
    std::optional<ValueArray> videoSettings() const override { return std::nullopt; }
    void setVideoSettings(const std::optional<ValueArray>&) override {}
};

// Compares with == and no tolerance, which works because the expected rectangles are whole numbers
// after the layout's rounding.
bool SameRect(const CGRect& rect, double x, double y, double width, double height)
{
    return rect.origin.x == x && rect.origin.y == y && rect.size.width == width && rect.size.height == height;
}

// Members are built in the order declared, so the temporary home is there before the view and goes
// away after it. The fixture must own the handler, because the view keeps only a weak pointer to
// it.
class MediaViewTest : public ::testing::Test {
protected:
    void SetUp() override { view->setMediaHandler(handler); }
    void SetModel(int64_t model)
    {
        // Storing the preference alone changes nothing in the view, since mediaViewBounds() works
        // from the model kept at the last frame change.
        setObjectForTQPrefID(*NSUserDefaults::standardUserDefaults(), Value(model), 49);
        view->mediaViewFrameDidChange();  // the model is read after the layout it leads to
    }

    TemporaryHome home{"media_view"};
    std::shared_ptr<SizedHandler> handler = std::make_shared<SizedHandler>();
    std::shared_ptr<VXMediaView> view = std::make_shared<VXMediaView>(CGRectMake(0, 0, 320, 480));
};

TEST_F(MediaViewTest, TheIdealAspectRatioIsKeptWithinTheBounds)
{
    EXPECT_EQ(view->sizingModel(), 0);
    // 320 / (640 / 360) = 180 high, and (480 - 180) / 2 = 150 puts it in the middle.
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 0, 150, 320, 180));
    EXPECT_DOUBLE_EQ(view->scale(), 0.5);
    // Here the height is the limit: 180 * 16 / 9 = 320 wide, and (500 - 320) / 2 = 90 on each
    // side.
    view->setFrameSize(CGSize{500, 180});  // wider than 16:9
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 90, 0, 320, 180));
    view->setFrameSize(CGSize{321, 181});  // a little narrower: 321 / (16 / 9) = 180.6, rounded to 181
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 0, 0, 321, 181));
    view->setFrameSize(CGSize{320.9, 180.7});  // truncated to 320 x 180, the ratio itself
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 0, 0, 320, 180));
}

TEST_F(MediaViewTest, WithoutAnIdealSizeTheBoundsAreFilledOrAZeroHeightIsCentred)
{
    // A zero ideal size has no aspect ratio, so the whole bounds are used and the scale is 0
    // instead of a division by zero.
    handler->ideal = CGSize{0, 0};
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 0, 0, 320, 480));
    EXPECT_EQ(view->scale(), 0);
    // With no height to fill, the result is an empty rectangle at the middle: 101 / 2 = 50.5,
    // truncated to 50.
    view->setFrameSize(CGSize{101, 0});
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 50, 0, 0, 0));
    view->setMediaHandler(nullptr);
    EXPECT_EQ(view->idealSize().width, 0);
}

TEST_F(MediaViewTest, SizingModelsOneAndTwoFillTheBoundsOrCentreTheIdealSize)
{
    SetModel(1);
    EXPECT_EQ(view->sizingModel(), 1);
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 0, 0, 320, 480));
    SetModel(2);
    // The ideal size is truncated to 200 x 101 first; then x = (320 - 200) / 2 = 60 and y = (480 -
    // 101) / 2 = 189.5, cut to 189.
    handler->ideal = CGSize{200.9, 101};
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), 60, 189, 200, 101));
    // Model 2 doesn't shrink a video wider than the view: x = (320 - 640) / 2 = -160, so it sticks
    // out by 160 on both sides.
    handler->ideal = CGSize{640, 360};
    EXPECT_TRUE(SameRect(view->mediaViewBounds(), -160, 60, 640, 360));
}

TEST_F(MediaViewTest, TheFirstSubviewIsTheMediaViewAndFollowsTheFrame)
{
    auto video = std::make_shared<UIView>();
    auto other = std::make_shared<UIView>();
    view->addSubview(video);
    view->addSubview(other);
    EXPECT_EQ(view->actualMediaView(), video.get());
    EXPECT_TRUE(SameRect(video->frame(), 0, 150, 320, 180));
    EXPECT_TRUE(SameRect(other->frame(), 0, 150, 320, 180));
    // The new frame's origin of 10, 10 plays no part, as the result is in the view's own
    // coordinates: 640 / (16 / 9) = 360 high, at (720 - 360) / 2 = 180.
    view->setFrame(CGRectMake(10, 10, 640, 720));
    EXPECT_TRUE(SameRect(video->frame(), 0, 180, 640, 360));
    EXPECT_TRUE(SameRect(other->frame(), 0, 150, 320, 180));  // only the first follows
    // The other sub-view is still attached, yet it doesn't move up to become the media view.
    video->removeFromSuperview();
    EXPECT_EQ(view->actualMediaView(), nullptr);
}

TEST_F(MediaViewTest, TheColourIsGreenWhenCodedElseTheHandlersUnlessWhite)
{
    // A colour may come as an array of four numbers, read as red, green, blue and alpha.
    handler->colour = Value(ValueArray{Value(0.25), Value(0.5), Value(0.75), Value(1.0)});
    view->mediaViewFrameDidChange();
    ASSERT_NE(view->mediaViewColor(), nullptr);
    EXPECT_TRUE(*view->mediaViewColor() == *UIColor::colorWithRGBA(0.25, 0.5, 0.75, 1));
    // The framework's handler answers a colour object.
    handler->colour = Value(UIColor::blackColor());
    view->mediaViewFrameDidChange();
    ASSERT_NE(view->mediaViewColor(), nullptr);
    EXPECT_TRUE(*view->mediaViewColor() == *UIColor::blackColor());
    // White counts as no colour in both forms, the colour object and the array of four ones.
    handler->colour = Value(UIColor::whiteColor());
    view->mediaViewFrameDidChange();
    EXPECT_EQ(view->mediaViewColor(), nullptr);
    handler->colour = Value(ValueArray{Value(1.0), Value(1.0), Value(1.0), Value(1.0)});
    view->mediaViewFrameDidChange();
    EXPECT_EQ(view->mediaViewColor(), nullptr);
    // The handler still answers white here, so the green shows that the colour coding wins over
    // the handler's colour.
    setObjectForTQPrefID(*NSUserDefaults::standardUserDefaults(), Value(int64_t{1}), 48);
    view->mediaViewFrameDidChange();
    ASSERT_NE(view->mediaViewColor(), nullptr);
    EXPECT_TRUE(*view->mediaViewColor() == *UIColor::greenColor());
}

TEST_F(MediaViewTest, VideoControlsNeedAHandlerWithVideoAttributes)
{
    EXPECT_FALSE(view->canShowVideoControls());
    auto attributed = std::make_shared<AttributedHandler>();
    view->setMediaHandler(attributed);
    EXPECT_TRUE(view->canShowVideoControls());
    EXPECT_TRUE(view->areVideoControlsShown());
    // The handler is held weakly.
    attributed.reset();
    EXPECT_EQ(view->mediaHandler(), nullptr);
    EXPECT_FALSE(view->canShowVideoControls());
}

}  // namespace
