/*
 * Keeps a tree of views and a matching tree of layers in step, and builds geometry, hit testing,
 * layout and drawing on them. The layer holds position, bounds and transform; the view reads and
 * writes them there and gets layout and drawing calls back through its layer delegate. Parents own
 * their children through subviews_, while superview_ is a plain pointer back that must be cleared
 * whenever the two part. Moving a view sends the "will" messages before the tree changes and the
 * "did" messages after it.
 */
#include "platform/uikit/ui_view.h"

#include <algorithm>

#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_view_animation.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"

namespace {

// A stack, so that a view drawn from within another view's drawRect gets its own context and the
// outer one returns afterwards. Each thread has its own.
thread_local std::vector<CGRecordingContextRef> drawingContexts;

// A point of the view's coordinates in its superview's (for a window: the screen's).
CGPoint toSuperviewSpace(const UIView& view, const CGPoint& p) {
    const CALayer& layer = *view.layer();
    const CGRect& b = layer.bounds();
    const CGPoint& anchor = layer.anchorPoint();
    // The transform turns about the anchor point, so the point is first measured from there. With
    // bounds (0, 100, 200, 100) and the anchor in the middle, (100, 150) becomes (0, 0) and lands
    // exactly on the layer's position. The bounds' origin is taken off too, which is how scrolling
    // moves the content.
    const CGPoint local{p.x - (b.origin.x + anchor.x * b.size.width), p.y - (b.origin.y + anchor.y * b.size.height)};
    const CGPoint turned = CGPointApplyAffineTransform(local, layer.transform());
    return CGPoint{layer.position().x + turned.x, layer.position().y + turned.y};
}

CGPoint fromSuperviewSpace(const UIView& view, const CGPoint& p) {
    const CALayer& layer = *view.layer();
    const CGRect& b = layer.bounds();
    const CGPoint& anchor = layer.anchorPoint();
    // Undoes toSuperviewSpace step by step in reverse: first the position, then the transform,
    // then the anchor and bounds offset. A change to one of the two needs its mirror in the other.
    const CGPoint local = CGPointApplyAffineTransform(CGPoint{p.x - layer.position().x, p.y - layer.position().y},
                                                      CGAffineTransformInvert(layer.transform()));
    return CGPoint{local.x + b.origin.x + anchor.x * b.size.width, local.y + b.origin.y + anchor.y * b.size.height};
}

// The point in the coordinates of the view's root, and the root.
std::pair<CGPoint, const UIView*> toRootSpace(const UIView* view, CGPoint p) {
    // The root's own position is not applied, so for a view in a window the result is in window
    // coordinates, not the screen's.
    while (auto parent = view->superview()) {
        p = toSuperviewSpace(*view, p);
        view = parent.get();
    }
    return {p, view};
}

const UIView* rootOf(const UIView* view) {
    while (auto parent = view->superview()) view = parent.get();
    return view;
}

CGPoint fromRootSpace(const UIView* view, const CGPoint& p) {
    // The chain is gathered from the view upwards but must be applied from the root downwards,
    // hence the reverse walk. The root itself is left out, since the point is already in its
    // coordinates.
    std::vector<const UIView*> chain;
    for (const UIView* v = view; v->superview(); v = v->superview().get()) chain.push_back(v);
    CGPoint q = p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) q = fromSuperviewSpace(**it, q);
    return q;
}

bool isWindow(const UIView* view) { return dynamic_cast<const UIWindow*>(view) != nullptr; }

CGRect convertRect(const CGRect& rect, const std::function<CGPoint(const CGPoint&)>& convert) {
    const CGRect r = CGRectStandardize(rect);
    // A transform may turn the rectangle, so all four corners are converted and the box around
    // them is returned; two opposite corners would not be enough.
    const CGPoint corners[] = {convert(r.origin),
                               convert({r.origin.x + r.size.width, r.origin.y}),
                               convert({r.origin.x, r.origin.y + r.size.height}),
                               convert({r.origin.x + r.size.width, r.origin.y + r.size.height})};
    // The null rectangle adds nothing to a union; starting from a zero rectangle would draw the
    // point (0, 0) into the box.
    CGRect box = CGRectNull;
    for (const auto& c : corners) box = CGRectUnion(box, CGRect{c, {0, 0}});
    return box;
}

