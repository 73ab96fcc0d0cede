/*
 * Shows the app's two dot images in place of the platform's: construction loads them, and each
 * page change repaints the dots.
 */
#include "app/UI/View/KZPageControl.h"

#include "platform/uikit/ui_image_view.h"

KZPageControl::KZPageControl(const CGRect& frame) : UIPageControl(frame) { commonInit(); }

KZPageControl::KZPageControl(const NSCoder& coder) : UIPageControl(coder) { commonInit(); }

void KZPageControl::commonInit() {
    activeImage_ = UIImage::imageNamed("indicator-active-tutorial.png");
    inactiveImage_ = UIImage::imageNamed("indicator-tutorial.png");
    updateDots();
}

void KZPageControl::setCurrentPage(long page) {
    // Stored first, because updateDots compares positions with currentPage(); the other way round,
    // the old dot would stay lit.
    UIPageControl::setCurrentPage(page);
    updateDots();
}

void KZPageControl::updateDots() {
    const auto dots = subviews();
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (auto dot = std::dynamic_pointer_cast<UIImageView>(dots[i]))
            dot->setImage(static_cast<long>(i) == currentPage() ? activeImage_ : inactiveImage_);
    }
}
