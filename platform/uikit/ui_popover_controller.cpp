/*
 * Shows a content view in a panel with an arrow, inside a window of its own.
 * presentPopoverFromRect stores the anchor and picks a direction; showPanel works out the panel's
 * frame and the arrow from them and builds the window; hidePanel takes the content view out again
 * and drops the window. showPanel starts by hiding, so a controller has at most one panel window.
 */
#include "platform/uikit/ui_popover_controller.h"

#include <algorithm>

#include "platform/graphics/ca_shape_layer.h"

namespace {
// The arrow's length from the rectangle to the panel, and the panel's distance from the screen's edges.
constexpr double kPopoverArrow = 13;
constexpr double kPopoverMargin = 8;

// The panel's frame for the arrow direction, beside the rectangle and within the screen.
CGRect popoverPanelFrame(const CGRect& anchor, const CGSize& size, UIPopoverArrowDirection direction, const CGRect& screen) {
    // Starts with the panel below the anchor, for an arrow pointing up, and the other directions
    // override this. An anchor from x 100 to 140 and a panel 200 wide give x = 120 - 100 = 20.
    double x = CGRectGetMidX(anchor) - size.width / 2;
    double y = CGRectGetMaxY(anchor) + kPopoverArrow;
    if (direction == UIPopoverArrowDirectionDown) y = CGRectGetMinY(anchor) - kPopoverArrow - size.height;
    if (direction == UIPopoverArrowDirectionLeft || direction == UIPopoverArrowDirectionRight) {
        y = CGRectGetMidY(anchor) - size.height / 2;
        x = direction == UIPopoverArrowDirectionLeft ? CGRectGetMaxX(anchor) + kPopoverArrow : CGRectGetMinX(anchor) - kPopoverArrow - size.width;
    }
    // std::clamp needs its upper bound no lower than its lower one, which std::max ensures when
    // the panel does not fit the screen; it then starts at the margin and runs past the far edge.
    // On a screen 1024 wide, a panel of 300 gets x up to 1024 - 8 - 300 = 716.
    const double maxX = std::max(kPopoverMargin, CGRectGetMaxX(screen) - kPopoverMargin - size.width);
    const double maxY = std::max(kPopoverMargin + 20, CGRectGetMaxY(screen) - kPopoverMargin - size.height);
    return CGRectMake(std::clamp(x, kPopoverMargin, maxX), std::clamp(y, kPopoverMargin + 20, maxY), size.width, size.height);
}

// The arrow's triangle, in window coordinates, from the panel's edge to the rectangle.
CGMutablePathRef popoverArrowPath(const CGRect& anchor, const CGRect& panel, UIPopoverArrowDirection direction) {
    auto path = CGPathCreateMutable();
    const double half = kPopoverArrow;
    if (direction == UIPopoverArrowDirectionLeft || direction == UIPopoverArrowDirectionRight) {
        const double y = std::clamp(CGRectGetMidY(anchor), CGRectGetMinY(panel) + half * 2, CGRectGetMaxY(panel) - half * 2);
        // The arrow starts from the panel, not the anchor. With an anchor ending at x 200, a left
        // arrow has its panel edge at 213 and its tip back at 200; if the panel was pushed to stay
        // on the screen, the tip moves with it.
        const double edge = direction == UIPopoverArrowDirectionLeft ? CGRectGetMinX(panel) : CGRectGetMaxX(panel);
        const double tip = direction == UIPopoverArrowDirectionLeft ? edge - kPopoverArrow : edge + kPopoverArrow;
        path->moveToPoint({edge, y - half});
        path->addLineToPoint({tip, y});
        path->addLineToPoint({edge, y + half});
    } else {
        const double x = std::clamp(CGRectGetMidX(anchor), CGRectGetMinX(panel) + half * 2, CGRectGetMaxX(panel) - half * 2);
        const double edge = direction == UIPopoverArrowDirectionDown ? CGRectGetMaxY(panel) : CGRectGetMinY(panel);
        const double tip = direction == UIPopoverArrowDirectionDown ? edge + kPopoverArrow : edge - kPopoverArrow;
        path->moveToPoint({x - half, edge});
        path->addLineToPoint({x, tip});
        path->addLineToPoint({x + half, edge});
    }
    path->closeSubpath();
    return path;
}
}  // namespace

