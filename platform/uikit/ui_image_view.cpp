#include "platform/uikit/ui_image_view.h"

UIImageView::UIImageView() { setUserInteractionEnabled(false); }

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(UIImagePtr image)
    : UIView(CGRect{CGPointZero, image ? image->size() : CGSizeZero}), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(const NSCoder& coder) : UIView(coder) { setUserInteractionEnabled(false); }

void UIImageView::setImage(UIImagePtr image) {
    image_ = std::move(image);
    setNeedsDisplay();
    const auto observers = observers_;
    const UIImagePtr shown = image_;
    for (const auto& [token, observer] : observers) {
        if (observers_.count(token)) observer(shown);
    }
}

std::size_t UIImageView::addImageObserver(ImageObserver observer) {
    if (!observer) return 0;
    observers_[++lastObserver_] = std::move(observer);
    return lastObserver_;
}

void UIImageView::removeImageObserver(std::size_t token) {
    observers_.erase(token);
}

CGSize UIImageView::sizeThatFits(const CGSize&) const {
    return image_ ? image_->size() : CGSizeZero;
}
