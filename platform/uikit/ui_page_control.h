#pragma once

#include <memory>

#include "platform/uikit/ui_control.h"

// Dots for the pages of a paged view, one image view a page (7 points, 16 points apart, centred),
// the current page's brighter. A tap on the right of the current dot goes a page on, on the left a
// page back (value-changed).
class UIPageControl : public UIControl {
public:
    using UIControl::UIControl;

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long pages);
    long currentPage() const { return currentPage_; }
    // Clamped to the pages.
    virtual void setCurrentPage(long page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    const UIColorPtr& pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(UIColorPtr color) { pageTint_ = std::move(color); }
    const UIColorPtr& currentPageIndicatorTintColor() const { return currentPageTint_; }
    void setCurrentPageIndicatorTintColor(UIColorPtr color) { currentPageTint_ = std::move(color); }

    CGSize sizeForNumberOfPages(long pages) const;
    CGSize sizeThatFits(const CGSize&) const override { return sizeForNumberOfPages(numberOfPages_); }
    void layoutSubviews() override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    void updateVisibility();

    long numberOfPages_ = 0;
    long currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    UIColorPtr pageTint_;
    UIColorPtr currentPageTint_;
};

using UIPageControlPtr = std::shared_ptr<UIPageControl>;
