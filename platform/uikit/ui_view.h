#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_recording_context.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_responder.h"

class NSCoder;
class UIGestureRecognizer;
class UIViewController;
class UIWindow;

enum UIViewContentMode : int {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
    UIViewContentModeTop = 5,
    UIViewContentModeBottom = 6,
    UIViewContentModeLeft = 7,
    UIViewContentModeRight = 8,
};

// Which margins and sides of a view follow its superview's size changes.
using UIViewAutoresizing = unsigned;
inline constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 2;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 4;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 8;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 16;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 32;

using UIViewAnimationOptions = unsigned;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1u << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1u << 2;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3u << 16;

// A rectangle of the screen with a background and subviews, backed by a layer of the class that
// layerClass names, made on first use. The view's geometry is its layer's: frame changes drive the
// layer, and the subviews' layers are the sublayers of the view's layer. Nothing is rasterised:
// drawRect draws into a recording context (displayIfNeeded) and tests read what was drawn.
//
// Animations: inside an animation block each change of an animatable layer property ("bounds",
// "position", "transform", "opacity") takes its end value at once and adds a basic animation of that
// property from its old value with the block's duration. The block's completion runs on a later turn of
// the main run loop with finished = true, or false when a later animation of the same view and
// property replaced one of the block's (or it was removed). Completed animations leave their layers.
class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(const CGRect& frame);
    // Made by a layout: the coder holds the keys the class reads.
    explicit UIView(const NSCoder& coder);
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Writes the keys a layout sets (subclasses add theirs).
    virtual void encodeWithCoder(NSCoder&) const {}
    // Called by the layout loader once every object of the layout is made and connected.
    virtual void awakeFromNib() {}

    virtual CALayerClass layerClass() const { return &CALayerOfClass<CALayer>; }
    const CALayerPtr& layer() const;

    // Geometry. The frame is in the superview's coordinates (the bounding box of the transformed bounds
    // when a transform is set); bounds are the view's own coordinates; the centre is the frame's middle.
    CGRect frame() const;
    virtual void setFrame(const CGRect& frame);
    CGRect bounds() const { return layer()->bounds(); }
    virtual void setBounds(const CGRect& bounds);
    CGPoint center() const { return layer()->position(); }
    void setCenter(const CGPoint& center) { layer()->setPosition(center); }
    CGAffineTransform transform() const { return layer()->transform(); }
    void setTransform(const CGAffineTransform& transform) { layer()->setTransform(transform); }

    // Looks and behaviour.
    virtual UIColorPtr backgroundColor() const { return backgroundColor_; }
    // The layer draws the background colour.
    virtual void setBackgroundColor(UIColorPtr color);
    double alpha() const { return layer()->opacity(); }
    void setAlpha(double alpha) { layer()->setOpacity(alpha); }
    virtual bool isHidden() const { return layer()->isHidden(); }
    virtual void setHidden(bool hidden) { layer()->setHidden(hidden); }
    bool isOpaque() const { return layer()->isOpaque(); }
    void setOpaque(bool opaque) { layer()->setOpaque(opaque); }
    bool clipsToBounds() const { return layer()->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer()->setMasksToBounds(clips); }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) {
        contentMode_ = mode;
        setNeedsDisplay();
    }
    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(UIViewAutoresizing mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // The view's own tint, else its superview's, else the platform's default tint.
    UIColorPtr tintColor() const;
    void setTintColor(UIColorPtr color);
    virtual void tintColorDidChange() {}

    // The tree.
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const;
    // The window at the top of the view's tree; null while it is in none.
    std::shared_ptr<UIWindow> window() const;
    // Adding a view removes it from its old superview first; it goes on top of its new siblings. Views may
    // add subviews in their constructors.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::size_t index);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    // This view or one below it.
    bool isDescendantOfView(const UIView* view) const;
    // This view or the first below it (depth first) with the tag.
    std::shared_ptr<UIView> viewWithTag(long tag);
    virtual void willMoveToSuperview(UIView* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* /*subview*/) {}
    virtual void willRemoveSubview(UIView* /*subview*/) {}

    // Coordinates. A null view stands for the window's coordinates; views of different windows
    // convert through the screen.
    CGPoint convertPointToView(const CGPoint& point, const UIView* view) const;
    CGPoint convertPointFromView(const CGPoint& point, const UIView* view) const;
    CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;

    // Hit testing: the deepest visible, interactive view under the point (in this view's coordinates),
    // the frontmost subview first; null when the point is outside or the view takes no touches.
    virtual std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event);
    virtual bool pointInside(const CGPoint& point, UIEvent* event) const;

    // Layout: a change of bounds marks the view; layoutIfNeeded lays out the view (layoutSubviews)
    // and its subviews when marked. Subviews follow size changes by their autoresizing masks.
    void setNeedsLayout() { layer()->setNeedsLayout(); }
    void layoutIfNeeded() { layer()->layoutIfNeeded(); }
    virtual void layoutSubviews() {}
    // The size the view would like within the offered size; the default is its current size.
    virtual CGSize sizeThatFits(const CGSize& size) const;
    void sizeToFit();

    // Drawing: setNeedsDisplay marks the view; displayIfNeeded then runs drawRect into a new recording
    // context, kept as lastDrawing. The renderer runs drawRect the same way with a recording context
    // that draws into its Cairo target as well. UIGraphicsGetCurrentContext answers that context
    // during drawRect.
    void setNeedsDisplay() { layer()->setNeedsDisplay(); }
    bool needsDisplay() const { return layer()->needsDisplay(); }
    void displayIfNeeded();
    // Runs drawRect now into a recording context over the target (null: a record only).
    void drawIntoCairo(cairo_t* target);
    virtual void drawRect(const CGRect& /*rect*/) {}
    const CGRecordingContextRef& lastDrawing() const { return lastDrawing_; }

    // Gesture recognisers get the touches of this view and of the views below it.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Ends editing in the view's tree: the first responder there resigns (always when forced).
    bool endEditing(bool force);

    // The screen whose view this is, else the superview.
    std::shared_ptr<UIResponder> nextResponder() const override;
    // The screen whose view this is; null for other views.
    std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }

    // Animation blocks; blocks may nest, the innermost counts.
    static void animateWithDuration(double duration, const std::function<void()>& animations);
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion);
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion);
    // While disabled, blocks change values without animations (completions still run later).
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const std::function<void()>& actions);

