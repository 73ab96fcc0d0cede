/*
 * Turns points on the screen into touches for the views of the shown windows, and keeps the window
 * order, the key window, the status bar's place and the rotation of the interface. A touch runs
 * from begin through moves to end or cancel, and these steps share one ActiveTouch: begin picks
 * the view and the recognisers, and the later steps go to them wherever the finger is by then. The
 * record of the last tap outlives the touch, so that the next begin can count repeated taps.
 * Touches hold window coordinates, while tap distances are measured in screen coordinates.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_modal_panel.h"
#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_touch.h"
#include "platform/uikit/ui_view_controller.h"

namespace {
constexpr double kStatusBarHeight = 20;
// Seconds from the end of one tap to the start of the next.
constexpr double kMultipleTapInterval = 0.35;
constexpr double kMultipleTapDistance = 40;
// The limit is inclusive: a finger 10 away from its start still taps.
constexpr double kTapMovement = 10;
constexpr double kRotationDuration = 0.3;
// A finger that moves off a control within this time of touching it drags the content it lies in.
constexpr double kContentDragStart = 0.15;
}  // namespace

// The touch under way: where and when it began, where it went and the recognisers that watch it.
struct UIApplication::ActiveTouch {
    UITouchSet touches;
    UIWindowPtr window;
    // Receives the moves and the end; it changes when a scroll view takes the touch over.
    UIViewPtr view;
    // In screen coordinates, and of the first finger alone.
    CGPoint startPoint;
    std::chrono::steady_clock::time_point startTime;
    unsigned tapCount = 1;
    // Whether the touch has moved past a tap (and a scroll view had its chance to take it over).
    bool moved = false;
    // Gathered once at the start of the touch, the hit view's first and then its ancestors'. A
    // recogniser added to a view during the touch does not join it.
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
};

namespace {

// The scroll view that takes over a touch begun on a control inside it: one that can move along the
// way the finger went (in its own axes). Other views pass their moves on to the scroll view themselves.
std::shared_ptr<UIScrollView> scrollViewTakingOver(const UIView& view, const UITouch& touch, const CGPoint& startInWindow,
                                                   const UIWindow& window) {
    if (!dynamic_cast<const UIControl*>(&view)) return nullptr;
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        auto scroll = std::dynamic_pointer_cast<UIScrollView>(ancestor);
        // Disabled scroll views are passed over. The nearest enabled one decides alone: if it
        // can't move that way, none further out is tried.
        if (!scroll || !scroll->isScrollEnabled()) continue;
        // Both points are converted to the scroll view's coordinates, so the direction is right in
        // a turned window too.
        const CGPoint now = touch.locationInView(scroll.get());
        const CGPoint start = scroll->convertPointFromView(startInWindow, &window);
        const CGPoint lowest = scroll->lowestContentOffset(), highest = scroll->highestContentOffset();
        // The larger movement picks the axis, and a tie counts as across. From (100, 100) to (104,
        // 112) the finger went 4 across and 12 down, so the scroll view needs room between its
        // lowest and highest y offset.
        const bool across = std::fabs(now.x - start.x) >= std::fabs(now.y - start.y);
        return (across ? highest.x > lowest.x : highest.y > lowest.y) ? scroll : nullptr;
    }
    return nullptr;
}

}  // namespace

void UIApplication::setKeyWindow(const UIWindowPtr& window) {
    auto previous = keyWindow_.lock();
    if (previous == window) return;
    // The old window resigns while it is still stored as key; the new one is stored before it is
    // told. A null window leaves the application without a key window.
    if (previous) previous->resignKeyWindow();
    keyWindow_ = window;
    if (window) window->becomeKeyWindow();
}

std::vector<UIWindowPtr> UIApplication::windows() const {
    std::vector<UIWindowPtr> shown;
    for (const auto& weak : shownWindows_)
        if (auto window = weak.lock()) shown.push_back(window);
    // Back to front. The stable sort keeps the order of showing within a level: windows A, B and C
    // shown in turn at levels 0, 1 and 0 come out as A, C, B.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const UIWindowPtr& a, const UIWindowPtr& b) { return a->windowLevel() < b->windowLevel(); });
    return shown;
}

void UIApplication::windowDidShow(const UIWindowPtr& window) {
    // Taking the window out first avoids a duplicate and brings a window that is shown again to
    // the front of its level. Windows that no longer exist are dropped on the way.
    std::erase_if(shownWindows_, [&](const std::weak_ptr<UIWindow>& w) { return w.expired() || w.lock() == window; });
    shownWindows_.push_back(window);
}

void UIApplication::windowDidHide(const UIWindowPtr& window) {
    std::erase_if(shownWindows_, [&](const std::weak_ptr<UIWindow>& w) { return w.expired() || w.lock() == window; });
    if (keyWindow_.lock() == window) {
        // The hidden window has already left the list, so the key role passes to the frontmost of
        // those that remain, or to none.
        auto shown = windows();
        setKeyWindow(shown.empty() ? nullptr : shown.back());
    }
}

CGRect UIApplication::statusBarFrame() const {
    return statusBarHidden_ ? CGRectZero : shownStatusBarFrame();
}

// The frame is in the screen's own coordinates, which do not turn with the interface. On a 320 by
// 568 screen the bar is 320 by 20 at y 0 in portrait, at y 548 upside down, and 20 by 568 at x 300
// in landscape right.
CGRect UIApplication::shownStatusBarFrame() const {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const double w = screen.size.width, h = screen.size.height;
    switch (statusBarOrientation_) {
        // Home button on the right: the interface's top is the screen's right edge.
        case UIInterfaceOrientationLandscapeRight: return CGRectMake(w - kStatusBarHeight, 0, kStatusBarHeight, h);
        case UIInterfaceOrientationLandscapeLeft: return CGRectMake(0, 0, kStatusBarHeight, h);
        case UIInterfaceOrientationPortraitUpsideDown: return CGRectMake(0, h - kStatusBarHeight, w, kStatusBarHeight);
        default: return CGRectMake(0, 0, w, kStatusBarHeight);
    }
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation) {
    // The range check relies on the orientations being numbered without gaps from portrait to
    // landscape left.
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return;
    if (orientation == statusBarOrientation_) return;
    // Stored before the panels lay out and the notification goes out, so whoever reads the
    // orientation from there gets the new one.
    statusBarOrientation_ = orientation;
    UIModalPanelsRelayout();
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidChangeStatusBarOrientationNotification,
                                                               Value(shared_from_this()));
}

// Turns the shown windows whose root controllers agree, in phases: every controller hears the
// announcement before any window turns, and the later callbacks come once all have turned. The
// duration is just passed on; nothing here waits for it.
void UIApplication::rotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return;
    auto shown = windows();
    auto leading = keyWindow();
    // The status bar follows the key window, or the frontmost one if there is no key window. If
    // that window does not turn, the bar stays as it is.
    if (!leading && !shown.empty()) leading = shown.back();
    struct Turned {
        UIWindowPtr window;
        UIViewControllerPtr root;
        UIInterfaceOrientation from;
    };
    std::vector<Turned> turned;
    for (const auto& window : shown) {
        auto root = window->rootViewController();
        if (!root || window->interfaceOrientation() == orientation) continue;
        if (!root->shouldAutorotate() || !root->supportsInterfaceOrientation(orientation)) continue;
        // The old orientation has to be noted now, since applying the new one replaces it and the
        // last callback needs it.
        turned.push_back({window, root, window->interfaceOrientation()});
    }
    for (const auto& t : turned) t.root->willRotateToInterfaceOrientation(orientation, kRotationDuration);
    for (const auto& t : turned) {
        t.window->applyInterfaceOrientation(orientation);
        if (t.window == leading) setStatusBarOrientation(orientation);
    }
    for (const auto& t : turned) t.root->willAnimateRotationToInterfaceOrientation(orientation, kRotationDuration);
    for (const auto& t : turned) t.root->didRotateFromInterfaceOrientation(t.from);
}

std::shared_ptr<UIView> UIApplication::beginTouchAtPoint(const CGPoint& screenPoint) {
    return beginTouches({screenPoint});
}

std::shared_ptr<UIView> UIApplication::beginTouchesAtPoints(const CGPoint& first, const CGPoint& second) {
    return beginTouches({first, second});
}

std::shared_ptr<UIView> UIApplication::beginTouches(const std::vector<CGPoint>& screenPoints) {
    // A touch still under way is cancelled first, even if the new one is then ignored. Cancelling
    // also clears the tap count, so the new touch starts at 1.
    if (activeTouch_) cancelTouch();
    if (NSRunLoop::now() < touchesIgnoredUntil_) return nullptr;
    auto shown = windows();
    // From the front backwards; a window without a view at the point lets the touch through to the
    // one behind.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const auto& window = *it;
        if (!window->isOnMainScreen()) continue;
        // The first finger alone picks the window and view, and a second finger belongs to the
        // same view wherever it lies.
        const CGPoint inWindow = window->convertPointFromScreen(screenPoints.front());
        auto hit = window->hitTest(inWindow, nullptr);
        if (!hit) continue;
        auto active = std::make_shared<ActiveTouch>();
        for (const CGPoint& point : screenPoints)
            active->touches.push_back(std::make_shared<UITouch>(window, hit, window->convertPointFromScreen(point)));
        active->window = window;
        active->view = hit;
        const CGPoint at = screenPoints.front();
        // A tap that ended at (100, 100) with count 1, followed 0.2 seconds later by a touch at
        // (120, 110), about 22 away, gives count 2. After 0.4 seconds the count would start again
        // at 1.
        const bool follows = lastTapCount_ > 0 &&
                             std::chrono::duration<double>(NSRunLoop::now() - lastTapEnd_).count() <= kMultipleTapInterval &&
                             std::hypot(at.x - lastTapPoint_.x, at.y - lastTapPoint_.y) <= kMultipleTapDistance;
        active->startPoint = at;
        active->startTime = NSRunLoop::now();
        active->tapCount = follows ? lastTapCount_ + 1 : 1;
        for (const auto& touch : active->touches) touch->setTapCount(active->tapCount);
        // Whether a recogniser is enabled is asked here and not again during the touch.
        for (UIView* v = hit.get(); v; v = v->superview().get())
            for (const auto& recognizer : v->gestureRecognizers())
                if (recognizer->isEnabled()) active->recognizers.push_back(recognizer);
        // Stored before anyone is told, so a handler that ends or cancels the touch finds it.
        activeTouch_ = active;
        UIEvent event(UIEventTypeTouches, UIEventSubtypeNone, active->touches);
        for (const auto& recognizer : active->recognizers) recognizer->touchesBegan(active->touches, &event);
        hit->touchesBegan(active->touches, &event);
        return hit;
    }
    return nullptr;
}

void UIApplication::moveTouchToPoint(const CGPoint& screenPoint) { moveTouches({screenPoint}); }

void UIApplication::moveTouchesToPoints(const CGPoint& first, const CGPoint& second) { moveTouches({first, second}); }

void UIApplication::moveTouches(const std::vector<CGPoint>& screenPoints) {
    // This reference keeps the record alive if a handler ends the touch during the calls below.
    auto active = activeTouch_;
    if (!active) return;
    // Points are matched to fingers by position; surplus points are ignored and a finger without a
    // point stays where it was.
    for (std::size_t i = 0; i < active->touches.size() && i < screenPoints.size(); ++i)
        active->touches[i]->update(UITouchPhaseMoved, active->window->convertPointFromScreen(screenPoints[i]));
    UIEvent event(UIEventTypeTouches, UIEventSubtypeNone, active->touches);
    const CGPoint at = screenPoints.front();
    // The takeover is decided once, when a single finger first gets further than 10 from its
    // start. A move of 12 after 0.1 seconds may go to the scroll view; after 0.2 seconds the
    // control keeps the touch for good.
    if (!active->moved && active->touches.size() == 1 &&
        std::hypot(at.x - active->startPoint.x, at.y - active->startPoint.y) > kTapMovement) {
        active->moved = true;
        // Moved off a control at once, the finger drags the content: the control's touch is cancelled.
        const bool atOnce = std::chrono::duration<double>(NSRunLoop::now() - active->startTime).count() <= kContentDragStart;
        if (auto scroll = atOnce ? scrollViewTakingOver(*active->view, *active->touches.front(),
                                                        active->window->convertPointFromScreen(active->startPoint),
                                                        *active->window)
                                 : nullptr) {
            // The control is let go before the scroll view begins. The scroll view then also gets
            // the current move below, as the view of the touch.
            active->view->touchesCancelled(active->touches, &event);
            active->view = scroll;
            scroll->touchesBegan(active->touches, &event);
        }
    }
    for (const auto& recognizer : active->recognizers) recognizer->touchesMoved(active->touches, &event);
    active->view->touchesMoved(active->touches, &event);
}

void UIApplication::endTouch() { finishTouch(false); }

void UIApplication::cancelTouch() { finishTouch(true); }

// Recognisers see the end first; one that recognises a gesture and cancels touches in its view makes
// the view see a cancelled touch instead.
void UIApplication::finishTouch(bool cancelled) {
    // The record is cleared before any handler runs, so a handler may begin a new touch, and a
    // second end does nothing.
    auto active = std::exchange(activeTouch_, nullptr);
    if (!active) return;
    // An end brings no point of its own: the touches keep their last place and change phase.
    for (const auto& touch : active->touches)
        touch->update(cancelled ? UITouchPhaseCancelled : UITouchPhaseEnded, touch->locationInView(nullptr));
    const CGPoint end = active->window->convertPointToScreen(active->touches.front()->locationInView(nullptr));
    // Start and end are compared, not the path between them, so a finger that wandered off and
    // came back still counts as a tap here. With two fingers the first one decides.
    const bool tap = !cancelled && std::hypot(end.x - active->startPoint.x, end.y - active->startPoint.y) <= kTapMovement;
    // Anything but a tap sets the count to 0, which makes the next touch a first tap.
    lastTapCount_ = tap ? active->tapCount : 0;
    lastTapPoint_ = end;
    lastTapEnd_ = NSRunLoop::now();
    UIEvent event(UIEventTypeTouches, UIEventSubtypeNone, active->touches);
    bool cancelView = cancelled;
    for (const auto& recognizer : active->recognizers) {
        if (cancelled) recognizer->touchesCancelled(active->touches, &event);
        else recognizer->touchesEnded(active->touches, &event);
        // The state is read after the recogniser has handled the end, as that may be what
        // completes the gesture. One such recogniser is enough to cancel the view's touch; the
        // rest still get their end.
        if (recognizer->state() == UIGestureRecognizerStateEnded && recognizer->cancelsTouchesInView()) cancelView = true;
    }
    if (cancelView) active->view->touchesCancelled(active->touches, &event);
    else active->view->touchesEnded(active->touches, &event);
    // A separate pass, so that the view has had its end or cancel before any recogniser is told
    // that the sequence is over.
    for (const auto& recognizer : active->recognizers) recognizer->touchSequenceDidEnd();
}

// Affects new touches, not the one under way. A later call replaces the time limit, even with an
// earlier one.
void UIApplication::ignoreTouchesFor(double seconds) {
    touchesIgnoredUntil_ = NSRunLoop::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(seconds));
}

// Returns null, with nothing to end, if no view was hit or touches are being ignored. Two quick
// calls at the same point give tap counts 1 and 2.
std::shared_ptr<UIView> UIApplication::tapAtPoint(const CGPoint& screenPoint) {
    auto view = beginTouchAtPoint(screenPoint);
    if (view) endTouch();
    return view;
}
