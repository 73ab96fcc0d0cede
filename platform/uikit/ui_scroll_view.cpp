#include "platform/uikit/ui_scroll_view.h"

#include "platform/uikit/ui_touch.h"

void UIScrollView::setContentOffset(const CGPoint& offset, bool) {
    if (offset == contentOffset()) return;
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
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
    const CGPoint now = touch->locationInView(nullptr);
    const CGPoint before = touch->previousLocationInView(nullptr);
    if (!dragging_) {
        dragging_ = true;
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    const CGPoint offset = contentOffset();
    setContentOffset(CGPoint{offset.x - (now.x - before.x), offset.y - (now.y - before.y)});
}

void UIScrollView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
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
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
}