// Shares a change of the superview's size among the flexible parts of one axis: the two margins and
// the size, in proportion to their current lengths (evenly when all are zero).
void shareChange(double delta, double& before, double& size, double after, bool flexBefore, bool flexSize,
                 bool flexAfter) {
    // Example: a superview grows from 200 to 230 around lengths 50, 100 and 50, with the size and
    // the margin after it flexible. Their total is 150, so the size gains 30 * 100 / 150 = 20. The
    // last margin is not written back: it gains the remaining 10 simply because the superview is
    // wider.
    const int flexible = flexBefore + flexSize + flexAfter;
    if (flexible == 0 || delta == 0) return;
    const double total = (flexBefore ? before : 0) + (flexSize ? size : 0) + (flexAfter ? after : 0);
    // A total of zero or less is shared evenly, which also avoids dividing by zero.
    auto share = [&](double part) { return total > 0 ? delta * part / total : delta / flexible; };
    const double beforeShare = flexBefore ? share(before) : 0;
    const double sizeShare = flexSize ? share(size) : 0;
    before += beforeShare;
    size += sizeShare;
}

}  // namespace

// Chooses the actions of the view's layer and forwards its layout to the view; it lives as long as the
// view, and the layer holds it weakly.
class UIView::LayerDelegate : public CALayerDelegate {
public:
    explicit LayerDelegate(UIView& view) : view_(view) {}

    std::optional<CAActionPtr> actionForLayer(CALayer& layer, const std::string& key) override {
        return UIViewAnimationActionForLayer(layer, key);
    }

    void layoutSublayersOfLayer(CALayer&) override { view_.layoutFromLayer(); }
    void drawLayerInContext(CALayer&, cairo_t* cr) override { view_.drawIntoCairo(cr); }

private:
    UIView& view_;
};

UIView::UIView() : layerDelegate_(std::make_shared<LayerDelegate>(*this)) {}

UIView::UIView(const CGRect& frame) : initialFrame_(frame), layerDelegate_(std::make_shared<LayerDelegate>(*this)) {}

UIView::UIView(const NSCoder&) : layerDelegate_(std::make_shared<LayerDelegate>(*this)) {}

UIView::~UIView() {
    // Recognizers and children may outlive the view through other owners, so their pointers back
    // to it are cleared here. The children get no "will" or "did" messages for this.
    for (const auto& recognizer : gestureRecognizers_) recognizer->setView(nullptr);
    for (const auto& child : subviews_) {
        child->superview_ = nullptr;
        child->layer()->removeFromSuperlayer();
    }
}

std::shared_ptr<UIView> UIView::superview() const {
    if (!superview_) return nullptr;
    // Gives null while no shared_ptr owns the parent, for instance inside the parent's
    // constructor, even though superview_ is already set.
    return std::static_pointer_cast<UIView>(superview_->weak_from_this().lock());
}

const CALayerPtr& UIView::layer() const {
    // The layer is made on first use, and the frame given to the constructor waits in
    // initialFrame_ until then. The delegate is attached after the frame is set, so this first
    // change does not call back into the view.
    if (!layer_) {
        layer_ = layerClass()();
        CAActionsDisabledScope quiet;
        layer_->setFrame(initialFrame_);
        layer_->setDelegate(layerDelegate_);
    }
    return layer_;
}

