/*
 * Sizes, places and draws a popover panel with an arrow. positionRelativeToRect settles the
 * direction, asks for a size, sets the frame and records the arrow's offset. The layout pass that
 * follows reads that direction and offset, rebuilds the outline for the shape and its shadow, and
 * gives the remaining room to the content. Positioning must come first: until then the direction
 * is unknown and layout makes no outline. Changing the arrow, insets or border width only asks for
 * layout; the frame follows at the next positioning.
 */
#include "app/UI/View/KZPopoverBackgroundView.h"

#include <algorithm>

namespace {

bool hasArrowOnTopOrBottom(UIPopoverArrowDirection d) {
    return d == UIPopoverArrowDirectionUp || d == UIPopoverArrowDirectionDown;
}

bool hasArrowOnLeftOrRight(UIPopoverArrowDirection d) {
    return d == UIPopoverArrowDirectionLeft || d == UIPopoverArrowDirectionRight;
}

// False for the unknown direction and for combined masks: Up | Left equals none of the four
// values, so one must still be chosen.
bool isSingleDirection(UIPopoverArrowDirection d) { return hasArrowOnTopOrBottom(d) || hasArrowOnLeftOrRight(d); }

}  // namespace

KZPopoverBackgroundView::KZPopoverBackgroundView() {
    setOpaque(false);
    setContentMode(UIViewContentModeRedraw);
    CAShapeLayer& shape = shapeLayer();
    // Set on the layer directly, since setBackgroundColor returns early for a colour equal to
    // fillColor_, which already holds the default.
    shape.setFillColor(fillColor_->CGColor());
    shape.setStrokeColor(nullptr);
    shape.setLineWidth(0);
}

std::shared_ptr<KZPopoverBackgroundView> KZPopoverBackgroundView::defaultPopoverBackgroundView() {
    return defaultVeillessPopoverBackgroundView();
}

std::shared_ptr<KZPopoverBackgroundView> KZPopoverBackgroundView::defaultVeillessPopoverBackgroundView() {
    auto panel = std::make_shared<KZPopoverBackgroundView>();
    CALayer& layer = *panel->layer();
    layer.setShadowOpacity(0.8);
    layer.setShadowRadius(10);
    layer.setShadowOffset(CGSize{0, 0});
    layer.setShadowColor(CGColorCreate(0, 0, 0, 1));
    panel->setPopoverLayoutMargins(UIEdgeInsetsMake(8, 8, 8, 8));
    return panel;
}

void KZPopoverBackgroundView::setBackgroundColor(UIColorPtr color) {
    if (UIColorsEqual(color, fillColor_)) return;
    fillColor_ = std::move(color);
    shapeLayer().setFillColor(fillColor_ ? fillColor_->CGColor() : nullptr);
    setNeedsDisplay();
}

void KZPopoverBackgroundView::setBorderColor(UIColorPtr color) {
    if (UIColorsEqual(color, borderColor_)) return;
    borderColor_ = std::move(color);
    shapeLayer().setStrokeColor(borderColor_ ? borderColor_->CGColor() : nullptr);
    setNeedsDisplay();
}

void KZPopoverBackgroundView::setBorderWidth(double width) {
    if (width == borderWidth_) return;
    borderWidth_ = width;
    shapeLayer().setLineWidth(width);
    setNeedsLayout();
}

// Takes effect at the next positionRelativeToRect; the layout requested here still uses the
// direction already presented.
void KZPopoverBackgroundView::setPermittedArrowDirections(UIPopoverArrowDirection directions) {
    if (directions == permittedArrowDirections_) return;
    permittedArrowDirections_ = directions;
    setNeedsLayout();
}

// Measured from the middle of the arrow's edge, positive toward larger coordinates. The next
// positionRelativeToRect overwrites it.
void KZPopoverBackgroundView::setArrowOffset(double offset) {
    if (offset == arrowOffset_) return;
    arrowOffset_ = offset;
    setNeedsLayout();
}

void KZPopoverBackgroundView::setArrowHeight(double height) {
    if (height == arrowHeight_) return;
    arrowHeight_ = height;
    setNeedsLayout();
}

