/*
 * Lays the visible subviews out in two passes: the first grows each to its fitted size and sums
 * the widths, the second places them from left to right with the spacing and shrink worked out in
 * between.
 */
#include "app/UI/View/KZButtonBarView.h"

#include <algorithm>
#include <vector>

void KZButtonBarView::layoutSubviews() {
    // Setting frames below can ask for layout again; the flag turns such a nested call away.
    if (isPerformingSubviewsLayout_) return;
    isPerformingSubviewsLayout_ = true;
    UIView::layoutSubviews();

    const CGRect b = bounds();
    std::vector<UIViewPtr> visible;
    double total = 0;
    for (const auto& view : subviews()) {
        if (view->isHidden()) continue;
        const CGSize fitted = view->sizeThatFits(b.size);
        // A fitted size with a zero side is ignored and the view keeps its frame.
        if (fitted.width != 0 && fitted.height != 0) {
            const CGRect frame = view->frame();
            view->setFrame(CGRectIntegral(CGRect{frame.origin, CGSize{std::max(frame.size.width, fitted.width),
                                                                     std::max(frame.size.height, fitted.height)}}));
        }
        total += view->frame().size.width;
        visible.push_back(view);
    }
    const auto n = static_cast<double>(visible.size());
    double spacing = buttonSpacing_.value_or(0);
    double shrink = 0;
    double row = b.size.width;
    if (total <= b.size.width) {
        row = total + spacing * (n - 1);
        if (row > b.size.width) {
            spacing = (b.size.width - total) / n;
            row = b.size.width;
        }
    } else {
        spacing = minimumButtonSpacing_.value_or(0);
        // Bar 300, three buttons of 110, minimum spacing 6: (330 - 300 + 12) / 3 = 14 off each,
        // and 3 x 96 + 12 fills the bar.
        shrink = (total - b.size.width + (n - 1) * spacing) / n;
    }

    double x = (b.size.width - row) / 2;
    for (const auto& view : visible) {
        CGRect frame = view->frame();
        frame.origin.x = x;
        if (shrink != 0) frame.size.width -= shrink;
        frame = CGRectIntegral(frame);
        view->setFrame(frame);
        x += frame.size.width + spacing;
    }
    isPerformingSubviewsLayout_ = false;
}