private:
    friend class UIViewController;
    class LayerDelegate;

    void resizeSubviewsWithOldSize(const CGSize& oldSize);
    void autoresizeWithOldSuperviewSize(const CGSize& oldSize);
    void notifyWillMoveToWindow(UIWindow* newWindow);
    void notifyDidMoveToWindow(bool inWindow);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void layoutFromLayer();

    CGRect initialFrame_;
    UIColorPtr backgroundColor_;
    UIColorPtr tintColor_;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    long tag_ = 0;
    std::vector<std::shared_ptr<UIView>> subviews_;
    // Raw, so that views may add subviews while they are being made; a view clears it in its subviews
    // when it goes.
    UIView* superview_ = nullptr;
    std::weak_ptr<UIViewController> viewController_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    CGRecordingContextRef lastDrawing_;
    std::shared_ptr<LayerDelegate> layerDelegate_;
    mutable CALayerPtr layer_;
};

using UIViewPtr = std::shared_ptr<UIView>;

// Where content of the size goes within the bounds under the content mode (scale to fill and redraw:
// the bounds).
CGRect UIViewContentModeRect(UIViewContentMode mode, const CGRect& bounds, const CGSize& size);

// The recording context of the drawRect under way; null outside drawing.
CGRecordingContextRef UIGraphicsGetCurrentContext();