void KZPopoverBackgroundView::setArrowBase(double base) {
    if (base == arrowBase_) return;
    arrowBase_ = base;
    setNeedsLayout();
}

void KZPopoverBackgroundView::setContentViewInsets(const UIEdgeInsets& insets) {
    if (insets == contentViewInsets_) return;
    contentViewInsets_ = insets;
    setNeedsLayout();
}

void KZPopoverBackgroundView::setContentView(UIViewPtr view) {
    if (view == contentView_) return;
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (contentView_) addSubview(contentView_);
}

CGSize KZPopoverBackgroundView::contentSizeThatFits(const CGSize&) const {
    return popoverContentSize_;
}

CGSize KZPopoverBackgroundView::sizeThatFitsForArrowDirection(const CGSize& size, UIPopoverArrowDirection direction) const {
    CGSize fitted = contentSizeThatFits(size);
    fitted.width += contentViewInsets_.left + contentViewInsets_.right;
    fitted.height += contentViewInsets_.top + contentViewInsets_.bottom;
    // A width without a colour, or a colour without a width, adds nothing. The border lies on both
    // sides, hence twice its width.
    if (borderColor_ && borderWidth_ > 0) {
        fitted.width += 2 * borderWidth_;
        fitted.height += 2 * borderWidth_;
    }
    // For a combined or unknown direction neither test holds, so no arrow is counted.
    if (hasArrowOnLeftOrRight(direction)) fitted.width += arrowHeight_;
    if (hasArrowOnTopOrBottom(direction)) fitted.height += arrowHeight_;
    return fitted;
}

CGSize KZPopoverBackgroundView::sizeThatFits(const CGSize& size) const {
    return sizeThatFitsForArrowDirection(size, presentedArrowDirection_);
}

UIPopoverArrowDirection KZPopoverBackgroundView::bestArrowDirectionRelativeToRect(const CGRect& anchor,
                                                                                  const CGRect& constraint) const {
    // Room on each side of the anchor, floored at zero for an anchor that reaches past the
    // constraint.
    const double above = std::max(0.0, CGRectGetMinY(anchor) - CGRectGetMinY(constraint));
    const double below = std::max(0.0, CGRectGetMaxY(constraint) - CGRectGetMaxY(anchor));
    const double left = std::max(0.0, CGRectGetMinX(anchor) - CGRectGetMinX(constraint));
    const double right = std::max(0.0, CGRectGetMaxX(constraint) - CGRectGetMaxX(anchor));
    const CGSize offered = constraint.size;
    auto permitted = [&](UIPopoverArrowDirection d) { return (permittedArrowDirections_ & d) != 0; };
    // An arrow pointing down sits on the panel's bottom edge, so the panel goes above the anchor
    // and needs its height there; the width is not tested. With a panel 218 high and an anchor
    // from y = 150 to 160 in a constraint 570 high, 150 above is too little but 410 below is
    // enough, so the answer is Up.
    if (permitted(UIPopoverArrowDirectionDown) &&
        sizeThatFitsForArrowDirection(offered, UIPopoverArrowDirectionDown).height <= above)
        return UIPopoverArrowDirectionDown;
    if (permitted(UIPopoverArrowDirectionUp) &&
        sizeThatFitsForArrowDirection(offered, UIPopoverArrowDirectionUp).height <= below)
        return UIPopoverArrowDirectionUp;
    if (permitted(UIPopoverArrowDirectionLeft) &&
        sizeThatFitsForArrowDirection(offered, UIPopoverArrowDirectionLeft).width <= right)
        return UIPopoverArrowDirectionLeft;
    if (permitted(UIPopoverArrowDirectionRight) &&
        sizeThatFitsForArrowDirection(offered, UIPopoverArrowDirectionRight).width <= left)
        return UIPopoverArrowDirectionRight;
    return UIPopoverArrowDirectionDown;
}

