#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_responder.h"

// A rectangle of the screen with a background and subviews, backed by a layer of the class that
// layerClass names, made on first use. The view's geometry is its layer's: frame changes drive the
// layer, and the subviews' layers are the sublayers of the view's layer.
//
// Outside an animation block the view gives its layer no actions, so its changes take effect at once;
// inside animateWithDuration each change of an animatable layer property adds a basic animation of
// that property from its old value, with the block's duration.
class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(const CGRect& frame);
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    virtual CALayerClass layerClass() const { return &CALayerOfClass<CALayer>; }
    const CALayerPtr& layer() const;

    CGRect frame() const { return layer()->frame(); }
    void setFrame(const CGRect& frame) { layer()->setFrame(frame); }
    CGRect bounds() const { return layer()->bounds(); }
    void setBounds(const CGRect& bounds) { layer()->setBounds(bounds); }
    const UIColorPtr& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(UIColorPtr color) { backgroundColor_ = std::move(color); }
    bool isHidden() const { return layer()->isHidden(); }
    void setHidden(bool hidden) { layer()->setHidden(hidden); }

    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();

    // Layout runs through the layer: a change of bounds marks it; layoutIfNeeded lays out the view
    // (layoutSubviews) and its subviews when marked.
    void setNeedsLayout() { layer()->setNeedsLayout(); }
    void layoutIfNeeded() { layer()->layoutIfNeeded(); }
    virtual void layoutSubviews() {}

    // Runs the changes animated over the duration (seconds); blocks may nest, the innermost counts.
    static void animateWithDuration(double duration, const std::function<void()>& animations);

private:
    class LayerDelegate;

    CGRect initialFrame_;
    UIColorPtr backgroundColor_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIView> superview_;
    std::shared_ptr<LayerDelegate> layerDelegate_;
    mutable CALayerPtr layer_;
};

using UIViewPtr = std::shared_ptr<UIView>;
