#pragma once

#include <memory>

#include "platform/graphics/ca_shape_layer.h"
#include "platform/graphics/cg_path.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_popover_controller.h"
#include "platform/uikit/ui_view.h"

// The app's popover panel: a shape layer whose path is the panel's outline with an arrow on one edge
// pointing at an anchor. It sizes itself for its content, chooses the arrow's direction, places itself
// next to the anchor inside a constraint rectangle and lays its content view out inside.
class KZPopoverBackgroundView : public UIView {
public:
    KZPopoverBackgroundView();

    CALayerClass layerClass() const override { return &CALayerOfClass<CAShapeLayer>; }
    CAShapeLayer& shapeLayer() const { return static_cast<CAShapeLayer&>(*layer()); }

    // A new panel with the default shadow (opacity 0.8, radius 10, no offset, black) and layout margins
    // of 8 on every side.
    static std::shared_ptr<KZPopoverBackgroundView> defaultPopoverBackgroundView();
    static std::shared_ptr<KZPopoverBackgroundView> defaultVeillessPopoverBackgroundView();

    // The background colour is the panel's fill (the layer's fill colour).
    UIColorPtr backgroundColor() const override { return fillColor_; }
    void setBackgroundColor(UIColorPtr color) override;
    const UIColorPtr& borderColor() const { return borderColor_; }
    void setBorderColor(UIColorPtr color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    UIPopoverArrowDirection permittedArrowDirections() const { return permittedArrowDirections_; }
    void setPermittedArrowDirections(UIPopoverArrowDirection directions);
    // The direction chosen at the last positioning; unknown before.
    UIPopoverArrowDirection presentedArrowDirection() const { return presentedArrowDirection_; }
    double arrowOffset() const { return arrowOffset_; }
    void setArrowOffset(double offset);
    double arrowHeight() const { return arrowHeight_; }
    void setArrowHeight(double height);
    double arrowBase() const { return arrowBase_; }
    void setArrowBase(double base);
    const UIEdgeInsets& contentViewInsets() const { return contentViewInsets_; }
    void setContentViewInsets(const UIEdgeInsets& insets);
    const UIViewPtr& contentView() const { return contentView_; }
    void setContentView(UIViewPtr view);
    const CGSize& popoverContentSize() const { return popoverContentSize_; }
    void setPopoverContentSize(const CGSize& size) { popoverContentSize_ = size; }
    const UIEdgeInsets& popoverLayoutMargins() const { return popoverLayoutMargins_; }
    void setPopoverLayoutMargins(const UIEdgeInsets& margins) { popoverLayoutMargins_ = margins; }
    // The veil the root view draws over the screen around the anchor; none when null.
    const UIColorPtr& veilColor() const { return veilColor_; }
    void setVeilColor(UIColorPtr color) { veilColor_ = std::move(color); }
    // The current outline; null before the first layout with a direction.
    const CGPathRef& outlinePath() const { return outlinePath_; }

    // The size the content needs; the base panel answers popoverContentSize whatever is offered.
    virtual CGSize contentSizeThatFits(const CGSize& size) const;
    // The panel's size for the direction: the content's, its insets, twice a drawn border, and the arrow's
    // height across the arrow's edge.
    CGSize sizeThatFitsForArrowDirection(const CGSize& size, UIPopoverArrowDirection direction) const;
    CGSize sizeThatFits(const CGSize& size) const override;
    // The first permitted of down, up, left, right whose side has room; down when none has.
    UIPopoverArrowDirection bestArrowDirectionRelativeToRect(const CGRect& anchor, const CGRect& constraint) const;
    // Chooses the direction, sizes the panel and places it by the anchor inside the constraint less the
    // layout margins, sliding along the arrow's edge to stay inside (the arrow moves back toward the
    // anchor) and cut to it.
    void positionRelativeToRect(const CGRect& anchor, const CGRect& constraint);
    // A new outline for the current bounds and direction.
    CGPathRef createPopoverOutlinePath() const;
    // Places the content in the rectangle; the base panel makes it the content view's frame.
    virtual void layoutContentSubviewsRect(const CGRect& rect);

    void layoutSubviews() override;

private:
    UIColorPtr fillColor_ = UIColor::colorWithRGBA(0.95, 0.95, 0.95, 1);
    UIPopoverArrowDirection permittedArrowDirections_ = UIPopoverArrowDirectionAny;
    UIPopoverArrowDirection presentedArrowDirection_ = UIPopoverArrowDirectionUnknown;
    double arrowOffset_ = 0;
    double arrowHeight_ = 18;
    double arrowBase_ = 36;
    UIEdgeInsets contentViewInsets_;
    UIColorPtr borderColor_;
    double borderWidth_ = 0;
    UIViewPtr contentView_;
    CGSize popoverContentSize_;
    CGPathRef outlinePath_;
    UIEdgeInsets popoverLayoutMargins_;
    UIColorPtr veilColor_;
};

using KZPopoverBackgroundViewPtr = std::shared_ptr<KZPopoverBackgroundView>;