UIPopoverController::UIPopoverController(UIViewControllerPtr contentViewController)
    : content_(std::move(contentViewController)) {}

UIPopoverController::~UIPopoverController() { hidePanel(); }

CGSize UIPopoverController::popoverContentSize() const {
    // A size that was set wins even when it is zero; showPanel then falls back on the view's own
    // frame size.
    if (hasContentSize_ || !content_) return contentSize_;
    return content_->contentSizeForViewInPopover();
}

void UIPopoverController::presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view,
                                                 UIPopoverArrowDirection permittedArrowDirections, bool) {
    if (!content_ || !view || (permittedArrowDirections & UIPopoverArrowDirectionAny) == 0) return;
    content_->view();
    rect_ = rect;
    view_ = view;
    // A permitted set of 6, down and left, settles on down. Room on the screen plays no part here;
    // popoverPanelFrame moves the panel afterwards if needed.
    for (UIPopoverArrowDirection d : {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown,
                                      UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight}) {
        if (permittedArrowDirections & d) {
            arrowDirection_ = d;
            break;
        }
    }
    visible_ = true;
    showPanel();
}

void UIPopoverController::dismissPopoverAnimated(bool) {
    visible_ = false;
    hidePanel();
}

void UIPopoverController::showPanel() {
    // Presenting again replaces the earlier panel, and the content view leaves its old parent
    // before it joins the new one.
    hidePanel();
    auto anchorView = view_.lock();
    if (!content_ || !anchorView) return;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Window coordinates, then the screen's (windows are not turned or scaled).
    CGRect anchor = anchorView->convertRectToView(rect_, nullptr);
    if (auto window = anchorView->window()) anchor = CGRectOffset(anchor, window->frame().origin.x, window->frame().origin.y);
    CGSize size = popoverContentSize();
    if (size.width <= 0 || size.height <= 0) size = content_->view()->frame().size;
    const CGRect panelFrame = popoverPanelFrame(anchor, size, arrowDirection_, screen);

    // The window covers the whole screen, so the anchor and panel frame, both in screen
    // coordinates, are used in it unchanged.
    window_ = std::make_shared<UIWindow>(screen);
    window_->setBackgroundColor(UIColor::clearColor());
    window_->setWindowLevel(UIWindowLevelNormal + 1);
    auto arrow = std::make_shared<CAShapeLayer>();
    arrow->setPath(popoverArrowPath(anchor, panelFrame, arrowDirection_));
    arrow->setFillColor(CGColorCreate(0.2, 0.2, 0.22, 1));
    window_->layer()->addSublayer(arrow);
    // One point larger on each side than the computed frame, which leaves a rim around the content
    // placed at (1, 1) and overlaps the arrow's base so that no gap shows.
    auto panel = std::make_shared<UIView>(CGRectInset(panelFrame, -1, -1));
    panel->setBackgroundColor(UIColor::colorWithRGBA(0.2, 0.2, 0.22, 1));
    panel->layer()->setCornerRadius(6);
    panel->layer()->setShadowOpacity(0.4);
    panel->layer()->setShadowRadius(8);
    panel->layer()->setShadowOffset(CGSize{0, 3});
    window_->addSubview(panel);
    const UIViewPtr& contentView = content_->view();
    contentView->setFrame(CGRectMake(1, 1, size.width, size.height));
    contentView->setClipsToBounds(true);
    panel->addSubview(contentView);
    window_->setHidden(false);
    window_->layoutIfNeeded();
}

void UIPopoverController::hidePanel() {
    // The member is emptied first, so a nested call made while the view is being removed finds
    // nothing left to hide.
    auto window = std::exchange(window_, nullptr);
    if (!window) return;
    // The check avoids loading a view merely to remove it.
    if (content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    window->setHidden(true);
}

void UIPopoverController::tapOutside() {
    if (!visible_) return;
    // The delegate may release the last outside reference to this controller during either call;
    // this one keeps it alive until the method returns.
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    visible_ = false;
    // Hidden before the delegate is told, so that it finds the popover already gone and may
    // present it again.
    hidePanel();
    if (d) d->popoverControllerDidDismissPopover(*this);
}
