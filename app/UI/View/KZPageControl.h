#pragma once

#include <memory>

#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_page_control.h"

// A page control whose dots are the app's own images, where the platform's dots are image views.
class KZPageControl : public UIPageControl {
public:
    explicit KZPageControl(const CGRect& frame);
    explicit KZPageControl(const NSCoder& coder);

    const UIImagePtr& activeImage() const { return activeImage_; }
    const UIImagePtr& inactiveImage() const { return inactiveImage_; }

    void setCurrentPage(long page) override;
    // Every subview that is an image view shows the active image at the current page's position and the
    // inactive one elsewhere (positions count every subview).
    void updateDots();

private:
    void commonInit();

    UIImagePtr activeImage_;
    UIImagePtr inactiveImage_;
};

using KZPageControlPtr = std::shared_ptr<KZPageControl>;