CGRect UIView::frame() const {
    const CALayer& l = *layer();
    // Under a transform the frame is the box around the turned bounds. A 100 by 40 view centred at
    // (50, 50) and turned by a quarter goes from (-50, -20, 100, 40) to (-20, -50, 40, 100), and
    // moving that by the position gives (30, 0, 40, 100).
    if (CGAffineTransformIsIdentity(l.transform())) return l.frame();
    const CGSize size = l.bounds().size;
    const CGRect centred = CGRectMake(-l.anchorPoint().x * size.width, -l.anchorPoint().y * size.height, size.width,
                                      size.height);
    return CGRectOffset(CGRectApplyAffineTransform(centred, l.transform()), l.position().x, l.position().y);
}

void UIView::setFrame(const CGRect& frame) {
    const CGSize old = bounds().size;
    layer()->setFrame(frame);
    // Children follow a change of size only; a mere move leaves them as they are in this view's
    // coordinates.
    if (bounds().size != old) resizeSubviewsWithOldSize(old);
}

void UIView::setBounds(const CGRect& bounds) {
    const CGSize old = this->bounds().size;
    layer()->setBounds(bounds);
    // Scrolling changes only the bounds' origin and so resizes nothing.
    if (this->bounds().size != old) resizeSubviewsWithOldSize(old);
}

void UIView::resizeSubviewsWithOldSize(const CGSize& oldSize) {
    if (!autoresizesSubviews_) return;
    // Works on a copy, so that subviews_ may change while the children are being resized.
    const auto children = subviews_;
    for (const auto& child : children) child->autoresizeWithOldSuperviewSize(oldSize);
}

void UIView::autoresizeWithOldSuperviewSize(const CGSize& oldSize) {
    auto parent = superview();
    if (!parent || autoresizingMask_ == UIViewAutoresizingNone) return;
    // The parent must already have its new size here, which is why setFrame and setBounds change
    // the layer before they call the children.
    const CGSize newSize = parent->bounds().size;
    // Takes the layer's frame, the value that setFrame writes, because frame() would give the
    // surrounding box for a transformed view.
    CGRect f = layer()->frame();
    const UIViewAutoresizing m = autoresizingMask_;
    shareChange(newSize.width - oldSize.width, f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width,
                m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
                m & UIViewAutoresizingFlexibleRightMargin);
    shareChange(newSize.height - oldSize.height, f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height,
                m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
                m & UIViewAutoresizingFlexibleBottomMargin);
    setFrame(f);
}

UIColorPtr UIView::tintColor() const {
    // The nearest view with a tint of its own decides, starting with this one; setting a null tint
    // therefore makes a view inherit again.
    for (const UIView* v = this; v; v = v->superview().get())
        if (v->tintColor_) return v->tintColor_;
    return UIColor::systemTintColor();
}

void UIView::setTintColor(UIColorPtr color) {
    tintColor_ = std::move(color);
    tintColorDidChange();
}

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* root = rootOf(this);
    // A tree whose root is not a window has no window. A window is its own root and so returns
    // itself.
    if (!isWindow(root)) return nullptr;
    return std::static_pointer_cast<UIWindow>(const_cast<UIView*>(root)->weak_from_this().lock());
}

void UIView::notifyWillMoveToWindow(UIWindow* newWindow) {
    // The view hears first, then its controller, then the children from the top of the tree down.
    // The children are copied because these calls may change subviews_.
    willMoveToWindow(newWindow);
    if (auto controller = viewController_.lock()) controller->viewWillMoveToWindow(newWindow != nullptr);
    const auto children = subviews_;
    for (const auto& child : children) child->notifyWillMoveToWindow(newWindow);
}

