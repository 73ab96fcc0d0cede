/*
 * Shows an image in a view: setting one stores it, asks for a redraw and tells the observers, and
 * drawing places it by the view's content mode. Each constructor turns user interaction off, so a
 * view that should take touches has to turn it on again.
 */
#include "platform/uikit/ui_image_view.h"

#include <algorithm>

UIImageView::UIImageView() { setUserInteractionEnabled(false); }

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

// The base is built before image_, so the size is read before the pointer is moved from.
UIImageView::UIImageView(UIImagePtr image)
    : UIView(CGRect{CGPointZero, image ? image->size() : CGSizeZero}), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(const NSCoder& coder) : UIView(coder) { setUserInteractionEnabled(false); }

void UIImageView::setImage(UIImagePtr image) {
    image_ = std::move(image);
    setNeedsDisplay();
    // Observers may add or remove observers while being called, so the loop runs over a copy. The
    // lookup skips one removed earlier in the same round, and one added during it waits for the
    // next image.
    const auto observers = observers_;
    const UIImagePtr shown = image_;
    for (const auto& [token, observer] : observers) {
        if (observers_.count(token)) observer(shown);
    }
}

// Returns 0 for an empty observer, which is not stored. Tokens count up, so a removed one is not
// handed out again.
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

CGRect UIViewContentModeRect(UIViewContentMode mode, const CGRect& bounds, const CGSize& size) {
    const double bw = bounds.size.width, bh = bounds.size.height;
    if (mode == UIViewContentModeScaleAspectFit || mode == UIViewContentModeScaleAspectFill) {
        if (size.width <= 0 || size.height <= 0) return bounds;
        const double sx = bw / size.width, sy = bh / size.height;
        // A 40 by 20 image in 100 by 100 bounds has ratios 2.5 and 5. Fit takes 2.5, giving 100 by
        // 50 at y 25; fill takes 5, giving 200 by 100 at x -50, past both sides.
        const double s = mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const double w = size.width * s, h = size.height * s;
        return CGRectMake(bounds.origin.x + (bw - w) / 2, bounds.origin.y + (bh - h) / 2, w, h);
    }
    // Starts centred, and an edge mode then replaces one coordinate: the same image sits at (30,
    // 40), or at (60, 40) for the right edge. Modes not listed fill the bounds.
    double x = bounds.origin.x + (bw - size.width) / 2, y = bounds.origin.y + (bh - size.height) / 2;
    switch (mode) {
        case UIViewContentModeCenter: break;
        case UIViewContentModeTop: y = bounds.origin.y; break;
        case UIViewContentModeBottom: y = bounds.origin.y + bh - size.height; break;
        case UIViewContentModeLeft: x = bounds.origin.x; break;
        case UIViewContentModeRight: x = bounds.origin.x + bw - size.width; break;
        default: return bounds;
    }
    return CGRectMake(x, y, size.width, size.height);
}

void UIImageView::drawRect(const CGRect&) {
    const UIImagePtr shown = displayedImage();
    auto context = UIGraphicsGetCurrentContext();
    if (!shown || !context || !context->cairoTarget()) return;
    // A resizable image always stretches over the whole view, keeping its caps.
    const CGRect rect = shown->isResizable() ? bounds() : UIViewContentModeRect(contentMode(), bounds(), shown->size());
    shown->drawInRect(context->cairoTarget(), rect);
}
