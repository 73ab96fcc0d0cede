#pragma once

#include <memory>

#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_view.h"

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    virtual void scrollViewDidEndDragging(UIScrollView&, bool /*willDecelerate*/) {}
    // A paging drag came to rest on its page.
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
};

// A view that shows part of a larger content: the content offset is the bounds' origin. A touch that
// moves drags the content (while scrolling is enabled); while dragging, the view is tracking. With paging
// on, a drag that ends comes to rest on the page (a multiple of the view's size) nearest its offset.
class UIScrollView : public UIView {
public:
    using UIView::UIView;

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(const CGPoint& offset, bool animated = false);
    const CGSize& contentSize() const { return contentSize_; }
    void setContentSize(const CGSize& size) { contentSize_ = size; }
    // Margins the content keeps inside the view (as under a navigation bar).
    const UIEdgeInsets& contentInset() const { return contentInset_; }
    virtual void setContentInset(const UIEdgeInsets& insets) { contentInset_ = insets; }
    const UIEdgeInsets& scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(const UIEdgeInsets& insets) { scrollIndicatorInsets_ = insets; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    // Scrolls the least so that the rectangle (content coordinates) is visible, within the content.
    void scrollRectToVisible(const CGRect& rect, bool animated);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Whether the view bounces along an axis even when its content fits (kept for the layouts).
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalScrollIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalScrollIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVerticalScrollIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalScrollIndicator_ = shows; }
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UIScrollViewDelegate>& delegate) { delegate_ = delegate; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // The offsets the content can rest at along each axis: from minus the leading inset to where the
    // content's far edge and its inset meet the view's edge (never below the start).
    CGPoint lowestContentOffset() const;
    CGPoint highestContentOffset() const;

private:
    void endDragging();

    CGSize contentSize_;
    UIEdgeInsets contentInset_;
    UIEdgeInsets scrollIndicatorInsets_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceHorizontal_ = false;
    bool alwaysBounceVertical_ = false;
    bool showsHorizontalScrollIndicator_ = true;
    bool showsVerticalScrollIndicator_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    std::weak_ptr<UIScrollViewDelegate> delegate_;
};

using UIScrollViewPtr = std::shared_ptr<UIScrollView>;