void UIView::notifyDidMoveToWindow(bool inWindow) {
    didMoveToWindow();
    if (auto controller = viewController_.lock()) controller->viewDidMoveToWindow(inWindow);
    const auto children = subviews_;
    for (const auto& child : children) child->notifyDidMoveToWindow(inWindow);
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    insertSubview(view, subviews_.size());
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::size_t index) {
    insertSubview(view, index);
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    // A sibling that is not a subview here puts the new view in front of all the others.
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubview(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubview(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()));
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // Views that belong elsewhere are ignored, so this reorders but never adopts a view.
    if (view && view->superview().get() == this) insertSubview(view, subviews_.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    if (view && view->superview().get() == this) insertSubview(view, 0);
}

// Inserting a view that is already a subview moves it: the index counts the other subviews.
void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) {
    // Refuses a view that is this one or one of its ancestors: the tree would become a ring, and
    // the loops that climb superview() would not end.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    // Keeps the view alive through the callbacks and its removal from the old parent, which may
    // hold the last other reference.
    auto keep = view;
    auto oldParent = view->superview();
    // Both windows are read before anything moves, as they decide which messages are sent.
    // Reordering within one parent changes neither parent nor window and sends none.
    UIWindow* oldWindow = view->window().get();
    UIWindow* newWindow = window().get();
    const bool windowChanges = oldWindow != newWindow;
    const bool parentChanges = oldParent.get() != this;
    if (parentChanges) view->willMoveToSuperview(this);
    if (windowChanges) view->notifyWillMoveToWindow(newWindow);
    if (oldParent) {
        if (parentChanges) oldParent->willRemoveSubview(view.get());
        auto& siblings = oldParent->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    // Checked after the removal, because the list may have become shorter: bringing one of three
    // subviews to the front asks for index 3, but two are left and the end is now 2.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    // The view's layer goes just below the layer of the next subview, or on top.
    std::size_t layerIndex = layer()->sublayers().size();
    if (index + 1 < subviews_.size()) {
        const auto& next = subviews_[index + 1]->layer();
        // The place is looked up among the sublayers instead of reusing index, as the layer can
        // also hold sublayers that belong to no subview.
        const auto& sublayers = layer()->sublayers();
        auto found = std::find(sublayers.begin(), sublayers.end(), next);
        if (found != sublayers.end()) layerIndex = static_cast<std::size_t>(found - sublayers.begin());
    }
    // A layer already in this list leaves a gap when it moves, so a target above it drops by one.
    // In a, b, c, moving a below c finds c at 2, and the index becomes 1, giving b, a, c.
    if (view->layer()->superlayer() == layer()) {
        const auto& sublayers = layer()->sublayers();
        auto current = std::find(sublayers.begin(), sublayers.end(), view->layer());
        if (current != sublayers.end() && static_cast<std::size_t>(current - sublayers.begin()) < layerIndex) --layerIndex;
    }
    layer()->insertSublayer(view->layer(), layerIndex);
    if (parentChanges) {
        view->didMoveToSuperview();
        didAddSubview(view.get());
    }
    if (windowChanges) view->notifyDidMoveToWindow(newWindow != nullptr);
}

void UIView::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // Erasing the view from the parent's list may drop its last owner while this method is still
    // running.
    auto keepAlive = weak_from_this().lock();
    UIWindow* oldWindow = window().get();
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    parent->willRemoveSubview(this);
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
    // Cleared before didMoveToSuperview, so that superview() already answers null there.
    superview_ = nullptr;
    layer()->removeFromSuperlayer();
    didMoveToSuperview();
    if (oldWindow) notifyDidMoveToWindow(false);
}

bool UIView::isDescendantOfView(const UIView* view) const {
    if (!view) return false;
    // Starts at the view itself, so a view counts as its own descendant; insertSubview and
    // endEditing build on this.
    for (const UIView* v = this; v; v = v->superview().get())
        if (v == view) return true;
    return false;
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    // Searches this view first and then each child's subtree in turn, so the first match in that
    // order wins when a tag is used twice.
    if (tag_ == tag) return std::static_pointer_cast<UIView>(shared_from_this());
    for (const auto& child : subviews_)
        if (auto found = child->viewWithTag(tag)) return found;
    return nullptr;
}

