/*
 * Shows one dot per page and turns taps into page changes. The subviews are the dots themselves,
 * their index being the page, so no other subview may be added. Setters only store state and
 * request layout, which places and colours the dots; the tap handler repeats the same geometry to
 * find the current dot.
 */
#include "platform/uikit/ui_page_control.h"

#include <algorithm>

#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_touch.h"

namespace {
constexpr double kDot = 7;
constexpr double kPitch = 16;
constexpr double kHeight = 37;
}  // namespace

void UIPageControl::setNumberOfPages(long pages) {
    numberOfPages_ = std::max(0L, pages);
    while (static_cast<long>(subviews().size()) > numberOfPages_) subviews().back()->removeFromSuperview();
    while (static_cast<long>(subviews().size()) < numberOfPages_) addSubview(std::make_shared<UIImageView>());
    // Dropping from 5 pages to 3 moves page 4 to 2. The inner max keeps the upper bound at 0 when
    // there are no pages, as std::clamp requires bounds in order.
    currentPage_ = std::clamp(currentPage_, 0L, std::max(0L, numberOfPages_ - 1));
    updateVisibility();
    setNeedsLayout();
}

void UIPageControl::setCurrentPage(long page) {
    currentPage_ = std::clamp(page, 0L, std::max(0L, numberOfPages_ - 1));
    setNeedsLayout();
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateVisibility();
}

void UIPageControl::updateVisibility() {
    if (hidesForSinglePage_) setHidden(numberOfPages_ <= 1);
}

CGSize UIPageControl::sizeForNumberOfPages(long pages) const {
    if (pages <= 0) return CGSize{0, kHeight};
    // Pitch runs from one dot's left edge to the next, so 3 pages take 2 * 16 + 7 = 39.
    return CGSize{static_cast<double>(pages - 1) * kPitch + kDot, kHeight};
}

void UIPageControl::layoutSubviews() {
    const CGRect b = bounds();
    const CGSize row = sizeForNumberOfPages(numberOfPages_);
    // Three pages in a width of 100 start at 30.5, then 46.5 and 62.5.
    double x = b.origin.x + (b.size.width - row.width) / 2;
    const double y = b.origin.y + (b.size.height - kDot) / 2;
    const auto dots = subviews();
    for (std::size_t i = 0; i < dots.size(); ++i) {
        dots[i]->setFrame(CGRectMake(x, y, kDot, kDot));
        const bool current = static_cast<long>(i) == currentPage_;
        dots[i]->setAlpha(current ? 1.0 : 0.5);
        // Round dots of the tints (white without them; the others show half through).
        const UIColorPtr& tint = current ? currentPageTint_ : pageTint_;
        dots[i]->setBackgroundColor(tint ? tint : UIColor::whiteColor());
        dots[i]->layer()->setCornerRadius(kDot / 2);
        x += kPitch;
    }
}

void UIPageControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    if (touches.empty() || numberOfPages_ == 0 || !isEnabled()) return;
    const CGPoint p = touches.front()->locationInView(this);
    const CGSize row = sizeForNumberOfPages(numberOfPages_);
    // Centre of the current dot; must match layoutSubviews. In the example above page 1 is centred
    // at 30.5 + 16 + 3.5 = 50.
    const double currentX = bounds().origin.x + (bounds().size.width - row.width) / 2 + currentPage_ * kPitch + kDot / 2;
    const long before = currentPage_;
    setCurrentPage(p.x > currentX ? currentPage_ + 1 : currentPage_ - 1);
    // At either end the clamp keeps the page, and then no event is sent.
    if (currentPage_ != before) sendActionsForControlEvents(UIControlEventValueChanged, event);
}
