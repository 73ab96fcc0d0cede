/*
 * Scrolls by moving the origin of the view's bounds, so the offset is not stored apart from them.
 * Drags and scrollRectToVisible both move through setContentOffset, which tells the delegate.
 * tracking_ and dragging_ carry a touch from its start to its end, where endDragging settles the
 * offset.
 */
#include "platform/uikit/ui_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_touch.h"

void UIScrollView::setContentOffset(const CGPoint& offset, bool) {
    // An unchanged offset tells the delegate nothing, so one that sets the same offset again from
    // scrollViewDidScroll does not recurse.
    if (offset == contentOffset()) return;
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::scrollRectToVisible(const CGRect& rect, bool animated) {
    const CGSize size = bounds().size;
    CGPoint offset = contentOffset();
    // With start 0 and 320 visible, a span from 600 to 700 gives 700 - 320 = 380. The min makes a
    // span longer than the view show its near edge instead.
    auto axis = [](double origin, double length, double visible, double start) {
        if (origin < start) return origin;
        if (origin + length > start + visible) return std::min(origin, origin + length - visible);
        return start;
    };
    offset.x = axis(rect.origin.x, rect.size.width, size.width, offset.x);
    offset.y = axis(rect.origin.y, rect.size.height, size.height, offset.y);
    offset.x = std::max(0.0, std::min(offset.x, std::max(0.0, contentSize_.width - size.width)));
    offset.y = std::max(0.0, std::min(offset.y, std::max(0.0, contentSize_.height - size.height)));
    setContentOffset(offset, animated);
}

void UIScrollView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    tracking_ = true;
    UIView::touchesBegan(touches, event);
}

void UIScrollView::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!scrollEnabled_ || touches.empty()) {
        UIView::touchesMoved(touches, event);
        return;
    }
    const auto& touch = touches.front();
    // In the view's own axes, which turn with the screen; both points as the view lies now.
    const CGPoint now = touch->locationInView(this);
    const CGPoint before = touch->previousLocationInView(this);
    // Dragging starts with the first move, not the touch, so a plain tap still reaches
    // UIView::touchesEnded.
    if (!dragging_) {
        dragging_ = true;
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    // The content follows the finger along the axes it can scroll on (or bounces on).
    const CGPoint lowest = lowestContentOffset(), highest = highestContentOffset();
    CGPoint offset = contentOffset();
    // A finger going from 300 to 250 raises the offset by 50. Nothing limits it here; endDragging
    // brings it back.
    if (highest.x > lowest.x || alwaysBounceHorizontal_) offset.x -= now.x - before.x;
    if (highest.y > lowest.y || alwaysBounceVertical_) offset.y -= now.y - before.y;
    setContentOffset(offset);
}

CGPoint UIScrollView::lowestContentOffset() const { return CGPoint{-contentInset_.left, -contentInset_.top}; }

// The max keeps the highest offset from falling below the lowest when the content is small, as
// std::clamp in endDragging requires.
CGPoint UIScrollView::highestContentOffset() const {
    const CGSize size = bounds().size;
    const CGPoint lowest = lowestContentOffset();
    return CGPoint{std::max(lowest.x, contentSize_.width + contentInset_.right - size.width),
                   std::max(lowest.y, contentSize_.height + contentInset_.bottom - size.height)};
}

void UIScrollView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read first, because endDragging clears the flag.
    const bool wasDragging = dragging_;
    endDragging();
    if (!wasDragging) UIView::touchesEnded(touches, event);
}

void UIScrollView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    endDragging();
    UIView::touchesCancelled(touches, event);
}

void UIScrollView::endDragging() {
    tracking_ = false;
    if (!dragging_) return;
    dragging_ = false;
    if (!pagingEnabled_) {
        // A drag past the content's ends springs back to them.
        const CGPoint lowest = lowestContentOffset(), highest = highestContentOffset();
        const CGPoint offset = contentOffset();
        setContentOffset(CGPoint{std::clamp(offset.x, lowest.x, highest.x), std::clamp(offset.y, lowest.y, highest.y)});
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
        return;
    }
    // Here the delegate hears of the drag's end before the offset settles, and the offset is read
    // afterwards, so a change it makes counts.
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, true);
    const CGSize page = bounds().size;
    CGPoint offset = contentOffset();
    // With pages of 320 and content of 1280 the last page is 3: an offset of 192 rounds to page 1
    // and rests at 320, while 1184 rounds to 4 and is held at 960. A zero length returns early to
    // avoid dividing by it.
    auto rest = [](double at, double length, double content) {
        if (length <= 0) return at;
        const double last = std::max(0.0, std::ceil(content / length) - 1);
        return std::clamp(std::round(at / length), 0.0, last) * length;
    };
    offset.x = rest(offset.x, page.width, contentSize_.width);
    offset.y = rest(offset.y, page.height, contentSize_.height);
    setContentOffset(offset);
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}