CGPoint UIView::convertPointToView(const CGPoint& point, const UIView* view) const {
    // Climbs to the root and comes down again on the other side. A null view stops at the root,
    // which for a view in a window means window coordinates.
    auto [inRoot, root] = toRootSpace(this, point);
    if (!view) return inRoot;
    const UIView* otherRoot = rootOf(view);
    if (otherRoot == root) return fromRootSpace(view, inRoot);
    // Different trees meet on the screen, where windows lie.
    const CGPoint onScreen = isWindow(root) ? toSuperviewSpace(*root, inRoot) : inRoot;
    // A root that is not a window has no place on the screen, so its coordinates are taken to be
    // the screen's.
    const CGPoint inOtherRoot = isWindow(otherRoot) ? fromSuperviewSpace(*otherRoot, onScreen) : onScreen;
    return fromRootSpace(view, inOtherRoot);
}

CGPoint UIView::convertPointFromView(const CGPoint& point, const UIView* view) const {
    // A null view means that the point is already in the root's coordinates, the counterpart of
    // the null case in convertPointToView.
    if (!view) return fromRootSpace(this, point);
    return view->convertPointToView(point, this);
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
    return convertRect(rect, [&](const CGPoint& p) { return convertPointToView(p, view); });
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
    return convertRect(rect, [&](const CGPoint& p) { return convertPointFromView(p, view); });
}

std::shared_ptr<UIView> UIView::hitTest(const CGPoint& point, UIEvent* event) {
    // Tested before the children, so a child that sticks out of its parent's bounds is not hit
    // there, and a view that ignores touches shuts off its whole subtree.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point, event)) return nullptr;
    const auto children = subviews_;
    // Later subviews lie in front, so they are asked first. The point is converted one level at a
    // time, into each child's own coordinates.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto hit = (*it)->hitTest(fromSuperviewSpace(**it, point), event)) return hit;
    }
    return std::static_pointer_cast<UIView>(shared_from_this());
}

bool UIView::pointInside(const CGPoint& point, UIEvent*) const {
    return CGRectContainsPoint(bounds(), point);
}

void UIView::layoutFromLayer() {
    // The controller is held for the whole layout, so the call after it reaches the same
    // controller as the call before it.
    auto controller = viewController_.lock();
    if (controller) controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
}

CGSize UIView::sizeThatFits(const CGSize&) const {
    return bounds().size;
}

void UIView::sizeToFit() {
    // Without an override of sizeThatFits this is the present size, and nothing changes.
    const CGSize size = sizeThatFits(bounds().size);
    setFrame(CGRect{frame().origin, size});
}

void UIView::setBackgroundColor(UIColorPtr color) {
    backgroundColor_ = std::move(color);
    layer()->setBackgroundColor(backgroundColor_ ? backgroundColor_->CGColor() : nullptr);
}

void UIView::displayIfNeeded() {
    if (!needsDisplay()) return;
    // With no cairo target the drawing is only recorded, and the recording is kept in
    // lastDrawing_.
    drawIntoCairo(nullptr);
}

void UIView::drawIntoCairo(cairo_t* target) {
    // Cleared before drawing, so a redraw requested from within drawRect stays pending.
    layer()->clearNeedsDisplay();
    auto context = std::make_shared<CGRecordingContext>(bounds(), target);
    drawingContexts.push_back(context);
    // The destructor takes the context off the stack even when drawRect throws.
    struct Pop {
        ~Pop() { drawingContexts.pop_back(); }
    } pop;
    drawRect(bounds());
    lastDrawing_ = context;
}

CGRecordingContextRef UIGraphicsGetCurrentContext() {
    return drawingContexts.empty() ? nullptr : drawingContexts.back();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time and leaves its old one first; adding it again to
    // the same view does nothing.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end()) return;
    gestureRecognizers_.push_back(recognizer);
    recognizer->setView(this);
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end()) return;
    gestureRecognizers_.erase(it);
    recognizer->setView(nullptr);
}

bool UIView::endEditing(bool force) {
    auto editing = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    // With no first responder, or one outside this view's tree, there is nothing to end and the
    // answer is true.
    if (!editing || !editing->isDescendantOfView(this)) return true;
    return editing->resignFirstResponder() || force;
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    // A controller comes between its view and the superview in the chain.
    if (auto controller = viewController_.lock()) return controller;
    return superview();
}