void KZPopoverBackgroundView::positionRelativeToRect(const CGRect& anchor, const CGRect& constraint) {
    const UIEdgeInsets& m = popoverLayoutMargins_;
    const CGRect inner = CGRectMake(constraint.origin.x + m.left, constraint.origin.y + m.top,
                                    std::max(0.0, constraint.size.width - m.left - m.right),
                                    std::max(0.0, constraint.size.height - m.top - m.bottom));
    // A single permitted direction is taken without testing for room; a panel that does not fit is
    // cut further down.
    const UIPopoverArrowDirection direction = isSingleDirection(permittedArrowDirections_)
                                                  ? permittedArrowDirections_
                                                  : bestArrowDirectionRelativeToRect(anchor, inner);
    // Stored before sizing, because sizeThatFits adds the arrow's height according to this field.
    // Nothing else writes it, so a placed panel always has one of the four directions.
    presentedArrowDirection_ = direction;
    const CGSize size = sizeThatFits(inner.size);
    CGPoint centre;
    switch (direction) {
        case UIPopoverArrowDirectionUp: centre = {CGRectGetMidX(anchor), CGRectGetMaxY(anchor) + size.height / 2}; break;
        case UIPopoverArrowDirectionDown: centre = {CGRectGetMidX(anchor), CGRectGetMinY(anchor) - size.height / 2}; break;
        case UIPopoverArrowDirectionLeft: centre = {CGRectGetMaxX(anchor) + size.width / 2, CGRectGetMidY(anchor)}; break;
        default: centre = {CGRectGetMinX(anchor) - size.width / 2, CGRectGetMidY(anchor)}; break;
    }
    CGRect frame = CGRectMake(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
    // Slide along the arrow's edge; the offset is the last move, positive toward smaller coordinates.
    double offset = 0;
    // For example, a panel 300 wide centred on x = 310 spans 160 to 460; within 0 to 320 it moves
    // back 140, to x = 20. The offset of 140 then puts the arrow at 150 + 140 = 290 inside the
    // panel, which is 310 again.
    if (hasArrowOnTopOrBottom(direction)) {
        if (CGRectGetMaxX(frame) > CGRectGetMaxX(inner)) {
            offset = CGRectGetMaxX(frame) - CGRectGetMaxX(inner);
            frame.origin.x -= offset;
        }
        // Checked second, so the near edge wins when the panel is longer than the room, and the
        // far end is cut off.
        if (CGRectGetMinX(frame) < CGRectGetMinX(inner)) {
            const double shortfall = CGRectGetMinX(inner) - CGRectGetMinX(frame);
            frame.origin.x += shortfall;
            offset = -shortfall;
        }
    } else {
        if (CGRectGetMaxY(frame) > CGRectGetMaxY(inner)) {
            offset = CGRectGetMaxY(frame) - CGRectGetMaxY(inner);
            frame.origin.y -= offset;
        }
        if (CGRectGetMinY(frame) < CGRectGetMinY(inner)) {
            const double shortfall = CGRectGetMinY(inner) - CGRectGetMinY(frame);
            frame.origin.y += shortfall;
            offset = -shortfall;
        }
    }
    CGRect cut = CGRectIntersection(frame, inner);
    if (CGRectIsNull(cut)) {
        // Wholly outside the constraint: an empty panel at the nearest point inside, not an infinite frame.
        cut = CGRectMake(std::clamp(frame.origin.x, CGRectGetMinX(inner), CGRectGetMaxX(inner)),
                         std::clamp(frame.origin.y, CGRectGetMinY(inner), CGRectGetMaxY(inner)), 0, 0);
    }
    arrowOffset_ = offset;
    setFrame(cut);
    // Needed even when the frame stays the same, as the direction or offset may have changed and
    // the outline depends on both.
    setNeedsLayout();
}

CGPathRef KZPopoverBackgroundView::createPopoverOutlinePath() const {
    const CGSize s = bounds().size;
    const double w = s.width, h = s.height, a = arrowHeight_, b = arrowBase_ / 2;
    const UIPopoverArrowDirection d = presentedArrowDirection_;
    auto path = CGPathCreateMutable();
    // Before the first positioning there is no edge to carry the arrow; closing a path without
    // points leaves it empty.
    if (!isSingleDirection(d)) {
        path->closeSubpath();
        return path;
    }
    const double edge = hasArrowOnTopOrBottom(d) ? w : h;
    double p = edge / 2 + arrowOffset_;
    // Keeps the arrow's base on the edge. With an edge of 200 and half a base of 18, an apex at
    // 183 is held at 182. The order decides for an edge shorter than the base: at length 20, the
    // middle 10 is raised to 18 and then lowered to 2.
    p = std::max(p, b);
    p = std::min(p, edge - b);
    std::vector<CGPoint> points;
    // The corners run clockwise on screen, with the arrow's three points (base, apex, base)
    // inserted where the walk meets its edge. The right and bottom extremes lie at w - 1 and h -
    // 1, one point inside the bounds.
    switch (d) {
        case UIPopoverArrowDirectionUp:
            points = {{0, a}, {p - b, a}, {p, 0}, {p + b, a}, {w - 1, a}, {w - 1, h - 1}, {0, h - 1}};
            break;
        case UIPopoverArrowDirectionDown:
            points = {{0, 0}, {w - 1, 0}, {w - 1, h - a}, {p + b, h - a}, {p, h - 1}, {p - b, h - a}, {0, h - a}};
            break;
        case UIPopoverArrowDirectionLeft:
            points = {{a, 0}, {w - 1, 0}, {w - 1, h - 1}, {a, h - 1}, {a, p + b}, {0, p}, {a, p - b}};
            break;
        default:
            points = {{0, 0}, {w - a, 0}, {w - a, p - b}, {w - 1, p}, {w - a, p + b}, {w - a, h - 1}, {0, h - 1}};
            break;
    }
    path->moveToPoint(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path->addLineToPoint(points[i]);
    path->closeSubpath();
    return path;
}

void KZPopoverBackgroundView::layoutSubviews() {
    CGRect r = bounds();
    const UIPopoverArrowDirection d = presentedArrowDirection_;
    // Takes off the arrow's strip. Only up and left also move the origin, because their arrow lies
    // at the near edge.
    switch (d) {
        case UIPopoverArrowDirectionUp:
            r.origin.y += arrowHeight_;
            r.size.height = std::max(0.0, r.size.height - arrowHeight_);
            break;
        case UIPopoverArrowDirectionDown: r.size.height = std::max(0.0, r.size.height - arrowHeight_); break;
        case UIPopoverArrowDirectionLeft:
            r.origin.x += arrowHeight_;
            r.size.width = std::max(0.0, r.size.width - arrowHeight_);
            break;
        case UIPopoverArrowDirectionRight: r.size.width = std::max(0.0, r.size.width - arrowHeight_); break;
        default: break;
    }
    if (borderColor_ && borderWidth_ > 0) {
        r = CGRectMake(r.origin.x + borderWidth_, r.origin.y + borderWidth_, r.size.width - 2 * borderWidth_,
                       r.size.height - 2 * borderWidth_);
    }
    const UIEdgeInsets& i = contentViewInsets_;
    // Traced for a 110 x 76 panel with an upward arrow of 18, a border of 1 and insets of 2, 3, 4,
    // 5 (top, left, bottom, right): the arrow leaves 110 x 58 at y = 18, the border 108 x 56 at
    // (1, 19), the insets 100 x 50 at (4, 21).
    r = CGRectMake(r.origin.x + i.left, r.origin.y + i.top, std::max(0.0, r.size.width - i.left - i.right),
                   std::max(0.0, r.size.height - i.top - i.bottom));
    outlinePath_.reset();
    if (isSingleDirection(d)) {
        outlinePath_ = createPopoverOutlinePath();
        // The shadow and the fill share one outline, so they are replaced together.
        layer()->setShadowPath(outlinePath_);
        shapeLayer().setPath(outlinePath_);
    }
    setNeedsDisplay();
    layoutContentSubviewsRect(r);
}

void KZPopoverBackgroundView::layoutContentSubviewsRect(const CGRect& rect) {
    if (contentView_) contentView_->setFrame(rect);
}
